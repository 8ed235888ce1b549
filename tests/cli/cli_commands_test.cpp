// Every subcommand of the real varnello-cli. One table of commands and the KEY=value lines each
// prints runs four ways: against varnello-sim on a pseudo-terminal (where the frames the servo
// took in are read back from its frame log) or against the program's own simulated servo, in text
// or in JSON. The tests after it cover what one run from a fresh servo cannot show: what stays in
// the servo from one run to the next, refusals, scan and the help.
#include "tests/cli/CliProcess.h"
#include "tests/support/FakeAdapters.h"
#include "tests/support/QtImage.h"
#include "tests/support/SimProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

using Frames = std::vector<std::pair<std::uint32_t, std::string>>;

// `frames` with each one cut to what `expected` names of it: an expected hex that ends in "..."
// stands for every frame that starts so (a memory write's 58 nibbles).
Frames CutAsExpected(Frames frames, const Frames& expected) {
    for (std::size_t i = 0; i < std::min(frames.size(), expected.size()); ++i) {
        const std::string& want = expected[i].second;
        if (want.size() < 3 || want.compare(want.size() - 3, 3, "...") != 0)
            continue;
        const std::string start = want.substr(0, want.size() - 3);
        if (frames[i].second.rfind(start, 0) == 0)
            frames[i].second = want;
    }
    return frames;
}

void WriteFile(const QString& name, const QByteArray& text) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    file.write(text);
}

// A parameter file as the window writes it, with values unlike a fresh servo's.
const QByteArray kFileText = "[Varnello]\r\nSTR=77\r\nSPD=50\r\nTMP=200\r\nCUR=10\r\nPUNCH=9\r\n"
                             "DBAND=5\r\nDUMP=1\r\nSAF=11\r\nREVERSE=1\r\nKRKR=1\r\nSLAVE=0\r\n"
                             "LIM_L=8000\r\nLIM_R=7000\r\n\r\n";

// What read prints for a fresh servo, and after a write of kFileText (offset and version are not
// the file's to change).
const QStringList kFreshRead = {"STR=60",  "SPD=100",     "TMP=80",     "CUR=120",    "PUNCH=3",
                                "DBAND=2", "DUMP=40",     "SAF=100",    "REVERSE=0",  "KRKR=0",
                                "SLAVE=0", "LIM_L=11500", "LIM_R=3500", "OFFSET=220", "VERSION=18"};
const QStringList kFileRead = {"STR=77",  "SPD=50",     "TMP=200",    "CUR=10",     "PUNCH=9",
                               "DBAND=5", "DUMP=1",     "SAF=11",     "REVERSE=1",  "KRKR=1",
                               "SLAVE=0", "LIM_L=8000", "LIM_R=7000", "OFFSET=220", "VERSION=18"};

// The servo a row runs against; a fresh one for every run, so that each way starts alike.
struct ServoSetup {
    int id = 1;
    int rate = 115200;
    bool slave = false;
};

struct Row {
    const char* what;
    QStringList args;  // after the link options; "{dir}" is a folder holding in.VXR
    QStringList lines; // the result as KEY=value lines in text order; "{link}" is the pty's link
    ServoSetup servo = {};
    Frames frames = {}; // on the pty, every frame the servo took in; none given: not checked
    bool ptyOnly = false;
};

const Row kRows[] = {
    {.what = "ports", .args = {"ports"}, .lines = {"name=COM97", "path={link}"}, .ptyOnly = true},
    {.what = "detect",
     .args = {"detect"},
     .lines = {"RATE=115200", "ID=1", "VERSION=18", "SLAVE=0", "POSITION=7500", "ANGLE=0",
               "STRETCH=60", "SPEED=100"}},
    {.what = "detect, a slave (no live values)",
     .args = {"--timeout", "100", "detect"},
     .lines = {"RATE=1250000", "ID=9", "VERSION=18", "SLAVE=1"},
     .servo = {9, 1250000, true}},
    {.what = "read at a given ID and rate",
     .args = {"--id", "12", "--rate", "625000", "read"},
     .lines = kFreshRead,
     .servo = {12, 625000},
     .frames = {{625000, "ac 00"}}},
    {.what = "read, the servo found first",
     .args = {"--timeout", "100", "read"},
     .lines = kFreshRead,
     .servo = {12, 625000},
     // the ID read that answers after the one at 115200 failed is asked again, once the line
     // has been quiet, since the failed one's answer could still have come late
     .frames = {{625000, "e0 00 00 00"}, {625000, "e0 00 00 00"}, {625000, "ac 00"}}},
    {.what = "write (the file has hexadecimal values, as the window reads them)",
     .args = {"--id", "1", "write", "{dir}/in.VXR"},
     .lines = kFileRead,
     .frames = {{115200, "a1 00"}, {115200, "c1 00 ..."}, {115200, "a1 00"}}},
    {.what = "set-id",
     .args = {"--rate", "115200", "set-id", "9"},
     .lines = {"ID=9"},
     .frames = {{115200, "e0 00 00 00"}, {115200, "e9 01 01 01"}}},
    {.what = "set-rate, the servo found first",
     .args = {"set-rate", "625000"},
     .lines = {"RATE=625000"},
     // the read of the guard test, then the write's own fresh read
     .frames =
         {{115200, "e0 00 00 00"}, {115200, "a1 00"}, {115200, "a1 00"}, {115200, "c1 00 ..."}}},
    {.what = "set-rate with --id finds the present rate",
     .args = {"--id", "4", "--timeout", "100", "set-rate", "1250000"},
     .lines = {"RATE=1250000"},
     .servo = {4, 625000},
     .frames = {{625000, "e0 00 00 00"},
                {625000, "e0 00 00 00"},
                {625000, "a4 00"},
                {625000, "a4 00"},
                {625000, "c4 00 ..."}}},
    {.what = "version",
     .args = {"--id", "1", "version"},
     .lines = {"VERSION=18"},
     .frames = {{115200, "a1 00"}}},
    {.what = "offset VALUE",
     .args = {"--id", "1", "offset", "200"},
     .lines = {"OFFSET=200"},
     .frames = {{115200, "a1 00"}, {115200, "a1 00"}, {115200, "c1 00 ..."}}},
    {.what = "offset --inc", .args = {"--id", "1", "offset", "--inc"}, .lines = {"OFFSET=221"}},
    {.what = "offset --dec", .args = {"--id", "1", "offset", "--dec"}, .lines = {"OFFSET=219"}},
    {.what = "move POS",
     .args = {"--id", "1", "move", "9000"},
     .lines = {"TARGET=9000", "ANGLE=51", "POSITION=7500"},
     .frames = {{115200, "81 46 28"}}},
    {.what = "move, the top position (beyond the angles --angle takes)",
     .args = {"--id", "1", "move", "16383"},
     .lines = {"TARGET=16383", "ANGLE=300", "POSITION=7500"},
     .frames = {{115200, "81 7f 7f"}}},
    {.what = "move --angle",
     .args = {"--id", "1", "move", "--angle", "90"},
     .lines = {"TARGET=10170", "ANGLE=90", "POSITION=7500"},
     .frames = {{115200, "81 4f 3a"}}},
    {.what = "move --angle, the lowest angle",
     .args = {"--id", "1", "move", "--angle", "-253"},
     .lines = {"TARGET=0", "ANGLE=-253", "POSITION=7500"},
     .frames = {{115200, "81 00 00"}}},
    {.what = "watch",
     .args = {"--id", "1", "watch", "--count", "2", "--interval", "20"},
     .lines = {"position=7500", "angle=0", "position=7500", "angle=0"},
     .frames = {{115200, "81 00 00"}, {115200, "81 00 00"}}},
};

enum class Shape { Record, Samples, Ports };

Shape ShapeOf(const Row& row) {
    if (row.args.contains("watch"))
        return Shape::Samples;
    return row.args.contains("ports") ? Shape::Ports : Shape::Record;
}

// The machine's own ports come before the ones VARNELLO_PORTS adds and differ from one machine
// to the next: only the last `count` items are compared.
template <typename List> List Last(const List& items, qsizetype count) {
    List last;
    for (qsizetype i = std::max<qsizetype>(0, items.size() - count); i < items.size(); ++i)
        last.append(items[i]);
    return last;
}

// The text output as KEY=value lines: a sample "ms,position,angle" gives position= and angle=
// (its milliseconds must be a whole number that never goes back), a port "NAME PATH" gives
// name= and path=. A line that does not fit is kept as it is, so that the comparison shows it.
QStringList TextAsLines(const CliRun& run, Shape shape) {
    if (shape == Shape::Record)
        return run.OutLines();
    QStringList lines;
    qint64 lastMs = -1;
    for (const QString& line : run.OutLines()) {
        const QStringList fields = line.split(shape == Shape::Samples ? ',' : ' ');
        bool msOk = true;
        if (shape == Shape::Samples && fields.size() == 3) {
            const qint64 ms = fields[0].toLongLong(&msOk);
            msOk = msOk && ms >= lastMs;
            lastMs = ms;
        }
        if (fields.size() != (shape == Shape::Samples ? 3 : 2) || !msOk)
            lines << line;
        else if (shape == Shape::Samples)
            lines << "position=" + fields[1] << "angle=" + fields[2];
        else
            lines << "name=" + fields[0] << "path=" + fields[1];
    }
    return lines;
}

// KEY=value lines as JSON objects, in JSON's spelling: the key in lower case, a switch a
// boolean, a value that is a whole number a number. A key seen again starts the next object.
QJsonArray LinesAsJson(const QStringList& lines) {
    QJsonArray objects;
    QJsonObject object;
    for (const QString& line : lines) {
        const QString key = line.section('=', 0, 0).toLower();
        const QString text = line.section('=', 1);
        if (object.contains(key)) {
            objects.append(object);
            object = {};
        }
        bool number = false;
        const qint64 value = text.toLongLong(&number);
        const bool isSwitch = key == "slave" || key == "reverse" || key == "krkr";
        object.insert(key, isSwitch && number ? QJsonValue(value != 0)
                           : number           ? QJsonValue(value)
                                              : QJsonValue(text));
    }
    if (!object.isEmpty())
        objects.append(object);
    return objects;
}

// The JSON output as a list of objects: the one result object, each sample line (its "ms" must
// be a number that never goes back, and is left out), or the ports listed.
QJsonArray JsonObjects(const CliRun& run, Shape shape) {
    QJsonArray objects;
    if (shape == Shape::Ports)
        return run.Json().value("ports").toArray();
    double lastMs = -1;
    for (const QString& line : run.OutLines()) {
        QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        if (shape == Shape::Samples && object.value("ms").isDouble() &&
            object.value("ms").toDouble() >= lastMs) {
            lastMs = object.value("ms").toDouble();
            object.remove("ms");
        }
        // A read says in JSON alone whether the memory passed the guard test; the servos of the
        // table all pass it (a failing one has a test of its own).
        if (object.value("guard_test_passed") == QJsonValue(true))
            object.remove("guard_test_passed");
        objects.append(object);
    }
    return objects;
}

std::string Compact(const QJsonArray& array) {
    return QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

struct Way {
    bool pty;
    bool json;
    const char* name;
};

// The way's name in the test's listing.
void PrintTo(const Way& way, std::ostream* out) {
    *out << way.name;
}

class EveryCommand : public testing::TestWithParam<Way> {};

TEST_P(EveryCommand, PrintsItsResultAndExitsWithZero) {
    const Way way = GetParam();
    QTemporaryDir dir;
    QByteArray hexFile = kFileText;
    WriteFile(dir.filePath("in.VXR"),
              hexFile.replace("STR=77", "STR=$4D").replace("SPD=50", "SPD=0x32"));
    for (const Row& row : kRows) {
        if (row.ptyOnly && !way.pty)
            continue;
        SCOPED_TRACE(row.what);
        const Shape shape = ShapeOf(row);
        const QString id = QString::number(row.servo.id);
        const QString rate = QString::number(row.servo.rate);
        std::optional<SimProcess> sim;
        QString link;
        QStringList args;
        if (way.pty) {
            std::vector<std::string> simArgs = {"--id", id.toStdString(), "--rate",
                                                rate.toStdString()};
            if (row.servo.slave)
                simArgs.push_back("--slave");
            sim.emplace(simArgs);
            ASSERT_TRUE(sim->IsReady()) << sim->Errors();
            link = QString::fromStdString(sim->LinkPath());
            if (shape != Shape::Ports)
                args << "--port" << link;
        } else {
            args << "--simulate"
                 << "--sim-id" << id << "--sim-rate" << rate;
            if (row.servo.slave)
                args << "--sim-slave";
        }
        for (const QString& a : row.args)
            args << QString(a).replace("{dir}", dir.path());
        if (way.json)
            args << "--json";
        const CliRun run = RunCli(args, way.pty ? "COM97=" + link : QString());
        EXPECT_EQ(run.exit, 0) << run.err.toStdString();

        QStringList expected = row.lines;
        expected.replaceInStrings("{link}", link);
        if (way.json) {
            if (shape == Shape::Record) {
                EXPECT_EQ(run.OutLines().size(), 1) << run.out.toStdString();
            }
            const QJsonArray objects = JsonObjects(run, shape);
            const QJsonArray wanted = LinesAsJson(expected);
            EXPECT_EQ(Compact(shape == Shape::Ports ? Last(objects, wanted.size()) : objects),
                      Compact(wanted));
        } else {
            const QStringList lines = TextAsLines(run, shape);
            EXPECT_EQ(shape == Shape::Ports ? Last(lines, expected.size()) : lines, expected);
        }
        if (sim && !row.frames.empty()) {
            EXPECT_EQ(CutAsExpected(sim->DeviceFrames(), row.frames), row.frames);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CliCommands, EveryCommand,
                         testing::Values(Way{true, false, "PtyText"}, Way{true, true, "PtyJson"},
                                         Way{false, false, "SimulatedText"},
                                         Way{false, true, "SimulatedJson"}),
                         [](const testing::TestParamInfo<Way>& info) { return info.param.name; });

// The servo on a pty and the arguments that reach it.
struct Servo {
    SimProcess sim;
    explicit Servo(std::vector<std::string> args) : sim(std::move(args)) {}
    QStringList Link() const { return {"--port", QString::fromStdString(sim.LinkPath())}; }
    CliRun Run(const QStringList& args) const { return RunCli(Link() + args); }
};

// Also from a file a Windows editor saved with a UTF-8 byte-order mark: what read saves has none.
TEST(CliCommands, ReadSavesTheWrittenValuesInTheWindowsOwnForm) {
    for (const QByteArray& in : {kFileText, QByteArray("\xEF\xBB\xBF") + kFileText}) {
        SCOPED_TRACE(in.left(3).toHex().toStdString());
        Servo servo({"--id", "3"});
        ASSERT_TRUE(servo.sim.IsReady()) << servo.sim.Errors();
        QTemporaryDir dir;
        WriteFile(dir.filePath("in.VXR"), in);
        const CliRun write = servo.Run({"--id", "3", "write", dir.filePath("in.VXR")});
        EXPECT_EQ(write.exit, 0) << write.err.toStdString();

        const QString out = dir.filePath("out.VXR");
        const CliRun read = servo.Run({"--id", "3", "read", "-o", out});
        EXPECT_EQ(read.exit, 0) << read.err.toStdString();
        EXPECT_EQ(read.OutLines(), kFileRead);
        QFile saved(out);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), kFileText); // a file the window loads
    }
}

// Every command that writes back an image it has just read (write, offset, set-rate) refuses a
// servo whose memory fails the guard test, and writes nothing.
TEST(CliCommands, WritesAreRefusedOnAFailedGuardTestOrAReadBackThatDiffers) {
    const QString guardRefusal = "refused: the memory of ID 2 at 115200 bit/s fails the guard "
                                 "test, so nothing was written; check how the servos are "
                                 "connected";
    const struct {
        const char* what;
        const char* fault;
        QStringList args;
        QString says; // the error line after "varnello-cli: "
        Frames frames;
    } cases[] = {
        {"write, bad guards",
         "bad-guards",
         {"write", "{file}"},
         guardRefusal,
         {{115200, "a2 00"}}}, // read, nothing written
        {"offset, bad guards", "bad-guards", {"offset", "200"}, guardRefusal, {{115200, "a2 00"}}},
        {"offset step, bad guards",
         "bad-guards",
         {"offset", "--inc"},
         guardRefusal,
         {{115200, "a2 00"}}},
        {"set-rate, bad guards",
         "bad-guards",
         {"--rate", "115200", "set-rate", "625000"},
         guardRefusal,
         {{115200, "a2 00"}}},
        {"write, memory write ignored",
         "ignore-memory-write",
         {"write", "{file}"},
         "the read-back differs: STR wrote 77, read 60",
         {{115200, "a2 00"}, {115200, "c2 00 ..."}, {115200, "a2 00"}}},
    };
    QTemporaryDir dir;
    // A fresh servo's values but one.
    const QString name = dir.filePath("set.VXR");
    WriteFile(name, "[Varnello]\r\nSTR=77\r\nSPD=100\r\nTMP=80\r\nCUR=120\r\nPUNCH=3\r\n"
                    "DBAND=2\r\nDUMP=40\r\nSAF=100\r\nREVERSE=0\r\nKRKR=0\r\nSLAVE=0\r\n"
                    "LIM_L=11500\r\nLIM_R=3500\r\n\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Servo servo({"--id", "2", "--fault", c.fault});
        ASSERT_TRUE(servo.sim.IsReady()) << servo.sim.Errors();
        QStringList args = QStringList{"--id", "2", "--json"} + c.args;
        args.replaceInStrings("{file}", name);
        const CliRun run = servo.Run(args);
        EXPECT_EQ(run.exit, 4);
        EXPECT_EQ(run.ErrLines(), QStringList{QStringLiteral("varnello-cli: ") + c.says});
        EXPECT_EQ(run.Json().value("exit").toInt(), 4);
        EXPECT_EQ(CutAsExpected(servo.sim.DeviceFrames(), c.frames), c.frames);
    }
}

// A line that hangs up after the port has opened (an adapter unplugged after the ID read) ends
// every command with status 1 and one English line, never 3; watch stops at once.
TEST(CliLineDrops, AHangUpAfterTheOpeningIsStatusOneInEnglish) {
    const QStringList commands[] = {
        {"read"},         {"version"}, {"offset", "--inc"}, {"set-rate", "625000"},
        {"move", "7500"}, {"watch"},   {"set-id", "4"},
    };
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(' ').toStdString());
        Servo servo({"--id", "7", "--hang-up-after", "1"});
        ASSERT_TRUE(servo.sim.IsReady()) << servo.sim.Errors();
        const CliRun run = servo.Run(QStringList{"--timeout", "200"} + command);
        EXPECT_EQ(run.exit, 1) << run.err.toStdString();
        const QStringList errors = run.ErrLines();
        ASSERT_FALSE(errors.isEmpty());
        EXPECT_TRUE(errors.back().contains("hung up")) << run.err.toStdString();
        for (const QChar c : run.err)
            ASSERT_LT(c.unicode(), 0x80) << run.err.toStdString();
    }
}

// Once the write frame has gone out, a failure leaves the servo's memory unknown; a failure
// before it (the first read) does not claim that.
TEST(CliLineDrops, AWriteWhoseOutcomeIsUnknownSaysSo) {
    QTemporaryDir dir;
    const QString name = dir.filePath("in.VXR");
    WriteFile(name, kFileText);
    const QString unknown = "the servo may already hold the new values, so read it to check";
    const struct {
        const char* what;
        std::vector<std::string> sim;
        QStringList args;
        bool outcomeUnknown;
    } cases[] = {
        {"line drops after the read", {"--hang-up-after", "1"}, {"write", name}, true},
        {"line drops after the write", {"--hang-up-after", "2"}, {"write", name}, true},
        {"offset, line drops after its read", {"--hang-up-after", "2"}, {"offset", "200"}, true},
        {"silent servo", {"--fault", "silent"}, {"write", name}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Servo servo(c.sim);
        ASSERT_TRUE(servo.sim.IsReady()) << servo.sim.Errors();
        const CliRun run = servo.Run(QStringList{"--id", "1", "--timeout", "200"} + c.args);
        EXPECT_EQ(run.exit, 1);
        ASSERT_EQ(run.ErrLines().size(), 1) << run.err.toStdString();
        EXPECT_EQ(run.err.contains(unknown), c.outcomeUnknown) << run.err.toStdString();
    }
}

TEST(CliCommands, SetIdWarnsAndTheServoKeepsTheId) {
    Servo servo({"--id", "1"});
    ASSERT_TRUE(servo.sim.IsReady()) << servo.sim.Errors();
    const CliRun run = servo.Run({"--rate", "115200", "set-id", "9"});
    EXPECT_EQ(run.exit, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("every servo on the line takes the ID 9; connect only the servo "
                                 "to change"))
        << run.err.toStdString();
    EXPECT_EQ(servo.Run({"detect", "--json"}).Json().value("id").toInt(), 9);

    Servo wrong({"--id", "1", "--fault", "wrong-id-answer"});
    ASSERT_TRUE(wrong.sim.IsReady()) << wrong.sim.Errors();
    const CliRun refused = wrong.Run({"set-id", "4", "--json"});
    EXPECT_EQ(refused.exit, 1);
    EXPECT_TRUE(refused.err.contains("may not have been taken")) << refused.err.toStdString();
}

TEST(CliCommands, SetRateWritesTheNewCodeAtThePresentRate) {
    const struct {
        std::string present;
        QStringList args;
    } cases[] = {
        {"115200", {"set-rate", "1250000"}},
        {"625000", {"--id", "4", "set-rate", "1250000"}}, // --id alone must not mean 115200
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.present);
        Servo servo({"--id", "4", "--rate", c.present});
        ASSERT_TRUE(servo.sim.IsReady()) << servo.sim.Errors();
        const CliRun run = servo.Run(QStringList{"--timeout", "100"} + c.args);
        EXPECT_EQ(run.exit, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(
            QStringLiteral("found ID 4 at %1 bit/s").arg(QString::fromStdString(c.present))))
            << run.err.toStdString();
        const Frames frames = servo.sim.DeviceFrames();
        ASSERT_FALSE(frames.empty());
        const auto [rate, hex] = frames.back();
        EXPECT_EQ(std::to_string(rate), c.present);
        const QByteArray frame = QByteArray::fromHex(QByteArray::fromStdString(hex));
        ASSERT_EQ(frame.size(), 60);
        EXPECT_EQ(frame.left(2), QByteArray("\xC4\x00", 2));
        EXPECT_EQ(ImageByte(frame.mid(2), image_pos::kRateCode), 0); // the code of 1250000
        const CliRun detect = servo.Run({"detect", "--timeout", "100", "--json"});
        EXPECT_EQ(detect.Json().value("rate").toInt(), 1250000);
    }
}

TEST(CliCommands, OffsetStepsStayWithin190To250) {
    Servo servo({"--id", "5"});
    ASSERT_TRUE(servo.sim.IsReady()) << servo.sim.Errors();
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
    EXPECT_EQ(read.Json().value("offset").toInt(), 191);
}

TEST(CliCommands, WatchKeepsTheInterval) {
    Servo servo({"--id", "6"});
    ASSERT_TRUE(servo.sim.IsReady()) << servo.sim.Errors();
    const CliRun run = servo.Run({"--id", "6", "watch", "--count", "4", "--interval", "20"});
    EXPECT_EQ(run.exit, 0) << run.err.toStdString();
    const QStringList lines = run.OutLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_GE(lines.back().section(',', 0, 0).toLongLong(), 3 * 20);
    EXPECT_EQ(servo.sim.DeviceFrames(), Frames(4, {115200, "86 00 00"}));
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

    const CliRun simulated = RunCli({"--simulate", "--sim-id", "30", "scan"});
    EXPECT_EQ(simulated.exit, 0) << simulated.err.toStdString();
    EXPECT_EQ(simulated.OutLines(),
              QStringList{"PORT=simulated ID=30 RATE=115200 VERSION=18 SLAVE=0"});

    // Named by COM name, a port shows its path too; named by its path, only that.
    const CliRun text = RunCli({"scan", "--timeout", "30", "--port", "COM50", "--port",
                                QString::fromStdString(second.LinkPath())},
                               ports);
    EXPECT_EQ(text.exit, 0) << text.err.toStdString();
    EXPECT_EQ(text.OutLines(),
              (QStringList{QStringLiteral("PORT=COM50 PATH=%1 ID=3 RATE=115200 VERSION=18 SLAVE=0")
                               .arg(QString::fromStdString(first.LinkPath())),
                           QStringLiteral("PORT=%1 ID=17 RATE=1250000 VERSION=18 SLAVE=0")
                               .arg(QString::fromStdString(second.LinkPath()))}));
}

// Without --timeout each probe's echo tells how long its answer is waited for: behind an
// adapter's 16 ms latency timer every servo is found, and a line that gives not even the echo is
// left after one probe per rate, saying so.
TEST(CliCommands, ScanWithoutATimeOutWaitsAsTheEchoTells) {
    SimProcess held({"--wire-time", "--latency-timer", "16", "--servo", "0:115200", "--servo",
                     "31:625000", "--servo", "12:1250000"});
    ASSERT_TRUE(held.IsReady()) << held.Errors();
    const CliRun run = RunCli({"scan", "--port", QString::fromStdString(held.LinkPath())});
    EXPECT_EQ(run.exit, 0) << run.err.toStdString();
    const QString port = QString::fromStdString(held.LinkPath());
    EXPECT_EQ(
        run.OutLines(),
        (QStringList{QStringLiteral("PORT=%1 ID=0 RATE=115200 VERSION=18 SLAVE=0").arg(port),
                     QStringLiteral("PORT=%1 ID=31 RATE=625000 VERSION=18 SLAVE=0").arg(port),
                     QStringLiteral("PORT=%1 ID=12 RATE=1250000 VERSION=18 SLAVE=0").arg(port)}));

    SimProcess unjoined({"--adapter-fault", "no-echo"});
    ASSERT_TRUE(unjoined.IsReady()) << unjoined.Errors();
    const CliRun none =
        RunCli({"scan", "--port", QString::fromStdString(unjoined.LinkPath()), "--json"});
    EXPECT_EQ(none.exit, 1) << none.err.toStdString();
    const QJsonArray notes = none.Json().value("notes").toArray();
    ASSERT_EQ(notes.size(), 3) << none.out.toStdString();
    EXPECT_TRUE(notes[1].toString().contains("at 625000 bit/s, not even the echo"))
        << notes[1].toString().toStdString();
    EXPECT_TRUE(none.err.contains("not even the echo came back at 3 rates"))
        << none.err.toStdString();
}

TEST(CliCommands, BackupCheckAndRestoreTwoPorts) {
    SimProcess first({"--id", "3", "--rate", "115200"});
    SimProcess second({"--id", "17", "--rate", "1250000"});
    ASSERT_TRUE(first.IsReady() && second.IsReady()) << first.Errors() << second.Errors();
    const QString ports = QStringLiteral("COM50=%1;COM51=%2")
                              .arg(QString::fromStdString(first.LinkPath()),
                                   QString::fromStdString(second.LinkPath()));
    QTemporaryDir work;
    const QString folder = work.filePath("bus");
    const QStringList backup = {"backup", folder,  "--port",    "COM50",
                                "--port", "COM51", "--timeout", "30"};
    const CliRun saved = RunCli(backup, ports);
    EXPECT_EQ(saved.exit, 0) << saved.err.toStdString();
    EXPECT_EQ(saved.OutLines(),
              (QStringList{"PORT=COM50 ID=3 RATE=115200 VERSION=18 FILE=COM50-ID03.VXR",
                           "PORT=COM51 ID=17 RATE=1250000 VERSION=18 FILE=COM51-ID17.VXR"}));
    EXPECT_TRUE(QFile::exists(folder + "/bus.json"));

    const CliRun again = RunCli(backup, ports);
    EXPECT_EQ(again.exit, 2);
    EXPECT_TRUE(again.err.contains("holds a backup already")) << again.err.toStdString();

    const QStringList check = {"restore", "--check", folder};
    EXPECT_EQ(RunCli(check, ports).exit, 0);
    ASSERT_EQ(RunCli({"--port", "COM50", "--id", "3", "offset", "200"}, ports).exit, 0);
    const CliRun differs = RunCli(check, ports);
    EXPECT_EQ(differs.exit, 4);
    EXPECT_EQ(differs.OutLines(), QStringList{"COM50 ID 3: OFFSET bus=200 backup=220"});

    const CliRun restored = RunCli({"restore", folder, "--json"}, ports);
    EXPECT_EQ(restored.exit, 0) << restored.err.toStdString();
    const QJsonArray servos = restored.Json().value("servos").toArray();
    ASSERT_EQ(servos.size(), 2) << restored.out.toStdString();
    for (const auto& servo : servos)
        EXPECT_EQ(servo.toObject().value("outcome").toString(), "restored");
    EXPECT_EQ(RunCli(check, ports).exit, 0);

    second.Stop();
    const CliRun unreachable = RunCli({"restore", folder}, ports);
    EXPECT_EQ(unreachable.exit, 1);
    EXPECT_EQ(unreachable.OutLines().size(), 2);
    EXPECT_TRUE(unreachable.OutLines().value(1).startsWith("COM51 ID 17: not touched"))
        << unreachable.out.toStdString();
}

// Two legs, each an ID 1 servo of the same version behind its own adapter; the adapters then come
// up under each other's names.
TEST(CliCommands, RestoreRefusesAServoBehindAnotherAdapterUnlessMapped) {
    SimProcess first({"--id", "1"});
    SimProcess second({"--id", "1"});
    ASSERT_TRUE(first.IsReady() && second.IsReady()) << first.Errors() << second.Errors();
    QTemporaryDir work;
    FakeAdapters adapters(work.filePath("root").toStdString());
    adapters.Give(first.LinkPath(), "A0001");
    adapters.Give(second.LinkPath(), "B0002");
    const QString ports = QStringLiteral("COM100=%1;COM101=%2")
                              .arg(QString::fromStdString(first.LinkPath()),
                                   QString::fromStdString(second.LinkPath()));
    ASSERT_EQ(RunCli({"--port", "COM100", "--id", "1", "offset", "201"}, ports).exit, 0);
    ASSERT_EQ(RunCli({"--port", "COM101", "--id", "1", "offset", "240"}, ports).exit, 0);
    const QString folder = work.filePath("bus");
    const CliRun saved = RunCli(
        {"backup", folder, "--port", "COM100", "--port", "COM101", "--timeout", "30"}, ports);
    ASSERT_EQ(saved.exit, 0) << saved.err.toStdString();
    EXPECT_TRUE(saved.err.contains("adapter serial A0001")) << saved.err.toStdString();

    FakeAdapters::Swap(first.LinkPath(), second.LinkPath());
    const CliRun refused = RunCli({"restore", folder}, ports);
    EXPECT_EQ(refused.exit, 4) << refused.err.toStdString();
    ASSERT_EQ(refused.OutLines().size(), 2) << refused.out.toStdString();
    EXPECT_TRUE(refused.OutLines()[0].startsWith(
        "COM100 ID 1: adapter differs (the backup expects the adapter serial A0001"))
        << refused.out.toStdString();
    EXPECT_TRUE(refused.OutLines()[0].contains("found serial B0002")) << refused.out.toStdString();
    EXPECT_TRUE(refused.err.contains("--map OLD=NEW")) << refused.err.toStdString();
    // Nothing was written: each leg keeps its own offset.
    EXPECT_TRUE(
        RunCli({"--port", "COM100", "--id", "1", "read"}, ports).OutLines().contains("OFFSET=240"));
    const CliRun differs = RunCli({"restore", "--check", folder}, ports);
    EXPECT_EQ(differs.exit, 4);
    EXPECT_TRUE(differs.OutLines().value(0).startsWith("COM100 ID 1: ADAPTER bus=serial B0002"))
        << differs.out.toStdString();

    const QStringList mapped = {"--map", "COM100=COM101", "--map", "COM101=COM100"};
    EXPECT_EQ(RunCli(QStringList{"restore", "--check", folder} + mapped, ports).exit, 0);
    const CliRun restored = RunCli(QStringList{"restore", folder} + mapped, ports);
    EXPECT_EQ(restored.exit, 0) << restored.err.toStdString();
    EXPECT_EQ(restored.OutLines(), (QStringList{"COM100 ID 1: restored", "COM101 ID 1: restored"}));

    struct Case {
        QStringList args;
        const char* error;
    } const cases[] = {
        {{"restore", folder, "--map", "COM100"}, "--map takes OLD=NEW"},
        {{"restore", folder, "--map", "=COM100"}, "--map takes OLD=NEW"},
        {{"restore", folder, "--map", "COM100=ttyUSB0"}, "--map's NEW takes COM<n>"},
        {{"restore", folder, "--map", "COM100=COM101", "--map", "COM100=COM100"},
         "--map names COM100 twice"},
        {{"restore", folder, "--map", "COM7=COM100"}, "a port the backup does not hold"},
        {{"restore", folder, "--map", "COM100=COM101"}, "two servos of ID 1 on COM101"},
        {{"backup", work.filePath("other"), "--map", "COM100=COM101"}, "does not take --map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun run = RunCli(c.args, ports);
        EXPECT_EQ(run.exit, 2);
        EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
    }
}

TEST(CliCommands, BackupCountsEachPortOnceAndSaysWhyALineFailedWithStatusOne) {
    SimProcess sim({"--id", "2"});
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    const QString port = QString::fromStdString(sim.LinkPath());
    QTemporaryDir work;
    const CliRun twice = RunCli(
        {"backup", work.filePath("twice"), "--port", port, "--port", port, "--timeout", "30"});
    EXPECT_EQ(twice.exit, 0) << twice.err.toStdString();
    EXPECT_EQ(twice.OutLines().size(), 1) << twice.out.toStdString();
    EXPECT_TRUE(twice.err.contains("is given twice; it is backed up once"))
        << twice.err.toStdString();
    EXPECT_EQ(RunCli({"restore", work.filePath("twice")}).exit, 0);

    // The line drops once the port is open: the device's failure, status 1, and the reason shown.
    SimProcess dropping({"--id", "2", "--hang-up-after", "1"});
    ASSERT_TRUE(dropping.IsReady()) << dropping.Errors();
    const CliRun hungUp = RunCli({"backup", work.filePath("hung"), "--port",
                                  QString::fromStdString(dropping.LinkPath()), "--timeout", "30"});
    EXPECT_EQ(hungUp.exit, 1) << hungUp.err.toStdString();
    EXPECT_TRUE(hungUp.err.contains("hung up")) << hungUp.err.toStdString();

    // A manifest number no double holds is a usage error, not a crash.
    const QString folder = work.filePath("twice");
    QFile manifest(folder + "/bus.json");
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    QByteArray text = manifest.readAll();
    manifest.close();
    text.replace("\"offset\": 220", "\"offset\": 1e400");
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly | QIODevice::Truncate));
    manifest.write(text);
    manifest.close();
    const CliRun overflow = RunCli({"restore", "--check", folder});
    EXPECT_EQ(overflow.exit, 2);
    EXPECT_TRUE(overflow.err.contains("a number out of range")) << overflow.err.toStdString();
}

TEST(CliCommands, AReadOfAMemoryThatFailsTheGuardTestWarnsAndSaysSoInJson) {
    SimProcess sim({"--id", "1", "--fault", "bad-guards"});
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    const QString port = QString::fromStdString(sim.LinkPath());
    const CliRun text = RunCli({"--port", port, "--id", "1", "read"});
    EXPECT_EQ(text.exit, 0);
    EXPECT_EQ(text.OutLines().size(), 15);
    EXPECT_TRUE(text.err.contains("fails the guard test")) << text.err.toStdString();
    const CliRun json = RunCli({"--port", port, "--id", "1", "read", "--json"});
    EXPECT_EQ(json.exit, 0);
    EXPECT_EQ(json.Json().value("guard_test_passed"), QJsonValue(false));
}

TEST(CliCommands, MessagesThatHelpTheNextStep) {
    SimProcess sim({"--id", "1", "--rate", "625000"});
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    const QString port = QString::fromStdString(sim.LinkPath());
    // --id alone assumes 115200: the servo may simply be at another rate.
    const CliRun assumed = RunCli({"--port", port, "--id", "1", "--timeout", "100", "read"});
    EXPECT_EQ(assumed.exit, 1);
    EXPECT_TRUE(assumed.err.contains("give --rate, or leave out --id to search"))
        << assumed.err.toStdString();
    const CliRun given =
        RunCli({"--port", port, "--id", "2", "--rate", "625000", "--timeout", "100", "read"});
    EXPECT_EQ(given.exit, 1);
    EXPECT_FALSE(given.err.contains("give --rate")) << given.err.toStdString();

    // A step the limit holds says so and still succeeds.
    ASSERT_EQ(RunCli({"--port", port, "--id", "1", "--rate", "625000", "offset", "250"}).exit, 0);
    const CliRun held =
        RunCli({"--port", port, "--id", "1", "--rate", "625000", "offset", "--inc"});
    EXPECT_EQ(held.exit, 0);
    EXPECT_EQ(held.OutLines(), QStringList{"OFFSET=250"});
    EXPECT_TRUE(held.err.contains("the offset stays at 250")) << held.err.toStdString();

    // The help starts with how to call it.
    EXPECT_TRUE(RunCli({"--help"}).out.startsWith("Usage: varnello-cli "));
}

TEST(CliCommands, VersionIsAnsweredBeforeAnythingElse) {
    const CliRun version = RunCli({"read", "--port", "nowhere", "--version"});
    EXPECT_EQ(version.exit, 0);
    EXPECT_EQ(version.out, "varnello-cli 1.5\n");
}

TEST(CliCommands, HelpNamesEveryCommandAndExitStatus) {
    const CliRun help = RunCli({"--help"});
    EXPECT_EQ(help.exit, 0);
    for (const char* command : {"ports", "detect", "read", "write", "set-id", "set-rate", "version",
                                "offset", "move", "watch", "scan", "backup", "restore"})
        EXPECT_TRUE(help.out.contains(QStringLiteral("\n  %1 ").arg(command))) << command;
    for (const char* status : {"0  done", "1  the device did not answer", "2  usage error",
                               "3  the port cannot be opened", "4  refused"})
        EXPECT_TRUE(help.out.contains(status)) << status;
}

} // namespace
