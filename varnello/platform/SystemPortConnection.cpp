// The part of a system port driver's connection that is the same on every system: the handle,
// the component's time-outs, the event mask and the wake of the event waiter.
#include "varnello/platform/SystemPortConnection.h"

namespace varnello {

ConnectionUse<bool, false> SystemPortConnection::InUse() const {
    return ConnectionUse<bool, false>(closed_, use_, [this] { return HoldsPort(); });
}

std::uint32_t SystemPortConnection::Handle() const {
    return handle_;
}

bool SystemPortConnection::GetCommTimeouts(TCommTimeouts& timeouts) {
    const auto use = InUse();
    if (!use)
        return false;
    std::lock_guard lock(stateMutex_);
    timeouts = timeouts_;
    return true;
}

bool SystemPortConnection::SetCommTimeouts(const TCommTimeouts& timeouts) {
    const auto use = InUse();
    if (!use)
        return false;
    std::lock_guard lock(stateMutex_);
    if (!ApplyTimeouts(timeouts))
        return false;
    timeouts_ = timeouts;
    return true;
}

TCommTimeouts SystemPortConnection::Timeouts() {
    std::lock_guard lock(stateMutex_);
    return timeouts_;
}

bool SystemPortConnection::SetCommMask(std::uint32_t mask) {
    const auto use = InUse();
    if (!use)
        return false;
    {
        std::lock_guard lock(waitMutex_);
        mask_ = mask;
        if (mask == 0)
            ++maskClears_;
    }
    MaskChanged(mask);
    return true;
}

void SystemPortConnection::AbortWrites() {
    // The generation moves first, so a write woken by the event always sees it moved.
    abortGeneration_.fetch_add(1);
    SignalWriteAbort();
}

std::uint64_t SystemPortConnection::MaskClears() {
    std::lock_guard lock(waitMutex_);
    return maskClears_;
}

bool SystemPortConnection::TakeWake() {
    if (!wakePending_)
        return false;
    wakePending_ = false;
    return true;
}

std::optional<EventWaitOutcome> SystemPortConnection::EndedWithoutEvent(std::uint64_t clears,
                                                                        std::uint32_t* mask) {
    std::lock_guard lock(waitMutex_);
    if (TakeWake())
        return EventWaitOutcome::Woken;
    if (maskClears_ != clears)
        return EventWaitOutcome::Event; // SetCommMask(0): mask word 0
    if (mask != nullptr)
        *mask = mask_;
    return std::nullopt;
}

void SystemPortConnection::WaitForWake() {
    for (;;) {
        {
            std::lock_guard lock(waitMutex_);
            if (TakeWake())
                return;
        }
        if (closed_.load() || !SleepUntilWoken())
            return;
    }
}

void SystemPortConnection::WakeEventWait() {
    {
        std::lock_guard lock(waitMutex_);
        wakePending_ = true;
    }
    WakeWaiter();
}

} // namespace varnello
