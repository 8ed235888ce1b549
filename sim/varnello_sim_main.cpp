// varnello-sim: simulated QLX 3.0 servos on one line, served on a pseudo-terminal and reached
// through a stable link path, so that Varnello and its tests run without hardware.
#include "sim/ControlChannel.h"
#include "sim/PtyServoHost.h"
#include "varnello/platform/ArgumentShapes.h"
#include "varnello/platform/ProgramArguments.h"
#include "varnello/simulated/SimulatedLine.h"
#include "varnello/simulated/SimulatedLineOptions.h"
#include "varnello/simulated/SimulatedServo.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

using namespace varnello;

namespace {

// Turns the command line into the description of a servo line and serves that line until a signal,
// a hang-up or a failure ends the run. Parse checks the arguments and hands the values one by one
// to ParseOne, which fills an Options object; a bad argument travels as a UsageError to main and
// becomes status 2. Serve then builds the line from the options and lets PtyServoHost run it on
// the pseudo-terminal, together with a ControlChannel if a control path was given. The way the
// host's run ended decides the exit status.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Kept by hand beside the code: a new option needs its lines here, a row in the shapes table of
// Parse and, if it takes a value, a branch in ParseOne. A source comment put between the raw
// string's delimiters would be printed by --help.
constexpr const char* kHelp =
    R"(Usage: varnello-sim --link PATH [options]

Serves simulated QLX 3.0 servos on one line, on a pseudo-terminal. PATH becomes a symbolic
link to the pseudo-terminal's device (an existing symbolic link there is replaced; any other
file there is refused), and is removed again on exit. The line echoes every byte at any rate;
each servo answers only at its own rate. One servo is on the line unless --servo says more.
Once ready, one line starting "varnello-sim: ready:" goes to standard output.

Options:
  --link PATH           the link to make (required)
  --id N                the servo's ID, 0 to 31 (default 1), when there is one servo
  --rate R              the servo's bit rate: 115200, 625000 or 1250000 (default 115200),
                        when there is one servo
  --servo ID[:RATE][:ITEM,...]
                        a servo on the line, its ID and rate (default 115200); repeatable,
                        once per servo, in plug order (plug numbers 1, 2, ...); not with --id
                        or --rate. ITEM is a fault name (below), slave, version=V or
                        delay=MS (its answer delay), on top of the options below, which
                        every servo takes
  --slave               set the slave flag in the servos' memory
  --servo-version V     the version number in the servos' memory, 0 to 255 (default 18)
  --log FILE            write one line per line event to FILE (replaced), flushed at once
  --control PATH        listen for control commands on a Unix-domain stream socket at PATH
                        (an existing socket there is replaced), removed again on exit
  --fault F             make the servos faulty; repeatable. F is one of:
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
  --answer-delay MS     a servo begins each answer MS ms after the frame, 0 to 1000, with
                        up to 3 decimals (default 0)
  --wire-time           each byte, echo and answer, reaches the PC at its time on the wire:
                        12 bit times (8E2) at the line's rate, 104.2 us at 115200 bit/s
  --latency-timer MS    the adapter holds received bytes until 62 wait or MS ms, 1 to 255,
                        have passed since it last handed bytes on (default: no timer)
  --adapter-fault F     make the adapter faulty; repeatable. F is one of:
                          no-echo              the transmit wire is not joined to the line:
                                               nothing comes back, no servo hears anything
                          echo-only            the servos have no power: the echo comes
                                               back, no servo answers
                          garbled-at:RATE      the adapter cannot make RATE: every byte
                                               received at RATE arrives XOR 0x55
  --help                show this text and exit
  --version             show the program's version and exit

Several servos: a frame for an ID is answered by each servo with that ID that listens at the
line's rate; the ID read and the ID write are taken by every servo that listens at that rate.
Answers on the wire at the same time collide as on an open-collector line: the PC receives the
bitwise AND of the bytes that overlap.

Control commands (one line each; each is answered by one line, "ok ..." or "error ..."):
  list                  ok PLUG:ID:RATE:on|off ... for every servo, in plug order
  add [ID[:RATE]] [memory=HEX] [version=V] [slave]
                        plug in a servo, factory-fresh (ID 1 at 115200 bit/s) unless told
                        otherwise; HEX is its memory's 58 nibbles as 58 hex digits: ok PLUG
  remove PLUG           unplug a servo: ok
  power PLUG on|off     switch a servo's power; off, it hears and answers nothing: ok
  memory PLUG           ok HEX, its stored memory
  adapter [SETTING]     change the adapter's SETTING, one of: wire-time on|off,
                        latency-timer MS|off, no-echo on|off, echo-only on|off,
                        garbled-at:RATE on|off, clear (all of them off); without one, change
                        nothing: ok wire-time=on|off latency-timer=MS|off no-echo=on|off
                        echo-only=on|off garbled-at=RATE,...|none, the settings now

Log lines:
  <seconds since start, 6 decimals> <kind> <line rate> <bytes as two-digit upper-case hex,
  blank-separated>[ servo PLUG]
  kind pc: a complete frame the servo took in at its own rate; dev: the servo's answer;
  noise: bytes sent at a rate the servo does not listen at, or bytes it dropped. Once the line
  has had more than one servo, each line names the servo by its plug number.
  Example: 0.125000 pc 115200 E0 00 00 00

Exit status: 0 after SIGTERM, SIGINT or a hang-up; 1 if the line cannot be served;
2 for bad arguments.
)";

// The outcome of one Parse call. An empty log or control means that the option was not given,
// which is why ParseOne refuses empty texts for them. Faults, adapter and version concern the
// whole line and go straight into its description.
struct Options {
    std::string link;
    int id = 1;
    std::int32_t rate = 115200;
    // Kept apart from id and rate because their values cannot tell: --id 1 equals the default, yet
    // together with --servo it must be refused.
    bool idOrRateGiven = false;
    SimulatedLineDescription line; // its servos (none: the lone one of --id and --rate)
    std::string log;
    std::string control;
    bool help = false;
    bool programVersion = false;
};

struct UsageError {
    std::string message;
};

// Stores one value of one option, whose name comes with its dashes. Call it inside a try as Parse
// does: a SimulatedOptionError has to be turned into a UsageError, the one type that main catches.
void ParseOne(Options& o, const std::string& option, const std::string& value) {
    if (option == "--link") {
        if (value.empty())
            throw UsageError{"--link takes a path, not an empty text"};
        o.link = value;
    } else if (option == "--id") {
        o.id = ParseWholeNumber(option, value, 0, 31);
    } else if (option == "--rate") {
        o.rate = ParseServoRate(option, value);
    } else if (option == "--servo") {
        o.line.servos.push_back(ParseSimulatedServo(option, value));
    } else if (option == "--control") {
        if (value.empty())
            throw UsageError{"--control takes a path, not an empty text"};
        o.control = value;
    } else if (option == "--latency-timer") {
        o.line.adapter.latencyTimer = ParseLatencyTimer(option, value);
    } else if (option == "--adapter-fault") {
        AddAdapterFault(option, value, o.line.adapter);
    } else if (option == "--servo-version") {
        o.line.version = ParseWholeNumber(option, value, 0, 255);
    } else if (option == "--log") {
        if (value.empty())
            throw UsageError{"--log takes a file name, not an empty text"};
        o.log = value;
    } else if (option == "--fault") {
        AddServoFault(option, value, o.line.faults);
    } else if (option == "--power-off-after") {
        // Zero is allowed here, unlike for --hang-up-after: with 0 the very first answer is the
        // one cut halfway, with 3 it is the fourth.
        o.line.faults.powerOffAfterFrames = ParseWholeNumber(option, value, 0, 1'000'000'000);
    } else if (option == "--power-off-for") {
        o.line.faults.powerOffFor =
            std::chrono::milliseconds(ParseWholeNumber(option, value, 1, 3'600'000));
    } else if (option == "--answer-delay") {
        o.line.faults.answerDelay = ParseAnswerDelay(option, value);
    } else {
        // The last branch does not test the name: what is left of the table in Parse is
        // --hang-up-after. A new option with a value but no branch above would land here and set
        // the hang-up count.
        o.line.faults.hangUpAfterFrames = ParseWholeNumber(option, value, 1, 1'000'000'000);
    }
}

// Works in stages: --help and --version are looked for first and end the parse, then CLI11
// collects the raw values, then ParseOne turns them into settings, and last come the checks that
// need several options together. Help is thus shown even if the rest of the line is wrong.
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
    // A following word counts as a value unless it begins with a dash: "--version 18" is refused,
    // while "--version --slave" prints the version. The next element may be looked at only after
    // both comparisons with end(), so the order of the tests matters.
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
        {"servo", '\0', "SPEC"},       {"control", '\0', "PATH"},
        {"latency-timer", '\0', "MS"}, {"adapter-fault", '\0', "F"},
        {"slave", '\0', nullptr},      {"wire-time", '\0', nullptr},
        {"help", '\0', nullptr},       {"version", '\0', nullptr}};
    CLI::App app("", "varnello-sim");
    app.set_help_flag();
    std::int64_t slave = 0;
    app.add_flag("--slave", slave);
    std::int64_t wireTime = 0;
    app.add_flag("--wire-time", wireTime);
    // Built in the table's order, so withValue[i] and values[i] belong together and index 0 is
    // --link, on which the check for a missing link relies.
    std::vector<std::string> withValue;
    for (const OptionShape& shape : shapes)
        if (shape.valueName != nullptr)
            withValue.push_back("--" + shape.longName);
    // Sized once, before the options are bound: CLI11 keeps references to these elements, so
    // growing the vector later would leave them dangling.
    std::vector<std::vector<std::string>> values(withValue.size());
    // Each use takes exactly one value; without the limits an option bound to a vector would also
    // swallow the words after it. TakeAll keeps the values of repeated uses, so "--id 1 --id 2"
    // leaves two entries for the check below to find.
    for (std::size_t i = 0; i < withValue.size(); ++i)
        app.add_option(withValue[i], values[i])
            ->expected(1)
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    std::vector<std::string> positional;
    app.add_option("arguments", positional);
    if (const auto error = ParseShapedLine<CLI::ParseError>(app, args, shapes))
        throw UsageError{*error};
    if (!positional.empty())
        throw UsageError{"unexpected argument \"" + positional.front() +
                         "\": every argument is an option or its value (see --help)"};
    o.line.slave = slave > 0;
    o.line.adapter.wireTime = wireTime > 0;
    // Options are applied in the table's order, not in the order typed, so with "--rate 9 --id 99"
    // the complaint is about --id. Within one option the values keep their order, which for
    // --servo is the plug order.
    for (std::size_t i = 0; i < withValue.size(); ++i) {
        // These three gather entries, and a second use adds one. For the rest a second use is
        // refused rather than letting the last one win, even if both values are equal.
        const bool repeatable = withValue[i] == "--fault" || withValue[i] == "--servo" ||
                                withValue[i] == "--adapter-fault";
        if (!repeatable && values[i].size() > 1)
            throw UsageError{withValue[i] + " is given twice"};
        if ((withValue[i] == "--id" || withValue[i] == "--rate") && !values[i].empty())
            o.idOrRateGiven = true;
        for (const std::string& value : values[i]) {
            try {
                ParseOne(o, withValue[i], value);
            } catch (const SimulatedOptionError& refusal) {
                throw UsageError{refusal.what()};
            }
        }
    }
    if (o.idOrRateGiven && !o.line.servos.empty())
        throw UsageError{"--id and --rate describe a lone servo; with --servo, give each servo's "
                         "ID and rate there"};
    if (o.link.empty() && values[0].empty())
        throw UsageError{"--link PATH is required (see --help)"};
    return o;
}

// SIGTERM and SIGINT arrive on a descriptor that the host's poll watches, so the program ends
// between two chunks and removes its link on the way out.
int StopSignals() {
    // The signals must be blocked before they are watched: otherwise their default action would
    // end the process at once and leave the link behind. Blocked, a signal that arrives before the
    // host polls stays pending and makes the descriptor readable. On failure the result is -1,
    // with errno set for the caller's message.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0)
        return -1;
    return signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

// The frames the servos answered, together (the hang-up counts per servo; one servo is usual).
int AnsweredFrames(const SimulatedLine& line) {
    // Takes the highest count of one servo, not the sum: servos with 3 and 5 answers give 5, in
    // keeping with a hang-up that counts per servo. With no servo plugged in the result is 0.
    int answered = 0;
    for (const int plug : line.Plugs())
        answered = std::max(answered, line.Servo(plug)->AnsweredFrames());
    return answered;
}

// Returns the exit status. The stop signals are set up first, before the pseudo-terminal and the
// link exist, so a SIGTERM during the start is held back for host.Run and does not skip the
// clean-up.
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
    SimulatedLineDescription description = o.line;
    // Without --servo the one servo is made from --id and --rate, by default ID 1 at 115200 bit/s.
    // From here on one servo and several take the same path.
    if (description.servos.empty()) {
        SimulatedServoSpec lone;
        lone.id = o.id;
        lone.rate = o.rate;
        description.servos.push_back(lone);
    }
    const auto line = MakeSimulatedLine(description);
    const std::string servoList = SimulatedServoList(description);
    int status = kExitOk;
    {
        // The enclosing block ends the lives of host and channel before the log is closed: the
        // host was given the log's FILE pointer, so fclose must not come first.
        PtyServoHost host(line, o.link);
        host.SetLog(log);
        ControlChannel control;
        std::string error;
        // The channel is opened only after the host has succeeded, and only if a path was given.
        // If it fails, the host is already open, and leaving the block takes it down again. Either
        // failure leaves its reason in error.
        if (!host.Open(error) || (!o.control.empty() && !control.Open(o.control, error))) {
            std::fprintf(stderr, "varnello-sim: %s\n", error.c_str());
            status = kExitFailure;
        } else {
            std::printf("varnello-sim: ready: QLX 3.0 servo%s %s on %s (%s)%s\n",
                        description.servos.size() > 1 ? "s" : "", servoList.c_str(),
                        host.LinkPath().c_str(), host.SlavePath().c_str(),
                        o.control.empty() ? "" : (", control on " + o.control).c_str());
            // Standard output to a pipe or file is fully buffered, so without the flush a test
            // waiting for the ready line would not see it while the program runs.
            std::fflush(stdout);
            // Blocks until the run ends; a null channel means no control commands. A stop by
            // signal and a hang-up both leave status at kExitOk, and End::Failed alone turns it
            // into a failure.
            switch (host.Run(stopFd, error, o.control.empty() ? nullptr : &control)) {
            case PtyServoHost::End::Stopped:
                break;
            case PtyServoHost::End::HungUp:
                std::printf("varnello-sim: hung up the line after %d answered frames\n",
                            AnsweredFrames(*line));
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
