// The guard of every call of a port driver's connection: it holds the connection in use (shared)
// for one call, unless the connection is closed. Close marks the connection closed, then takes the
// lock exclusively, so it waits for the calls in progress and no call starts on a handle it is
// closing. Once closed, calls do not touch the lock at all, so that callers that keep failing
// cannot hold Close off.
#pragma once

#include <atomic>
#include <shared_mutex>

namespace varnello {

template <class Handle, Handle kNone> class ConnectionUse {
public:
    // `load` reads the connection's handle; it runs only while the lock is held.
    template <class Load>
    ConnectionUse(const std::atomic<bool>& closed, std::shared_mutex& use, Load load) {
        if (closed.load())
            return;
        lock_ = std::shared_lock(use);
        if (!closed.load())
            handle_ = load();
        if (handle_ == kNone)
            lock_.unlock();
    }
    explicit operator bool() const { return handle_ != kNone; }
    Handle handle() const { return handle_; }

private:
    std::shared_lock<std::shared_mutex> lock_;
    Handle handle_ = kNone;
};

} // namespace varnello
