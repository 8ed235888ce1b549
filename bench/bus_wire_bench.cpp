// Benchmark of varnello::Bus against the wire: each operation on varnello-sim's wire-time line
// (a pseudo-terminal whose bytes arrive at their time on the wire, 12 bit times each at 8E2), at
// 115200, 625000 and 1250000 bit/s, beside the least the line allows. Prints one table: the
// measured median and spread, the wire limit, their ratio, the goal and whether it is met. A plain
// write/poll/read loop on the same kind of line shows what the pseudo-terminal and the simulator
// cost by themselves.
//
//   bus_wire_bench --sim VARNELLO_SIM [--runs N] [--slow-runs N] [--answer-delay MS] [--rate R]...
//
// The wire limit of an operation is the wire time of every byte its answered exchanges move (the
// frame, whose echo is the same bytes on the wire, and the answer: the collected length times
// 12 / rate), plus the servo's answer delay once per answered exchange, plus the 500 ms pause
// after a memory write, plus every wait the code chooses: for each exchange that meets no servo (a
// scan's or detection's ID or rate where none is), its echo and then the wait that echo tells
// (QlxProtocol::ToldWait, taken for an echo that arrives at its wire time), and for the
// recovery after such an exchange (at that rate, for a second) the quiet of one such wait
// before each answered read is confirmed, and the confirming read. Prints figures only; it
// asserts nothing.
#include "varnello/bus/Backup.h"
#include "varnello/bus/Bus.h"
#include "varnello/platform/linux/Termios2.h"
#include "varnello/protocol/QlxProtocol.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

using namespace varnello;

namespace {
using Clock = std::chrono::steady_clock;

constexpr int kBitsPerByte = 12;
constexpr double kWritePauseMs = 500.0;
// The collected lengths (echo and answer) of the exchanges the operations make.
constexpr int kMemoryRead = 62;
constexpr int kMemoryWrite = 62;
constexpr int kPositionRead = 6;
constexpr int kLiveRead = 5; // stretch or speed
constexpr int kIdRead = 5;

double WireMs(int bytes, std::int32_t rate) {
    return 1000.0 * bytes * kBitsPerByte / rate;
}

// The wait the code chooses after an echo of `frame` bytes for an answer of `answer` bytes, on a
// line whose echo arrives at its wire time.
double ToldMs(int frame, int answer, std::int32_t rate) {
    const auto echo = std::chrono::microseconds(static_cast<long>(WireMs(frame, rate) * 1000));
    return static_cast<double>(QlxProtocol::ToldWait(answer, rate, echo).count()) / 1000.0;
}

// A probe that meets no servo: its echo, then the told wait.
double SilentMs(int frame, int reply, std::int32_t rate) {
    return WireMs(frame, rate) + ToldMs(frame, reply - frame, rate);
}

constexpr int kLiveFrame = 2; // the stretch read
constexpr int kIdFrame = 4;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bus_wire_bench: %s\n", what.c_str());
    std::exit(1);
}

// varnello-sim in a process of its own, served until this object goes.
class Sim {
public:
    Sim(const std::string& program, const std::vector<std::string>& arguments) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            Fail("cannot make a pipe");
        std::vector<std::string> all{program};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        FPid = ::fork();
        if (FPid < 0)
            Fail("cannot start " + program);
        if (FPid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line.push_back(c);
        ::close(out[0]);
        if (line.rfind("varnello-sim: ready:", 0) != 0)
            Fail("varnello-sim did not start: " + line);
    }
    ~Sim() {
        ::kill(FPid, SIGTERM);
        int status = 0;
        ::waitpid(FPid, &status, 0);
    }
    Sim(const Sim&) = delete;
    Sim& operator=(const Sim&) = delete;

private:
    pid_t FPid = -1;
};

struct Row {
    std::string operation;
    std::int32_t rate = 0;
    std::vector<double> ms; // one per run
    double limitMs = 0;
    double goal = 0; // 0: none stated at this rate
    std::string note;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The goal of one exchange (or a sequence of them): 1.05x at 115200 bit/s, 1.2x at 1250000, none
// stated between.
double ExchangeGoal(std::int32_t rate) {
    return rate == 115200 ? 1.05 : rate == 1250000 ? 1.2 : 0;
}
constexpr double kSearchGoal = 1.1; // detection, scan and backup, whose time-outs are in the limit

template <class Call> std::vector<double> Time(int runs, Call call) {
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        call();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return ms;
}

template <class R> void Check(const R& result, const char* what) {
    if (!result)
        Fail(std::string(what) + " failed: " + result.Text());
}

// The least a client spends on this line: write the frame, poll and read until the reply is in.
class PlainLine {
public:
    PlainLine(const std::string& path, std::int32_t rate)
        : FFd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
        LineSettings line;
        line.rate = static_cast<std::uint32_t>(rate);
        line.parity = 2;
        line.stopBits = 2;
        if (FFd < 0 || !SetLineSettings(FFd, line))
            Fail("cannot open " + path + ": " + std::strerror(errno));
    }
    ~PlainLine() { ::close(FFd); }
    PlainLine(const PlainLine&) = delete;
    PlainLine& operator=(const PlainLine&) = delete;

    void Exchange(const std::string& frame, std::size_t length) {
        ::tcflush(FFd, TCIFLUSH);
        if (::write(FFd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
            Fail("plain write failed");
        char reply[256];
        std::size_t got = 0;
        while (got < length) {
            pollfd p{FFd, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0)
                Fail("plain read timed out");
            const ssize_t n = ::read(FFd, reply + got, length - got);
            if (n > 0)
                got += static_cast<std::size_t>(n);
        }
        if (std::string(reply, frame.size()) != frame)
            Fail("plain exchange: no echo");
    }

private:
    int FFd;
};

struct Settings {
    std::string sim;
    int runs = 200;
    int slowRuns = 3;
    std::string answerDelay = "0"; // as varnello-sim takes it
    double answerDelayMs = 0;
    std::vector<std::int32_t> rates;
};

std::vector<std::string> LineArguments(const Settings& s, const std::string& link) {
    return {"--link", link, "--wire-time", "--answer-delay", s.answerDelay};
}

// Where a backup's time goes: the same steps by hand, once, on the same line (the rest of a
// backup's median is the files it writes).
void BackupSteps(const std::string& link, std::vector<Row>& rows) {
    std::string& note = rows.back().note;
    char text[160];
    const auto ms = [](Clock::time_point from) {
        return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
    };
    auto start = Clock::now();
    std::vector<double> scans;
    double reads = 0;
    {
        Bus bus(link);
        const double open = ms(start);
        for (const std::int32_t scanRate : SupportedRates()) {
            ScanOptions scan;
            scan.rates = {scanRate};
            start = Clock::now();
            const auto found = bus.Scan(scan);
            scans.push_back(ms(start));
            Check(found, "scan");
            start = Clock::now();
            for (const FoundServo& servo : *found) {
                bus.SetBitRate(servo.address.bitRate);
                Check(bus.ReadImage(servo.address.id), "memory read");
            }
            reads += ms(start);
        }
        start = Clock::now();
        std::snprintf(text, sizeof text,
                      "; by hand: bus opening %.1f, scans %.1f + %.1f + %.1f, 3 memory reads "
                      "%.1f",
                      open, scans[0], scans[1], scans[2], reads);
    }
    note += text;
    std::snprintf(text, sizeof text, ", bus closing %.1f ms", ms(start));
    note += text;
}

void MeasureRate(const Settings& s, std::int32_t rate, const std::filesystem::path& dir,
                 std::vector<Row>& rows) {
    const std::string r = std::to_string(rate);
    const double d = s.answerDelayMs;
    const std::string link = (dir / ("one-" + r)).string();
    std::vector<std::string> one = LineArguments(s, link);
    one.insert(one.end(), {"--id", "1", "--rate", r});
    const double exchangeGoal = ExchangeGoal(rate);
    {
        const std::string plainLink = (dir / ("plain-" + r)).string();
        std::vector<std::string> plainArgs = LineArguments(s, plainLink);
        plainArgs.insert(plainArgs.end(), {"--id", "1", "--rate", r});
        Sim plainSim(s.sim, plainArgs);
        PlainLine plain(plainLink, rate);
        const std::string memory{'\xA1', '\x00'};
        const std::string position{'\x81', '\x00', '\x00'};
        plain.Exchange(memory, kMemoryRead);
        rows.push_back({"plain loop: memory read", rate,
                        Time(s.runs, [&] { plain.Exchange(memory, kMemoryRead); }),
                        WireMs(kMemoryRead, rate) + d, exchangeGoal,
                        "write/poll/read, no library"});
        rows.push_back({"plain loop: position read", rate,
                        Time(s.runs, [&] { plain.Exchange(position, kPositionRead); }),
                        WireMs(kPositionRead, rate) + d, exchangeGoal, ""});
    }
    Sim sim(s.sim, one);
    Bus bus(link, rate);
    Check(bus.ReadParameters(1), "memory read"); // nothing starts cold
    rows.push_back({"memory read", rate,
                    Time(s.runs, [&] { Check(bus.ReadParameters(1), "memory read"); }),
                    WireMs(kMemoryRead, rate) + d, exchangeGoal, ""});

    ParameterSet set = *bus.ReadParameters(1);
    rows.push_back({"parameter write + read-back", rate,
                    Time(s.slowRuns,
                         [&] {
                             set.stretch = set.stretch == 60 ? 61 : 60;
                             Check(bus.WriteParameters(1, set), "parameter write");
                         }),
                    WireMs(kMemoryRead + kMemoryWrite + kMemoryRead, rate) + kWritePauseMs + 3 * d,
                    exchangeGoal, "read, write, 500 ms pause, read-back"});

    rows.push_back({"position read", rate,
                    Time(s.runs, [&] { Check(bus.ReadPosition(1), "position read"); }),
                    WireMs(kPositionRead, rate) + d, exchangeGoal, ""});

    // Detection tries the ID read at 115200, 625000 and 1250000 bit/s in turn, each waiting as
    // its echo tells, then reads the memory and the live values at the rate that answered.
    const std::vector<std::int32_t> order = SupportedRates();
    const int missed =
        static_cast<int>(std::find(order.begin(), order.end(), rate) - order.begin());
    double silentIdReads = 0;
    for (int i = 0; i < missed; ++i)
        silentIdReads += SilentMs(kIdFrame, kIdRead, order[static_cast<std::size_t>(i)]);
    // After a silent rate the answered ID read is confirmed: a quiet, then the read again.
    const double confirmId =
        missed ? ToldMs(kIdFrame, kIdRead - kIdFrame, rate) + WireMs(kIdRead, rate) + d : 0;
    char detectNote[160];
    std::snprintf(detectNote, sizeof detectNote,
                  "%d silent ID read(s), %.1f ms in the limit, and %.1f ms to confirm the answer",
                  missed, silentIdReads, confirmId);
    rows.push_back({"detection", rate, Time(s.slowRuns, [&] { Check(bus.Detect(), "detection"); }),
                    silentIdReads + confirmId +
                        WireMs(kIdRead + kMemoryRead + kPositionRead + 2 * kLiveRead, rate) + 5 * d,
                    kSearchGoal, missed ? detectNote : "the first ID read answers"});
    bus.SetBitRate(rate);

    // A scan of one rate with the servo at ID 1: ID 0 is silent, so ID 1's probe and its memory
    // read are each confirmed (a quiet, the read again), IDs 2 to 31 are silent, and the line is
    // let fall quiet once more at the end.
    ScanOptions scan;
    scan.rates = {rate};
    const double silentProbe = SilentMs(kLiveFrame, kLiveRead, rate);
    const double quiet = ToldMs(kLiveFrame, kLiveRead - kLiveFrame, rate);
    const double memoryQuiet = ToldMs(kLiveFrame, kMemoryRead - kLiveFrame, rate);
    char scanNote[160];
    std::snprintf(scanNote, sizeof scanNote,
                  "31 silent probes of %.2f ms, 2 quiet waits of %.2f ms and one of %.2f ms in the "
                  "limit",
                  silentProbe, quiet, memoryQuiet);
    rows.push_back({"scan of IDs 0-31", rate,
                    Time(s.slowRuns,
                         [&] {
                             const auto found = bus.Scan(scan);
                             Check(found, "scan");
                             if (found->size() != 1)
                                 Fail("the scan found " + std::to_string(found->size()) +
                                      " servos, not 1");
                         }),
                    31 * silentProbe + 2 * quiet + memoryQuiet +
                        WireMs(2 * kLiveRead + 2 * kMemoryRead, rate) + 4 * d,
                    kSearchGoal, scanNote});
    bus.Close();

    // Three servos on one line, backed up: the scan tries every ID at every rate. At their rate
    // it goes as the scan above, with IDs 1 to 3 answering, each probe and memory read confirmed;
    // at each other rate all 32 IDs are silent. Each servo's memory is read again for its file.
    const std::string threeLink = (dir / ("three-" + r)).string();
    std::vector<std::string> three = LineArguments(s, threeLink);
    for (const char* id : {"1", "2", "3"})
        three.insert(three.end(), {"--servo", std::string(id) + ":" + r});
    Sim threeSim(s.sim, three);
    int backup = 0;
    double silentElsewhere = 0;
    for (const std::int32_t other : order)
        if (other != rate)
            silentElsewhere += 32 * SilentMs(kLiveFrame, kLiveRead, other) +
                               ToldMs(kLiveFrame, kLiveRead - kLiveFrame, other);
    const double atRate = 29 * silentProbe + 4 * quiet + 3 * memoryQuiet +
                          WireMs(6 * kLiveRead + 9 * kMemoryRead, rate) + 15 * d;
    char backupNote[200];
    std::snprintf(backupNote, sizeof backupNote,
                  "29 silent probes and 7 quiet waits at its rate, 64 silent probes and 2 quiet "
                  "waits at the others (%.1f ms) in the limit; the files written are not",
                  silentElsewhere);
    rows.push_back({"backup of 3 servos", rate,
                    Time(s.slowRuns,
                         [&] {
                             const std::filesystem::path folder =
                                 dir / ("backup-" + r + "-" + std::to_string(backup++));
                             const BackupReport report = BackupBus(folder.string(), {threeLink});
                             if (report.manifest.servos.size() != 3 || !report.failures.empty())
                                 Fail("the backup saved " +
                                      std::to_string(report.manifest.servos.size()) +
                                      " servos, not 3");
                         }),
                    atRate + silentElsewhere, kSearchGoal, backupNote});
    BackupSteps(threeLink, rows);
}

void Print(const std::vector<Row>& rows, const Settings& s) {
    std::printf("varnello::Bus on varnello-sim --wire-time (answer delay %s ms), medians of %d "
                "runs (%d for the slow operations), times in ms\n",
                s.answerDelay.c_str(), s.runs, s.slowRuns);
    std::printf("%-28s %8s %11s %21s %11s %7s %6s  %s\n", "operation", "rate", "median",
                "spread (min-max)", "wire limit", "ratio", "goal", "");
    for (const Row& row : rows) {
        const double median = Median(row.ms);
        const double ratio = median / row.limitMs;
        const auto [low, high] = std::minmax_element(row.ms.begin(), row.ms.end());
        char goal[16] = "-";
        const char* met = "(no goal)";
        if (row.goal > 0) {
            std::snprintf(goal, sizeof goal, "%.2fx", row.goal);
            met = ratio <= row.goal ? "met" : "NOT MET";
        }
        std::printf("%-28s %8d %11.3f %10.3f-%-10.3f %11.3f %6.2fx %6s  %s\n",
                    row.operation.c_str(), row.rate, median, *low, *high, row.limitMs, ratio, goal,
                    met);
    }
    std::printf("notes:\n");
    for (const Row& row : rows)
        if (!row.note.empty())
            std::printf("  %-28s %8d  %s\n", row.operation.c_str(), row.rate, row.note.c_str());
}

Settings ParseArguments(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--sim" && more)
            s.sim = argv[++i];
        else if (a == "--runs" && more)
            s.runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--slow-runs" && more)
            s.slowRuns = std::max(1, std::atoi(argv[++i]));
        else if (a == "--answer-delay" && more)
            s.answerDelay = argv[++i];
        else if (a == "--rate" && more)
            s.rates.push_back(std::atoi(argv[++i]));
        else
            Fail("usage: bus_wire_bench --sim VARNELLO_SIM [--runs N] [--slow-runs N] "
                 "[--answer-delay MS] [--rate R]...");
    }
    if (s.sim.empty())
        Fail("--sim VARNELLO_SIM is needed");
    s.answerDelayMs = std::atof(s.answerDelay.c_str());
    if (s.rates.empty())
        s.rates = SupportedRates();
    return s;
}
} // namespace

int main(int argc, char** argv) {
    const Settings s = ParseArguments(argc, argv);
    char pattern[] = "/tmp/varnello-wire-bench-XXXXXX";
    if (!::mkdtemp(pattern))
        Fail("cannot make a folder");
    const std::filesystem::path dir(pattern);
    std::vector<Row> rows;
    for (const std::int32_t rate : s.rates)
        MeasureRate(s, rate, dir, rows);
    Print(rows, s);
    std::filesystem::remove_all(dir);
    return 0;
}
