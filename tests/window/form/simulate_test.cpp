// "varnello --simulate": the window against the servo simulated inside the program, listed as
// COM999, with no simulator process and no pseudo-terminal. The real window (offscreen Qt), the
// real serial component and its workers, and the servo's own memory to check what was written.
#include "tests/support/EventLoopWait.h"
#include "tests/support/FakePortDriver.h"
#include "tests/support/IsolatedEnvironment.h"
#include "window/form/Simulation.h"
#include "window/qt/QtWidgetSet.h"

#include <QTest>

namespace {
QString Caption(const char* tag) {
    return QStringLiteral("Varnello for QLX3.0 V1.5 [%1]").arg(QLatin1String(tag));
}

QString CaptionOf(TForm1& form) {
    return QString::fromStdString(form.Window->Caption());
}
} // namespace

class SimulateTest : public QObject {
    Q_OBJECT
private slots:
    void optionLeavesTheRestOfTheCommandLine_data();
    void optionLeavesTheRestOfTheCommandLine();
    void detectReadProgramAndFreeAgainstTheServoInside();
    void portListKeepsTheMachinesPortsAndTheServoInside();
    void theServoInsideIsNotTheChoiceOfAStartWithoutIt_data();
    void theServoInsideIsNotTheChoiceOfAStartWithoutIt();
};

void SimulateTest::optionLeavesTheRestOfTheCommandLine_data() {
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<bool>("simulate");
    QTest::addColumn<QString>("error");
    QTest::newRow("alone") << QStringList{"varnello", "--simulate"} << QStringList{"varnello"}
                           << true << QString();
    QTest::newRow("-V stays first") << QStringList{"varnello", "--simulate", "-V"}
                                    << QStringList{"varnello", "-V"} << true << QString();
    QTest::newRow("after -V") << QStringList{"varnello", "-V", "--simulate"}
                              << QStringList{"varnello", "-V"} << true << QString();
    QTest::newRow("absent") << QStringList{"varnello", "-V"} << QStringList{"varnello", "-V"}
                            << false << QString();
    // The program's own name is never an option.
    QTest::newRow("program name") << QStringList{"--simulate"} << QStringList{"--simulate"} << false
                                  << QString();
    // The options that shape the line imply --simulate and go with their values.
    QTest::newRow("a servo, then -V")
        << QStringList{"varnello", "--simulate-servo", "2:625000", "-V"}
        << QStringList{"varnello", "-V"} << true << QString();
    QTest::newRow("values joined, a switch, a word kept")
        << QStringList{"varnello",
                       "-V",
                       "--simulate-servo=3",
                       "--simulate-wire-time",
                       "--simulate-adapter-fault=no-echo",
                       "extra"}
        << QStringList{"varnello", "-V", "extra"} << true << QString();
    QTest::newRow("a name it does not know stays")
        << QStringList{"varnello", "--simulated"} << QStringList{"varnello", "--simulated"} << false
        << QString();
    // A refused value leaves the line as it was found.
    QTest::newRow("bad ID")
        << QStringList{"varnello", "--simulate-servo", "40"}
        << QStringList{"varnello", "--simulate-servo", "40"} << false
        << R"(--simulate-servo's ID takes a whole number from 0 to 31, not "40")";
    QTest::newRow("bad fault")
        << QStringList{"varnello", "--simulate-adapter-fault", "loose"}
        << QStringList{"varnello", "--simulate-adapter-fault", "loose"} << false
        << R"(--simulate-adapter-fault takes no-echo, echo-only or garbled-at:RATE, not "loose")";
    QTest::newRow("no value") << QStringList{"varnello", "--simulate-latency-timer"}
                              << QStringList{"varnello", "--simulate-latency-timer"} << false
                              << "--simulate-latency-timer needs a value (see --help)";
    QTest::newRow("twice") << QStringList{"varnello", "--simulate-latency-timer", "4",
                                          "--simulate-latency-timer=5"}
                           << QStringList{"varnello", "--simulate-latency-timer", "4",
                                          "--simulate-latency-timer=5"}
                           << false << "--simulate-latency-timer is given more than once";
    QTest::newRow("a switch given a value")
        << QStringList{"varnello", "--simulate-wire-time=1"}
        << QStringList{"varnello", "--simulate-wire-time=1"} << false
        << R"(--simulate-wire-time takes no value, not "--simulate-wire-time=1")";
    QTest::newRow("bad delay")
        << QStringList{"varnello", "--simulate-answer-delay", "-3"}
        << QStringList{"varnello", "--simulate-answer-delay", "-3"} << false
        << R"(--simulate-answer-delay takes milliseconds from 0 to 1000 (up to 3 decimals), not "-3")";
}

void SimulateTest::optionLeavesTheRestOfTheCommandLine() {
    QFETCH(QStringList, given);
    QFETCH(QStringList, left);
    QFETCH(bool, simulate);
    QFETCH(QString, error);
    std::vector<std::string> arguments;
    for (const QString& argument : given)
        arguments.push_back(argument.toStdString());
    const SimulationChoice choice = TakeSimulationOptions(arguments);
    QCOMPARE(choice.simulate, simulate);
    QCOMPARE(QString::fromStdString(choice.error), error);
    QStringList rest;
    for (const std::string& argument : arguments)
        rest << QString::fromStdString(argument);
    QCOMPARE(rest, left);
}

void SimulateTest::detectReadProgramAndFreeAgainstTheServoInside() {
    IsolatedEnvironment env; // no port of the machine: only the servo inside is listed
    const auto servo = std::make_shared<SimulatedPortDriver>();
    TForm1 form({"varnello"}, TForm1::StartUp::Run, WithSimulatedServo(env.Get(), servo));
    Q(form.Window)->show();
    QVERIFY(QTest::qWaitForWindowActive(Q(form.Window)));

    // The list offers it as any port; choosing it opens it.
    QCOMPARE(form.CommPort->Count(), 2);
    QCOMPARE(QString::fromStdString(form.CommPort->Item(1)), QStringLiteral("COM999"));
    form.CommPort->SetItemIndex(1);
    form.CommPortCloseUp();
    QCOMPARE(CaptionOf(form), Caption("COM999 OK"));

    // "what number" finds the servo: ID 1 at 115200 bit/s, its memory in the editor.
    form.IdNumber->SetItemIndex(0);
    form.IdNumberCloseUp();
    QCOMPARE(CaptionOf(form), Caption("ID>READ OK"));
    QCOMPARE(form.IdNumber->ItemIndex(), 2);
    QCOMPARE(QString::fromStdString(form.CommRate->Text()), QStringLiteral("115200"));
    QVERIFY(!form.VER_E->Text().empty());

    // READ, then PROGRAM an edited set: the servo's memory takes it, as a fresh READ shows.
    QTest::mouseClick(Q(form.READ_BTN), Qt::LeftButton);
    QCOMPARE(CaptionOf(form), Caption("QLX>READ OK"));
    const ParameterSet read = form.ControlValues();
    form.PUNCH->SetPosition(read.punch == 9 ? 8 : 9);
    form.DUMP->SetPosition(read.damping == 200 ? 199 : 200);
    SetChecked(form.RCV_ON, true);
    const ParameterSet edited = form.ControlValues();
    QTest::mouseClick(Q(form.PROGRAM_BTN), Qt::LeftButton);
    QCOMPARE(CaptionOf(form), Caption("QLX>WRITE OK"));
    form.SetDefaults();
    QTest::mouseClick(Q(form.READ_BTN), Qt::LeftButton);
    QCOMPARE(CaptionOf(form), Caption("QLX>READ OK"));
    ParameterSet again = form.ControlValues();
    QVERIFY(again.punch == edited.punch && again.damping == edited.damping && again.reverse);
    again.offset = edited.offset;
    QVERIFY(again == edited);

    // A move drives the output; FREE then polls where it stands, every 100 ms, and the bar
    // follows it.
    form.Move_E->SetText("9000");
    form.Move_E->OnKeyDown(VK_RETURN, 0);
    // The output travels at its live speed; FREE frees it where it stands.
    QVERIFY(RunEventsUntil([&] {
        return servo->WithServo([](SimulatedServo& s) {
            return s.Position(SimulatedServo::Clock::now());
        }) == 9000;
    }));
    SetChecked(form.Free, true);
    QVERIFY(form.Tch->Enabled());
    QVERIFY(RunEventsUntil([&] { return form.History().Samples().size() >= 2; }, 3000));
    SetChecked(form.Free, false);
    QVERIFY(!form.Tch->Enabled());
    QVERIFY(servo->WithServo([](SimulatedServo& s) { return s.IsFree(); }));
    QCOMPARE(form.History().Samples().back().position, 9000);
    QCOMPARE(form.Move->Position(), 900);

    // The port closes with the window and is offered again by the next one.
    Q(form.Window)->close();
    TForm1 next({"varnello"}, TForm1::StartUp::Run, WithSimulatedServo(env.Get()));
    QCOMPARE(CaptionOf(next), Caption("COM999 OK"));
}

void SimulateTest::portListKeepsTheMachinesPortsAndTheServoInside() {
    IsolatedEnvironment env(QStringLiteral("COM3=/dev/null;COM999=/dev/null"));
    TForm1 form({"varnello"}, TForm1::StartUp::Run, WithSimulatedServo(env.Get()));
    QStringList items;
    for (int i = 0; i < form.CommPort->Count(); ++i)
        items << QString::fromStdString(form.CommPort->Item(i));
    // A port the machine already lists as COM999 keeps its number; the servo inside takes the
    // next free one.
    QCOMPARE(items, QStringList({"OFF", "COM3", "COM999", "COM1000"}));
}

// One start with --simulate that ends on the servo inside, then one without, with the same
// settings folder: the second opens what was chosen before the simulated run (or nothing), never
// COM999, which it does not list; a third with --simulate takes the servo inside again.
void SimulateTest::theServoInsideIsNotTheChoiceOfAStartWithoutIt_data() {
    QTest::addColumn<bool>("realPortFirst");
    QTest::addColumn<QString>("withoutCaption");
    QTest::newRow("nothing chosen before") << false << Caption("COM OFF");
    QTest::newRow("a real port chosen before") << true << Caption("COM3 OK");
}

void SimulateTest::theServoInsideIsNotTheChoiceOfAStartWithoutIt() {
    QFETCH(bool, realPortFirst);
    QFETCH(QString, withoutCaption);
    const IsolatedEnvironment env(QStringLiteral("COM3=/dev/a"));
    const auto driver = std::make_shared<FakePortDriver>();
    if (realPortFirst) {
        TForm1 form({"varnello"}, TForm1::StartUp::Run, env.Get(driver));
        form.CommPort->SetItemIndex(1);
        form.CommPortCloseUp();
        QCOMPARE(CaptionOf(form), Caption("COM3 OK"));
        Q(form.Window)->close();
    }
    {
        TForm1 form({"varnello"}, TForm1::StartUp::Run, WithSimulatedServo(env.Get(driver)));
        form.CommPort->SetItemIndex(form.CommPort->IndexOf("COM999"));
        form.CommPortCloseUp();
        QCOMPARE(CaptionOf(form), Caption("COM999 OK"));
        Q(form.Window)->close();
    }
    {
        TForm1 form({"varnello"}, TForm1::StartUp::Run, env.Get(driver));
        QCOMPARE(CaptionOf(form), withoutCaption);
        QCOMPARE(form.CommPort->Text(), std::string(realPortFirst ? "COM3" : "OFF"));
        Q(form.Window)->close();
    }
    {
        TForm1 form({"varnello"}, TForm1::StartUp::Run, WithSimulatedServo(env.Get(driver)));
        QCOMPARE(CaptionOf(form), Caption("COM999 OK"));
        // Choosing a real port in a simulated run makes it the choice of both kinds of start.
        form.CommPort->SetItemIndex(form.CommPort->IndexOf("COM3"));
        form.CommPortCloseUp();
        Q(form.Window)->close();
    }
    for (const bool simulated : {false, true}) {
        TForm1 form({"varnello"}, TForm1::StartUp::Run,
                    simulated ? WithSimulatedServo(env.Get(driver)) : env.Get(driver));
        QCOMPARE(CaptionOf(form), Caption("COM3 OK"));
        Q(form.Window)->close();
    }
}

QTEST_MAIN(SimulateTest)

#include "simulate_test.moc"
