// Test helper: runs the real varnello-sim program for the length of a test.
//
//   SimProcess sim({"--id", "12", "--rate", "625000"});
//   ASSERT_TRUE(sim.IsReady()) << sim.Errors();
//   ... open sim.LinkPath() as a serial port ...
//   EXPECT_EQ(sim.Stop(), 0);
//
// The program gets a link path and a log file inside a temporary directory of the helper's own
// (unless the arguments name --link or --log themselves), and the constructor waits up to 5 s for
// its ready line. SimProcess(args, {{SIGTERM}}) starts it with SIGTERM ignored. On destruction a
// program still running is killed, and the directory removed.
//
// The binary's path comes from the macro VARNELLO_SIM_PATH, which each test target that uses
// this helper defines:
//   target_compile_definitions(T PRIVATE VARNELLO_SIM_PATH="$<TARGET_FILE:varnello-sim>")
//   add_dependencies(T varnello-sim)
//
// Exit statuses are the program's own, or 128 + the signal that ended it.
#pragma once

#ifndef VARNELLO_SIM_PATH
#error "define VARNELLO_SIM_PATH as the path of the varnello-sim binary"
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

class SimProcess {
public:
    using Clock = std::chrono::steady_clock;

    // One line of the program's log. `ok` is false for a line that does not follow the format;
    // `text` is the line as written.
    struct LogLine {
        double seconds = 0;
        std::string kind;
        std::uint32_t rate = 0;
        std::vector<std::uint8_t> bytes;
        bool ok = false;
        std::string text;
    };

    // What a run to the end gave (RunToEnd).
    struct Outcome {
        int status = -1; // -1 if it did not end in time (it is killed then)
        std::string output;
        std::string errors;
    };

    static constexpr auto kReadyTimeout = std::chrono::seconds(5);
    static constexpr const char* kSetpriv = "/usr/bin/setpriv";
    static constexpr auto kStopTimeout = std::chrono::seconds(5);

    // Signals the program starts with ignored, as a parent that ignores them hands them on.
    struct Ignoring {
        std::vector<int> numbers; // not "signals", which Qt defines as a keyword
    };

    explicit SimProcess(std::vector<std::string> args = {}, Ignoring ignoring = {})
        : ignored_(std::move(ignoring.numbers)) {
        char pattern[] = "/tmp/varnello-sim-XXXXXX";
        if (::mkdtemp(pattern) != nullptr)
            dir_ = pattern;
        linkPath_ = ValueOf(args, "--link");
        if (linkPath_.empty() && !dir_.empty()) {
            linkPath_ = dir_ + "/ttyQLX0";
            args.insert(args.begin(), {"--link", linkPath_});
        }
        logPath_ = ValueOf(args, "--log");
        if (logPath_.empty() && !dir_.empty()) {
            logPath_ = dir_ + "/sim.log";
            args.insert(args.begin(), {"--log", logPath_});
        }
        if (Spawn(args))
            WaitForReadyLine();
    }

    ~SimProcess() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            WaitForExit(kStopTimeout);
        }
        CloseFd(out_);
        CloseFd(err_);
        if (!dir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }

    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Runs the program with exactly these arguments until it ends (at most `timeout`).
    static Outcome RunToEnd(const std::vector<std::string>& args,
                            std::chrono::milliseconds timeout = kStopTimeout) {
        SimProcess sim(Bare{});
        Outcome outcome;
        if (sim.Spawn(args))
            outcome.status = sim.WaitForExit(timeout).value_or(-1);
        outcome.output = sim.output_;
        outcome.errors = sim.errors_;
        return outcome;
    }

    bool IsReady() const { return !readyLine_.empty(); }
    const std::string& ReadyLine() const { return readyLine_; }
    const std::string& LinkPath() const { return linkPath_; }
    const std::string& LogPath() const { return logPath_; }
    pid_t Pid() const { return pid_; }
    // What the program wrote to stdout and stderr so far (all of it once it has ended).
    const std::string& Output() {
        Drain();
        return output_;
    }
    const std::string& Errors() {
        Drain();
        return errors_;
    }

    // The frames the servo took as its own (kind "pc"), each with its line rate, as lower-case hex
    // bytes with a blank between them ("a3 00").
    std::vector<std::pair<std::uint32_t, std::string>> DeviceFrames() const {
        std::vector<std::pair<std::uint32_t, std::string>> frames;
        for (const auto& line : LogLines()) {
            if (line.kind != "pc")
                continue;
            std::string hex;
            for (const std::uint8_t byte : line.bytes) {
                static constexpr char kDigits[] = "0123456789abcdef";
                if (!hex.empty())
                    hex += ' ';
                hex += kDigits[byte >> 4];
                hex += kDigits[byte & 0x0F];
            }
            frames.emplace_back(line.rate, std::move(hex));
        }
        return frames;
    }

    std::vector<LogLine> LogLines() const {
        std::vector<LogLine> lines;
        std::ifstream file(logPath_);
        for (std::string text; std::getline(file, text);)
            lines.push_back(ParseLogLine(text));
        return lines;
    }

    // Sends `signal` and waits for the end; the exit status, or -1 if it did not end in time
    // (it is killed then).
    int Stop(int signal = SIGTERM) {
        if (pid_ <= 0)
            return -1;
        if (!status_)
            ::kill(pid_, signal);
        if (const auto status = WaitForExit(kStopTimeout))
            return *status;
        ::kill(pid_, SIGKILL);
        WaitForExit(kStopTimeout);
        return -1;
    }

    // The exit status once the program has ended, or nothing if it is still running after
    // `timeout`.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout) {
        if (pid_ <= 0 || status_)
            return status_;
        const auto deadline = Clock::now() + timeout;
        const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        int raw = 0;
        pid_t ended = 0;
        while ((ended = ::waitpid(pid_, &raw, WNOHANG)) == 0 || (ended < 0 && errno == EINTR)) {
            if (Clock::now() >= deadline)
                break;
            Drain(); // a full pipe must not hold the program up
            if (pidFd >= 0) {
                pollfd fds[3] = {{pidFd, POLLIN, 0}, {out_, POLLIN, 0}, {err_, POLLIN, 0}};
                ::poll(fds, 3, MillisecondsLeft(deadline));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        if (pidFd >= 0)
            ::close(pidFd);
        if (ended == pid_ && WIFEXITED(raw))
            status_ = WEXITSTATUS(raw);
        else if (ended == pid_ && WIFSIGNALED(raw))
            status_ = 128 + WTERMSIG(raw);
        if (status_)
            Drain();
        return status_;
    }

    static LogLine ParseLogLine(const std::string& text) {
        LogLine line;
        line.text = text;
        std::istringstream in(text);
        std::string seconds;
        if (!(in >> seconds >> line.kind >> line.rate) || !IsSixDecimals(seconds))
            return line;
        line.seconds = std::stod(seconds);
        for (std::string hex; in >> hex;) {
            if (hex.size() != 2 || !IsUpperHex(hex[0]) || !IsUpperHex(hex[1]))
                return line;
            line.bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex, nullptr, 16)));
        }
        line.ok = (line.kind == "pc" || line.kind == "dev" || line.kind == "noise") &&
                  !line.bytes.empty();
        return line;
    }

    // What is left of `deadline` as a poll time-out: never negative.
    static int MillisecondsLeft(Clock::time_point deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        return static_cast<int>(std::max<std::int64_t>(0, left.count()));
    }

private:
    struct Bare {};
    explicit SimProcess(Bare) {}

    static std::string ValueOf(const std::vector<std::string>& args, const std::string& option) {
        const auto it = std::find(args.begin(), args.end(), option);
        return it != args.end() && it + 1 != args.end() ? *(it + 1) : std::string();
    }

    static bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

    static bool IsSixDecimals(const std::string& s) {
        const auto dot = s.find('.');
        return dot != std::string::npos && dot > 0 && s.size() - dot - 1 == 6 &&
               std::all_of(s.begin(), s.end(), [](char c) { return c == '.' || std::isdigit(c); });
    }

    static void CloseFd(int& fd) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    // The child starts with default signal handling and no blocked signals, whatever the test
    // process has set up.
    bool Spawn(const std::vector<std::string>& args) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(err, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (int s : {SIGTERM, SIGINT, SIGPIPE, SIGHUP})
            sigaddset(&defaults, s);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        // Through setpriv, the program is killed when the test process dies, so a test that
        // crashes leaves no simulator running behind it.
        std::vector<std::string> all;
        if (::access(kSetpriv, X_OK) == 0)
            all = {kSetpriv, "--pdeathsig", "KILL", "--"};
        if (!ignored_.empty()) {
            // The shell's trap sets them ignored, and exec keeps them so.
            std::string trap = "trap ''";
            for (const int s : ignored_)
                trap += " " + std::to_string(s);
            all.insert(all.end(), {"/bin/sh", "-c", trap + "; exec \"$0\" \"$@\""});
        }
        all.push_back(VARNELLO_SIM_PATH);
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = ::posix_spawn(&pid_, all[0].c_str(), &actions, &attr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
        for (int fd : {out_, err_})
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        if (rc != 0) {
            pid_ = -1;
            errors_ = std::string("cannot start ") + VARNELLO_SIM_PATH + ": " + std::strerror(rc);
            return false;
        }
        return true;
    }

    // Reads what waits in the two pipes, without waiting.
    void Drain() {
        for (auto [fd, text] : {std::pair{&out_, &output_}, std::pair{&err_, &errors_}}) {
            char buffer[4096];
            ssize_t n = 0;
            while (*fd >= 0 && (n = ::read(*fd, buffer, sizeof buffer)) > 0)
                text->append(buffer, static_cast<std::size_t>(n));
            if (n == 0)
                CloseFd(*fd);
        }
    }

    void WaitForReadyLine() {
        const auto deadline = Clock::now() + kReadyTimeout;
        while (out_ >= 0 && output_.find('\n') == std::string::npos) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, MillisecondsLeft(deadline)) <= 0)
                break;
            Drain();
        }
        const auto end = output_.find('\n');
        if (end != std::string::npos && output_.rfind("varnello-sim: ready: ", 0) == 0)
            readyLine_ = output_.substr(0, end);
    }

    std::vector<int> ignored_;
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::optional<int> status_;
    std::string dir_;
    std::string linkPath_;
    std::string logPath_;
    std::string output_;
    std::string errors_;
    std::string readyLine_;
};
