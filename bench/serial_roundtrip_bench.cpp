// Benchmark of the serial link: the round trip of a 2-byte frame and its 62-byte reply (the echo
// and a 60-byte answer) through TCommX (waiting in a PollEventHost, as varnello-cli does) against
// an echo peer on a pseudo-terminal, beside a plain poll/read loop doing the same in the same run;
// then a ReadMemory exchange through the whole stack (QlxProtocol on TCommX) and through the
// library (varnello::Bus, ReadImage), each against a simulated servo of its own, beside the plain
// loop sending the same frame to another simulated servo; then the CPU an idle open port uses.
//
//   serial_roundtrip_bench [--count N] [--transact-count N] [--idle-seconds S]
//
// Prints figures only; it asserts nothing.
#include "sim/PtyServoHost.h"
#include "varnello/bus/Bus.h"
#include "varnello/platform/PollEventHost.h"
#include "varnello/platform/SystemPortDriver.h"
#include "varnello/platform/linux/Termios2.h"
#include "varnello/protocol/CommXLink.h"
#include "varnello/protocol/QlxProtocol.h"
#include "varnello/serial/CommX.h"
#include "varnello/serial/ServoLine.h"
#include "varnello/simulated/SimulatedServo.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace varnello;

namespace {
using Clock = std::chrono::steady_clock;
constexpr std::size_t kFrame = 2;
constexpr std::size_t kReply = 62;

// A pseudo-terminal pair: the bench opens the slave as a serial port and plays the device on the
// master.
class PseudoTerminal {
public:
    PseudoTerminal() : FMaster(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        char name[128] = {};
        if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0 ||
            ::ptsname_r(FMaster, name, sizeof name) != 0) {
            std::fprintf(stderr, "cannot make a pseudo-terminal\n");
            std::exit(1);
        }
        FSlavePath = name;
    }
    ~PseudoTerminal() { ::close(FMaster); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    int MasterFd() const { return FMaster; }
    const std::string& SlavePath() const { return FSlavePath; }

private:
    int FMaster;
    std::string FSlavePath;
};

// Plays the device: echoes each 2-byte frame and answers with 60 bytes more.
class EchoPeer {
public:
    explicit EchoPeer(int master)
        : FMaster(master), FStop(::eventfd(0, EFD_CLOEXEC)), FThread([this] { Run(); }) {}
    ~EchoPeer() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto w = ::write(FStop, &one, sizeof one);
        FThread.join();
        ::close(FStop);
    }

private:
    void Run() {
        std::uint8_t frame[kFrame];
        std::size_t have = 0;
        std::uint8_t reply[kReply];
        for (std::size_t i = 0; i < kReply; ++i)
            reply[i] = static_cast<std::uint8_t>(i * 3);
        for (;;) {
            // Sleeps until a frame or the stop: the idle figure is the component's alone.
            pollfd waits[] = {{FMaster, POLLIN, 0}, {FStop, POLLIN, 0}};
            if (::poll(waits, 2, -1) <= 0)
                continue;
            if (waits[1].revents != 0)
                return;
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
    int FStop;
    std::thread FThread;
};

// A simulated servo (ID 0, 115200 bit/s) served on a pseudo-terminal by a thread of its own.
class SimulatorOnThread {
public:
    explicit SimulatorOnThread(const std::string& linkPath)
        : FServo(0, 115200, std::chrono::steady_clock::now()), FHost(FServo, linkPath),
          FStop(::eventfd(0, EFD_CLOEXEC)) {
        std::string error;
        if (!FHost.Open(error)) {
            std::fprintf(stderr, "serial_roundtrip_bench: %s\n", error.c_str());
            std::exit(1);
        }
        FThread = std::thread([this] {
            std::string error;
            FHost.Run(FStop, error);
        });
    }
    ~SimulatorOnThread() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto w = ::write(FStop, &one, sizeof one);
        FThread.join();
        FHost.Close();
        ::close(FStop);
    }

private:
    SimulatedServo FServo;
    PtyServoHost FHost;
    int FStop;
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

// Empties the input and sends the frame, as the protocol does before every reply.
void SendFrame(int fd) {
    static const std::uint8_t frame[kFrame] = {0xA0, 0x00};
    ::tcflush(fd, TCIFLUSH);
    [[maybe_unused]] const auto w = ::write(fd, frame, kFrame);
}

// One exchange with nothing in between: send, then poll and read the reply. Microseconds, or
// -1 when the reply did not come.
double PlainExchange(int fd) {
    std::uint8_t reply[kReply];
    const auto start = Clock::now();
    SendFrame(fd);
    std::size_t got = 0;
    while (got < kReply) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 1000) <= 0)
            return -1;
        const ssize_t n = ::read(fd, reply + got, kReply - got);
        if (n > 0)
            got += static_cast<std::size_t>(n);
    }
    return MicrosSince(start);
}

// The exchange as the protocol makes it through the component.
double ComponentExchange(TCommX& comm) {
    static const std::string frame("\xA0\x00", kFrame);
    char reply[kReply];
    const auto start = Clock::now();
    comm.PurgeReceive();
    comm.SendString(frame);
    if (comm.Read(reply, kReply) != static_cast<std::int32_t>(kReply))
        return -1;
    return MicrosSince(start);
}

// ReadMemory for ID 0 as the window makes it: caption, purge, frame, 62-byte read.
double ProtocolReadMemory(QlxProtocol& protocol) {
    std::string image;
    const auto start = Clock::now();
    if (protocol.ReadMemory(0, image) != ServoStatus::Ok)
        return -1;
    return MicrosSince(start);
}

// The same through the library, as a user's program calls it.
double BusReadImage(Bus& bus) {
    const auto start = Clock::now();
    if (!bus.ReadImage(0))
        return -1;
    return MicrosSince(start);
}

void Keep(std::vector<double>& times, double micros) {
    if (micros >= 0)
        times.push_back(micros);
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
    const int count = Argument(argc, argv, "--count", 2000);
    const int idleSeconds = Argument(argc, argv, "--idle-seconds", 10);
    const int transactCount = Argument(argc, argv, "--transact-count", 1000);

    PseudoTerminal plainPty;
    PseudoTerminal commPty;
    EchoPeer plainPeer(plainPty.MasterFd());
    EchoPeer commPeer(commPty.MasterFd());

    PollEventHost host;
    TCommX comm(host, SystemPortDriver());
    comm.SetPortResolver([&](std::int32_t) { return commPty.SlavePath(); });
    ConfigureServoLine(comm, 115200);
    comm.Open();
    const int plainFd = OpenRaw(plainPty.SlavePath());

    // Warm every path, then take the two exchange by exchange in turn, so that whatever the
    // machine does meanwhile hits both alike.
    for (int i = 0; i < 100; ++i) {
        PlainExchange(plainFd);
        ComponentExchange(comm);
    }
    std::vector<double> plain, component;
    for (int i = 0; i < count; ++i) {
        Keep(plain, PlainExchange(plainFd));
        Keep(component, ComponentExchange(comm));
    }
    const double plainMedian = Median(plain);
    const double componentMedian = Median(component);
    std::printf("round trip, 2-byte frame + 62-byte reply, pty echo peer, %d exchanges each\n",
                count);
    std::printf("  plain poll/read loop: median %8.1f us  p90 %8.1f us  (%zu ok)\n", plainMedian,
                Percentile(plain, 0.9), plain.size());
    std::printf("  TCommX:               median %8.1f us  p90 %8.1f us  (%zu ok)\n",
                componentMedian, Percentile(component, 0.9), component.size());
    std::printf("  ratio TCommX / plain: %.2f (target <= 1.5)\n", componentMedian / plainMedian);

    std::string dirTemplate =
        (std::filesystem::temp_directory_path() / "serial_bench_XXXXXX").string();
    if (::mkdtemp(dirTemplate.data()) == nullptr) {
        std::perror("serial_roundtrip_bench: mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = dirTemplate;
    {
        // The whole stack against the simulated servo, beside the plain loop against another.
        const std::string plainLink = (dir / "ttyPlain").string();
        const std::string stackLink = (dir / "ttyStack").string();
        const std::string busLink = (dir / "ttyBus").string();
        SimulatorOnThread plainSim(plainLink);
        SimulatorOnThread stackSim(stackLink);
        SimulatorOnThread busSim(busLink);
        const int simFd = OpenRaw(plainLink);
        LineSettings line;
        line.rate = 115200;
        line.parity = 2;
        line.stopBits = 2;
        SetLineSettings(simFd, line);

        TCommX stackComm(host, SystemPortDriver());
        stackComm.SetPortResolver([&](std::int32_t) { return stackLink; });
        ConfigureServoLine(stackComm, 115200);
        stackComm.Open();
        CommXLink link(stackComm);
        NoStatus status;
        QlxProtocol protocol(link, status);
        Bus bus(busLink);

        for (int i = 0; i < 50; ++i) {
            PlainExchange(simFd);
            ProtocolReadMemory(protocol);
            BusReadImage(bus);
        }
        std::vector<double> raw, stack, library;
        for (int i = 0; i < transactCount; ++i) {
            Keep(raw, PlainExchange(simFd));
            Keep(stack, ProtocolReadMemory(protocol));
            Keep(library, BusReadImage(bus));
        }
        std::printf("ReadMemory (A0 00, 62-byte reply) against the simulated servo, %d each\n",
                    transactCount);
        std::printf("  plain poll/read loop: median %8.1f us  p90 %8.1f us  (%zu ok)\n",
                    Median(raw), Percentile(raw, 0.9), raw.size());
        std::printf("  QlxProtocol/TCommX:   median %8.1f us  p90 %8.1f us  (%zu ok)\n",
                    Median(stack), Percentile(stack, 0.9), stack.size());
        std::printf("  Bus::ReadImage:       median %8.1f us  p90 %8.1f us  (%zu ok)\n",
                    Median(library), Percentile(library, 0.9), library.size());
        std::printf("  ratio stack / plain:  %.2f (target <= 1.5)\n", Median(stack) / Median(raw));
        std::printf("  ratio Bus / plain:    %.2f (target <= 1.5)\n",
                    Median(library) / Median(raw));
        stackComm.Close();
        ::close(simFd);
    }
    std::filesystem::remove_all(dir);

    const double cpuBefore = ProcessCpuMs();
    host.RunUntil(Clock::now() + std::chrono::seconds(idleSeconds));
    const double cpuMs = ProcessCpuMs() - cpuBefore;
    std::printf("idle open port over %d s: %.1f ms CPU = %.3f%% of a core (target < 0.1%%)\n",
                idleSeconds, cpuMs, cpuMs / (idleSeconds * 10.0));
    comm.Close();
    ::close(plainFd);
    return 0;
}
