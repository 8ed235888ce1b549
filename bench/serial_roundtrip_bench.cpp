// Benchmark of the serial link: the round trip of a 2-byte frame and its 62-byte reply (the echo
// and a 60-byte answer) through TCommX against an echo peer on a pseudo-terminal, beside a plain
// poll/read loop doing the same in the same run (and that loop again, waiting in the Qt event
// loop instead of poll); then the CPU an idle open port uses.
//
//   serial_roundtrip_bench [--count N] [--idle-seconds S]
//
// Prints figures only; it asserts nothing.
#include "serial/CommX.h"
#include "tests/support/PseudoTerminal.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <termios.h>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr std::size_t kFrame = 2;
constexpr std::size_t kReply = 62;

// Plays the device: echoes each 2-byte frame and answers with 60 bytes more.
class EchoPeer {
public:
    explicit EchoPeer(int master) : FMaster(master), FThread([this] { Run(); }) {}
    ~EchoPeer() {
        FStop = true;
        FThread.join();
    }

private:
    void Run() {
        std::uint8_t frame[kFrame];
        std::size_t have = 0;
        std::uint8_t reply[kReply];
        for (std::size_t i = 0; i < kReply; ++i)
            reply[i] = static_cast<std::uint8_t>(i * 3);
        while (!FStop) {
            pollfd wait{FMaster, POLLIN, 0};
            if (::poll(&wait, 1, 500) <= 0)
                continue;
            const ssize_t n = ::read(FMaster, frame + have, kFrame - have);
            if (n <= 0) {
                // No slave side is open (the master polls hung up): wait for one.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            have += static_cast<std::size_t>(n);
            if (have < kFrame)
                continue;
            have = 0;
            std::memcpy(reply, frame, kFrame);
            std::size_t sent = 0;
            while (sent < kReply) {
                const ssize_t w = ::write(FMaster, reply + sent, kReply - sent);
                if (w > 0)
                    sent += static_cast<std::size_t>(w);
            }
        }
    }

    int FMaster;
    std::atomic<bool> FStop = false;
    std::thread FThread;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * (values.size() - 1))];
}

double MicrosSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

int OpenRaw(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

// The same exchange with nothing in between: write the frame, poll and read the reply.
std::vector<double> PlainLoop(int fd, int count) {
    std::vector<double> times;
    const std::uint8_t frame[kFrame] = {0xA0, 0x00};
    std::uint8_t reply[kReply];
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        ::tcflush(fd, TCIFLUSH);
        [[maybe_unused]] const auto w = ::write(fd, frame, kFrame);
        std::size_t got = 0;
        while (got < kReply) {
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 1000) <= 0)
                break;
            const ssize_t n = ::read(fd, reply + got, kReply - got);
            if (n > 0)
                got += static_cast<std::size_t>(n);
        }
        if (got == kReply)
            times.push_back(MicrosSince(start));
    }
    return times;
}

// The plain exchange, but waiting for the reply in the Qt event loop as TCommX does: this
// separates the cost of keeping the UI running from the cost of the workers.
std::vector<double> PlainLoopInEventLoop(int fd, int count) {
    std::vector<double> times;
    const std::uint8_t frame[kFrame] = {0xA0, 0x00};
    std::uint8_t reply[kReply];
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        ::tcflush(fd, TCIFLUSH);
        [[maybe_unused]] const auto w = ::write(fd, frame, kFrame);
        QSocketNotifier arrival(fd, QSocketNotifier::Read);
        std::size_t got = 0;
        while (got < kReply) {
            const ssize_t n = ::read(fd, reply + got, kReply - got);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
                continue;
            }
            QEventLoop loop;
            QTimer deadline;
            deadline.setTimerType(Qt::PreciseTimer);
            deadline.setSingleShot(true);
            QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
            QObject::connect(&arrival, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
            deadline.start(1000);
            loop.exec();
            if (!deadline.isActive())
                break;
        }
        if (got == kReply)
            times.push_back(MicrosSince(start));
    }
    return times;
}

std::vector<double> ThroughComponent(TCommX& comm, int count) {
    std::vector<double> times;
    const QByteArray frame("\xA0\x00", kFrame);
    char reply[kReply];
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        comm.PurgeReceive();
        comm.SendString(frame);
        if (comm.Read(reply, kReply) == static_cast<std::int32_t>(kReply))
            times.push_back(MicrosSince(start));
    }
    return times;
}

double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

int Argument(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    return fallback;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int count = Argument(argc, argv, "--count", 2000);
    const int idleSeconds = Argument(argc, argv, "--idle-seconds", 10);

    PseudoTerminal plainPty;
    PseudoTerminal commPty;
    EchoPeer plainPeer(plainPty.MasterFd());
    EchoPeer commPeer(commPty.MasterFd());

    TCommX comm(nullptr);
    comm.SetPortResolver([&](std::int32_t) { return commPty.SlavePath(); });
    comm.SetBitRate(115200);
    comm.SetParityBit(cpbEven);
    comm.SetStopBit(csb2);
    comm.SetFlowCtrl(cfcNone);
    comm.SetTimeOutReceive(1000);
    comm.Open();
    const int plainFd = OpenRaw(plainPty.SlavePath());

    // Warm both paths, then alternate rounds so that drift of the machine hits all alike.
    PlainLoop(plainFd, 100);
    ThroughComponent(comm, 100);
    std::vector<double> plain, qtLoop, component;
    const int rounds = 10;
    for (int round = 0; round < rounds; ++round) {
        const auto p = PlainLoop(plainFd, count / rounds);
        const auto q = PlainLoopInEventLoop(plainFd, count / rounds);
        const auto c = ThroughComponent(comm, count / rounds);
        plain.insert(plain.end(), p.begin(), p.end());
        qtLoop.insert(qtLoop.end(), q.begin(), q.end());
        component.insert(component.end(), c.begin(), c.end());
    }
    const double plainMedian = Median(plain);
    const double componentMedian = Median(component);
    std::printf("round trip, 2-byte frame + 62-byte reply, pty echo peer, %d exchanges each\n",
                count);
    std::printf("  plain poll/read loop: median %8.1f us  p90 %8.1f us  (%zu ok)\n", plainMedian,
                Percentile(plain, 0.9), plain.size());
    std::printf("  same, Qt event loop:  median %8.1f us  p90 %8.1f us  (%zu ok)\n", Median(qtLoop),
                Percentile(qtLoop, 0.9), qtLoop.size());
    std::printf("  TCommX:               median %8.1f us  p90 %8.1f us  (%zu ok)\n",
                componentMedian, Percentile(component, 0.9), component.size());
    std::printf("  ratio TCommX / plain: %.2f (target <= 1.5)\n", componentMedian / plainMedian);

    const double cpuBefore = ProcessCpuMs();
    QEventLoop idle;
    QTimer::singleShot(idleSeconds * 1000, &idle, &QEventLoop::quit);
    idle.exec();
    const double cpuMs = ProcessCpuMs() - cpuBefore;
    std::printf("idle open port over %d s: %.1f ms CPU = %.3f%% of a core (target < 0.1%%)\n",
                idleSeconds, cpuMs, cpuMs / (idleSeconds * 10.0));
    comm.Close();
    ::close(plainFd);
    return 0;
}
