// Bad input to the real varnello-cli: each is refused with one line on standard error and status 2
// (or 3 for a port that cannot be opened), and nothing reaches the line: the simulated servo's
// frame log stays empty.
#include "tests/cli/CliProcess.h"
#include "tests/support/SimProcess.h"
#include "varnello/ini/IniStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varnello;

namespace {

// A parameter file as the window writes it.
const QByteArray kParameterFile = "[Varnello]\r\nSTR=60\r\nSPD=127\r\nTMP=128\r\nCUR=128\r\n"
                                  "PUNCH=1\r\nDBAND=2\r\nDUMP=128\r\nSAF=250\r\nREVERSE=0\r\n"
                                  "KRKR=0\r\nSLAVE=0\r\nLIM_L=11500\r\nLIM_R=3500\r\n\r\n";

// The file with one line replaced (or left out when `with` is empty).
QByteArray ParameterFileWith(const QByteArray& replaced, const QByteArray& with) {
    // Works on a copy. The text to replace must be a whole line of the file, given without its
    // line end: if it does not occur, replace() changes nothing and the row would quietly run on a
    // valid file. An omitted line takes its CR LF along, so no blank line is left in its place.
    QByteArray text = kParameterFile;
    text.replace(replaced + "\r\n", with.isEmpty() ? QByteArray() : with + "\r\n");
    return text;
}

// One run of the program and the refusal it must meet. The arguments keep their placeholders
// because the table is built before any fixture exists, hence before a link path or folder is
// known; Expand fills them in.
struct BadInput {
    const char* what;
    std::vector<std::string> args; // "{link}" is the servo's link path, "{dir}" a scratch folder
    int exit;
    const char* says; // a piece of the error line
};

// Limits are tried one step beyond: 32 for IDs up to 31, 189 and 251 for offsets from 190 to 250,
// 16384 for positions up to 16383. Rows with {link} name the line of a running servo, so that a
// command let through would show in its log. A row that needs a file in {dir} relies on SetUp to
// make it; missing.VXR is left out on purpose.
const BadInput kBadInputs[] = {
    {"unknown command", {"--port", "{link}", "frobnicate"}, 2, "unknown command"},
    {"unknown option", {"--port", "{link}", "--frob", "read"}, 2, "Unknown option"},
    {"ID above 31", {"--port", "{link}", "--id", "32", "read"}, 2, "--id"},
    {"ID not a number", {"--port", "{link}", "--id", "one", "read"}, 2, "--id"},
    {"negative ID", {"--port", "{link}", "--id", "-1", "read"}, 2, "--id"},
    {"unknown rate", {"--port", "{link}", "--rate", "9600", "read"}, 2, "--rate"},
    {"unknown new rate", {"--port", "{link}", "set-rate", "19200"}, 2, "set-rate"},
    {"new ID above 31", {"--port", "{link}", "set-id", "32"}, 2, "set-id"},
    {"offset below 190", {"--port", "{link}", "--id", "1", "offset", "189"}, 2, "190"},
    {"offset above 250", {"--port", "{link}", "--id", "1", "offset", "251"}, 2, "250"},
    {"offset twice", {"--port", "{link}", "--id", "1", "offset", "--inc", "--dec"}, 2, "offset"},
    {"position above 16383", {"--port", "{link}", "--id", "1", "move", "16384"}, 2, "16383"},
    {"negative position", {"--port", "{link}", "--id", "1", "move", "-1"}, 2, "16383"},
    {"angle beyond the command",
     {"--port", "{link}", "--id", "1", "move", "--angle", "300"},
     2,
     "--angle"},
    {"move without a target", {"--port", "{link}", "--id", "1", "move"}, 2, "move"},
    {"zero time-out", {"--port", "{link}", "--timeout", "0", "version"}, 2, "--timeout"},
    {"zero samples", {"--port", "{link}", "--id", "1", "watch", "--count", "0"}, 2, "--count"},
    {"option of another command", {"--port", "{link}", "read", "--inc"}, 2, "does not take"},
    {"extra argument", {"--port", "{link}", "read", "now"}, 2, "now"},
    {"option twice", {"--port", "{link}", "--id", "1", "--id", "2", "read"}, 2, "more than once"},
    {"no port", {"read"}, 2, "--port"},
    {"port and simulation", {"--port", "{link}", "--simulate", "read"}, 2, "--simulate"},
    {"simulation option alone", {"--port", "{link}", "--sim-id", "3", "read"}, 2, "--simulate"},
    {"port that is no name or path", {"--port", "serial", "read"}, 2, "COM<n>"},
    {"unlisted COM port", {"--port", "COM77", "read"}, 2, "COM77"},
    {"missing device", {"--port", "{dir}/ttyNone", "--id", "1", "read"}, 3, "no such device"},
    {"missing file",
     {"--port", "{link}", "--id", "1", "write", "{dir}/missing.VXR"},
     2,
     "no such file"},
    {"folder for a file", {"--port", "{link}", "--id", "1", "write", "{dir}"}, 2, "folder"},
    // A FIFO without a writer would hold the program for good; it is refused at once.
    {"FIFO for a file",
     {"--port", "{link}", "--id", "1", "write", "{dir}/fifo.VXR"},
     2,
     "not a regular file"},
    {"FIFO for the output",
     {"--port", "{link}", "--id", "1", "read", "-o", "{dir}/fifo.VXR"},
     2,
     "not a regular file"},
    // The system's own reason, not "no such file".
    {"link that loops",
     {"--port", "{link}", "--id", "1", "write", "{dir}/loop.VXR"},
     2,
     "too many levels of symbolic links"},
    {"file without the section",
     {"--port", "{link}", "--id", "1", "write", "{dir}/other.VXR"},
     2,
     "not a parameter file"},
    {"file without a key",
     {"--port", "{link}", "--id", "1", "write", "{dir}/nokey.VXR"},
     2,
     "DUMP"},
    {"file with a word", {"--port", "{link}", "--id", "1", "write", "{dir}/word.VXR"}, 2, "SPD"},
    {"value out of range",
     {"--port", "{link}", "--id", "1", "write", "{dir}/range.VXR"},
     2,
     "LIM_L=0 is outside 8000..12000"},
    {"every fault of the file at once",
     {"--port", "{link}", "--id", "1", "write", "{dir}/several.VXR"},
     2,
     "STR=999 is outside 1..127; SAF=5 is outside 10..255; the keys SPD, LIM_R of section "
     "[Varnello] are missing or not whole numbers"},
    {"switch other than 0 or 1",
     {"--port", "{link}", "--id", "1", "write", "{dir}/switch.VXR"},
     2,
     "REVERSE=2"},
    {"output in a missing folder",
     {"--port", "{link}", "--id", "1", "read", "-o", "{dir}/no/x.VXR"},
     2,
     "x.VXR"},
    {"folder for the output",
     {"--port", "{link}", "--id", "1", "read", "-o", "{dir}"},
     2,
     "not a regular file"},
    // The save loads the file it replaces, and refuses one that is too long.
    {"output over 16 MiB",
     {"--port", "{link}", "--id", "1", "read", "-o", "{dir}/big.VXR"},
     2,
     "longer than"},
};

// Googletest builds a new fixture object for each test, so the tests do not share a servo or a
// scratch folder, while the rows run within one test do.
class CliBadInput : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.IsReady()) << sim.Errors();
        // A failed ASSERT inside the lambda returns from the lambda alone, and SetUp goes on;
        // googletest still counts it as fatal and skips the test body. The lambda has to return
        // void for ASSERT to compile.
        const auto write = [this](const char* name, const QByteArray& text) {
            QFile file(dir.filePath(QString::fromUtf8(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text);
        };
        write("other.VXR", "[Other]\r\nSTR=60\r\n");
        write("nokey.VXR", ParameterFileWith("DUMP=128", ""));
        write("word.VXR", ParameterFileWith("SPD=127", "SPD=fast"));
        write("range.VXR", ParameterFileWith("LIM_L=11500", "LIM_L=0"));
        write("switch.VXR", ParameterFileWith("REVERSE=0", "REVERSE=2"));
        // Four faults in one file: STR=999 and SAF=5 are out of range, SPD=x is not a number and
        // LIM_R is absent. The expected text gives the first two with their ranges and then lists
        // SPD and LIM_R together.
        write("several.VXR", "[Varnello]\r\nSTR=999\r\nSPD=x\r\nTMP=128\r\nCUR=128\r\n"
                             "PUNCH=1\r\nDBAND=2\r\nDUMP=128\r\nSAF=5\r\nREVERSE=0\r\n"
                             "KRKR=0\r\nSLAVE=0\r\nLIM_L=11500\r\n");
        // If the program did open the FIFO and wait, RunCli would kill it after its time-out and
        // leave exit at -1, so the row would fail instead of hanging the test.
        ASSERT_EQ(::mkfifo(dir.filePath("fifo.VXR").toLocal8Bit().constData(), 0600), 0);
        // Target and link name are the same path, so following the link leads back to it without
        // end.
        ASSERT_TRUE(QFile::link(dir.filePath("loop.VXR"), dir.filePath("loop.VXR")));
        QFile big(dir.filePath("big.VXR"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // The file begins as a valid parameter file and is then stretched to one byte over the
        // limit, so that its length is the reason for the refusal and not its first lines.
        big.write(kParameterFile);
        ASSERT_TRUE(big.resize(IniStore::kMaxFileSize + 1));
    }

    // Placeholders are replaced inside an argument too: "{dir}/big.VXR" becomes a path in the
    // scratch folder. The row itself stays unchanged.
    QStringList Expand(const std::vector<std::string>& args) const {
        QStringList list = Args(args);
        for (QString& a : list)
            a.replace(QStringLiteral("{link}"), QString::fromStdString(sim.LinkPath()))
                .replace(QStringLiteral("{dir}"), dir.path());
        return list;
    }

    // Runs one row and checks its status, error text, standard output and the servo's log.
    // ErrLines drops empty parts, so the final line end does not count as a second line. A failed
    // ASSERT leaves this function alone, and the caller's loop goes on to the next row.
    void ExpectRefused(const BadInput& row) const {
        SCOPED_TRACE(row.what);
        const CliRun run = RunCli(Expand(row.args));
        EXPECT_EQ(run.exit, row.exit);
        ASSERT_EQ(run.ErrLines().size(), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("varnello-cli: ")));
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(row.says))) << run.err.toStdString();
        EXPECT_EQ(run.out, QString());
        // The message after << is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(sim.LogLines().empty()) << sim.LogLines().front().text;
    }

    SimProcess sim{{"--id", "1"}};
    QTemporaryDir dir;
};

TEST_F(CliBadInput, EachIsRefusedWithOneLineAndNothingSent) {
    for (const BadInput& row : kBadInputs)
        ExpectRefused(row);
}

// Root reads a file whatever its mode.
TEST_F(CliBadInput, AnOutputFileThatCannotBeReadIsRefusedBeforeTheRead) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root can read a file of mode 0200";
    const QString name = dir.filePath("unreadable.VXR");
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kParameterFile);
    // Mode 0200: the owner may write but not read. The content is valid and the file writable, so
    // the missing read permission is what has to cause the refusal.
    ASSERT_TRUE(file.setPermissions(QFileDevice::WriteOwner));
    ExpectRefused({"output that cannot be read",
                   {"--port", "{link}", "--id", "1", "read", "-o", name.toStdString()},
                   2,
                   "cannot read"});
}

TEST_F(CliBadInput, WithJsonTheErrorIsAlsoAnObjectOnStandardOutput) {
    const CliRun run = RunCli(Expand({"--json", "--port", "{link}", "--id", "40", "read"}));
    EXPECT_EQ(run.exit, 2);
    EXPECT_EQ(run.ErrLines().size(), 1);
    // Json() gives an empty object for text that is not JSON, and toInt() of a missing value is 0,
    // so this comparison also fails if no object was printed.
    EXPECT_EQ(run.Json().value(QStringLiteral("exit")).toInt(), 2);
    EXPECT_TRUE(run.Json().value(QStringLiteral("error")).toString().contains("--id"));
    EXPECT_TRUE(sim.LogLines().empty());
}

// Lines the parser would answer in words of its own, or not survive: each gets one line of this
// program's, which tells what to give instead.
TEST(CliArgumentShapes, EachIsRefusedInTheProgramsOwnWords) {
    const struct {
        std::vector<std::string> args;
        // The whole line without the program's name in front. Unlike the pieces in kBadInputs it
        // must match to the last character, line end included.
        const char* line;
    } rows[] = {
        {{"-hh"}, "-h takes no value and stands alone, not \"-hh\" (see --help)"},
        {{"ports", "-h1"}, "-h takes no value and stands alone, not \"-h1\" (see --help)"},
        {{"--help=1"}, "--help takes no value, not \"--help=1\""},
        {{"--help=7777777773777777777", "--help=7777777773777777777"},
         "--help takes no value, not \"--help=7777777773777777777\""},
        {{"--version=3"}, "--version takes no value, not \"--version=3\""},
        {{"--json=7777777773777777777", "--json=7777777773777777777", "ports"},
         "--json takes no value, not \"--json=7777777773777777777\""},
        {{"--simulate=1", "read"}, "--simulate takes no value, not \"--simulate=1\""},
        {{"--simulate", "--simulate", "read"}, "--simulate is given more than once"},
        {{"--help-all"}, "Unknown option '--help-all' (see --help)"},
        {{"-x", "ports"}, "Unknown option '-x' (see --help)"},
        {{"--port"}, "--port needs a value: --port P (see --help)"},
        {{"--simulate", "read", "-o"}, "-o needs a value: -o FILE (see --help)"},
        {{"--simulate", "read", "--output="}, "--output needs a value: --output FILE (see --help)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        const CliRun run = RunCli(Args(row.args));
        EXPECT_EQ(run.exit, 2);
        EXPECT_EQ(run.err, QStringLiteral("varnello-cli: ") + QString::fromUtf8(row.line) + "\n");
        EXPECT_EQ(run.out, QString());
    }
}

TEST(CliNoAnswer, ASilentLineIsStatusOneWithTheReason) {
    // The servo does not answer but the line still echoes, so the program gets its own bytes back
    // and must not take them for an answer. The 50 ms time-out given below keeps the wait short.
    SimProcess silent({"--fault", "silent"});
    ASSERT_TRUE(silent.IsReady()) << silent.Errors();
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json);
        QStringList args = {
            "--port", QString::fromStdString(silent.LinkPath()), "--id", "1", "--timeout", "50",
            "version"};
        if (json)
            args << "--json";
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.exit, 1);
        ASSERT_EQ(run.ErrLines().size(), 1);
        EXPECT_TRUE(run.err.contains("ID 1 at 115200 bit/s did not answer"))
            << run.err.toStdString();
        if (json)
            EXPECT_EQ(run.Json().value("exit").toInt(), 1);
        else
            EXPECT_EQ(run.out, QString());
    }
}

TEST(CliNoAnswer, ALineThatHangsUpAfterTheIdReadFailsTheDetection) {
    // The one answered frame allowed is spent on the ID read, and the line is gone before the next
    // read is answered. No --id is passed to detect, so the 7 in the expected text has to come
    // from that first read.
    SimProcess sim({"--id", "7", "--hang-up-after", "1"});
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    const CliRun run =
        RunCli({"--port", QString::fromStdString(sim.LinkPath()), "--timeout", "100", "detect"});
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.ErrLines(), QStringList{"varnello-cli: ID 7 at 115200 bit/s did not answer all "
                                          "the reads after its ID read"});
    EXPECT_EQ(run.out, QString());
}

} // namespace
