// Why a port did not open, on screen: the port list's tooltip and a one-line note under the
// window, in the window's language, while the caption keeps its "[COM<n> NG]". Real causes: a
// device that is missing, one the user may not open, and one another program holds with the
// driver's lock.
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/QtForm.h"
#include "window/form/PortFailureReport.h"
#include "window/form/Varnello15_u.h"
#include "window/qt/VarnelloApplication.h"
#include "window/translations/Translation.h"

#include <QProcess>
#include <QScreen>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The note the widget set shows under the form, if it has made one.
QLabel* NoteOf(TForm1& form) {
    return Q(form)->findChild<QLabel*>(QStringLiteral("FormNote"), Qt::FindDirectChildrenOnly);
}

bool NoteShows(TForm1& form, const QString& text) {
    const QLabel* note = NoteOf(form);
    return note && note->isVisible() && note->text() == text;
}

bool NoteIsDown(TForm1& form) {
    const QLabel* note = NoteOf(form);
    return !note || !note->isVisible();
}

// Travels through the test table as an int, the type its column is declared with; reasonOnScreen
// turns it back with Cause(cause).
enum class Cause { Missing, Denied, Held };

// A device path that fails to open for `cause`, kept so for as long as the object lives.
class FailingDevice {
public:
    // Reports trouble through FWhy instead of throwing, so the caller has to check Problem()
    // before relying on Path().
    explicit FailingDevice(Cause cause) {
        // Returns before FPty is looked at, so this cause can be tested even where no
        // pseudo-terminal is to be had.
        if (cause == Cause::Missing) {
            FPath = QStringLiteral("/nonexistent/ttyUSB9");
            return;
        }
        FPath = QString::fromStdString(FPty.SlavePath());
        if (!FPty.IsOpen()) {
            FWhy = QStringLiteral("no pseudo-terminal");
            return;
        }
        if (cause == Cause::Denied) {
            // Mode 0 takes read and write away from the owner too, so even the user who created
            // the terminal is refused. Root is not, which is why reasonOnScreen skips that case.
            if (::chmod(FPty.SlavePath().c_str(), 0) != 0)
                FWhy = QStringLiteral("chmod 000 failed");
            return;
        }
        // Another program: flock(1) takes the same lock the driver takes, and says when it has.
        FHolder.start(QStringLiteral("flock"),
                      {QStringLiteral("--exclusive"), FPath, QStringLiteral("-c"),
                       QStringLiteral("echo locked; exec sleep 60")});
        // start() returns before flock has the lock. The echo runs only once flock holds it, so
        // waiting for its line, for ten seconds at most, keeps the window from trying the port too
        // early.
        if (!FHolder.waitForReadyRead(10000) || !FHolder.readLine().startsWith("locked"))
            FWhy = QStringLiteral("flock did not take the lock: ") + FHolder.errorString();
    }
    // For Missing and Denied no process was started, and both calls do nothing. For Held, the wait
    // after the kill keeps QProcess from being destroyed while its process still runs.
    ~FailingDevice() {
        FHolder.kill();
        FHolder.waitForFinished();
    }
    QString Path() const { return FPath; }
    QString Problem() const { return FWhy; }

private:
    // A member, so that the terminal behind FPath exists as long as the object does; without it
    // Denied and Held would turn into a missing device.
    PseudoTerminal FPty;
    QProcess FHolder;
    QString FPath;
    // Empty means that the device is in the state asked for.
    QString FWhy;
};

} // namespace

class PortReasonTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { SetLanguage(UiLanguage::Japanese); }
    void reasonOnScreen_data();
    void reasonOnScreen();
    void noteStaysAndCoversNothing();
    void eachCauseInEachLanguage_data();
    void eachCauseInEachLanguage();
};

// Each reason is only the beginning of the expected tooltip: the denied rows stop before the
// group's name and leave it open.
void PortReasonTest::reasonOnScreen_data() {
    QTest::addColumn<int>("cause");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("reason"); // %1 is the device path
    QTest::newRow("missing, Japanese")
        << int(Cause::Missing) << false
        << QStringLiteral("COM5 (%1) がありません。アダプタが接続されているか確認してください");
    QTest::newRow("missing, English") << int(Cause::Missing) << true
                                      << QStringLiteral("COM5 (%1) does not exist; is the "
                                                        "adapter plugged in?");
    QTest::newRow("denied, Japanese")
        << int(Cause::Denied) << false << QStringLiteral("COM5 (%1) を開く権限がありません。");
    QTest::newRow("denied, English") << int(Cause::Denied) << true
                                     << QStringLiteral("No permission to open COM5 (%1); join "
                                                       "the group \"");
    QTest::newRow("held, Japanese")
        << int(Cause::Held) << false << QStringLiteral("COM5 (%1) は他のプログラムが使用中です");
    QTest::newRow("held, English")
        << int(Cause::Held) << true << QStringLiteral("COM5 (%1) is in use by another program");
}

void PortReasonTest::reasonOnScreen() {
    QFETCH(int, cause);
    QFETCH(bool, english);
    QFETCH(QString, reason);
    if (Cause(cause) == Cause::Denied && ::geteuid() == 0)
        QSKIP("runs as root: chmod 000 does not keep root out, so no permission is denied");
    const FailingDevice device{Cause(cause)};
    QVERIFY2(device.Problem().isEmpty(), qPrintable(device.Problem()));
    SetLanguage(english ? UiLanguage::English : UiLanguage::Japanese);
    IsolatedEnvironment env(QStringLiteral("COM5=") + device.Path());
    TForm1 form({"varnello"}, TForm1::StartUp::Run, env.Get());
    Q(form)->show();
    QVERIFY(QTest::qWaitForWindowExposed(Q(form)));

    Q(form.CommPort)->setCurrentIndex(Q(form.CommPort)->findText(QStringLiteral("COM5")));
    form.CommPortCloseUp();
    QCOMPARE(Q(form)->windowTitle(), QStringLiteral("Varnello for QLX3.0 V1.5 [COM5 NG]"));
    const QString tip = Q(form.CommPort)->toolTip();
    QVERIFY2(tip.startsWith(reason.arg(device.Path())), qPrintable(tip));
    QVERIFY(!tip.contains(QLatin1Char('\n')));
    QVERIFY(NoteShows(form, tip));

    // Choosing "OFF" clears both; the caption says so as before.
    Q(form.CommPort)->setCurrentIndex(0);
    form.CommPortCloseUp();
    QCOMPARE(Q(form)->windowTitle(), QStringLiteral("Varnello for QLX3.0 V1.5 [COM OFF]"));
    QCOMPARE(Q(form.CommPort)->toolTip(), QString());
    QVERIFY(NoteIsDown(form));
}

// The note outlasts any pop-up's time-out, lies outside the window's frame wherever the window
// goes, and is taken down by the next choice that opens and when the window closes.
void PortReasonTest::noteStaysAndCoversNothing() {
    PseudoTerminal good;
    QVERIFY(good.IsOpen());
    IsolatedEnvironment env(QStringLiteral("COM5=/nonexistent/ttyUSB9;COM6=") +
                            QString::fromStdString(good.SlavePath()));
    TForm1 form({"varnello"}, TForm1::StartUp::Run, env.Get());
    Q(form)->show();
    QVERIFY(QTest::qWaitForWindowExposed(Q(form)));
    const auto choose = [&form](const char* name) {
        Q(form.CommPort)->setCurrentIndex(Q(form.CommPort)->findText(QLatin1String(name)));
        form.CommPortCloseUp();
    };
    const auto outsideFrame = [&form] {
        return !NoteOf(form)->frameGeometry().intersects(Q(form)->frameGeometry());
    };

    choose("COM5");
    const QString reason = Q(form.CommPort)->toolTip();
    QVERIFY(!reason.isEmpty());
    QVERIFY(NoteShows(form, reason));
    QVERIFY(outsideFrame());
    QVERIFY(!NoteOf(form)->isActiveWindow());
    // Well past the ten seconds the old pop-up under the list lasted.
    QTest::qWait(12000);
    QVERIFY(NoteShows(form, reason));

    Q(form)->move(Q(form)->pos() + QPoint(40, 30));
    QTRY_COMPARE(NoteOf(form)->pos(), Q(form)->frameGeometry().bottomLeft() + QPoint(0, 1));
    QVERIFY(outsideFrame());
    // No room below the window: the note goes above it.
    const QRect screen = Q(form)->screen()->availableGeometry();
    Q(form)->move(Q(form)->x(), screen.bottom() + 1 - Q(form)->frameGeometry().height());
    QTRY_COMPARE(NoteOf(form)->frameGeometry().bottom() + 1, Q(form)->frameGeometry().top());
    QVERIFY(outsideFrame());

    // Hidden with the window, back with it.
    Q(form)->hide();
    QVERIFY(NoteIsDown(form));
    Q(form)->show();
    QVERIFY(QTest::qWaitForWindowExposed(Q(form)));
    QVERIFY(NoteShows(form, reason));

    choose("COM6");
    QCOMPARE(Q(form)->windowTitle(), QStringLiteral("Varnello for QLX3.0 V1.5 [COM6 OK]"));
    QVERIFY(NoteIsDown(form));
    choose("COM5");
    QVERIFY(NoteShows(form, reason));
    Q(form)->close();
    QVERIFY(NoteIsDown(form));
}

// Every cause the component can name, and the two the window finds itself, in both languages.
void PortReasonTest::eachCauseInEachLanguage_data() {
    QTest::addColumn<bool>("english");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    // The values have to be streamed in the order and with the types of the columns above, hence
    // the cast of the error to int.
    const auto add = [](const char* name, bool english, PortOpenError error, const char* path,
                        const QString& reason) {
        QTest::newRow(name) << english << int(error) << QString::fromLatin1(path) << reason;
    };
    // Without a device there is no path to show, so the text has "COM7:" where the others have
    // "COM7 (path)".
    add("no number, ja", false, PortOpenError::NoSuchPort, "",
        QStringLiteral("COM7: この番号のシリアルポートはありません"));
    add("no number, en", true, PortOpenError::NoSuchPort, "",
        QStringLiteral("COM7: no serial port has this number"));
    // Nothing exists at this path, so there is no device whose group could be named, and the
    // expected text is the same on each machine: "dialout".
    add("denied, ja", false, PortOpenError::AccessDenied, "/nonexistent/tty",
        QStringLiteral("COM7 (/nonexistent/tty) を開く権限がありません。グループ「dialout」に参加"
                       "して（sudo usermod -aG dialout $USER）ログインし直してください"));
    add("denied, en", true, PortOpenError::AccessDenied, "/nonexistent/tty",
        QStringLiteral("No permission to open COM7 (/nonexistent/tty); join the group "
                       "\"dialout\" (sudo usermod -aG dialout $USER), then log in again"));
    add("not serial, en", true, PortOpenError::NotASerialPort, "/tmp/x",
        QStringLiteral("COM7 (/tmp/x) is not a serial port"));
    // The words after the colon come from the EIO that the test passes with each row; they are the
    // same in both languages.
    add("failed, ja", false, PortOpenError::Failed, "/tmp/x",
        QStringLiteral("COM7 (/tmp/x) を開けません: input/output error"));
    add("failed, en", true, PortOpenError::Failed, "/tmp/x",
        QStringLiteral("Cannot open COM7 (/tmp/x): input/output error"));
    // With no cause given, the component's own message follows the port's name.
    add("component, en", true, PortOpenError::None, "/tmp/x",
        QStringLiteral("COM7 (/tmp/x): component says"));
}

void PortReasonTest::eachCauseInEachLanguage() {
    QFETCH(bool, english);
    QFETCH(int, error);
    QFETCH(QString, path);
    QFETCH(QString, reason);
    SetLanguage(english ? UiLanguage::English : UiLanguage::Japanese);
    QCOMPARE(QString::fromStdString(OpenFailureReason(
                 7, path.toStdString(), {PortOpenError(error), EIO}, "component says")),
             reason);
    QCOMPARE(QString::fromStdString(EntryWithoutNumberReason("COMX")),
             english ? QStringLiteral("The entry \"COMX\" has no port number")
                     : QStringLiteral("「COMX」にはポート番号がありません"));
    QCOMPARE(QString::fromStdString(SettingFailureReason(7, "refused")),
             english ? QStringLiteral("COM7 refused a setting: refused")
                     : QStringLiteral("COM7 は設定を受け付けません: refused"));
}

// Written out instead of QTEST_MAIN because the application object has to be a
// VarnelloApplication. It is created before the test, and the number of failures becomes the exit
// status.
int main(int argc, char** argv) {
    VarnelloApplication application(argc, argv);
    PortReasonTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "port_reason_test.moc"
