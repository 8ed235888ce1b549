// varnello-sim: a simulated QLX 3.0 servo on a pseudo-terminal, reached through a stable link
// path, so that Varnello and its tests run without hardware.
#include "sim/PtyServoHost.h"
#include "varnello/platform/ArgumentShapes.h"
#include "varnello/platform/ProgramArguments.h"
#include "varnello/simulated/SimulatedServo.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

using namespace varnello;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kHelp =
    R"(Usage: varnello-sim --link PATH [options]

Serves a simulated QLX 3.0 servo on a pseudo-terminal. PATH becomes a symbolic link to the
pseudo-terminal's device (an existing symbolic link there is replaced; any other file there is
refused), and is removed again on exit. The line echoes every byte at any rate; the servo
answers only at its own rate. Once ready, one line starting "varnello-sim: ready:" goes to
standard output.

Options:
  --link PATH           the link to make (required)
  --id N                the servo's ID, 0 to 31 (default 1)
  --rate R              the servo's bit rate: 115200, 625000 or 1250000 (default 115200)
  --slave               set the slave flag in the servo's memory
  --servo-version V     the version number in the servo's memory, 0 to 255 (default 18)
  --log FILE            write one line per line event to FILE (replaced), flushed at once
  --fault F             make the servo faulty; repeatable. F is one of:
                          silent               never answers (the line still echoes)
                          short-reply          every answer one byte short
                          long-reply           every answer one byte long
                          garbled-answer       the last byte of every answer arrives with its
                                               top bit set, as a noisy line turns it
                          wrong-id-answer      the ID write answers a wrong byte
                          bad-guards           guard word 1 of the memory reads 29999
                          ignore-memory-write  answers a memory write but does not store it
  --hang-up-after N     hang the line up after N answered frames (N >= 1), then exit
  --power-off-after N   the power goes off while the servo answers the frame after N answered
                        frames (N >= 0): that answer stops halfway, the servo stays silent
                        (the line still echoes), then answers again, as it was
  --power-off-for MS    how long the power stays off, 1 to 3600000 ms (default 2000)
  --answer-delay MS     the servo begins each answer MS ms after the frame, 0 to 1000
                        (default 0)
  --help                show this text and exit
  --version             show the program's version and exit

Log lines:
  <seconds since start, 6 decimals> <kind> <line rate> <bytes as two-digit upper-case hex,
  blank-separated>
  kind pc: a complete frame the servo took in at its own rate; dev: the servo's answer;
  noise: bytes sent at a rate the servo does not listen at, or bytes it dropped.
  Example: 0.125000 pc 115200 E0 00 00 00

Exit status: 0 after SIGTERM, SIGINT or a hang-up; 1 if the line cannot be served;
2 for bad arguments.
)";

struct Options {
    std::string link;
    int id = 1;
    std::int32_t rate = 115200;
    bool slave = false;
    int servoVersion = SimulatedServo::kDefaultVersion;
    std::string log;
    ServoFaults faults;
    bool help = false;
    bool programVersion = false;
};

struct UsageError {
    std::string message;
};

std::optional<long long> ParseInteger(std::string_view text) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

int IntegerIn(const std::string& option, std::string_view text, long long low, long long high) {
    const auto value = ParseInteger(text);
    if (!value || *value < low || *value > high)
        throw UsageError{option + " takes a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not \"" + std::string(text) + "\""};
    return static_cast<int>(*value);
}

void AddFault(ServoFaults& faults, std::string_view name) {
    if (name == "silent")
        faults.silent = true;
    else if (name == "short-reply")
        faults.shortReply = true;
    else if (name == "long-reply")
        faults.longReply = true;
    else if (name == "garbled-answer")
        faults.garbledAnswer = true;
    else if (name == "wrong-id-answer")
        faults.wrongIdAnswer = true;
    else if (name == "bad-guards")
        faults.badGuards = true;
    else if (name == "ignore-memory-write")
        faults.ignoreMemoryWrite = true;
    else
        throw UsageError{"--fault takes silent, short-reply, long-reply, garbled-answer, "
                         "wrong-id-answer, bad-guards or ignore-memory-write, not \"" +
                         std::string(name) + "\""};
}

void ParseOne(Options& o, const std::string& option, const std::string& value) {
    if (option == "--link") {
        if (value.empty())
            throw UsageError{"--link takes a path, not an empty text"};
        o.link = value;
    } else if (option == "--id") {
        o.id = IntegerIn(option, value, 0, 31);
    } else if (option == "--rate") {
        const auto rate = ParseInteger(value);
        if (!rate || !SimulatedServo::IsValidRate(static_cast<std::int32_t>(*rate)))
            throw UsageError{"--rate takes 115200, 625000 or 1250000, not \"" + value + "\""};
        o.rate = static_cast<std::int32_t>(*rate);
    } else if (option == "--servo-version") {
        o.servoVersion = IntegerIn(option, value, 0, 255);
    } else if (option == "--log") {
        if (value.empty())
            throw UsageError{"--log takes a file name, not an empty text"};
        o.log = value;
    } else if (option == "--fault") {
        AddFault(o.faults, value);
    } else if (option == "--power-off-after") {
        o.faults.powerOffAfterFrames = IntegerIn(option, value, 0, 1'000'000'000);
    } else if (option == "--power-off-for") {
        o.faults.powerOffFor = std::chrono::milliseconds(IntegerIn(option, value, 1, 3'600'000));
    } else if (option == "--answer-delay") {
        o.faults.answerDelay = std::chrono::milliseconds(IntegerIn(option, value, 0, 1000));
    } else {
        o.faults.hangUpAfterFrames = IntegerIn(option, value, 1, 1'000'000'000);
    }
}

Options Parse(const std::vector<std::string>& args) {
    Options o;
    // --help anywhere wins over whatever else is on the line.
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
        o.help = true;
        return o;
    }
    // So does --version, which once set the servo's version number. That old use, with a value,
    // is refused with the option's new name rather than answered with this program's version.
    const auto version = std::find(args.begin(), args.end(), "--version");
    const bool valueAfter =
        version != args.end() && version + 1 != args.end() && (version + 1)->rfind('-', 0) != 0;
    const bool valueJoined = std::any_of(args.begin(), args.end(), [](const std::string& arg) {
        return arg.rfind("--version=", 0) == 0;
    });
    if (valueAfter || valueJoined)
        throw UsageError{"--version takes no value; the servo's version number is --servo-version"};
    if (version != args.end()) {
        o.programVersion = true;
        return o;
    }
    // Each option keeps every value given, so that a second one is refused in this program's
    // words; --fault alone may be given more than once.
    static const std::vector<OptionShape> shapes = {
        {"link", '\0', "PATH"},        {"id", '\0', "N"},
        {"rate", '\0', "R"},           {"servo-version", '\0', "V"},
        {"log", '\0', "FILE"},         {"fault", '\0', "F"},
        {"hang-up-after", '\0', "N"},  {"power-off-after", '\0', "N"},
        {"power-off-for", '\0', "MS"}, {"answer-delay", '\0', "MS"},
        {"slave", '\0', nullptr},      {"help", '\0', nullptr},
        {"version", '\0', nullptr}};
    if (const auto error = ArgumentShapeError(args, shapes))
        throw UsageError{*error};
    CLI::App app("", "varnello-sim");
    app.set_help_flag();
    std::int64_t slave = 0;
    app.add_flag("--slave", slave);
    std::vector<std::string> withValue;
    for (const OptionShape& shape : shapes)
        if (shape.valueName != nullptr)
            withValue.push_back("--" + shape.longName);
    std::vector<std::vector<std::string>> values(withValue.size());
    for (std::size_t i = 0; i < withValue.size(); ++i)
        app.add_option(withValue[i], values[i])
            ->expected(1)
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    std::vector<std::string> positional;
    app.add_option("arguments", positional);
    try {
        app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::ParseError&) {
        throw UsageError{kUnreadCommandLine};
    }
    if (!positional.empty())
        throw UsageError{"unexpected argument \"" + positional.front() +
                         "\": every argument is an option or its value (see --help)"};
    o.slave = slave > 0;
    for (std::size_t i = 0; i < withValue.size(); ++i) {
        if (withValue[i] != "--fault" && values[i].size() > 1)
            throw UsageError{withValue[i] + " is given twice"};
        for (const std::string& value : values[i])
            ParseOne(o, withValue[i], value);
    }
    if (o.link.empty() && values[0].empty())
        throw UsageError{"--link PATH is required (see --help)"};
    return o;
}

// SIGTERM and SIGINT arrive on a descriptor that the host's poll watches, so the program ends
// between two chunks and removes its link on the way out.
int StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0)
        return -1;
    return signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

int Serve(const Options& o) {
    const int stopFd = StopSignals();
    if (stopFd < 0) {
        std::fprintf(stderr, "varnello-sim: cannot watch for signals: %s\n", std::strerror(errno));
        return kExitFailure;
    }
    std::FILE* log = nullptr;
    if (!o.log.empty() && (log = std::fopen(o.log.c_str(), "we")) == nullptr) {
        std::fprintf(stderr, "varnello-sim: cannot write the log %s: %s\n", o.log.c_str(),
                     std::strerror(errno));
        return kExitFailure;
    }
    SimulatedServo servo(o.id, o.rate, SimulatedServo::Clock::now());
    servo.SetSlave(o.slave);
    servo.SetVersion(o.servoVersion);
    servo.SetFaults(o.faults);
    int status = kExitOk;
    {
        PtyServoHost host(servo, o.link);
        host.SetLog(log);
        std::string error;
        if (!host.Open(error)) {
            std::fprintf(stderr, "varnello-sim: %s\n", error.c_str());
            status = kExitFailure;
        } else {
            std::printf("varnello-sim: ready: QLX 3.0 servo ID %d at %d bit/s on %s (%s)\n", o.id,
                        static_cast<int>(o.rate), host.LinkPath().c_str(),
                        host.SlavePath().c_str());
            std::fflush(stdout);
            switch (host.Run(stopFd, error)) {
            case PtyServoHost::End::Stopped:
                break;
            case PtyServoHost::End::HungUp:
                std::printf("varnello-sim: hung up the line after %d answered frames\n",
                            servo.AnsweredFrames());
                std::fflush(stdout);
                break;
            case PtyServoHost::End::Failed:
                std::fprintf(stderr, "varnello-sim: %s\n", error.c_str());
                status = kExitFailure;
                break;
            }
        }
    }
    if (log != nullptr)
        std::fclose(log);
    ::close(stopFd);
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    SetProgramName("varnello-sim");
    std::signal(SIGPIPE, SIG_IGN); // a closed reader of stdout must not end the program
    Options options;
    try {
        options = Parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "varnello-sim: %s\n", e.message.c_str());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (options.programVersion) {
        std::fputs("varnello-sim " VARNELLO_VERSION "\n", stdout);
        return kExitOk;
    }
    return Serve(options);
}
