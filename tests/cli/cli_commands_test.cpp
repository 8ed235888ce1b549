// Every subcommand of the real varnello-cli, in text and JSON: against varnello-sim on
// pseudo-terminals (what the servo received is read back from its frame log) and against the
// program's own simulated servo.
#include "files/ParameterFile.h"
#include "protocol/ParameterImage.h"
#include "sim/SimulatedServo.h"
#include "tests/cli/CliProcess.h"
#include "tests/support/SimProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

using Frames = std::vector<std::pair<std::uint32_t, std::string>>;

// The frames the servo took as its own, as hex with their line rate.
Frames DeviceFrames(const SimProcess& sim) {
    Frames frames;
    for (const auto& line : sim.LogLines())
        if (line.kind == "pc")
            frames.emplace_back(line.rate,
                                QByteArray(reinterpret_cast<const char*>(line.bytes.data()),
                                           static_cast<qsizetype>(line.bytes.size()))
                                    .toHex(' ')
                                    .toStdString());
    return frames;
}

// The memory image a fresh simulated servo reports.
QByteArray FreshImage(int id = 1, std::int32_t rate = 115200) {
    const SimulatedServo servo(id, rate, SimulatedServo::Clock::now());
    return QByteArray(reinterpret_cast<const char*>(servo.Memory().data()), kImageSize);
}

ParameterSet Decoded(const QByteArray& image) {
    ParameterSet set;
    ImageToControls(image, set);
    return set;
}

// What read prints: a parameter file's key lines for the set, then OFFSET and VERSION.
QStringList ReadLines(const ParameterSet& set, int version) {
    IniStore ini;
    WriteParameterKeys(ini, set);
    QStringList lines;
    for (const QByteArray& line : ini.Text().split('\n'))
        if (line.contains('='))
            lines << QString::fromLatin1(line.trimmed());
    return lines << QStringLiteral("OFFSET=%1").arg(set.offset)
                 << QStringLiteral("VERSION=%1").arg(version);
}

// "KEY=value" lines as the JSON object the same output gives with --json.
QJsonObject AsJson(const QStringList& lines) {
    QJsonObject object;
    for (const QString& line : lines)
        object.insert(line.section('=', 0, 0), line.section('=', 1).toLongLong());
    return object;
}

// The servo on a pty and the arguments that reach it.
struct Servo {
    SimProcess sim;
    explicit Servo(std::vector<std::string> args) : sim(std::move(args)) {}
    QStringList Link() const { return {"--port", QString::fromStdString(sim.LinkPath())}; }
    CliRun Run(const QStringList& args) const { return RunCli(Link() + args); }
};

TEST(CliCommands, ReadPrintsTheFileKeysThenOffsetAndVersion) {
    Servo servo({"--id", "12", "--rate", "625000", "--version", "33"});
    ASSERT_TRUE(servo.sim.IsReady()) << servo.sim.Errors();
    const QStringList expected = ReadLines(Decoded(FreshImage(12, 625000)), 33);

    const CliRun text = servo.Run({"--id", "12", "--rate", "625000", "read"});
    EXPECT_EQ(text.exit, 0) << text.err.toStdString();
    EXPECT_EQ(text.OutLines(), expected);
    EXPECT_EQ(text.err, QString());
    EXPECT_EQ(DeviceFrames(servo.sim), (Frames{{625000, "ac 00"}}));

    // Without --id and --rate the servo is found first.
    const CliRun json = servo.Run({"read", "--timeout", "100", "--json"});
    EXPECT_EQ(json.exit, 0) << json.err.toStdString();
    EXPECT_EQ(json.Json(), AsJson(expected));
    EXPECT_TRUE(json.err.contains("found ID 12 at 625000 bit/s"));
    const Frames frames = DeviceFrames(servo.sim);
    EXPECT_EQ(Frames(frames.begin() + 1, frames.end()),
              (Frames{{625000, "e0 00 00 00"}, {625000, "ac 00"}}));
}

TEST(CliCommands, DetectFindsRateIdVersionAndLiveValues) {
    const ParameterSet fresh = Decoded(FreshImage());
    for (const bool slave : {false, true}) {
        SCOPED_TRACE(slave);
        std::vector<std::string> args = {"--id", "9", "--rate", "1250000", "--version", "40"};
        if (slave)
            args.push_back("--slave");
        Servo servo(args);
        ASSERT_TRUE(servo.sim.IsReady()) << servo.sim.Errors();
        QStringList expected = {"RATE=1250000", "ID=9", "VERSION=40",
                                QStringLiteral("SLAVE=%1").arg(slave)};
        if (!slave) // a slave's position, stretch and speed are not read
            expected << "POSITION=7500"
                     << "ANGLE=0" << QStringLiteral("STRETCH=%1").arg(fresh.stretch)
                     << QStringLiteral("SPEED=%1").arg(fresh.speed);
        const CliRun text = servo.Run({"detect", "--timeout", "100"});
        EXPECT_EQ(text.exit, 0) << text.err.toStdString();
        EXPECT_EQ(text.OutLines(), expected);
        const CliRun json = servo.Run({"detect", "--timeout", "100", "--json"});
        EXPECT_EQ(json.Json(), AsJson(expected));
    }
}

TEST(CliCommands, WriteThenReadGivesTheFileValuesBack) {
    Servo servo({"--id", "3"});
    ASSERT_TRUE(servo.sim.IsReady()) << servo.sim.Errors();
    QTemporaryDir dir;
    const QByteArray fileText = "[Varnello]\r\nSTR=77\r\nSPD=50\r\nTMP=200\r\nCUR=10\r\nPUNCH=9\r\n"
                                "DBAND=5\r\nDUMP=1\r\nSAF=11\r\nREVERSE=1\r\nKRKR=1\r\nSLAVE=0\r\n"
                                "LIM_L=8000\r\nLIM_R=7000\r\n\r\n";
    const QString in = dir.filePath("in.VXR");
    QFile file(in);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(fileText);
    file.close();

    const CliRun write = servo.Run({"--id", "3", "write", in});
    EXPECT_EQ(write.exit, 0) << write.err.toStdString();
    const ParameterSet fresh = Decoded(FreshImage());
    ParameterSet wanted = ReadParameterKeys(IniStore(in));
    wanted.offset = fresh.offset; // the offset and the version are not the file's to change
    EXPECT_EQ(write.OutLines(), ReadLines(wanted, SimulatedServo::kDefaultVersion));
    int memoryWrites = 0;
    for (const auto& [rate, hex] : DeviceFrames(servo.sim))
        memoryWrites += hex.rfind("c3 00 ", 0) == 0;
    EXPECT_EQ(memoryWrites, 1);

    const QString out = dir.filePath("out.VXR");
    const CliRun read = servo.Run({"--id", "3", "read", "-o", out});
    EXPECT_EQ(read.exit, 0) << read.err.toStdString();
    EXPECT_EQ(read.OutLines(), write.OutLines());
    QFile saved(out);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), fileText); // a file the window loads, in the window's own form
}

TEST(CliCommands, WriteIsRefusedWhenTheGuardTestFails) {
    Servo servo({"--id", "2", "--fault", "bad-guards"});
    ASSERT_TRUE(servo.sim.IsReady()) << servo.sim.Errors();
    QTemporaryDir dir;
    const QString name = dir.filePath("set.VXR");
    ASSERT_TRUE(SaveParameterFile(name, ParameterSet(), nullptr));
    const CliRun run = servo.Run({"--id", "2", "write", name, "--json"});
    EXPECT_EQ(run.exit, 4);
    EXPECT_TRUE(run.err.contains("guard test")) << run.err.toStdString();
    EXPECT_EQ(run.Json().value("exit").toInt(), 4);
    EXPECT_EQ(DeviceFrames(servo.sim), (Frames{{115200, "a2 00"}})); // read, nothing written
}

TEST(CliCommands, SetIdWarnsAndTheServoTakesTheId) {
    Servo servo({"--id", "1"});
    ASSERT_TRUE(servo.sim.IsReady()) << servo.sim.Errors();
    const CliRun run = servo.Run({"--rate", "115200", "set-id", "9"});
    EXPECT_EQ(run.exit, 0) << run.err.toStdString();
    EXPECT_EQ(run.OutLines(), QStringList{"ID=9"});
    EXPECT_TRUE(run.err.contains("every servo on the line takes the ID 9"));
    EXPECT_EQ(DeviceFrames(servo.sim).back(),
              (std::pair<std::uint32_t, std::string>{115200, "e9 01 01 01"}));
    EXPECT_EQ(servo.Run({"detect", "--json"}).Json().value("ID").toInt(), 9);

    Servo wrong({"--id", "1", "--fault", "wrong-id-answer"});
    ASSERT_TRUE(wrong.sim.IsReady()) << wrong.sim.Errors();
    const CliRun refused = wrong.Run({"set-id", "4", "--json"});
    EXPECT_EQ(refused.exit, 1);
    EXPECT_TRUE(refused.err.contains("may not have been taken")) << refused.err.toStdString();
}

TEST(CliCommands, SetRateFindsThePresentRateAndWritesTheNewCode) {
    Servo servo({"--id", "4", "--rate", "115200"});
    ASSERT_TRUE(servo.sim.IsReady()) << servo.sim.Errors();
    const CliRun run = servo.Run({"set-rate", "1250000"});
    EXPECT_EQ(run.exit, 0) << run.err.toStdString();
    EXPECT_EQ(run.OutLines(), QStringList{"RATE=1250000"});
    const auto [rate, hex] = DeviceFrames(servo.sim).back();
    EXPECT_EQ(rate, 115200u);
    const QByteArray frame = QByteArray::fromHex(QByteArray::fromStdString(hex));
    ASSERT_EQ(frame.size(), 60);
    EXPECT_EQ(frame.left(2), QByteArray("\xC4\x00", 2));
    EXPECT_EQ(ImageByte(frame.mid(2), image_pos::kRateCode), 0); // the code of 1250000
    const CliRun detect = servo.Run({"detect", "--json"});
    EXPECT_EQ(detect.Json().value("RATE").toInt(), 1250000);
}

TEST(CliCommands, VersionAndOffsetFollowTheWindowsRules) {
    Servo servo({"--id", "5", "--version", "77"});
    ASSERT_TRUE(servo.sim.IsReady()) << servo.sim.Errors();
    EXPECT_EQ(servo.Run({"--id", "5", "version"}).OutLines(), QStringList{"VERSION=77"});
    EXPECT_EQ(servo.Run({"--id", "5", "version", "--json"}).Json(), AsJson({"VERSION=77"}));
    // Each step starts from what the one before left in the servo.
    const struct {
        QStringList args;
        int offset;
    } steps[] = {{{"250"}, 250}, {{"--inc"}, 250}, {{"--dec"}, 249},
                 {{"190"}, 190}, {{"--dec"}, 190}, {{"--inc"}, 191}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.args.join(' ').toStdString());
        const CliRun run = servo.Run(QStringList{"--id", "5", "offset"} + step.args);
        EXPECT_EQ(run.exit, 0) << run.err.toStdString();
        EXPECT_EQ(run.OutLines(), QStringList{QStringLiteral("OFFSET=%1").arg(step.offset)});
    }
    const CliRun read = servo.Run({"--id", "5", "read", "--json"});
    EXPECT_EQ(read.Json().value("OFFSET").toInt(), 191);
}

TEST(CliCommands, MoveSendsThePositionOrTheAngle) {
    Servo servo({"--id", "1"});
    ASSERT_TRUE(servo.sim.IsReady()) << servo.sim.Errors();
    const struct {
        QStringList args;
        QStringList lines;
        const char* frame;
    } moves[] = {
        {{"9000"}, {"TARGET=9000", "ANGLE=51", "POSITION=7500"}, "81 46 28"},
        {{"--angle", "90"}, {"TARGET=10170", "ANGLE=90"}, "81 4f 3a"},
        {{"--angle", "-253"}, {"TARGET=0", "ANGLE=-253"}, "81 00 00"},
        {{"16383"}, {"TARGET=16383", "ANGLE=300"}, "81 7f 7f"},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.args.join(' ').toStdString());
        const CliRun run = servo.Run(QStringList{"--id", "1", "move", "--json"} + move.args);
        EXPECT_EQ(run.exit, 0) << run.err.toStdString();
        for (const QString& line : move.lines)
            EXPECT_EQ(run.Json().value(line.section('=', 0, 0)).toInt(),
                      line.section('=', 1).toInt())
                << line.toStdString();
        EXPECT_EQ(DeviceFrames(servo.sim).back().second, move.frame);
    }
}

TEST(CliCommands, WatchPrintsOneLinePerSample) {
    Servo servo({"--id", "6"});
    ASSERT_TRUE(servo.sim.IsReady()) << servo.sim.Errors();
    const CliRun text = servo.Run({"--id", "6", "watch", "--count", "4", "--interval", "20"});
    EXPECT_EQ(text.exit, 0) << text.err.toStdString();
    const QStringList lines = text.OutLines();
    ASSERT_EQ(lines.size(), 4);
    qint64 last = -1;
    for (const QString& line : lines) {
        const QStringList fields = line.split(',');
        ASSERT_EQ(fields.size(), 3) << line.toStdString();
        EXPECT_GE(fields[0].toLongLong(), last);
        last = fields[0].toLongLong();
        EXPECT_EQ(fields.mid(1), (QStringList{"7500", "0"}));
    }
    EXPECT_GE(last, 3 * 20); // samples keep the interval
    EXPECT_EQ(DeviceFrames(servo.sim), Frames(4, {115200, "86 00 00"}));

    const CliRun json = servo.Run({"--id", "6", "watch", "--count", "2", "--json"});
    ASSERT_EQ(json.OutLines().size(), 2);
    for (const QString& line : json.OutLines()) {
        const QJsonObject sample = QJsonDocument::fromJson(line.toUtf8()).object();
        EXPECT_EQ(sample.value("position").toInt(), 7500);
        EXPECT_EQ(sample.value("angle").toInt(), 0);
        EXPECT_TRUE(sample.contains("ms"));
    }
}

TEST(CliCommands, ScanFindsTwoServosOnTwoPorts) {
    SimProcess first({"--id", "3", "--rate", "115200"});
    SimProcess second({"--id", "17", "--rate", "1250000"});
    ASSERT_TRUE(first.IsReady() && second.IsReady()) << first.Errors() << second.Errors();
    const QString ports = QStringLiteral("COM50=%1;COM51=%2")
                              .arg(QString::fromStdString(first.LinkPath()),
                                   QString::fromStdString(second.LinkPath()));
    const CliRun run =
        RunCli({"scan", "--timeout", "30", "--port", "COM50", "--port", "com51", "--json"}, ports);
    EXPECT_EQ(run.exit, 0) << run.err.toStdString();
    const QJsonArray servos = run.Json().value("servos").toArray();
    ASSERT_EQ(servos.size(), 2) << run.out.toStdString();
    const auto servo = [&](int i) {
        const QJsonObject s = servos[i].toObject();
        return std::tuple(s.value("port").toString().toStdString(), s.value("id").toInt(),
                          s.value("rate").toInt(), s.value("version").toInt(),
                          s.value("slave").toBool());
    };
    EXPECT_EQ(servo(0), std::tuple(std::string("COM50"), 3, 115200, 18, false));
    EXPECT_EQ(servo(1), std::tuple(std::string("COM51"), 17, 1250000, 18, false));
    EXPECT_EQ(run.Json().value("notes").toArray().size(), 0);
    EXPECT_TRUE(run.err.contains("scanning COM51 at 625000 bit/s")); // progress
}

TEST(CliCommands, SimulateServesTheCommandsWithoutAPort) {
    const CliRun read = RunCli({"--simulate", "read"});
    EXPECT_EQ(read.exit, 0) << read.err.toStdString();
    EXPECT_EQ(read.OutLines(), ReadLines(Decoded(FreshImage()), SimulatedServo::kDefaultVersion));

    const CliRun detect = RunCli({"--simulate", "--sim-id", "7", "--sim-rate", "1250000",
                                  "--sim-slave", "--json", "detect"});
    EXPECT_EQ(detect.exit, 0) << detect.err.toStdString();
    EXPECT_EQ(detect.Json(), AsJson({"RATE=1250000", "ID=7", "VERSION=18", "SLAVE=1"}));

    const CliRun scan = RunCli({"--simulate", "--sim-id", "30", "scan"});
    EXPECT_EQ(scan.exit, 0) << scan.err.toStdString();
    EXPECT_EQ(scan.OutLines(),
              QStringList{"simulated simulated ID=30 RATE=115200 VERSION=18 SLAVE=0"});
}

TEST(CliCommands, PortsListsTheRegister) {
    const QString ports = QStringLiteral("COM97=/tmp/varnello-a;COM98=/tmp/varnello-b");
    const CliRun text = RunCli({"ports"}, ports);
    EXPECT_EQ(text.exit, 0);
    EXPECT_TRUE(text.OutLines().contains("COM97 /tmp/varnello-a"));
    EXPECT_TRUE(text.OutLines().contains("COM98 /tmp/varnello-b"));
    const QJsonArray list = RunCli({"ports", "--json"}, ports).Json().value("ports").toArray();
    EXPECT_TRUE(list.contains(QJsonObject{{"name", "COM98"}, {"path", "/tmp/varnello-b"}}));
    EXPECT_EQ(list.size(), text.OutLines().size());
}

TEST(CliCommands, HelpNamesEveryCommandAndExitStatus) {
    const CliRun help = RunCli({"--help"});
    EXPECT_EQ(help.exit, 0);
    for (const char* command : {"ports", "detect", "read", "write", "set-id", "set-rate", "version",
                                "offset", "move", "watch", "scan"})
        EXPECT_TRUE(help.out.contains(QStringLiteral("\n  %1 ").arg(command))) << command;
    for (const char* status : {"0  done", "1  the device did not answer", "2  usage error",
                               "3  the port cannot be opened", "4  refused"})
        EXPECT_TRUE(help.out.contains(status)) << status;
}

} // namespace
