// The system timer's resolution raised to 1 ms while a claim holds it. Windows ends waits and
// timers on its tick, about 15.6 ms unless a program asks for more: a 10 ms wait would last
// 15.6 ms and a 100 ms poll would drift by a tick. An open port holds a claim.
#pragma once

namespace varnello {

class TimerResolutionClaim {
public:
    TimerResolutionClaim() = default;
    ~TimerResolutionClaim();
    TimerResolutionClaim(const TimerResolutionClaim&) = delete;
    TimerResolutionClaim& operator=(const TimerResolutionClaim&) = delete;

    // Raises the resolution unless this claim holds a raise already. False when the system
    // refuses it; waits then keep the system's tick, and nothing else changes.
    bool Raise();
    // Gives this claim's raise back; nothing when it holds none.
    void Release();
    bool Held() const { return held_; }

    // How many claims hold a raise in this process, for tests that check every raise is given
    // back.
    static int RaisedCount();

private:
    bool held_ = false;
};

} // namespace varnello
