// WaitForReady on Windows: WaitForMultipleObjects, which names only the first signalled handle;
// the others are then asked without waiting (they are manual-reset, so asking resets nothing).
#include "varnello/platform/ReadyWait.h"

#include <algorithm>
#include <windows.h>

namespace varnello {

bool WaitForReady(const std::vector<WaitHandle>& handles,
                  std::optional<EventHost::Clock::time_point> due, std::vector<bool>& ready) {
    ready.assign(handles.size(), false);
    if (handles.size() > MAXIMUM_WAIT_OBJECTS)
        return false;
    DWORD timeout = INFINITE;
    if (due) {
        // Rounded up: a wait that ends early would only be made again.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(*due - EventHost::Clock::now());
        timeout = static_cast<DWORD>(std::clamp<long long>(left.count(), 0, INFINITE - 1));
    }
    if (handles.empty()) {
        if (timeout == INFINITE)
            return false;
        ::Sleep(timeout);
        return true;
    }
    const DWORD result = ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()),
                                                  handles.data(), FALSE, timeout);
    if (result == WAIT_TIMEOUT)
        return true;
    if (result >= WAIT_OBJECT_0 + handles.size())
        return false; // WAIT_FAILED, or an abandoned mutex, which nothing here waits on
    const std::size_t first = result - WAIT_OBJECT_0;
    ready[first] = true;
    for (std::size_t i = first + 1; i < handles.size(); ++i)
        ready[i] = ::WaitForSingleObject(handles[i], 0) == WAIT_OBJECT_0;
    return true;
}

} // namespace varnello
