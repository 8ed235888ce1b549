// The port list, the choice of a port and the remembered choice: the window against port
// registers given by the test, the recording fake driver, and real pseudo-terminals named
// through VARNELLO_PORTS.
#include "tests/support/FakePortDriver.h"
#include "tests/support/FullDisk.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/QtForm.h"
#include "varnello/platform/SystemPortDriver.h"
#include "window/form/Varnello15_u.h"
#include "window/qt/QtEventHost.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace varnello;

namespace {

const std::vector<std::string> kCommandLine = {"varnello"};

QStringList Entries(const QComboBox* list) {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->itemText(i);
    return entries;
}

QString Caption(const QString& tag) {
    return QStringLiteral("Varnello for QLX3.0 V1.5 [%1]").arg(tag);
}

// Picks an entry and applies it, as a drop-down closing on it does.
void Apply(TForm1& form, const QString& entry) {
    Q(form.CommPort)->setCurrentIndex(Q(form.CommPort)->findText(entry));
    form.CommPortCloseUp();
}

// Collects what the code under test writes to standard error while it lives.
class StderrCapture {
public:
    // Redirects the descriptor itself, not just the stream, so text is caught whichever way it is
    // written. The flush comes first so that earlier output still reaches the real standard error.
    StderrCapture() {
        std::fflush(stderr);
        FSaved = ::dup(STDERR_FILENO);
        FFile = std::tmpfile();
        ::dup2(::fileno(FFile), STDERR_FILENO);
    }
    ~StderrCapture() { Restore(); }
    // Ends the capture: what is written after this call is not collected. A second call returns
    // the same text, since Restore() then does nothing and the file is read from its start again.
    QString Text() {
        Restore();
        std::rewind(FFile);
        QByteArray text;
        char buffer[512];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, FFile))
            text.append(buffer, static_cast<qsizetype>(n));
        return QString::fromUtf8(text);
    }

private:
    // Runs from both Text() and the destructor, so it has to do its work only once; FSaved at -1
    // marks it as done.
    void Restore() {
        if (FSaved < 0)
            return;
        // Pushes buffered text into the file before the descriptor is switched back; otherwise it
        // would show up on the real standard error and be absent from Text().
        std::fflush(stderr);
        ::dup2(FSaved, STDERR_FILENO);
        ::close(FSaved);
        FSaved = -1;
    }
    int FSaved = -1;
    std::FILE* FFile = nullptr;
};

} // namespace

class PortSelectionTest : public QObject {
    Q_OBJECT
private slots:
    void portListOrderAndTooltips_data();
    void portListOrderAndTooltips();
    void comparatorAndAnEntryWithoutANumber();
    void applyingOpensWithDtrPulseAndBothPurges();
    void vanishedPortBecomesOffAndIsClosedWhenApplied();
    void applyingStopsFreeModeFirst();
    void keyboardSelectionIsNotApplied();
    void settingsFile_data();
    void settingsFile();
    void unreadableSettingsFileIsNeitherUsedNorRewritten();
    void linkedSettingsFileKeepsTheFileItNames();
    void fullDiskLeavesTheSettingsFileWhole();
    void realPseudoTerminalThroughVarnelloPorts();
    void rememberedPortIsFoundByItsNumber();
};

void PortSelectionTest::portListOrderAndTooltips_data() {
    QTest::addColumn<QString>("ports");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("tooltips");
    // Sorted as text, COM10 would come before COM2. The paths differ so that the tooltips prove
    // each one moved with its port: /dev/a is first in the register and last in the list.
    QTest::newRow("sorted by number")
        << "COM10=/dev/a;COM2=/dev/b;COM9=/dev/c" << QStringList{"OFF", "COM2", "COM9", "COM10"}
        << QStringList{"", "/dev/b", "/dev/c", "/dev/a"};
    QTest::newRow("single port") << "COM5=/dev/x" << QStringList{"OFF", "COM5"}
                                 << QStringList{"", "/dev/x"};
    // A lone separator names no port, and the list is then empty, without even "OFF".
    QTest::newRow("no ports") << ";" << QStringList{} << QStringList{};
}

void PortSelectionTest::portListOrderAndTooltips() {
    QFETCH(QString, ports);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, tooltips);
    const IsolatedEnvironment isolated(ports);
    TForm1 form(kCommandLine, TForm1::StartUp::Run, isolated.Get());
    QCOMPARE(Entries(Q(form.CommPort)), entries);
    for (int i = 0; i < entries.size(); ++i)
        QCOMPARE(Q(form.CommPort)->itemData(i, Qt::ToolTipRole).toString(), tooltips[i]);
    // Nothing remembered: "OFF" is applied; an unreadable register leaves nothing to select.
    QCOMPARE(Q(form)->windowTitle(), Caption(entries.isEmpty() ? "COM1 NG" : "COM OFF"));
}

void PortSelectionTest::comparatorAndAnEntryWithoutANumber() {
    const std::vector<std::string> names = {"COMX", "COM3", "COM1a", "COM2", "COM"};
    std::vector<int> order = {0, 1, 2, 3, 4};
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return TForm1::ComparePortNames(names, a, b) < 0; });
    QCOMPARE(order, (std::vector<int>{3, 1, 0, 2, 4}));
    QCOMPARE(TForm1::ComparePortNames({"COM10", "COM9"}, 0, 1), 1);
    QCOMPARE(TForm1::ComparePortNames({"COM9", "COM10"}, 0, 1), -1);
    QCOMPARE(TForm1::ComparePortNames({"ABC4", "COM4"}, 0, 1), 0); // the prefix is not looked at

    const IsolatedEnvironment isolated("COM4=/nonexistent/tty");
    TForm1 form(kCommandLine, TForm1::StartUp::Run, isolated.Get());
    Apply(form, "COM4");
    QCOMPARE(Q(form)->windowTitle(), Caption("COM4 NG"));
    Q(form.CommPort)->addItem(QStringLiteral("COMX"));
    StderrCapture err;
    Apply(form, "COMX");
    // The number that the component holds: that of the previous choice.
    QCOMPARE(Q(form)->windowTitle(), Caption("COM4 NG"));
    QVERIFY(err.Text().contains("\"COMX\" has no port number"));
}

void PortSelectionTest::applyingOpensWithDtrPulseAndBothPurges() {
    auto driver = std::make_shared<FakePortDriver>();
    const IsolatedEnvironment isolated("COM3=/dev/fake3");
    TForm1 form(kCommandLine, TForm1::StartUp::Run, isolated.Get(driver));
    for (int round = 0; round < 2; ++round) { // the same entry again reopens the port
        driver->ClearCalls();
        Apply(form, "COM3");
        QCOMPARE(Q(form)->windowTitle(), Caption("COM3 OK"));
        QVERIFY(form.CommX1->IsOpen());
        const auto calls = driver->Calls();
        const auto opens = driver->Calls("Open");
        QCOMPARE(opens.size(), 1u);
        QCOMPARE(opens.front().Path, std::string("/dev/fake3"));
        std::vector<std::string> line;
        for (const FakeCall& call : calls) {
            if (call.Name == "EscapeCommFunction")
                line.push_back(call.A == kSetDtr ? "DTR on" : call.A == kClrDtr ? "DTR off" : "?");
            if (call.Name == "Purge")
                line.push_back(call.A == (kPurgeRxAbort | kPurgeRxClear)   ? "purge receive"
                               : call.A == (kPurgeTxAbort | kPurgeTxClear) ? "purge transmit"
                                                                           : "purge ?");
        }
        // After the component's own purges at opening: the pulse, then the two purges.
        const auto pulse = std::find(line.begin(), line.end(), "DTR on");
        QVERIFY(pulse != line.end() && line.end() - pulse >= 4);
        QCOMPARE(
            std::vector<std::string>(pulse, pulse + 4),
            (std::vector<std::string>{"DTR on", "DTR off", "purge receive", "purge transmit"}));
        QCOMPARE(form.CommX1->BitRate(), 115200);
        QCOMPARE(form.CommX1->CharSize(), 8);
        QCOMPARE(form.CommX1->ParityBit(), cpbEven);
        QCOMPARE(form.CommX1->StopBit(), csb2);
        QCOMPARE(form.CommX1->FlowCtrl(), cfcNone);
        QCOMPARE(form.CommX1->TimeOutReceive(), 1000);
        // And so the port got them: even parity, two stop bits, no handshake.
        const TDcb dcb = driver->Calls("SetCommState").back().Dcb;
        QCOMPARE(dcb.BaudRate, 115200u);
        QCOMPARE(dcb.Parity, kEvenParity);
        QCOMPARE(dcb.StopBits, kTwoStopBits);
    }
    Apply(form, "OFF");
    QCOMPARE(Q(form)->windowTitle(), Caption("COM OFF"));
    QVERIFY(!form.CommX1->IsOpen());
    QVERIFY(driver->Port()->IsClosed());
}

void PortSelectionTest::vanishedPortBecomesOffAndIsClosedWhenApplied() {
    auto driver = std::make_shared<FakePortDriver>();
    IsolatedEnvironment isolated("COM2=/dev/a;COM9=/dev/b");
    TForm1 form(kCommandLine, TForm1::StartUp::Run, isolated.Get(driver));
    Apply(form, "COM9");
    QVERIFY(form.CommX1->IsOpen());

    isolated.SetPorts("COM2=/dev/a");
    form.CommPortDropDown();
    QCOMPARE(Entries(Q(form.CommPort)), (QStringList{"OFF", "COM2"}));
    QCOMPARE(Q(form.CommPort)->currentIndex(), 0);
    QVERIFY(form.CommX1->IsOpen()); // the rebuild never closes the port
    form.CommPortCloseUp();
    QVERIFY(!form.CommX1->IsOpen());
    QCOMPARE(Q(form)->windowTitle(), Caption("COM OFF"));

    // A port that is still there stays selected, found without regard to letter case.
    Apply(form, "COM2");
    isolated.SetPorts("com2=/dev/a;COM1=/dev/c");
    form.CommPortDropDown();
    QCOMPARE(Q(form.CommPort)->currentText(), QStringLiteral("COM2"));
}

void PortSelectionTest::applyingStopsFreeModeFirst() {
    auto driver = std::make_shared<FakePortDriver>();
    const IsolatedEnvironment isolated("COM2=/dev/a");
    // Whether the position poll still ran when DTR was last dropped: closing the port does that
    // first. Set before any worker runs, since they read the hook too.
    const TForm1* window = nullptr;
    bool pollingAtLastDtrDrop = true;
    driver->Refuse = [&](const FakeCall& call) {
        if (window && call.Name == "EscapeCommFunction" && call.A == kClrDtr)
            pollingAtLastDtrDrop = Q(window->Tch)->isActive();
        return false;
    };
    TForm1 form(kCommandLine, TForm1::StartUp::Run, isolated.Get(driver));
    window = &form;
    Apply(form, "COM2");
    Q(form.IdNumber)->setCurrentIndex(2);
    Q(form.Free)->setChecked(true);
    QVERIFY(Q(form.Tch)->isActive());
    Apply(form, "OFF");
    QVERIFY(!Q(form.Free)->isChecked());
    QVERIFY(!Q(form.Tch)->isActive());
    QVERIFY(!pollingAtLastDtrDrop);
}

void PortSelectionTest::keyboardSelectionIsNotApplied() {
    auto driver = std::make_shared<FakePortDriver>();
    const IsolatedEnvironment isolated("COM2=/dev/a");
    TForm1 form(kCommandLine, TForm1::StartUp::Run, isolated.Get(driver));
    Q(form)->show();
    QVERIFY(QTest::qWaitForWindowExposed(Q(form)));
    Q(form.CommPort)->setFocus();
    QTest::keyClick(Q(form.CommPort), Qt::Key_Down);
    QCOMPARE(Q(form.CommPort)->currentText(), QStringLiteral("COM2"));
    QTest::qWait(50); // a close-up would be queued; give it the chance to show up
    QCOMPARE(Q(form)->windowTitle(), Caption("COM OFF"));
    QVERIFY(!form.CommX1->IsOpen());
    QVERIFY(driver->Calls("Open").empty());
}

// A start writes an existing file not at all (nothing in it has changed), and a close only when
// the choice differs from what the file says; comments, a header and what is not INI stay.
void PortSelectionTest::settingsFile_data() {
    QTest::addColumn<QString>("ports");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QByteArray>("afterStart");
    QTest::addColumn<QByteArray>("afterClose");
    const QByteArray missing("<missing>");
    QTest::newRow("first start") << "COM2=/dev/a" << missing << 0 << QByteArray("")
                                 << QByteArray("[Zepmor]\r\nCommPort=0\r\nCommPortNo=0\r\n\r\n");
    const QByteArray otherCase("; mine\n[zEPMOR]\n  commport = 2 \n");
    QTest::newRow("other letter case and blanks")
        << "COM2=/dev/a;COM3=/dev/b" << otherCase << 2 << otherCase
        << QByteArray("; mine\r\n[zEPMOR]\r\nCommPort=2\r\nCommPortNo=3\r\n\r\n");
    const QByteArray index2("[Zepmor]\r\nCommPort=2\r\n\r\n");
    QTest::newRow("index 2 is 24 bytes")
        << "COM2=/dev/a;COM3=/dev/b" << index2 << 2 << index2
        << QByteArray("[Zepmor]\r\nCommPort=2\r\nCommPortNo=3\r\n\r\n");
    const QByteArray other("[Other]\r\nKey=1\r\n");
    QTest::newRow("other sections survive")
        << "COM2=/dev/a" << other << 0 << other
        << QByteArray("[Other]\r\nKey=1\r\n\r\n[Zepmor]\r\nCommPort=0\r\nCommPortNo=0\r\n\r\n");
    const QByteArray outside("[Zepmor]\r\nCommPort=5\r\n");
    QTest::newRow("index outside the list selects OFF")
        << "COM2=/dev/a" << outside << 0 << outside
        << QByteArray("[Zepmor]\r\nCommPort=0\r\nCommPortNo=0\r\n\r\n");
    QTest::newRow("empty list stores -1")
        << "" << missing << -1 << QByteArray("")
        << QByteArray("[Zepmor]\r\nCommPort=-1\r\nCommPortNo=0\r\n\r\n");
    // The number wins over the place: a port added ahead of the remembered one moves it down.
    const QByteArray moved("[Zepmor]\r\nCommPort=2\r\nCommPortNo=9\r\n");
    QTest::newRow("number finds the port at another place")
        << "COM2=/dev/a;COM3=/dev/b;COM9=/dev/c" << moved << 3 << moved
        << QByteArray("[Zepmor]\r\nCommPort=3\r\nCommPortNo=9\r\n\r\n");
    const QByteArray numberZero("[Zepmor]\r\nCommPort=1\r\nCommPortNo=0\r\n");
    QTest::newRow("number 0 is OFF whatever the place")
        << "COM2=/dev/a" << numberZero << 0 << numberZero
        << QByteArray("[Zepmor]\r\nCommPort=0\r\nCommPortNo=0\r\n\r\n");
    // A port that has gone opens nothing and stays remembered until another is chosen.
    const QByteArray gone("[Zepmor]\r\nCommPort=2\r\nCommPortNo=9\r\n");
    QTest::newRow("number not listed: OFF, and still remembered")
        << "COM2=/dev/a;COM3=/dev/b" << gone << 0 << gone
        << QByteArray("[Zepmor]\r\nCommPort=0\r\nCommPortNo=9\r\n\r\n");
    // What a --simulate run of an older version left: no port to miss, so not kept.
    const QByteArray simulated("[Zepmor]\r\nCommPort=2\r\nCommPortNo=999\r\n");
    QTest::newRow("simulated port left by an older run: OFF, and forgotten")
        << "COM2=/dev/a;COM3=/dev/b" << simulated << 0 << simulated
        << QByteArray("[Zepmor]\r\nCommPort=0\r\nCommPortNo=0\r\n\r\n");
    const QByteArray notANumber("[Zepmor]\r\nCommPort=1\r\nCommPortNo=COM3\r\n");
    QTest::newRow("a number that is not one: the place as before")
        << "COM2=/dev/a;COM3=/dev/b" << notANumber << 1 << notANumber
        << QByteArray("[Zepmor]\r\nCommPort=1\r\nCommPortNo=2\r\n\r\n");
    // The same choice as the file holds: the file is not written, so its own spelling stays.
    const QByteArray same("[Zepmor]\n; mine\nCommPort = 1\nCommPortNo=2\n");
    QTest::newRow("unchanged choice: not written")
        << "COM2=/dev/a;COM3=/dev/b" << same << 1 << same << same;
    QTest::newRow("comments keep their places")
        << "COM2=/dev/a;COM3=/dev/b"
        << QByteArray("; bench 4\r\n\r\n[Zepmor]\r\n; the place\r\nCommPort=1\r\n"
                      "; the number\r\nCommPortNo=3\r\n")
        << 2
        << QByteArray("; bench 4\r\n\r\n[Zepmor]\r\n; the place\r\nCommPort=1\r\n"
                      "; the number\r\nCommPortNo=3\r\n")
        << QByteArray("; bench 4\r\n\r\n[Zepmor]\r\n; the place\r\nCommPort=2\r\n"
                      "; the number\r\nCommPortNo=3\r\n\r\n");
    // Some other file in its place: its text stays ahead of the section the close adds.
    const QByteArray notIni("notes of mine, 26 bytes.\r\n");
    QTest::newRow("not an INI file") << "COM2=/dev/a" << notIni << 0 << notIni
                                     << notIni + "[Zepmor]\r\nCommPort=0\r\nCommPortNo=0\r\n\r\n";
    // A Windows editor's byte-order mark: read past, and not written back.
    const QByteArray withMark("\xEF\xBB\xBF[Zepmor]\r\nCommPort=2\r\n");
    QTest::newRow("byte-order mark")
        << "COM2=/dev/a;COM3=/dev/b" << withMark << 2 << withMark
        << QByteArray("[Zepmor]\r\nCommPort=2\r\nCommPortNo=3\r\n\r\n");
}

void PortSelectionTest::settingsFile() {
    QFETCH(QString, ports);
    QFETCH(QByteArray, before);
    QFETCH(int, selected);
    QFETCH(QByteArray, afterStart);
    QFETCH(QByteArray, afterClose);
    auto driver = std::make_shared<FakePortDriver>();
    const IsolatedEnvironment isolated(ports);
    if (before != "<missing>")
        isolated.WriteSettings(before);
    TForm1 form(kCommandLine, TForm1::StartUp::Run, isolated.Get(driver));
    QCOMPARE(Q(form.CommPort)->currentIndex(), selected);
    QCOMPARE(isolated.Settings(), afterStart);
    Q(form)->close();
    QCOMPARE(isolated.Settings(), afterClose);
    QVERIFY(!form.CommX1->IsOpen());
}

void PortSelectionTest::unreadableSettingsFileIsNeitherUsedNorRewritten() {
    const IsolatedEnvironment isolated("COM2=/dev/a");
    // A folder where the file should be: it exists but cannot be read as a file.
    QVERIFY(QDir().mkpath(isolated.SettingsFile()));
    TForm1 form(kCommandLine, TForm1::StartUp::Run, isolated.Get());
    QCOMPARE(Q(form.CommPort)->currentIndex(), 0);
    QCOMPARE(Q(form)->windowTitle(), Caption("COM OFF"));
    Q(form)->close();
    QVERIFY(QFileInfo(isolated.SettingsFile()).isDir());
}

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool WriteContents(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Varnello.ini made a link to a file of notes: the start leaves the notes as they are, the close
// adds the choice after them, and the link stays a link.
void PortSelectionTest::linkedSettingsFileKeepsTheFileItNames() {
    const IsolatedEnvironment isolated("COM2=/dev/a");
    const QString notes = QFileInfo(isolated.SettingsFile()).dir().filePath("notes.txt");
    const QByteArray text("notes of mine, 26 bytes.\r\n");
    QVERIFY(WriteContents(notes, text));
    QVERIFY(QFile::link(notes, isolated.SettingsFile()));
    {
        TForm1 form(kCommandLine, TForm1::StartUp::Run,
                    isolated.Get(std::make_shared<FakePortDriver>()));
        QCOMPARE(Contents(notes), text);
        Apply(form, "COM2");
        Q(form)->close();
    }
    QVERIFY(QFileInfo(isolated.SettingsFile()).isSymLink());
    QCOMPARE(Contents(notes), text + "[Zepmor]\r\nCommPort=1\r\nCommPortNo=2\r\n\r\n");
}

// The settings folder on a full disk: neither the start nor a close with a new choice may cut
// the file; the close says on standard error why the choice is not kept.
void PortSelectionTest::fullDiskLeavesTheSettingsFileWhole() {
    const QTemporaryDir folder;
    const FullDisk disk(folder.path().toStdString(), 64 * 1024);
    if (!disk.Mounted())
        QSKIP(disk.Reason().c_str());
    const IsolatedEnvironment isolated("COM2=/dev/a;COM3=/dev/b");
    Form1Environment environment = isolated.Get(std::make_shared<FakePortDriver>());
    environment.settingsDir = folder.path().toStdString();
    const QString file = folder.filePath("Varnello.ini");
    const QByteArray old = QByteArray::fromStdString(SettingsFileOf152Keys());
    QVERIFY(WriteContents(file, old));
    QVERIFY(disk.Fill());

    StderrCapture err;
    {
        TForm1 form(kCommandLine, TForm1::StartUp::Run, environment);
        QCOMPARE(Q(form.CommPort)->currentText(), QStringLiteral("COM3"));
        QCOMPARE(Contents(file), old);
        Apply(form, "COM2");
        Q(form)->close();
    }
    QCOMPARE(Contents(file), old);
    const QString line = err.Text();
    QVERIFY2(line.contains("the port choice is not kept") && line.contains("space left"),
             qPrintable(line));
}

void PortSelectionTest::realPseudoTerminalThroughVarnelloPorts() {
    PseudoTerminal pty;
    QVERIFY(pty.IsOpen());
    qputenv("VARNELLO_PORTS",
            QByteArray("COM77=") + pty.SlavePath().c_str() + ";COM78=/nonexistent/ttyQLX");
    const auto unset = qScopeGuard([] { qunsetenv("VARNELLO_PORTS"); });
    QTemporaryDir settings;
    TForm1 form(kCommandLine, TForm1::StartUp::Run, {settings.path().toStdString(), {}, {}});
    QCOMPARE(
        Q(form.CommPort)->itemData(Q(form.CommPort)->findText("COM77"), Qt::ToolTipRole).toString(),
        QString::fromStdString(pty.SlavePath()));

    Apply(form, "COM77");
    QCOMPARE(Q(form)->windowTitle(), Caption("COM77 OK"));
    QVERIFY(form.CommX1->IsOpen());
    QCOMPARE(pty.LineRate(), 115200u);

    {
        StderrCapture err;
        Apply(form, "COM78");
        QCOMPARE(Q(form)->windowTitle(), Caption("COM78 NG"));
        QVERIFY(!form.CommX1->IsOpen());
        const QString line = err.Text();
        QVERIFY2(line.contains("COM78 (/nonexistent/ttyQLX): no such device"), qPrintable(line));
        QCOMPARE(line.count('\n'), 1);
    }
    {
        // Another program holds the port.
        QtEventHost host;
        TCommX other(host, SystemPortDriver());
        other.SetPortResolver([&](std::int32_t) { return pty.SlavePath(); });
        other.Open();
        StderrCapture err;
        Apply(form, "COM77");
        QCOMPARE(Q(form)->windowTitle(), Caption("COM77 NG"));
        const QString line = err.Text();
        QVERIFY2(line.contains("the port is in use by another program"), qPrintable(line));
    }
    Apply(form, "OFF");
    QCOMPARE(Q(form)->windowTitle(), Caption("COM OFF"));
    QVERIFY(!form.CommX1->IsOpen());
    for (int round = 0; round < 2; ++round) {
        Apply(form, "COM77");
        QCOMPARE(Q(form)->windowTitle(), Caption("COM77 OK"));
        QVERIFY(form.CommX1->IsOpen());
    }
}

// Whether a program holds the device's lock (the driver takes it while the port is open).
bool HeldByAProgram(const PseudoTerminal& pty) {
    const int fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// A new adapter listed ahead of the port in use: the next start opens the same port, not the
// one that took its place; and when the port has gone, it opens nothing and says why.
void PortSelectionTest::rememberedPortIsFoundByItsNumber() {
    PseudoTerminal used, added;
    QVERIFY(used.IsOpen() && added.IsOpen());
    const QByteArray usedPath = used.SlavePath().c_str();
    const QByteArray addedPath = added.SlavePath().c_str();
    const auto unset = qScopeGuard([] { qunsetenv("VARNELLO_PORTS"); });
    QTemporaryDir settings;
    const Form1Environment environment{settings.path().toStdString(), {}, {}};

    qputenv("VARNELLO_PORTS", "COM1=/nonexistent/ttyQLX1;COM99=" + usedPath);
    {
        TForm1 form(kCommandLine, TForm1::StartUp::Run, environment);
        Apply(form, "COM99");
        QCOMPARE(Q(form)->windowTitle(), Caption("COM99 OK"));
        QVERIFY(HeldByAProgram(used));
        Q(form)->close();
    }
    QVERIFY(!HeldByAProgram(used));

    qputenv("VARNELLO_PORTS",
            "COM1=/nonexistent/ttyQLX1;COM50=" + addedPath + ";COM99=" + usedPath);
    {
        TForm1 form(kCommandLine, TForm1::StartUp::Run, environment);
        QCOMPARE(Q(form.CommPort)->currentText(), QStringLiteral("COM99"));
        QCOMPARE(Q(form)->windowTitle(), Caption("COM99 OK"));
        QVERIFY(HeldByAProgram(used));
        QVERIFY(!HeldByAProgram(added));
        Q(form)->close();
    }

    qputenv("VARNELLO_PORTS", "COM1=/nonexistent/ttyQLX1;COM50=" + addedPath);
    {
        StderrCapture err;
        TForm1 form(kCommandLine, TForm1::StartUp::Run, environment);
        const QString line = err.Text();
        QCOMPARE(Q(form)->windowTitle(), Caption("COM99 NG"));
        QCOMPARE(Q(form.CommPort)->currentIndex(), 0);
        QVERIFY(!form.CommX1->IsOpen());
        QVERIFY(!HeldByAProgram(added));
        QVERIFY2(line.contains("COM99: no serial device has this number"), qPrintable(line));
        QCOMPARE(Q(form.CommPort)->toolTip(),
                 QStringLiteral("COM99: この番号のシリアルポートはありません"));
        Q(form)->close();
    }
    QFile file(settings.filePath(QStringLiteral("Varnello.ini")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("[Zepmor]\r\nCommPort=0\r\nCommPortNo=99\r\n\r\n"));
}

// A plain QApplication is enough here, so the macro supplies main().
QTEST_MAIN(PortSelectionTest)
#include "port_selection_test.moc"
