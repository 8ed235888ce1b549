// WakeEvent on Windows: a manual-reset event object, signalled while raised.
#include "varnello/platform/WakeEvent.h"

#include <cstdlib>
#include <windows.h>

namespace varnello {

WakeEvent::WakeEvent() : handle_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (handle_ == nullptr)
        std::abort();
}

WakeEvent::~WakeEvent() {
    ::CloseHandle(handle_);
}

void WakeEvent::Raise() {
    ::SetEvent(handle_);
}

void WakeEvent::Clear() {
    ::ResetEvent(handle_);
}

} // namespace varnello
