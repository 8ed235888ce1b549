// The window when the line goes away under an operation: varnello-sim hangs the line up after
// each number of answered frames the operation reaches, or its servo loses its power in the
// middle of an answer and comes back. Each time the handler returns without hanging, the process
// does not spin (neither through the operation nor while the dead port stays open), the caption
// says the operation failed, and choosing the port again (on a servo plugged in anew) works.
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/QtForm.h"
#include "tests/support/SimProcess.h"
#include "window/form/Varnello15_u.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <random>
#include <sys/resource.h>

namespace {

QString Caption(const QString& tag) {
    return tag.isEmpty() ? QStringLiteral("Varnello for QLX3.0 V1.5")
                         : QStringLiteral("Varnello for QLX3.0 V1.5 [%1]").arg(tag);
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Closes every modal window that comes up (an error report, the write refusal) and keeps its text,
// so that a test sees it instead of hanging in it.
class ModalCloser {
public:
    ModalCloser() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                seen_ << (box ? box->text() : modal->windowTitle());
                modal->close();
            }
        });
        timer_.start(10);
    }
    QStringList Take() { return std::exchange(seen_, {}); }

private:
    QTimer timer_;
    QStringList seen_;
};

// A window whose COM77 is a link that one servo after another serves.
struct Bench {
    QTemporaryDir dir;
    std::string link = dir.filePath(QStringLiteral("ttyQLX0")).toStdString();
    IsolatedEnvironment env{QStringLiteral("COM77=") + QString::fromStdString(link)};
    TForm1 form{{"varnello"}, TForm1::StartUp::Run, env.Get()};
    ModalCloser modals;
    QElapsedTimer sinceOperation; // started as the operation under test begins

    std::unique_ptr<SimProcess> Plug(std::vector<std::string> args = {}) {
        args.insert(args.begin(), {"--link", link, "--id", "1"});
        auto sim = std::make_unique<SimProcess>(args);
        return sim;
    }
    // Chooses COM77 anew and ID 1: the caption says whether the port opened.
    void ChoosePort() {
        Q(form.CommPort)->setCurrentIndex(Q(form.CommPort)->findText(QStringLiteral("COM77")));
        form.CommPort->OnCloseUp();
        Q(form.IdNumber)->setCurrentIndex(2);
    }
};

// The operations, each with the caption it shows when the line fails under it.
void Trigger(TForm1& form, const QString& op) {
    if (op == QLatin1String("READ"))
        Q(form.READ_BTN)->click();
    else if (op == QLatin1String("PROGRAM"))
        Q(form.PROGRAM_BTN)->click();
    else if (op == QLatin1String("VER READ"))
        Q(form.VER_BTN)->click();
    else if (op == QLatin1String("ID WRITE"))
        Q(form.WRID_BTN)->click();
    else if (op == QLatin1String("RATE WRITE"))
        Q(form.RATE_BTN)->click();
    else if (op == QLatin1String("offset >"))
        Q(form.OFFSET_INC)->click();
    else if (op == QLatin1String("typed offset")) {
        Q(form.OFFSET_E)->setText(QStringLiteral("200"));
        form.OFFSET_E->OnKeyPress(VK_RETURN);
    } else if (op == QLatin1String("detection")) {
        Q(form.IdNumber)->setCurrentIndex(0);
        form.IdNumber->OnCloseUp();
    } else if (op == QLatin1String("Move_E")) {
        Q(form.Move_E)->setText(QStringLiteral("8000"));
        form.Move_E->OnKeyDown(VK_RETURN, 0);
    } else if (op == QLatin1String("Stretch_E")) {
        Q(form.Stretch_E)->setText(QStringLiteral("50"));
        form.Stretch_E->OnKeyDown(VK_RETURN, 0);
    } else if (op == QLatin1String("free mode")) {
        Q(form.Free)->click();
        QTest::qWait(350); // three polls
        Q(form.Free)->click();
    }
}

int Answers(const SimProcess& sim) {
    int n = 0;
    for (const auto& line : sim.LogLines())
        n += line.kind == "dev" ? 1 : 0;
    return n;
}

} // namespace

class UnplugWindowTest : public QObject {
    Q_OBJECT
private slots:
    void hangUpAndPowerOff_data() { Operations(); }
    void hangUpAndPowerOff();

private:
    static void Operations();
    // Runs the operation after VER READ (one answered frame, so that a cut can come before the
    // operation's first) and checks how it ended; `why` names the case.
    static void RunCut(Bench& b, const QString& op, const QString& failed, const QString& why);
    // The frames a healthy servo answers to the operation, after VER READ. Free mode polls
    // without end: only a line lost before its first poll is tried.
    static int AnswersToCut(Bench& b, const QString& op);
};

void UnplugWindowTest::Operations() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("failed");    // the caption when the line fails under it
    QTest::addColumn<QString>("firstLost"); // ... when the very first frame is lost
    QTest::newRow("READ") << "READ"
                          << "QLX>READ NG"
                          << "QLX>READ NG";
    QTest::newRow("PROGRAM") << "PROGRAM"
                             << "QLX>WRITE NG"
                             << "QLX>WRITE NG";
    QTest::newRow("VER READ") << "VER READ"
                              << "VER>READ NG"
                              << "VER>READ NG";
    QTest::newRow("ID WRITE") << "ID WRITE"
                              << "ID>WRITE NG"
                              << "ID>WRITE NG";
    // The servo is sought at the other rates too, which the dead port refuses ("report").
    QTest::newRow("RATE WRITE") << "RATE WRITE"
                                << "RATE>WRITE NG"
                                << "report";
    QTest::newRow("offset >") << "offset >"
                              << "OFFSET>WRITE NG"
                              << "OFFSET>WRITE NG";
    QTest::newRow("typed offset") << "typed offset"
                                  << "NG"
                                  << "NG";
    QTest::newRow("detection") << "detection"
                               << "ID>READ NG"
                               << "report";
    // The live commands report nothing.
    QTest::newRow("Move_E") << "Move_E"
                            << ""
                            << "";
    QTest::newRow("Stretch_E") << "Stretch_E"
                               << ""
                               << "";
    QTest::newRow("free mode") << "free mode"
                               << ""
                               << "";
}

int UnplugWindowTest::AnswersToCut(Bench& b, const QString& op) {
    Q(b.form)->show();
    if (op == QLatin1String("free mode"))
        return 1;
    const auto sim = b.Plug();
    if (!sim->IsReady())
        return 0;
    b.ChoosePort();
    Trigger(b.form, QStringLiteral("VER READ"));
    Trigger(b.form, op);
    return Answers(*sim) - 1;
}

void UnplugWindowTest::RunCut(Bench& b, const QString& op, const QString& failed,
                              const QString& why) {
    b.ChoosePort();
    QVERIFY2(Q(b.form)->windowTitle() == Caption(QStringLiteral("COM77 OK")),
             qPrintable(why + ": " + Q(b.form)->windowTitle()));
    Trigger(b.form, QStringLiteral("VER READ"));
    QVERIFY2(Q(b.form)->windowTitle() == Caption(QStringLiteral("VER>READ OK")), qPrintable(why));

    b.sinceOperation.start();
    const double cpu = CpuSeconds();
    Trigger(b.form, op);
    const QString caption = Q(b.form)->windowTitle();
    QTest::qWait(200); // the dead port stays open meanwhile
    const double used = CpuSeconds() - cpu;
    const double seconds = b.sinceOperation.elapsed() / 1000.0;
    const QString figures = QStringLiteral(": %1 s CPU in %2 s").arg(used).arg(seconds);
    QVERIFY2(seconds < 8, qPrintable(why + QStringLiteral(": the handler took") + figures));
    QVERIFY2(used <= 0.15 + 0.1 * seconds, qPrintable(why + QStringLiteral(": spun") + figures));
    // The port's refusal of another rate is the serial link's error: the handler ends and the
    // general error report shows it (no caption of its own).
    const QStringList modals = b.modals.Take();
    const bool report = failed == QLatin1String("report");
    QVERIFY2(modals.size() == (report ? 1 : 0),
             qPrintable(why + QStringLiteral(": boxes: ") + modals.join(QStringLiteral(" | "))));
    QVERIFY2(caption == Caption(report ? QString() : failed),
             qPrintable(why + QStringLiteral(": the caption is ") + caption));
    QVERIFY2(Q(b.form)->isEnabled() && !b.form.LiveWriteRunning() && !b.form.Servo().Busy(),
             qPrintable(why));
}

// For each operation: the line hung up after each answer it reaches, then a servo plugged in
// anew; and the servo's power cut in the middle of a random answer (a fixed seed for each
// operation), then back.
void UnplugWindowTest::hangUpAndPowerOff() {
    QFETCH(QString, op);
    QFETCH(QString, failed);
    QFETCH(QString, firstLost);
    Bench b;
    const int frames = AnswersToCut(b, op);
    QVERIFY2(frames >= 1, "the healthy run failed");
    for (int k = 0; k < frames; ++k) {
        const QString why =
            QStringLiteral("line hung up after %1 of %2 answers").arg(k).arg(frames);
        const auto sim = b.Plug({"--hang-up-after", std::to_string(1 + k)});
        QVERIFY2(sim->IsReady(), sim->Errors().c_str());
        RunCut(b, op, k == 0 ? firstLost : failed, why);
        QVERIFY(sim->WaitForExit(std::chrono::seconds(5)).has_value());
    }

    const std::string name = op.toStdString();
    std::seed_seq seed(name.begin(), name.end());
    std::mt19937 random(seed);
    const int k = std::uniform_int_distribution<int>(0, frames - 1)(random);
    const QString why = QStringLiteral("power off in answer %1 of %2").arg(k + 1).arg(frames);
    const auto sim = b.Plug({"--power-off-after", std::to_string(1 + k), "--power-off-for", "700"});
    QVERIFY2(sim->IsReady(), sim->Errors().c_str());
    // A silent servo is no refusal of a rate: without power, every exchange just goes unanswered.
    // The port opens anew here, after the hang-ups.
    RunCut(b, op, k == 0 && firstLost != QLatin1String("report") ? firstLost : failed, why);
    // Back again: the same operation, on the port as it is, reaches the servo.
    QTest::qWait(std::max<int>(0, 800 - static_cast<int>(b.sinceOperation.elapsed())));
    const int before = Answers(*sim);
    Q(b.form.IdNumber)->setCurrentIndex(2);
    Trigger(b.form, op);
    QVERIFY2(Answers(*sim) > before, qPrintable(why + QStringLiteral(": no answer once back")));
    QVERIFY2(!Q(b.form)->windowTitle().endsWith(QStringLiteral("NG]")),
             qPrintable(why + QStringLiteral(": once back, ") + Q(b.form)->windowTitle()));
}

QTEST_MAIN(UnplugWindowTest)
#include "unplug_window_test.moc"
