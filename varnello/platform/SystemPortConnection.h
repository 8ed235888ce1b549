// What the connections of the two system port drivers keep alike: the closed and hung-up flags
// with the lock the in-use guard holds, the generation a transmit purge moves, the event mask
// and the wake of the one event waiter, and the component's time-outs. Each driver derives its
// connection from it and adds what its system needs through the hooks below.
#pragma once

#include "varnello/platform/ConnectionUse.h"
#include "varnello/serial/PortDriver.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>

namespace varnello {

class SystemPortConnection : public PortConnection {
public:
    SystemPortConnection(const SystemPortConnection&) = delete;
    SystemPortConnection& operator=(const SystemPortConnection&) = delete;

    std::uint32_t Handle() const override;
    bool GetCommTimeouts(TCommTimeouts& timeouts) override;
    bool SetCommTimeouts(const TCommTimeouts& timeouts) override;
    bool SetCommMask(std::uint32_t mask) override;
    void WaitForWake() override;
    void WakeEventWait() override;

protected:
    explicit SystemPortConnection(std::uint32_t handle) : handle_(handle) {}

    // Whether the driver still holds the port; asked under `use_` (shared) by the guard of the
    // calls made here, as each driver's own guard reads its handle.
    virtual bool HoldsPort() const = 0;
    // Tells the system of time-outs the component sets, under `stateMutex_`; false refuses them
    // and keeps the old. Where the system has no place for them they are only kept.
    virtual bool ApplyTimeouts(const TCommTimeouts& /*timeouts*/) { return true; }
    // Wakes the event waiter (and WaitForWake) to look at the flags again.
    virtual void WakeWaiter() = 0;
    // Tells the event waiter that the mask is now `mask` (0 ends its wait); it is woken to take it.
    virtual void MaskChanged(std::uint32_t /*mask*/) { WakeWaiter(); }
    // Sleeps once until the wake or Close is signalled; false when no sleep can be made.
    virtual bool SleepUntilWoken() = 0;
    // Signals the event that a write waiting for room or completion also waits on.
    virtual void SignalWriteAbort() = 0;

    // A transmit purge: ends the writes under way (each sees its generation gone), not later ones.
    void AbortWrites();
    // The generation a write starts in, and whether a transmit purge has ended it since.
    std::uint64_t WriteGeneration() const { return abortGeneration_.load(); }
    bool WriteAborted(std::uint64_t generation) const {
        return abortGeneration_.load() != generation;
    }

    // The count of SetCommMask(0) calls, taken as an event wait begins.
    std::uint64_t MaskClears();
    // What ends the event wait that began at `clears` before any event is looked for: Woken after
    // a WakeEventWait (which it takes), Event with a mask word of 0 after a SetCommMask(0). Empty
    // otherwise, and `*mask` (when asked for) is then the mask as set now.
    std::optional<EventWaitOutcome> EndedWithoutEvent(std::uint64_t clears,
                                                      std::uint32_t* mask = nullptr);
    // The component's time-outs as last set.
    TCommTimeouts Timeouts();

    std::atomic<bool> closed_{false};
    std::atomic<bool> hungUp_{false};
    // Held shared by each call while it touches the port, exclusively by Close.
    mutable std::shared_mutex use_;

    // The event waits: the mask and the wake and mask-clear flags that other threads set.
    std::mutex waitMutex_;
    std::uint32_t mask_ = 0;

    // The settings the connection keeps.
    std::mutex stateMutex_;

private:
    // The in-use guard of the calls made here.
    ConnectionUse<bool, false> InUse() const;
    bool TakeWake(); // under waitMutex_

    const std::uint32_t handle_;
    std::atomic<std::uint64_t> abortGeneration_{0};
    bool wakePending_ = false;
    std::uint64_t maskClears_ = 0;
    TCommTimeouts timeouts_;
};

} // namespace varnello
