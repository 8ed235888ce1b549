// The Win32 widget set's event loop, and the serial component's event host on it: one message
// pump for the window's thread. Watched handles are waited for by the system's wait threads,
// which post a message to the loop, so they are served wherever messages are: in our own waits,
// and in the system's modal loops too (a menu, a message box, a scroll bar's drag).
#pragma once

#include "varnello/serial/EventHost.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class Win32EventHost final : public varnello::EventHost {
public:
    Win32EventHost();
    ~Win32EventHost() override;
    Win32EventHost(const Win32EventHost&) = delete;
    Win32EventHost& operator=(const Win32EventHost&) = delete;

    std::unique_ptr<Watch> WatchReadable(varnello::WaitHandle handle,
                                         std::function<void()> onReadable) override;
    std::unique_ptr<Signal> NewSignal(std::function<void()> onRaised) override;
    std::unique_ptr<Wait> NewWait() override;

    // Runs the loop until `done` holds (asked after every message) or `deadline` passes; whether
    // `done` held.
    bool RunUntil(const std::function<bool()>& done,
                  std::optional<Clock::time_point> deadline = std::nullopt);
    // Handles the messages that are waiting, then returns.
    void ProcessPending();
    // Runs the loop for `time` with the operator's input left in the queue until it ends.
    void Pause(std::chrono::milliseconds time);
    // Runs `action` once from the loop after `delay` (a system timer, so also inside the
    // system's modal loops).
    void After(std::chrono::milliseconds delay, std::function<void()> action);
    // A system timer on the loop's window (rounded to the system's tick): `action` runs every
    // `interval`, or once; a tick that comes while its own action runs is skipped.
    unsigned StartTimer(std::chrono::milliseconds interval, std::function<void()> action,
                        bool once = false);
    void StopTimer(unsigned id);

    // True once someone posted WM_QUIT to the thread; the loops then stop.
    bool QuitPosted() const { return FQuitPosted; }

    // The loop's own hidden window, which the timers of the set use as well.
    void* MessageWindow() const { return FWindow; }

private:
    class Impl;
    class HostWatch;
    class HostWait;
    struct Watched;
    struct Timed;
    void WatchReady(unsigned id);
    void TimerDue(unsigned id);
    void Dispatch(void* message);
    // One turn of the pump: handles what waits, then sleeps until a message, `handle` or the
    // deadline; true when `handle` turned ready.
    bool Turn(varnello::WaitHandle handle, std::optional<Clock::time_point> deadline,
              const std::function<bool()>& stop);

    void* FWindow = nullptr; // HWND
    int FPausing = 0;
    bool FQuitPosted = false;
    unsigned FNextId = 1;
    std::map<unsigned, std::shared_ptr<Watched>> FWatched;
    std::map<unsigned, std::shared_ptr<Timed>> FTimed;
};

Win32EventHost& Win32Host();
