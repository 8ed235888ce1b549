// WakeEvent on Linux: an eventfd, readable while its counter is not zero.
#include "varnello/platform/WakeEvent.h"

#include <cstdint>
#include <cstdlib>
#include <sys/eventfd.h>
#include <unistd.h>

namespace varnello {

WakeEvent::WakeEvent() : handle_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (handle_ < 0)
        std::abort();
}

WakeEvent::~WakeEvent() {
    ::close(handle_);
}

void WakeEvent::Raise() {
    const std::uint64_t one = 1;
    // Fails only when the counter would overflow, and it is raised then anyway.
    [[maybe_unused]] const auto written = ::write(handle_, &one, sizeof one);
}

void WakeEvent::Clear() {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto got = ::read(handle_, &count, sizeof count);
}

} // namespace varnello
