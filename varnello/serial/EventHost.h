// What the serial component needs of the thread it runs on: a loop that watches handles and can
// be run nested, so that Read and Write wait while the rest of the program keeps running.
// The window gives Qt's loop (window/form/QtEventHost.h); the command-line tool, the tests and
// the benchmarks give a plain poll() loop (varnello/platform/PollEventHost.h).
//
// Everything here is called on the host's thread only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace varnello {

// What the loop waits on: a descriptor, ready when it polls readable (Linux), or an event
// object's handle, ready when it is signalled (Windows).
#ifdef _WIN32
using WaitHandle = void*;
inline constexpr WaitHandle kNoWaitHandle = nullptr;
#else
using WaitHandle = int;
inline constexpr WaitHandle kNoWaitHandle = -1;
#endif

class EventHost {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~EventHost() = default;

    // A handle watched by the host's loop: onReadable runs on the host's thread whenever the
    // handle is ready while the host runs its loop (its own, or a Wait below). The watch ends
    // with the object, which must not outlive the host.
    class Watch {
    public:
        virtual ~Watch() = default;
    };
    virtual std::unique_ptr<Watch> WatchReadable(WaitHandle handle,
                                                 std::function<void()> onReadable) = 0;

    // A wake-up that any thread may raise: onRaised runs once on the host's thread, in its loop
    // or in a Wait, after one or more raises. It ends with the object.
    class Signal {
    public:
        virtual ~Signal() = default;
        virtual void Raise() = 0;
    };
    virtual std::unique_ptr<Signal> NewSignal(std::function<void()> onRaised) = 0;

    // One nested wait. Run runs the host's loop until Quit(), `handle` (kNoWaitHandle: none)
    // turns ready, or `deadline` (none: no deadline) passes; watches run meanwhile, and one of
    // them may run a wait of its own inside. Quit also stops watching the handle at once (it may
    // be closed straight after). A Wait may be run again once Run has returned; a Quit made
    // while it does not run is forgotten.
    class Wait {
    public:
        virtual ~Wait() = default;
        virtual void Run(WaitHandle handle, std::optional<Clock::time_point> deadline) = 0;
        virtual void Quit() = 0;
    };
    virtual std::unique_ptr<Wait> NewWait() = 0;
};

} // namespace varnello
