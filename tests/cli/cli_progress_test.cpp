// The progress line of scan, backup and restore: the time-left estimate, the redraw throttle and
// the line on a terminal of the test's own; then the real varnello-cli with standard error on a
// pseudo-terminal against varnello-sim, beside the same run with standard error on a pipe.
#include "cli/Progress.h"
#include "tests/support/SimProcess.h"

#include <array>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// What a terminal shows after `written`: "\r" goes back to the start of the line, "\n" starts
// the next, anything else overwrites where the cursor is. Lines come without trailing spaces.
std::vector<std::string> Screen(const std::string& written) {
    std::vector<std::string> rows(1);
    std::size_t column = 0;
    for (const char c : written) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            rows.emplace_back();
            column = 0;
        } else {
            std::string& row = rows.back();
            if (row.size() <= column)
                row.resize(column + 1, ' ');
            row[column++] = c;
        }
    }
    for (std::string& row : rows)
        row.erase(row.find_last_not_of(' ') + 1);
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    return rows;
}

std::vector<std::string> Lines(const std::string& text) {
    return Screen(text); // text without "\r" is its lines
}

TEST(ProgressEstimate, SaysTheTimeLeftOnlyOnceThePaceIsKnown) {
    const struct {
        const char* what;
        ProgressClock::duration elapsed;
        std::size_t done, total;
        std::optional<std::chrono::seconds> left;
    } cases[] = {
        {"a third done in 3 s", 3s, 32, 96, 6s},
        {"rounded up to a whole second", 1s, 3, 4, 1s},
        {"a long run", 10s, 10, 1000, 990s},
        {"two steps say nothing yet", 5s, 2, 96, std::nullopt},
        {"under a second says nothing yet", 900ms, 50, 96, std::nullopt},
        {"nothing left", 5s, 96, 96, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TimeLeft(c.elapsed, c.done, c.total), c.left);
    }
    EXPECT_EQ(TimeLeftText(1s), "about 1 s left");
    EXPECT_EQ(TimeLeftText(89s), "about 89 s left");
    EXPECT_EQ(TimeLeftText(90s), "about 2 min left");
    EXPECT_EQ(TimeLeftText(989s), "about 16 min left");
}

TEST(ProgressEstimate, TheThrottleLetsOneRedrawThroughAnInterval) {
    RedrawThrottle throttle(100ms);
    const ProgressClock::time_point start{};
    const struct {
        ProgressClock::duration at;
        bool due;
    } steps[] = {{0ms, true},    {1ms, false},  {99ms, false}, {100ms, true},
                 {150ms, false}, {250ms, true}, {900ms, true}, {901ms, false}};
    for (const auto& step : steps)
        EXPECT_EQ(throttle.Due(start + step.at), step.due)
            << std::chrono::duration_cast<std::chrono::milliseconds>(step.at).count() << " ms";
    throttle.Reset();
    EXPECT_TRUE(throttle.Due(start + 902ms));
}

TEST(ProgressEstimate, ALineIsCutToLeaveTheLastColumnFree) {
    const struct {
        std::string text;
        int columns;
        std::string fitted;
    } cases[] = {
        {"scanning", 80, "scanning"}, {"scanning", 9, "scanning"}, {"scanning", 8, "scannin"},
        {"scanning", 1, ""},          {"ポート3", 3, "ポー"}, // characters, not bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitToColumns(c.text, c.columns), c.fitted) << c.text << " in " << c.columns;
}

// The line over a terminal of the test's own, on a clock of the test's own.
struct FakeTerminal {
    std::optional<int> columns = 80;
    std::string written;
    int writes = 0;

    ProgressLine::Terminal Terminal() {
        return {[this] { return columns; },
                [this](const std::string& text) {
                    written += text;
                    ++writes;
                }};
    }
};

TEST(ProgressLineTest, RewritesOneLineAndLeavesNothingBehind) {
    FakeTerminal terminal;
    ProgressLine line(terminal.Terminal());
    const ProgressClock::time_point start{};
    line.Show("scanning COM3 at 115200 bit/s: ID 0", 0, 96, start);
    EXPECT_EQ(Screen(terminal.written),
              std::vector<std::string>{"scanning COM3 at 115200 bit/s: ID 0 (0 of 96)"});
    // Held back until 100 ms have passed, however many steps come.
    const int drawn = terminal.writes;
    for (int id = 1; id < 5; ++id)
        line.Show("scanning COM3 at 115200 bit/s: ID " + std::to_string(id), id, 96,
                  start + std::chrono::milliseconds(20 * id));
    EXPECT_EQ(terminal.writes, drawn);
    // A note takes the line away, stands on its own, and the newest step comes back under it.
    line.Around([&] { terminal.written += "varnello-cli: COM3: ID 3 answers\n"; });
    EXPECT_EQ(Screen(terminal.written),
              (std::vector<std::string>{"varnello-cli: COM3: ID 3 answers",
                                        "scanning COM3 at 115200 bit/s: ID 4 (4 of 96)"}));
    line.Show("scanning COM3 at 625000 bit/s: ID 0", 32, 96, start + 2s);
    EXPECT_EQ(Screen(terminal.written).back(),
              "scanning COM3 at 625000 bit/s: ID 0 (32 of 96), about 4 s left");
    // A shorter line clears what is left of the longer one.
    line.Show("saving COM3 ID 3", 33, 96, start + 3s);
    EXPECT_EQ(Screen(terminal.written).back(), "saving COM3 ID 3 (33 of 96), about 6 s left");
    line.End();
    EXPECT_EQ(Screen(terminal.written),
              std::vector<std::string>{"varnello-cli: COM3: ID 3 answers"});
    // After the end a note is just a note, and a new run starts its own clock.
    const int ended = terminal.writes;
    line.Around([] {});
    EXPECT_EQ(terminal.writes, ended);
    line.Show("restoring COM3 ID 3", 10, 20, start + 10s);
    EXPECT_EQ(Screen(terminal.written).back(), "restoring COM3 ID 3 (10 of 20)");
}

TEST(ProgressLineTest, ANarrowTerminalGetsALineThatFits) {
    FakeTerminal terminal;
    terminal.columns = 20;
    ProgressLine line(terminal.Terminal());
    line.Show("scanning /dev/serial/by-id/usb-FTDI at 625000 bit/s: ID 17", 49, 96);
    EXPECT_EQ(Screen(terminal.written), std::vector<std::string>{"scanning /dev/seria"});
}

TEST(ProgressLineTest, WithoutATerminalNothingIsWritten) {
    FakeTerminal terminal;
    terminal.columns = std::nullopt;
    ProgressLine line(terminal.Terminal());
    const ProgressClock::time_point start{};
    for (int id = 0; id < 32; ++id)
        line.Show("scanning COM3 at 115200 bit/s: ID " + std::to_string(id), id, 32,
                  start + std::chrono::milliseconds(200 * id));
    bool printed = false;
    line.Around([&] { printed = true; });
    line.End();
    EXPECT_TRUE(printed);
    EXPECT_EQ(terminal.writes, 0);
}

TEST(ProgressStep, NamesThePortTheRateAndTheServo) {
    EXPECT_EQ(ProgressStepText(ScanProgress{"/dev/ttyUSB0", 625000, 17, 49, 96}),
              "scanning /dev/ttyUSB0 at 625000 bit/s: ID 17");
    const struct {
        BackupStep step;
        const char* text;
    } cases[] = {{BackupStep::Scanning, "scanning COM3 at 625000 bit/s: ID 4"},
                 {BackupStep::Saving, "saving COM3 ID 4"},
                 {BackupStep::Checking, "checking COM3 ID 4"},
                 {BackupStep::Restoring, "restoring COM3 ID 4"}};
    for (const auto& c : cases)
        EXPECT_EQ(ProgressStepText(BackupProgress{c.step, "COM3", {4, 625000}, 1, 2}), c.text);
}

// varnello-cli to its end, standard output on a pipe and standard error on a pseudo-terminal of
// `columns` (or on a pipe too).
struct ProgramRun {
    int status = -1;
    std::string out, err;
};

ProgramRun RunCliProgram(const std::vector<std::string>& args, bool terminal, int columns = 200) {
    ProgramRun run;
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        return run;
    int errRead = errPipe[0], errWrite = errPipe[1];
    if (terminal) {
        ::close(errPipe[0]);
        ::close(errPipe[1]);
        errRead = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (errRead < 0 || ::grantpt(errRead) != 0 || ::unlockpt(errRead) != 0 ||
            ::ptsname_r(errRead, name, sizeof name) != 0)
            return run;
        const winsize size{24, static_cast<unsigned short>(columns), 0, 0};
        ::ioctl(errRead, TIOCSWINSZ, &size);
        errWrite = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errWrite, 2);
    std::vector<std::string> line = {VARNELLO_CLI_PATH};
    line.insert(line.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : line)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errWrite);
    // Both read as they come, so that neither fills up and holds the program; the terminal's
    // side reads EIO once the program has gone.
    std::array<pollfd, 2> fds{{{outPipe[0], POLLIN, 0}, {errRead, POLLIN, 0}}};
    std::array<std::string*, 2> into{&run.out, &run.err};
    const auto deadline = SimProcess::Clock::now() + 30s;
    int open = spawned == 0 ? 2 : 0;
    while (open > 0 && SimProcess::Clock::now() < deadline) {
        if (::poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR)
            break;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& fd : fds)
        if (fd.fd >= 0)
            ::close(fd.fd);
    if (spawned != 0)
        return run;
    if (open > 0)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (open == 0 && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

TEST(ProgressOnATerminal, ScanShowsWhereItIsAndLeavesWhatAPipeGets) {
    SimProcess sim({"--id", "3", "--rate", "625000"});
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    // 32 probes of at least 40 ms: long enough for an estimate of the time left.
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "text");
        std::vector<std::string> args = {"--port", sim.LinkPath(), "--timeout", "40",
                                         "--rate", "625000",       "scan"};
        if (json)
            args.push_back("--json");
        const ProgramRun shown = RunCliProgram(args, true);
        const ProgramRun piped = RunCliProgram(args, false);
        ASSERT_EQ(shown.status, 0) << shown.err;
        ASSERT_EQ(piped.status, 0) << piped.err;
        EXPECT_NE(shown.err.find("\rscanning " + sim.LinkPath() + " at 625000 bit/s: ID "),
                  std::string::npos)
            << shown.err;
        EXPECT_NE(shown.err.find("s left"), std::string::npos) << shown.err;
        EXPECT_NE(shown.err.find(" of 32)"), std::string::npos) << shown.err;
        // What stays on the terminal is what the pipe got; the result is the same.
        EXPECT_EQ(Screen(shown.err), Lines(piped.err));
        EXPECT_EQ(shown.out, piped.out);
        EXPECT_NE(piped.out.find(json ? "\"id\":3" : "ID=3 RATE=625000"), std::string::npos)
            << piped.out;
        // A pipe gets no progress at all.
        EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
        EXPECT_EQ(piped.err.find(" of 32)"), std::string::npos) << piped.err;
    }
}

TEST(ProgressOnATerminal, BackupAndRestoreShowTheirSteps) {
    char pattern[] = "/tmp/varnello-progress-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string work = pattern;
    const struct {
        std::vector<std::string> args;
        const char* step;
    } runs[] = {
        {{"--simulate", "--sim-id", "5", "backup", work + "/shown"},
         "\rscanning simulated at 115200 bit/s: ID 0 (0 of 96)"},
        {{"--simulate", "--sim-id", "5", "restore", work + "/shown"},
         "\rrestoring simulated ID 5 (0 of 1)"},
        {{"--simulate", "--sim-id", "5", "restore", "--check", work + "/shown"},
         "\rchecking simulated ID 5 (0 of 1)"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.args[3]);
        const ProgramRun shown = RunCliProgram(r.args, true);
        EXPECT_EQ(shown.status, 0) << shown.err;
        EXPECT_NE(shown.err.find(r.step), std::string::npos) << shown.err;
        std::vector<std::string> piped = r.args;
        if (piped[3] == "backup")
            piped.back() = work + "/piped";
        const ProgramRun plain = RunCliProgram(piped, false);
        EXPECT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(plain.err.find('\r'), std::string::npos) << plain.err;
        EXPECT_EQ(Screen(shown.err), Lines(plain.err));
    }
    std::filesystem::remove_all(work);
}

} // namespace
