// The real varnello-sim program: its ready line and link, exchanges through the link as a PC
// program makes them, its log, the options that shape the servo, the end on signals and on
// hang-up, and its refusals.
#include "tests/support/SimProcess.h"
#include "varnello/platform/linux/Termios2.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace varnello;

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

namespace {

using Clock = std::chrono::steady_clock;

// A command line as the trace of a failed case shows it.
std::string Quoted(const std::vector<std::string>& args) {
    // Each argument gets a space in front and quotes around it, so an empty one still shows as '';
    // no arguments at all give an empty string.
    std::string joined;
    for (const auto& a : args)
        joined += " '" + a + "'";
    return joined;
}

// A PC program on the link path: raw line, 8 data bits, even parity, two stop bits.
class Client {
public:
    // A line that does not take the settings is closed at once, so IsOpen is true only if both
    // steps worked.
    Client(const std::string& path, std::uint32_t rate) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0 && !SetRate(rate)) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Client() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor a second time in its destructor.
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool IsOpen() const { return fd_ >= 0; }

    bool SetRate(std::uint32_t rate) {
        LineSettings settings;
        settings.rate = rate;
        settings.parity = 2;
        settings.stopBits = 2;
        return SetLineSettings(fd_, settings);
    }

    // Empties the input, sends `frame` and reads until `count` bytes are in or `timeout` has
    // passed.
    Bytes Exchange(const Bytes& frame, std::size_t count, std::chrono::milliseconds timeout = 2s) {
        ::tcflush(fd_, TCIFLUSH);
        // A frame written only in part gives an empty reply, not the bytes that happen to come
        // back.
        if (::write(fd_, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
            return {};
        const auto deadline = Clock::now() + timeout;
        // `count` includes the echo: a one-byte answer to a four-byte frame needs 5.
        Bytes reply(count);
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n = ::read(fd_, reply.data() + done, count - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            // With VMIN 0 a read of a raw line that has nothing returns 0, not EAGAIN.
            pollfd p{fd_, POLLIN, 0};
            // errno is looked at only after a failed read and before poll can change it. POLLHUP
            // has to end the loop, since poll returns at once on a hung-up line and the loop would
            // spin.
            if ((n < 0 && errno != EAGAIN) ||
                ::poll(&p, 1, SimProcess::MillisecondsLeft(deadline)) <= 0 || (p.revents & POLLHUP))
                break;
        }
        // Drops the unfilled tail, so the size is the number of bytes received.
        reply.resize(done);
        return reply;
    }

    // True once the line has hung up (within 5 s): poll reports POLLHUP and reads end.
    bool WaitForHangUp() {
        const auto deadline = Clock::now() + 5s;
        pollfd p{fd_, POLLIN, 0};
        // A poll that times out or fails ends the loop, and the result is false.
        while (::poll(&p, 1, SimProcess::MillisecondsLeft(deadline)) > 0) {
            if (p.revents & POLLHUP)
                return true;
            char sink[64];
            // Takes away leftover input, which would otherwise make the next poll return at once.
            // EIO covers a hang-up that comes between the poll and this read.
            if (::read(fd_, sink, sizeof sink) < 0 && errno == EIO)
                return true;
        }
        return false;
    }

private:
    int fd_ = -1;
};

// Builds the bytes expected on the line, mostly an echo followed by its answer. `a` is taken by
// value, so the caller's frame stays as it is and can be sent again.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string LinkTarget(const std::string& path) {
    // With the error code, a path that is missing or is no link gives an empty string instead of
    // an exception.
    std::error_code ec;
    return std::filesystem::read_symlink(path, ec).string();
}

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat looks at the link itself, so a link left behind whose terminal is gone still counts as
    // existing; stat would follow it and report nothing there.
    return ::lstat(path.c_str(), &st) == 0;
}

TEST(SimProgram, ServesTheServoBehindItsLinkAndLogsEveryFrame) {
    SimProcess sim({"--id", "12", "--rate", "625000"});
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    // Group 1 is the path of the link, group 2 the pseudo-terminal behind it; the two checks after
    // the match compare them with the link on disk.
    const std::regex ready("varnello-sim: ready: QLX 3\\.0 servo ID 12 at 625000 bit/s on (.+) "
                           "\\((/dev/pts/[0-9]+)\\)");
    std::smatch m;
    // `m` refers into the ready line held by `sim`, so it is of use only while that string lives
    // unchanged.
    ASSERT_TRUE(std::regex_match(sim.ReadyLine(), m, ready)) << sim.ReadyLine();
    EXPECT_EQ(m[1], sim.LinkPath());
    EXPECT_EQ(LinkTarget(sim.LinkPath()), m[2]);

    const Bytes readId = {0xE0, 0, 0, 0};
    // 0xA0 with ID 12 in the low bits.
    const Bytes readMemory = {0xAC, 0x00};
    Bytes image;
    {
        // The inner block closes this client before the next one opens the link.
        Client pc(sim.LinkPath(), 625000);
        ASSERT_TRUE(pc.IsOpen());
        EXPECT_EQ(pc.Exchange(readId, 5), Concat(readId, {0xEC}));
        const Bytes reply = pc.Exchange(readMemory, 62);
        ASSERT_EQ(reply.size(), 62u);
        // The echo, then the start of the answer, which repeats the same two bytes.
        EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 4), Bytes({0xAC, 0x00, 0xAC, 0x00}));
        // The remaining 58 bytes carry one nibble each, so none may exceed 15.
        image.assign(reply.begin() + 4, reply.end());
        for (const std::uint8_t nibble : image)
            EXPECT_LE(nibble, 15);
        // The servo's version, high nibble first: 1 and 2 give 1 * 16 + 2 = 18.
        EXPECT_EQ(image[32] * 16 + image[33], 18);
    }
    // The line stays up between two sessions of the PC program.
    Client again(sim.LinkPath(), 625000);
    EXPECT_EQ(again.Exchange(readId, 5), Concat(readId, {0xEC}));

    // A dev line holds the answer without the echo, so the memory read logs 2 + 58 = 60 bytes.
    const std::vector<std::tuple<std::string, Bytes>> expected = {
        {"pc", readId}, {"dev", {0xEC}}, {"pc", readMemory}, {"dev", Concat(readMemory, image)},
        {"pc", readId}, {"dev", {0xEC}},
    };
    const auto lines = sim.LogLines();
    // Has to end the test when it fails, because the loop indexes `expected` by the lines of the
    // log.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].text);
        EXPECT_TRUE(lines[i].ok);
        EXPECT_EQ(lines[i].kind, std::get<0>(expected[i]));
        EXPECT_EQ(lines[i].rate, 625000u);
        EXPECT_EQ(lines[i].bytes, std::get<1>(expected[i]));
        if (i > 0) {
            // Neighbouring lines may carry the same time, but it must not step back.
            EXPECT_GE(lines[i].seconds, lines[i - 1].seconds);
        }
    }
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(SimProgram, AtAnotherRateTheLineOnlyEchoes) {
    SimProcess sim;
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    // The servo runs at its default of 115200 bit/s, so what is sent at 625000 is no frame to it
    // and is logged as noise.
    Client pc(sim.LinkPath(), 625000);
    ASSERT_TRUE(pc.IsOpen());
    const Bytes readId = {0xE0, 0, 0, 0};
    EXPECT_EQ(pc.Exchange(readId, 4), readId);
    // An answer to the first frame, had there been one, would come before this echo.
    ASSERT_TRUE(pc.SetRate(115200));
    EXPECT_EQ(pc.Exchange(readId, 5), Concat(readId, {0xE1}));

    // The four bytes may be logged as one noise line or as several, so they are joined before the
    // comparison.
    Bytes noise;
    std::vector<std::string> rest;
    for (const auto& line : sim.LogLines()) {
        EXPECT_TRUE(line.ok) << line.text;
        // Noise at some other rate goes to `rest` and fails the comparison there. Lines in `rest`
        // lose their first field, the time, which differs from run to run.
        if (line.kind == "noise" && line.rate == 625000)
            noise = Concat(noise, line.bytes);
        else
            rest.push_back(line.text.substr(line.text.find(' ') + 1));
    }
    EXPECT_EQ(noise, readId);
    EXPECT_EQ(rest, (std::vector<std::string>{"pc 115200 E0 00 00 00", "dev 115200 E1"}));
}

TEST(SimProgram, OptionsShapeTheServo) {
    struct Case {
        std::vector<std::string> args;
        Bytes frame;
        // The echo included: a memory read with its answer is 62, a bare echo 2 or 4 depending on
        // the frame.
        std::size_t replyLength;
        std::size_t answers; // dev lines in the log
        // A plain function pointer is enough, as the lambdas capture nothing. It is called only
        // once the length has been checked, so it may index anywhere below replyLength.
        bool (*check)(const Bytes& reply);
    };
    // In the checks r[4 + n] is nibble n of the memory, behind two echoed bytes and the two that
    // open the answer. Version 33 is therefore 2 and 1, since 2 * 16 + 1 = 33. With long-reply the
    // ID read gives 4 + 1 + 1 = 6 bytes. The last row sets two faults together, and silent wins.
    const Case cases[] = {
        {{"--servo-version", "33"},
         {0xA1, 0x00},
         62,
         1,
         [](const Bytes& r) { return r[4 + 32] == 2 && r[4 + 33] == 1; }},
        {{"--slave"}, {0xA1, 0x00}, 62, 1, [](const Bytes& r) { return (r[4 + 14] & 0x8) != 0; }},
        {{"--fault", "bad-guards"},
         {0xA1, 0x00},
         62,
         1,
         [](const Bytes& r) {
             // Four nibbles, highest first: 7, 5, 2 and 15 give 28672 + 1280 + 32 + 15 = 29999.
             return ((r[4 + 38] * 16 + r[4 + 39]) * 16 + r[4 + 40]) * 16 + r[4 + 41] == 29999;
         }},
        {{"--fault", "silent"}, {0xA1, 0x00}, 2, 0, [](const Bytes&) { return true; }},
        // A 1-byte answer one byte short is no answer at all.
        {{"--fault", "short-reply"}, {0xE0, 0, 0, 0}, 4, 0, [](const Bytes&) { return true; }},
        {{"--fault", "long-reply", "--id", "7"},
         {0xE0, 0, 0, 0},
         6,
         1,
         [](const Bytes& r) { return r[4] == 0xE7; }},
        {{"--fault", "wrong-id-answer"},
         {0xE3, 1, 1, 1},
         5,
         1,
         [](const Bytes& r) { return r[4] != 0xE3; }},
        {{"--rate", "1250000", "--fault", "silent", "--fault", "long-reply"},
         {0xE0, 0, 0, 0},
         4,
         0,
         [](const Bytes&) { return true; }},
    };
    for (const Case& c : cases) {
        SimProcess sim(c.args);
        SCOPED_TRACE(sim.ReadyLine());
        ASSERT_TRUE(sim.IsReady()) << sim.Errors();
        // The rate is taken from the ready line, so a row with --rate needs no field of its own. A
        // row with a rate other than these two would need a change here.
        const std::uint32_t rate =
            sim.ReadyLine().find(" 1250000 ") != std::string::npos ? 1250000 : 115200;
        Client pc(sim.LinkPath(), rate);
        // Returns as soon as replyLength bytes are in, so a surplus answer would not show here;
        // the count of dev lines below catches it.
        const Bytes reply = pc.Exchange(c.frame, c.replyLength);
        ASSERT_EQ(reply.size(), c.replyLength);
        EXPECT_TRUE(c.check(reply));
        // The echo has come, so the log holds all the servo made of the frame.
        const auto lines = sim.LogLines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const auto& l) { return l.kind == "dev" && l.ok; }),
                  c.answers);
    }
}

TEST(SimProgram, EndsOnSignalsAndRemovesItsLink) {
    const struct {
        int signal;
        std::vector<int> ignoredByParent;
    } cases[] = {
        {SIGTERM, {}},
        {SIGINT, {}},
        // Inherited ignored, as from a parent that ignores it: blocked for the signal
        // descriptor, it is still queued, and the program ends all the same.
        {SIGTERM, {SIGTERM, SIGINT}},
        {SIGINT, {SIGTERM, SIGINT}},
    };
    for (const auto& [signal, ignored] : cases) {
        SCOPED_TRACE(std::to_string(signal) + (ignored.empty() ? "" : ", ignored by the parent"));
        SimProcess sim({}, {ignored});
        ASSERT_TRUE(sim.IsReady()) << sim.Errors();
        // Makes sure the link was there, so that its absence after Stop means it was removed.
        ASSERT_TRUE(Exists(sim.LinkPath()));
        EXPECT_EQ(sim.Stop(signal), 0) << sim.Errors();
        EXPECT_FALSE(Exists(sim.LinkPath()));
        // Nothing follows the ready line: a signal ends the program without a further word.
        EXPECT_EQ(sim.Output(), sim.ReadyLine() + "\n");
        EXPECT_EQ(sim.Errors(), "");
    }
}

TEST(SimProgram, TakesOverAStaleLinkAndLeavesOneThatIsNoLongerItsOwn) {
    SimProcess first;
    ASSERT_TRUE(first.IsReady()) << first.Errors();
    // `first` is still running when `second` is given its link path, so the link changes hands
    // between two live programs.
    SimProcess second({"--link", first.LinkPath()});
    ASSERT_TRUE(second.IsReady()) << second.Errors();
    const std::string secondSlave = LinkTarget(second.LinkPath());
    EXPECT_NE(secondSlave, "");
    EXPECT_NE(second.ReadyLine().find("(" + secondSlave + ")"), std::string::npos);

    // By now the link leads to the terminal of `second`, so `first` has to leave it in place when
    // it ends; `second` then removes it as its own.
    EXPECT_EQ(first.Stop(), 0);
    EXPECT_EQ(LinkTarget(first.LinkPath()), secondSlave);
    EXPECT_EQ(second.Stop(), 0);
    EXPECT_FALSE(Exists(first.LinkPath()));
}

TEST(SimProgram, RefusesToReplaceAFileThatIsNoLink) {
    // mkdtemp writes the unique name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/varnello-sim-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string file = std::string(pattern) + "/ttyQLX0";
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the program starts.
    std::ofstream(file) << "keep me";
    const auto outcome = SimProcess::RunToEnd({"--link", file});
    // Status 1, not the 2 of bad arguments: the command line is well formed and the failure lies
    // in the file found at the path.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(std::count(outcome.errors.begin(), outcome.errors.end(), '\n'), 1);
    EXPECT_NE(outcome.errors.find(file), std::string::npos) << outcome.errors;
    std::string content;
    std::getline(std::ifstream(file), content);
    EXPECT_EQ(content, "keep me");
    std::filesystem::remove_all(pattern);
}

TEST(SimProgram, BadArgumentsGiveOneLineAndStatusTwo) {
    // The process ID keeps the path apart from that of another test process running at the same
    // time. A refused command line must not create anything there.
    const std::string link = "/tmp/varnello-sim-never-" + std::to_string(::getpid());
    // Several rows sit just past a limit: ID 32 where five bits end at 31, version 256 where a
    // byte ends at 255, an answer delay of 1001. The first two rows leave out --link.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--id", "3"},
        {"--link"},
        {"--link", ""},
        {"--link", link, "--id", "32"},
        {"--link", link, "--id", "-1"},
        {"--link", link, "--id", "1x"},
        {"--link", link, "--id", "1", "--id", "2"},
        {"--link", link, "--rate", "9600"},
        {"--link", link, "--rate"},
        {"--link", link, "--servo-version", "256"},
        // The servo's version number under the option's old name.
        {"--link", link, "--version", "33"},
        {"--link", link, "--version=33"},
        {"--link", link, "--fault", "smoke"},
        {"--link", link, "--hang-up-after", "0"},
        {"--link", link, "--power-off-after", "-1"},
        {"--link", link, "--power-off-for", "0"},
        {"--link", link, "--answer-delay", "1001"},
        {"--link", link, "--bogus"},
        {"--link", link, "slave"},
        {"--link", link, "--slave=99999999999999999999"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(Quoted(args));
        const auto outcome = SimProcess::RunToEnd(args);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.output, "");
        EXPECT_EQ(outcome.errors.rfind("varnello-sim: ", 0), 0u) << outcome.errors;
        // Exactly one newline, so no usage text may follow the message.
        EXPECT_EQ(std::count(outcome.errors.begin(), outcome.errors.end(), '\n'), 1)
            << outcome.errors;
        EXPECT_FALSE(Exists(link));
    }
}

// Lines the parser would answer in words of its own: each gets one line of this program's, which
// tells what to give instead.
TEST(SimProgram, ArgumentsOfAnotherShapeAreRefusedInItsOwnWords) {
    const std::string link = "/tmp/varnello-sim-never-" + std::to_string(::getpid());
    // An option repeated in the same wrong form is named once, and `--link=` gets the same answer
    // as a bare `--link`.
    const struct {
        std::vector<std::string> args;
        // The message without the program's name and the newline, which the comparison adds.
        std::string line;
    } rows[] = {
        {{"-hh"}, "Unknown option '-hh' (see --help)"},
        {{"-h"}, "Unknown option '-h' (see --help)"},
        {{"--help-all"}, "Unknown option '--help-all' (see --help)"},
        {{"--link", link, "--bogus"}, "Unknown option '--bogus' (see --help)"},
        {{"--help=1"}, "--help takes no value, not \"--help=1\""},
        {{"--help=7777777773777777777", "--help=7777777773777777777"},
         "--help takes no value, not \"--help=7777777773777777777\""},
        {{"--link", link, "--slave=1", "--slave=1"}, "--slave takes no value, not \"--slave=1\""},
        {{"--link"}, "--link needs a value: --link PATH (see --help)"},
        {{"--link="}, "--link needs a value: --link PATH (see --help)"},
        {{"--link", link, "--fault"}, "--fault needs a value: --fault F (see --help)"},
        {{"--link", link, "slave"},
         "unexpected argument \"slave\": every argument is an option or its value (see --help)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Quoted(row.args));
        const auto outcome = SimProcess::RunToEnd(row.args);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.output, "");
        // Compared as a whole, so a change of wording in the program has to be made in the rows
        // too.
        EXPECT_EQ(outcome.errors, "varnello-sim: " + row.line + "\n");
        EXPECT_FALSE(Exists(link));
    }
}

TEST(SimProgram, VersionAnywhereShowsTheProgramsVersion) {
    const std::string link = "/tmp/varnello-sim-never-" + std::to_string(::getpid());
    // The second and third rows would otherwise start a simulator, and the last one names no link;
    // with --version among the arguments they show the version and end with status 0.
    const std::vector<std::vector<std::string>> cases = {
        {"--version"},
        {"--link", link, "--id", "3", "--version"},
        {"--version", "--link", link},
        {"--servo-version", "7", "--version"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(Quoted(args));
        const auto outcome = SimProcess::RunToEnd(args);
        EXPECT_EQ(outcome.status, 0);
        // VARNELLO_VERSION has to be defined as a string literal, because it is joined to its
        // neighbours at compile time.
        EXPECT_EQ(outcome.output, "varnello-sim " VARNELLO_VERSION "\n");
        EXPECT_EQ(outcome.errors, "");
        EXPECT_FALSE(Exists(link));
    }
}

TEST(SimProgram, HelpDocumentsEverySwitch) {
    const auto outcome = SimProcess::RunToEnd({"--help"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.errors, "");
    // The kinds of log line carry a leading space, so that they match only where a word begins.
    for (const char* word : {"--link",
                             "--id",
                             "--rate",
                             "--slave",
                             "--servo-version",
                             "--version",
                             "--log",
                             "--fault",
                             "--hang-up-after",
                             "--power-off-after",
                             "--power-off-for",
                             "--answer-delay",
                             "--help",
                             "silent",
                             "short-reply",
                             "long-reply",
                             "wrong-id-answer",
                             "bad-guards",
                             "ignore-memory-write",
                             " pc",
                             " dev",
                             " noise"})
        EXPECT_NE(outcome.output.find(word), std::string::npos) << word;
}

TEST(SimProgram, HangsTheLineUpAfterTheAnsweredFrames) {
    SimProcess sim({"--hang-up-after", "2"});
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    Client pc(sim.LinkPath(), 115200);
    const Bytes readId = {0xE0, 0, 0, 0};
    EXPECT_EQ(pc.Exchange(readId, 5), Concat(readId, {0xE1}));
    EXPECT_EQ(pc.Exchange(readId, 5), Concat(readId, {0xE1})) << "the last answer is delivered";
    EXPECT_TRUE(pc.WaitForHangUp());
    // No Stop here: the program has to end by itself after the hang-up, and with status 0.
    EXPECT_EQ(sim.WaitForExit(5s), 0);
    EXPECT_NE(sim.Output().find("hung up the line after 2 answered frames"), std::string::npos)
        << sim.Output();
    EXPECT_FALSE(Exists(sim.LinkPath()));
}

// The power goes off during the second answer: half of it comes, then only the echo until the
// off time has passed, then whole answers again; the line stays up all the while.
TEST(SimProgram, PowersOffMidAnswerAndComesBack) {
    // One answer comes whole, the next is cut, and then the power stays off for 600 ms.
    SimProcess sim({"--power-off-after", "1", "--power-off-for", "600"});
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    Client pc(sim.LinkPath(), 115200);
    const Bytes readMemory = {0xA1, 0x00};
    EXPECT_EQ(pc.Exchange(readMemory, 62).size(), 62u);
    // Taken before the frame whose answer is cut, so the power goes off slightly later than this.
    // Waiting until 900 ms after it leaves almost 300 ms beyond the 600 ms off time.
    const auto off = Clock::now();
    // The answer has 60 bytes, so half of it is 30, behind the 2 echoed ones. The short timeouts
    // matter: this exchange and the next wait 200 ms each, about 400 ms together, and so fit into
    // the 600 ms off time.
    EXPECT_EQ(pc.Exchange(readMemory, 62, 200ms).size(), 2u + 30u);
    EXPECT_EQ(pc.Exchange(readMemory, 62, 200ms).size(), 2u) << "off: the line only echoes";
    std::this_thread::sleep_until(off + 900ms);
    EXPECT_EQ(pc.Exchange(readMemory, 62).size(), 62u);
    const auto lines = sim.LogLines();
    // Four frames were sent and four are logged, the one sent while the power was off included.
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.kind == "pc"; }), 4);
}

// A slow servo: each answer goes out the delay after its frame, as the log's times show.
TEST(SimProgram, AnswerDelayHoldsEachAnswerBack) {
    SimProcess sim({"--answer-delay", "40"});
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    Client pc(sim.LinkPath(), 115200);
    const Bytes readId = {0xE0, 0, 0, 0};
    // Taken before the write, so the time measured also covers the frame and cannot come out
    // shorter than the delay.
    const auto sent = Clock::now();
    EXPECT_EQ(pc.Exchange(readId, 5), Concat(readId, {0xE1}));
    EXPECT_GE(Clock::now() - sent, 40ms);
    const auto lines = sim.LogLines();
    // One frame and one answer; the checks below index both lines, so a different count has to end
    // the test.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].kind, "pc");
    EXPECT_EQ(lines[1].kind, "dev");
    // Log times are in seconds; the bound lies 1 ms under the 40 ms delay.
    EXPECT_GE(lines[1].seconds - lines[0].seconds, 0.039);
}

} // namespace
