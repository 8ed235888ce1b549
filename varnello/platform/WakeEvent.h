// WakeEvent: a flag any thread can raise and an event loop can wait on (an eventfd on Linux, a
// manual-reset event object on Windows). It stays raised until cleared, however often it was
// raised, so a loop that clears it before it looks at its work misses nothing.
#pragma once

#include "varnello/serial/EventHost.h"

#include <functional>
#include <memory>

namespace varnello {

class WakeEvent {
public:
    // Aborts when the system cannot make one: that happens only when the process has run out of
    // descriptors or handles, and nothing can go on without it.
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    // What a host's loop waits on; ready while raised.
    WaitHandle Handle() const { return handle_; }
    void Raise();
    void Clear();

private:
    WaitHandle handle_;
};

// The EventHost::Signal of every host: a WakeEvent that `host` watches; onRaised runs after it is
// cleared.
std::unique_ptr<EventHost::Signal> NewWakeSignal(EventHost& host, std::function<void()> onRaised);

} // namespace varnello
