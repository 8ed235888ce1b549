#include "sim/PtyServoHost.h"

#include "sim/ControlChannel.h"
#include "varnello/platform/linux/Termios2.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace varnello;

namespace {

using Clock = std::chrono::steady_clock;

// Past this much unsent output the host stops reading until the PC has taken some, so a PC that
// sends without reading cannot make the host grow without end.
constexpr std::size_t kOutboxLimit = 64 * 1024;
// How long the PC gets to read the last answer before the line is hung up, and how often the
// host looks whether it has.
constexpr auto kDrainTime = std::chrono::milliseconds(500);
constexpr int kDrainStepMs = 5;
constexpr auto kSettleTime = std::chrono::milliseconds(50);

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

const char* KindName(LineEvent::Kind kind) {
    switch (kind) {
    case LineEvent::Kind::Frame:
        return "pc";
    case LineEvent::Kind::Answer:
        return "dev";
    default:
        return "noise";
    }
}

// A ppoll time-out that ends at `deadline`; none (wait for ever) when there is no deadline.
struct Timeout {
    timespec value{};
    const timespec* pointer = nullptr;
    explicit Timeout(std::optional<Clock::time_point> deadline) {
        if (!deadline)
            return;
        const auto left = std::max(Clock::duration::zero(), *deadline - Clock::now());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        pointer = &value;
    }
};

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

} // namespace

std::string FormatLogLine(double seconds, const LineEvent& event) {
    char head[64];
    std::snprintf(head, sizeof head, "%.6f %s %d", seconds, KindName(event.kind),
                  static_cast<int>(event.rate));
    std::string line = head;
    for (const char c : event.bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X",
                      static_cast<unsigned>(static_cast<unsigned char>(c)));
        line += hex;
    }
    if (event.servo > 0)
        line += " servo " + std::to_string(event.servo);
    return line;
}

PtyServoHost::PtyServoHost(SimulatedServo& servo, std::string linkPath)
    : PtyServoHost(std::make_shared<SimulatedLine>(
                       std::shared_ptr<SimulatedServo>(&servo, [](SimulatedServo*) {})),
                   std::move(linkPath)) {}

PtyServoHost::PtyServoHost(std::shared_ptr<SimulatedLine> line, std::string linkPath)
    : line_(std::move(line)), linkPath_(std::move(linkPath)), start_(Clock::now()) {
    line_->SetEventSink([this](const LineEvent& event) { Log(event); });
}

PtyServoHost::~PtyServoHost() {
    Close();
    line_->SetEventSink(nullptr);
}

bool PtyServoHost::Open(std::string& error) {
    if (OpenPseudoTerminal(error) && MakeLink(error))
        return true;
    Close();
    return false;
}

bool PtyServoHost::OpenPseudoTerminal(std::string& error) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    char name[128] = {};
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
        error = SystemError("cannot open a pseudo-terminal");
        return false;
    }
    slavePath_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    termios raw{};
    if (slave_ < 0 || ::tcgetattr(slave_, &raw) != 0) {
        error = SystemError("cannot open " + slavePath_);
        return false;
    }
    ::cfmakeraw(&raw);
    if (::tcsetattr(slave_, TCSANOW, &raw) != 0) {
        error = SystemError("cannot set " + slavePath_ + " to raw mode");
        return false;
    }
    return true;
}

// The link is made under a temporary name and renamed over the old one, so that a program
// opening the link path never finds it missing.
bool PtyServoHost::MakeLink(std::string& error) {
    struct stat st {};
    if (::lstat(linkPath_.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = "refusing to replace " + linkPath_ + ": it exists and is not a symbolic link";
        return false;
    }
    const std::string temporary = linkPath_ + ".new." + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(slavePath_.c_str(), temporary.c_str()) != 0) {
        error = SystemError("cannot make the link " + linkPath_);
        return false;
    }
    if (::rename(temporary.c_str(), linkPath_.c_str()) != 0) {
        error = SystemError("cannot make the link " + linkPath_);
        ::unlink(temporary.c_str());
        return false;
    }
    linkMade_ = true;
    return true;
}

void PtyServoHost::Close() {
    if (linkMade_) {
        char target[256] = {};
        const ssize_t n = ::readlink(linkPath_.c_str(), target, sizeof target - 1);
        if (n > 0 && slavePath_ == std::string(target, static_cast<std::size_t>(n)))
            ::unlink(linkPath_.c_str());
        linkMade_ = false;
    }
    for (int* fd : {&master_, &slave_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    outbox_.clear();
}

PtyServoHost::End PtyServoHost::Run(int stopFd, std::string& error, ControlChannel* control) {
    // Bytes paced at wire time must not wait for the default 50 us of slack.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::vector<pollfd> fds;
    while (master_ >= 0) {
        short events = 0;
        if (outbox_.size() < kOutboxLimit)
            events |= POLLIN;
        if (!outbox_.empty())
            events |= POLLOUT;
        fds = {{master_, events, 0}, {stopFd, POLLIN, 0}};
        if (control != nullptr)
            control->AddPollFds(fds);
        const Timeout timeout(line_->NextDue());
        if (::ppoll(fds.data(), fds.size(), timeout.pointer, nullptr) < 0) {
            if (errno == EINTR)
                continue;
            error = SystemError("poll");
            return End::Failed;
        }
        if (fds[1].revents != 0)
            return End::Stopped;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            error = "the pseudo-terminal " + slavePath_ + " failed";
            return End::Failed;
        }
        if ((fds[0].revents & POLLIN) && !ReadChunk(error))
            return End::Failed;
        if (control != nullptr)
            control->Serve(fds, *line_);
        outbox_ += line_->Take(Clock::now());
        if (!Flush(error))
            return End::Failed;
        if (line_->HangUpDue() && !line_->NextDue()) { // the last answer is out first
            if (!FlushAll(stopFd, error))
                return End::Failed;
            WaitUntilRead(stopFd);
            ::close(std::exchange(master_, -1));
            return End::HungUp;
        }
    }
    error = "the pseudo-terminal is not open";
    return End::Failed;
}

bool PtyServoHost::ReadChunk(std::string& error) {
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (n <= 0) {
        error = SystemError("cannot read " + slavePath_);
        return false;
    }
    std::uint32_t rate = 0;
    if (!ReadLineRate(master_, rate)) {
        error = SystemError("cannot read the line rate of " + slavePath_);
        return false;
    }
    const auto now = Clock::now();
    line_->Send(std::string(buffer, static_cast<std::size_t>(n)), static_cast<std::int32_t>(rate),
                now);
    outbox_ += line_->Take(now);
    return true;
}

// Writes as much of the outbox as the master takes now.
bool PtyServoHost::Flush(std::string& error) {
    while (!outbox_.empty()) {
        const ssize_t n = ::write(master_, outbox_.data(), outbox_.size());
        if (n > 0) {
            outbox_.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            return true;
        } else {
            error = SystemError("cannot write " + slavePath_);
            return false;
        }
    }
    return true;
}

bool PtyServoHost::FlushAll(int stopFd, std::string& error) {
    const auto deadline = Clock::now() + kDrainTime;
    while (!outbox_.empty()) {
        pollfd fds[2] = {{master_, POLLOUT, 0}, {stopFd, POLLIN, 0}};
        if (::poll(fds, 2, MillisecondsLeft(deadline)) <= 0 || fds[1].revents != 0)
            return true; // the PC does not read; hang up regardless
        if (!Flush(error))
            return false;
    }
    return true;
}

// Closing the master throws away what the PC has not read yet, so the last answer would be lost.
// Nothing signals when the PC has read it, and bytes written to the master reach the slave's
// input queue only a moment later, so an empty queue counts only once kSettleTime has passed.
void PtyServoHost::WaitUntilRead(int stopFd) {
    const auto start = Clock::now();
    int unread = 0;
    while (Clock::now() < start + kDrainTime) {
        pollfd stop{stopFd, POLLIN, 0};
        if (::poll(&stop, 1, kDrainStepMs) != 0)
            return;
        if (::ioctl(slave_, FIONREAD, &unread) != 0 ||
            (unread == 0 && Clock::now() >= start + kSettleTime))
            return;
    }
}

void PtyServoHost::Log(const LineEvent& event) {
    if (log_ == nullptr)
        return;
    const std::chrono::duration<double> seconds = Clock::now() - start_;
    std::fprintf(log_, "%s\n", FormatLogLine(seconds.count(), event).c_str());
    std::fflush(log_);
}
