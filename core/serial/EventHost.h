// What the serial component needs of the thread it runs on: a loop that watches descriptors and
// can be run nested, so that Read and Write wait while the rest of the program keeps running.
// The window gives Qt's loop (window/form/QtEventHost.h); the command-line tool, the tests and
// the benchmarks give a plain poll() loop (core/platform/PollEventHost.h).
//
// Everything here is called on the host's thread only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class EventHost {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~EventHost() = default;

    // A descriptor watched by the host's loop: onReadable runs on the host's thread whenever the
    // descriptor is readable while the host runs its loop (its own, or a Wait below). The watch
    // ends with the object, which must not outlive the host.
    class Watch {
    public:
        virtual ~Watch() = default;
    };
    virtual std::unique_ptr<Watch> WatchReadable(int descriptor,
                                                 std::function<void()> onReadable) = 0;

    // One nested wait. Run runs the host's loop until Quit(), `descriptor` (-1: none) turns
    // readable, or `deadline` (none: no deadline) passes; watches run meanwhile, and one of them
    // may run a wait of its own inside. Quit also stops watching the descriptor at once (it may
    // be closed straight after). A Wait may be run again once Run has returned; a Quit made
    // while it does not run is forgotten.
    class Wait {
    public:
        virtual ~Wait() = default;
        virtual void Run(int descriptor, std::optional<Clock::time_point> deadline) = 0;
        virtual void Quit() = 0;
    };
    virtual std::unique_ptr<Wait> NewWait() = 0;
};
