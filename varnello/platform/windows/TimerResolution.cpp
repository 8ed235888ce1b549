// The timer resolution claim: timeBeginPeriod(1) and timeEndPeriod(1) in pairs, counted.
#include "varnello/platform/windows/TimerResolution.h"

#include <atomic>
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

namespace varnello {

namespace {

constexpr UINT kPeriodMs = 1;
std::atomic<int> raised{0};

// Windows 11 stops honouring a raise while the process's windows are all hidden or minimized,
// which would slow a free-mode poll whose window is minimized. A system without this control
// (before Windows 10, or Wine) refuses it, and nothing changes.
void KeepResolutionWhenHidden() {
    PROCESS_POWER_THROTTLING_STATE state{};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    state.ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
    state.StateMask = 0; // not ignored: the raise holds
    ::SetProcessInformation(::GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state);
}

} // namespace

TimerResolutionClaim::~TimerResolutionClaim() {
    Release();
}

bool TimerResolutionClaim::Raise() {
    if (held_)
        return true;
    KeepResolutionWhenHidden();
    if (::timeBeginPeriod(kPeriodMs) != TIMERR_NOERROR)
        return false;
    held_ = true;
    ++raised;
    return true;
}

void TimerResolutionClaim::Release() {
    if (!held_)
        return;
    ::timeEndPeriod(kPeriodMs);
    held_ = false;
    --raised;
}

int TimerResolutionClaim::RaisedCount() {
    return raised.load();
}

} // namespace varnello
