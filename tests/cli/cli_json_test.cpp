// varnello-cli's JSON, run by run: every command with --json prints one document whose keys are
// lower-case snake_case and whose values have their JSON types, a failure inside that document;
// scan --rate, which limits the rates scanned; backup and restore against the simulated servo; the
// simulated line of several servos.
#include "tests/cli/CliProcess.h"
#include "tests/support/SimProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

// The JSON types a key may be expected to have. TypeName and HasType both switch over it, so a new
// enumerator needs a case in each, or it falls through to "?" and to a check that always fails.
enum class Type { Number, Bool, Text, List };

using Keys = std::map<QString, Type>;

const char* TypeName(Type type) {
    switch (type) {
    case Type::Number:
        return "number";
    case Type::Bool:
        return "boolean";
    case Type::Text:
        return "text";
    case Type::List:
        return "list";
    }
    return "?";
}

// A key that is absent reads as an undefined QJsonValue, for which each of these predicates is
// false, so a missing key fails here like one of the wrong type. JSON has one number type, which
// Qt calls double: 77 passes as a Number, "77" does not.
bool HasType(const QJsonValue& value, Type type) {
    switch (type) {
    case Type::Number:
        return value.isDouble();
    case Type::Bool:
        return value.isBool();
    case Type::Text:
        return value.isString();
    case Type::List:
        return value.isArray();
    }
    return false;
}

// Every key of `object`, and of the objects inside it, is lower-case snake_case.
void ExpectSnakeCase(const QJsonValue& value, const QString& where) {
    // Words are joined by single underscores: "lim_l" and "guard_test_passed" match, while "limL",
    // "lim__l", "_id" and "id_" do not. Being static, the pattern is compiled once for all the
    // recursive calls.
    static const QRegularExpression snake(QStringLiteral("^[a-z][a-z0-9]*(_[a-z0-9]+)*$"));
    if (value.isArray())
        for (const QJsonValue& item : value.toArray())
            ExpectSnakeCase(item, where + "[]");
    // Plain values end the recursion here, and so does an array once its items have been visited
    // above.
    if (!value.isObject())
        return;
    // toObject() returns a new object by value, so it is held in a local: begin() and end() must
    // come from the same object, and it must outlive the loop.
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        EXPECT_TRUE(snake.match(it.key()).hasMatch()) << (where + "." + it.key()).toStdString();
        ExpectSnakeCase(it.value(), where + "." + it.key());
    }
}

// `object` holds exactly `keys`, each with its type.
void ExpectKeys(const QJsonObject& object, const Keys& keys, const QString& where) {
    // The type check below covers only the wanted keys; comparing the two sorted name lists
    // afterwards is what catches a key the document has in excess.
    QStringList wanted;
    for (const auto& [key, type] : keys) {
        wanted << key;
        EXPECT_TRUE(HasType(object.value(key), type))
            << where.toStdString() << "." << key.toStdString() << " is not a " << TypeName(type)
            << ": " << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
    }
    QStringList got = object.keys();
    // Both lists are sorted by the same rule, so the comparison depends neither on the order of
    // the map nor on that of the JSON object.
    got.sort();
    wanted.sort();
    EXPECT_EQ(got, wanted) << where.toStdString();
}

const Keys kMemory = {{"str", Type::Number},   {"spd", Type::Number},    {"tmp", Type::Number},
                      {"cur", Type::Number},   {"punch", Type::Number},  {"dband", Type::Number},
                      {"dump", Type::Number},  {"saf", Type::Number},    {"reverse", Type::Bool},
                      {"krkr", Type::Bool},    {"slave", Type::Bool},    {"lim_l", Type::Number},
                      {"lim_r", Type::Number}, {"offset", Type::Number}, {"version", Type::Number}};

// `keys` is a copy, so the shared constant passed in stays as it was. A map's insert leaves an
// existing key alone: if both sets name a key, the type in `keys` stands, not the one in `more`.
Keys With(Keys keys, const Keys& more) {
    keys.insert(more.begin(), more.end());
    return keys;
}

// What a failing run adds to its document, or all of it when the command has no results to show.
// The table below reads this, kMemory and kSim while it is being initialised, so they must stay
// defined above it in this file.
const Keys kFailure = {{"error", Type::Text}, {"exit", Type::Number}};

// One row of the table: a command line, and the exit status and shape of output it must give. The
// constructor exists for its defaults, which let a row with one document and no list stop after
// its keys.
struct JsonCase {
    JsonCase(const char* what, QStringList args, int exit, Keys keys, QString listKey = {},
             Keys itemKeys = {}, int lines = 1, QString ports = {})
        : what(what), args(std::move(args)), exit(exit), keys(std::move(keys)),
          listKey(std::move(listKey)), itemKeys(std::move(itemKeys)), lines(lines),
          ports(std::move(ports)) {}

    const char* what;
    QStringList args; // "{dir}" is a folder with in.VXR and a backup of the simulated servo, bus/
    int exit;
    Keys keys;       // of the one document (of each line, for watch)
    QString listKey; // the list whose items `itemKeys` describes; none: no list checked
    Keys itemKeys;   // of each item of the list, which must not be empty; none: not checked
    int lines;       // lines on standard output
    QString ports;   // VARNELLO_PORTS
};

const QString kSim = QStringLiteral("--simulate");

// The rows run in order and share one folder. The plain restore comes before the --check rows,
// which still find differences because a simulated servo starts afresh in every run. The exit
// statuses seen are 0 for success, 1 when no servo answers, 2 for a usage error, 3 for a port that
// does not open and 4 when bus and backup do not match. A difference has numbers for "bus" and
// "backup" when a field differs, but texts when the whole servo is missing.
const JsonCase kCases[] = {
    {"ports",
     {"ports"},
     0,
     {{"ports", Type::List}},
     "ports",
     {{"name", Type::Text}, {"path", Type::Text}},
     1,
     "COM77=/dev/null"},
    {"detect",
     {kSim, "detect"},
     0,
     {{"rate", Type::Number},
      {"id", Type::Number},
      {"version", Type::Number},
      {"slave", Type::Bool},
      {"position", Type::Number},
      {"angle", Type::Number},
      {"stretch", Type::Number},
      {"speed", Type::Number}}},
    {"detect, a slave",
     {kSim, "--sim-slave", "detect"},
     0,
     {{"rate", Type::Number},
      {"id", Type::Number},
      {"version", Type::Number},
      {"slave", Type::Bool}}},
    {"read", {kSim, "read"}, 0, With(kMemory, {{"guard_test_passed", Type::Bool}})},
    {"write", {kSim, "--id", "1", "write", "{dir}/in.VXR"}, 0, kMemory},
    {"set-id", {kSim, "set-id", "9"}, 0, {{"id", Type::Number}}},
    {"set-rate", {kSim, "set-rate", "625000"}, 0, {{"rate", Type::Number}}},
    {"version", {kSim, "version"}, 0, {{"version", Type::Number}}},
    {"offset", {kSim, "offset", "200"}, 0, {{"offset", Type::Number}}},
    {"move",
     {kSim, "move", "9000"},
     0,
     {{"target", Type::Number}, {"angle", Type::Number}, {"position", Type::Number}}},
    {"watch, a line a sample",
     {kSim, "watch", "--count", "3", "--interval", "5"},
     0,
     {{"ms", Type::Number}, {"position", Type::Number}, {"angle", Type::Number}},
     {},
     {},
     3},
    {"scan",
     {kSim, "scan"},
     0,
     {{"servos", Type::List}, {"notes", Type::List}},
     "servos",
     {{"port", Type::Text},
      {"path", Type::Text},
      {"id", Type::Number},
      {"rate", Type::Number},
      {"version", Type::Number},
      {"slave", Type::Bool}}},
    {"backup",
     {kSim, "backup", "{dir}/new"},
     0,
     {{"folder", Type::Text},
      {"time", Type::Text},
      {"servos", Type::List},
      {"failures", Type::List}},
     "servos",
     {{"port", Type::Text},
      {"id", Type::Number},
      {"rate", Type::Number},
      {"version", Type::Number},
      {"offset", Type::Number},
      {"file", Type::Text}}},
    {"restore",
     {kSim, "restore", "{dir}/bus"},
     0,
     {{"servos", Type::List}},
     "servos",
     {{"port", Type::Text},
      {"id", Type::Number},
      {"rate", Type::Number},
      {"file", Type::Text},
      {"outcome", Type::Text},
      {"detail", Type::Text}}},
    {"restore --check, the bus differs (numbers), with the failure in the document",
     {kSim, "restore", "--check", "{dir}/bus"},
     4,
     With(kFailure, {{"differences", Type::List}}),
     "differences",
     {{"port", Type::Text},
      {"id", Type::Number},
      {"field", Type::Text},
      {"bus", Type::Number},
      {"backup", Type::Number}}},
    {"restore --check, a servo missing (texts)",
     {kSim, "--sim-id", "4", "restore", "--check", "{dir}/bus"},
     4,
     With(kFailure, {{"differences", Type::List}}),
     "differences",
     {{"port", Type::Text},
      {"id", Type::Number},
      {"field", Type::Text},
      {"bus", Type::Text},
      {"backup", Type::Text}}},
    {"restore, a servo missing, with the failure in the document",
     {kSim, "--sim-id", "4", "restore", "{dir}/bus"},
     4,
     With(kFailure, {{"servos", Type::List}}),
     "servos",
     {{"port", Type::Text},
      {"id", Type::Number},
      {"rate", Type::Number},
      {"file", Type::Text},
      {"outcome", Type::Text},
      {"detail", Type::Text}}},
    {"backup of a port that does not open: one document with the failure",
     {"backup", "{dir}/none", "--port", "/dev/varnello-no-such-port"},
     3,
     With(kFailure, {{"folder", Type::Text},
                     {"time", Type::Text},
                     {"servos", Type::List},
                     {"failures", Type::List}}),
     "failures",
     {}},
    {"scan of a port that does not open: one document with the failure",
     {"scan", "--port", "/dev/varnello-no-such-port"},
     3,
     With(kFailure, {{"servos", Type::List}, {"notes", Type::List}})},
    {"a usage error", {kSim, "--id", "40", "read"}, 2, kFailure},
    {"no servo answers",
     {kSim, "--sim-id", "5", "--id", "6", "--timeout", "50", "version"},
     1,
     kFailure},
};

void WriteFile(const QString& name, const QByteArray& text) {
    // Opened without the Text flag, so the "\r\n" line ends reach the file unchanged on every
    // platform. WriteOnly also empties an existing file first.
    QFile file(name);
    // A failed ASSERT leaves only this helper, not the test that called it, which then carries on
    // without the file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    file.write(text);
}

QByteArray ReadFile(const QString& name) {
    QFile file(name);
    // A file that cannot be read gives empty bytes, so the mistake shows up in the caller's check
    // of the content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A backup of a fresh simulated servo in `folder`, with STR changed from the servo's 60 to 77.
void BackUpTheSimulatedServo(const QString& folder, const QStringList& simArgs = {}) {
    // `simArgs` go in front of the command and must describe a single servo, as the check below
    // accepts exactly one file.
    const CliRun saved = RunCli(simArgs + QStringList{kSim, "backup", folder});
    ASSERT_EQ(saved.exit, 0) << saved.err.toStdString();
    // The folder holds bus.json as well, so only the servo's settings file is picked out. The
    // count is asserted first because front() needs a list that is not empty.
    const QStringList files = QDir(folder).entryList({"*.VXR"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString file = folder + "/" + files.front();
    QByteArray text = ReadFile(file);
    // replace() does nothing when its text is not found. Without this check the backup would stay
    // equal to the servo, and the tests that expect a difference would fail far from the cause.
    ASSERT_TRUE(text.contains("STR=60\r\n")) << text.toStdString();
    // The line end is part of the searched text, so only the whole value 60 matches, not the start
    // of a longer number such as 600.
    WriteFile(file, text.replace("STR=60\r\n", "STR=77\r\n"));
}

TEST(CliJson, EveryCommandPrintsOneDocumentOfLowerCaseKeysAndTypedValues) {
    QTemporaryDir dir;
    WriteFile(dir.filePath("in.VXR"),
              "[Varnello]\r\nSTR=77\r\nSPD=50\r\nTMP=200\r\nCUR=10\r\nPUNCH=9\r\nDBAND=5\r\n"
              "DUMP=1\r\nSAF=11\r\nREVERSE=1\r\nKRKR=1\r\nSLAVE=0\r\nLIM_L=8000\r\nLIM_R=7000\r\n");
    // The restore rows of the table read this folder. Its one changed value is what makes restore
    // --check report a difference against a fresh servo.
    BackUpTheSimulatedServo(dir.filePath("bus"));
    for (const JsonCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // replaceInStrings edits the list in place, and the table is const, so each row's
        // arguments are copied first. "--json" is appended last, after the command and its own
        // options.
        const CliRun run =
            RunCli(QStringList(c.args).replaceInStrings("{dir}", dir.path()) << "--json", c.ports);
        // Only an EXPECT, so that a wrong exit status still lets the document be checked and both
        // faults be seen in one run.
        EXPECT_EQ(run.exit, c.exit) << run.err.toStdString();
        const QStringList lines = run.OutLines();
        // A wrong number of lines ends the whole test, and the rows after this one are not tried.
        // Each document takes one line, so watch with --count 3 must give three.
        ASSERT_EQ(lines.size(), c.lines) << run.out.toStdString();
        for (const QString& line : lines) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
            // Text that does not parse yields a null document, for which isObject() is false, so
            // this one check refuses broken JSON as well as a bare array.
            ASSERT_TRUE(document.isObject()) << line.toStdString();
            const QJsonObject object = document.object();
            ExpectSnakeCase(object, "");
            ExpectKeys(object, c.keys, "");
            if (c.listKey.isEmpty())
                continue;
            const QJsonArray items = object.value(c.listKey).toArray();
            // Without this, an empty list would pass unnoticed, since the loop over its items
            // would have nothing to check.
            EXPECT_FALSE(items.isEmpty()) << line.toStdString();
            // The backup of a port that does not open stops here: its "failures" must hold
            // something, but the shape of the items is left open.
            if (c.itemKeys.empty())
                continue;
            for (const QJsonValue& item : items)
                ExpectKeys(item.toObject(), c.itemKeys, c.listKey + "[]");
        }
        if (c.exit != 0) {
            // The status inside the document must be the one the process ended with. A missing
            // "exit" reads as 0, which cannot pass because only rows with another status come
            // here.
            EXPECT_EQ(run.Json().value("exit").toInt(), c.exit);
        }
    }
}

// The values as well as their types: switches true where the text says 1, numbers as the text
// prints them.
TEST(CliJson, ValuesAreTheTextOnesInTheirTypes) {
    QTemporaryDir dir;
    WriteFile(dir.filePath("in.VXR"),
              "[Varnello]\r\nSTR=77\r\nSPD=50\r\nTMP=200\r\nCUR=10\r\nPUNCH=9\r\nDBAND=5\r\n"
              "DUMP=1\r\nSAF=11\r\nREVERSE=1\r\nKRKR=0\r\nSLAVE=0\r\nLIM_L=8000\r\nLIM_R=7000\r\n");
    // KRKR is 0 in this input while REVERSE is 1, so the checks below see one switch of each
    // value.
    const CliRun write = RunCli({kSim, "write", dir.filePath("in.VXR"), "--json"});
    ASSERT_EQ(write.exit, 0) << write.err.toStdString();
    const QJsonObject written = write.Json();
    // QJsonValue compares type and value together: the text "77" would not equal the number 77,
    // nor would 1 equal true.
    EXPECT_EQ(written.value("str"), QJsonValue(77));
    EXPECT_EQ(written.value("lim_l"), QJsonValue(8000));
    EXPECT_EQ(written.value("reverse"), QJsonValue(true));
    EXPECT_EQ(written.value("krkr"), QJsonValue(false));
    EXPECT_EQ(RunCli({kSim, "--sim-slave", "detect", "--json"}).Json().value("slave"),
              QJsonValue(true));

    BackUpTheSimulatedServo(dir.filePath("bus"));
    const CliRun check = RunCli({kSim, "restore", "--check", dir.filePath("bus"), "--json"});
    EXPECT_EQ(check.exit, 4);
    const QJsonArray differences = check.Json().value("differences").toArray();
    // The backup differs from a fresh servo in STR alone, so a second entry would mean that some
    // other setting did not survive the backup. The count also guards the index below.
    ASSERT_EQ(differences.size(), 1) << check.out.toStdString();
    const QJsonObject d = differences[0].toObject();
    EXPECT_EQ(d.value("field"), QJsonValue("STR"));
    EXPECT_EQ(d.value("bus"), QJsonValue(60));
    EXPECT_EQ(d.value("backup"), QJsonValue(77));
    // The count in the message agrees with the list above and takes the singular: one difference,
    // "1 place".
    EXPECT_EQ(check.Json().value("error"),
              QJsonValue("the bus differs from the backup in 1 place"));
}

// The rates a scan tries, as its progress lines on standard error name them.
QStringList RatesScanned(const CliRun& run) {
    // The port is any run of characters without spaces and the rate is captured: "scanning
    // simulated at 115200 bit/s" gives "115200". Other progress lines do not match and are passed
    // over.
    static const QRegularExpression scanning(QStringLiteral("scanning \\S+ at (\\d+) bit/s"));
    // Rates are kept in the order of the lines, repeats included, so a rate that was scanned twice
    // would show as two entries.
    QStringList rates;
    for (const QString& line : run.ErrLines())
        if (const auto match = scanning.match(line); match.hasMatch())
            rates << match.captured(1);
    return rates;
}

TEST(CliScanRate, RateLimitsTheScanOnceOrMore) {
    struct Case {
        const char* what;
        QStringList rates; // --rate values
        QStringList scanned;
        int exit; // the servo answers at 625000
    };
    // The rates given come out in ascending order whatever their order on the command line, so
    // 1250000 then 625000 is scanned as 625000, 1250000. In the last row the bad 9600 refuses the
    // whole command with status 2, so not even the valid 625000 is scanned.
    const Case cases[] = {
        {"no --rate: every rate", {}, {"115200", "625000", "1250000"}, 0},
        {"its own rate", {"625000"}, {"625000"}, 0},
        {"another rate: nothing answers", {"115200"}, {"115200"}, 1},
        {"two rates, in the table's order", {"1250000", "625000"}, {"625000", "1250000"}, 0},
        {"a rate twice is scanned once", {"115200", "115200"}, {"115200"}, 1},
        {"a rate the servo does not run at", {"625000", "9600"}, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The servo runs at 625000, so a scan succeeds exactly when its rates include that one:
        // {"115200"} alone must end with 1.
        QStringList args = {kSim, "--sim-rate", "625000", "--sim-id", "7", "scan"};
        for (const QString& rate : c.rates)
            args << "--rate" << rate;
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.exit, c.exit) << run.err.toStdString();
        EXPECT_EQ(RatesScanned(run), c.scanned);
        // Checked both ways: the servo's line must be there when the scan succeeds and must not be
        // there when it fails.
        EXPECT_EQ(run.OutLines().contains("PORT=simulated ID=7 RATE=625000 VERSION=18 SLAVE=0"),
                  c.exit == 0)
            << run.out.toStdString();
    }
}

// On a port, the frames themselves: every one goes out at the rate given.
TEST(CliScanRate, OnAPortEveryFrameGoesAtTheRateGiven) {
    // Here the servo is a process of its own behind a port, which records the frames it receives
    // together with their rate. The command's own output could not show at which rate each frame
    // was sent.
    SimProcess sim({"--id", "3", "--rate", "1250000"});
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    const CliRun run = RunCli({"scan", "--port", QString::fromStdString(sim.LinkPath()), "--rate",
                               "1250000", "--timeout", "30"});
    EXPECT_EQ(run.exit, 0) << run.err.toStdString();
    EXPECT_EQ(run.OutLines().size(), 1) << run.out.toStdString();
    const auto frames = sim.DeviceFrames();
    // With no frames recorded the loop below would pass without having checked anything.
    ASSERT_FALSE(frames.empty());
    for (const auto& [rate, frame] : frames)
        EXPECT_EQ(rate, 1250000u) << frame;
}

TEST(CliSimulatedBackup, BackupThenRestoreInAnotherRunWritesIntoAFreshSimulatedServo) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("bus");
    // Every run that should meet the same servo takes these arguments. The simulated servo does
    // not outlive a run, so its ID and rate have to be given again each time.
    const QStringList servo = {kSim, "--sim-id", "5", "--sim-rate", "1250000"};
    const CliRun saved = RunCli(servo + QStringList{"backup", folder});
    ASSERT_EQ(saved.exit, 0) << saved.err.toStdString();
    // The file name is made of the port and the ID padded to two digits: ID 5 on "simulated"
    // becomes simulated-ID05.VXR.
    EXPECT_EQ(saved.OutLines(),
              QStringList{"PORT=simulated ID=5 RATE=1250000 VERSION=18 FILE=simulated-ID05.VXR"});
    EXPECT_TRUE(ReadFile(folder + "/bus.json").contains("\"port\": \"simulated\""));

    // A fresh servo of the same shape is the one backed up.
    const CliRun same = RunCli(servo + QStringList{"restore", "--check", folder});
    EXPECT_EQ(same.exit, 0) << same.err.toStdString();
    // Success has nothing to report: standard output stays empty when the bus matches.
    EXPECT_EQ(same.out, QString());

    // A backup that differs from a fresh servo: the check says where, the restore writes it and
    // its read-back shows the backup's value.
    const QString file = folder + "/simulated-ID05.VXR";
    // The file is read in full and closed before WriteFile runs, since arguments are evaluated
    // first, so emptying it on opening loses nothing.
    WriteFile(file, ReadFile(file).replace("STR=60\r\n", "STR=77\r\n"));
    const CliRun differs = RunCli(servo + QStringList{"restore", "--check", folder});
    EXPECT_EQ(differs.exit, 4);
    EXPECT_EQ(differs.OutLines(), QStringList{"simulated ID 5: STR bus=60 backup=77"});
    EXPECT_TRUE(differs.err.contains("differs from the backup in 1 place\n"))
        << differs.err.toStdString();
    // This run starts from a new servo with STR 60 again, so the restore has a real change to
    // write.
    const CliRun restored = RunCli(servo + QStringList{"restore", folder});
    EXPECT_EQ(restored.exit, 0) << restored.err.toStdString();
    EXPECT_EQ(restored.OutLines(), QStringList{"simulated ID 5: restored"});

    // Another shape of servo is not the one backed up.
    const CliRun missing = RunCli({kSim, "restore", folder});
    EXPECT_EQ(missing.exit, 4);
    // value(0) gives an empty text when there is no output, so the check fails in an orderly way
    // where an index would be out of range.
    EXPECT_TRUE(missing.OutLines().value(0).startsWith("simulated ID 5: missing"))
        << missing.out.toStdString();
    EXPECT_TRUE(missing.err.contains("1 of 1 servo was not restored")) << missing.err.toStdString();
}

// A backup of a servo on a port restores into the simulated servo that stands in for each of its
// ports.
TEST(CliSimulatedBackup, APortsBackupRestoresIntoTheSimulatedServo) {
    SimProcess sim({"--id", "2"});
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    QTemporaryDir dir;
    const QString folder = dir.filePath("bus");
    const CliRun saved = RunCli(
        {"backup", folder, "--port", QString::fromStdString(sim.LinkPath()), "--timeout", "30"});
    ASSERT_EQ(saved.exit, 0) << saved.err.toStdString();
    // The ID must be the one backed up, or the servo would count as missing; the port's name need
    // not match, as the simulated line takes its place.
    const CliRun restored = RunCli({kSim, "--sim-id", "2", "restore", folder});
    EXPECT_EQ(restored.exit, 0) << restored.err.toStdString();
    ASSERT_EQ(restored.OutLines().size(), 1);
    // The line begins with the name of the port in the backup, which depends on the link the
    // simulator made, so only the end is compared.
    EXPECT_TRUE(restored.OutLines()[0].endsWith(" ID 2: restored")) << restored.out.toStdString();
}

TEST(CliSimulatedBackup, WhatDoesNotGoWithSimulateIsRefusedWithTheReason) {
    struct Case {
        QStringList args;
        const char* says;
    };
    // Each of these is refused for its combination of options alone. "x" stands for a backup
    // folder and is filled in by the loop.
    const Case cases[] = {
        {{kSim, "ports"}, "ports lists the system's serial ports; --simulate does not apply"},
        {{kSim, "backup", "x", "--port", "/dev/null"}, "give either --port or --simulate"},
        {{kSim, "restore", "x", "--map", "COM1=/dev/null"}, "give one or the other"},
        {{"restore", "x", "--sim-id", "3"}, "--sim-id goes with --simulate"},
        {{"backup", "x", "--sim-slave"}, "--sim-slave goes with --simulate"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QStringList args = c.args;
        // The anchors restrict the change to an argument that is exactly "x"; a plain text
        // replacement would also alter an x inside a longer argument.
        args.replaceInStrings(QRegularExpression("^x$"), dir.filePath("bus"));
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.exit, 2);
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        EXPECT_EQ(run.out, QString());
        // The refusal must come before any work: a backup that is turned down leaves no folder
        // behind.
        EXPECT_FALSE(QFile::exists(dir.filePath("bus")));
    }
}

// A simulated line of several servos and its adapter, through the commands that take a line.
TEST(CliSimulatedLine, ScanBackupAndDetectOnALineOfSeveralServos) {
    // A servo is described as ID:RATE:ITEMS, and what is left out takes its default: "1" alone
    // scans as rate 115200, version 18 and not a slave.
    const QStringList two = {kSim, "--sim-servo", "1", "--sim-servo", "2:625000:slave,version=30"};
    const CliRun scan = RunCli(two + QStringList{"scan"});
    EXPECT_EQ(scan.exit, 0) << scan.err.toStdString();
    EXPECT_EQ(scan.OutLines(), (QStringList{"PORT=simulated ID=1 RATE=115200 VERSION=18 SLAVE=0",
                                            "PORT=simulated ID=2 RATE=625000 VERSION=30 SLAVE=1"}));

    // A backup of the line restores cleanly into a fresh line of the same shape, and a line
    // that lacks a servo is told apart.
    QTemporaryDir dir;
    const QString folder = dir.filePath("bus");
    // The folder is backed up once and then compared with two lines, so a failure here ends the
    // test before either check.
    ASSERT_EQ(RunCli(two + QStringList{"backup", folder}).exit, 0);
    const CliRun same = RunCli(two + QStringList{"restore", "--check", folder});
    EXPECT_EQ(same.exit, 0) << same.err.toStdString();
    // Servo 2 is left out of this line. --sim-wire-time is added as well, and the outcome must be
    // the same with it.
    const CliRun lacking =
        RunCli({kSim, "--sim-servo", "1", "--sim-wire-time", "restore", "--check", folder});
    EXPECT_EQ(lacking.exit, 4);
    EXPECT_TRUE(lacking.OutLines().value(0).startsWith("simulated ID 2: SERVO bus=missing"))
        << lacking.out.toStdString();

    // Each servo at a rate of its own: detect finds the first rate's.
    const CliRun apart = RunCli(two + QStringList{"detect"});
    EXPECT_EQ(apart.exit, 0) << apart.err.toStdString();
    EXPECT_TRUE(apart.OutLines().contains("ID=1")) << apart.out.toStdString();

    // Two at one rate: their answers to the ID read collide into ID 0 (0xE1 AND 0xE2), which
    // nothing answers after, and the failure says why.
    const CliRun collided = RunCli({kSim, "--sim-servo", "1", "--sim-servo", "2", "detect"});
    EXPECT_EQ(collided.exit, 1);
    EXPECT_EQ(collided.out, QString());
    EXPECT_EQ(collided.ErrLines(),
              QStringList{"varnello-cli: ID 0 at 115200 bit/s did not answer all the reads after "
                          "its ID read; with several servos on the line their answers to the ID "
                          "read collide and name a wrong ID: detect wants one servo alone (scan "
                          "finds several)"});

    // An adapter that echoes nothing back: no servo answers at any rate.
    const CliRun deaf = RunCli({kSim, "--sim-adapter-fault", "no-echo", "detect"});
    EXPECT_EQ(deaf.exit, 1);
    EXPECT_TRUE(deaf.err.contains("no servo answered the ID read at 115200, 625000 or 1250000"))
        << deaf.err.toStdString();
}

} // namespace
