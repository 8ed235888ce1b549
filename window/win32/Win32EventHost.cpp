// The message pump of the window's thread. A wait is MsgWaitForMultipleObjectsEx on the one handle
// it awaits and the thread's queue; every watched handle has a wait of the system's thread pool
// that posts a message here once it turns ready, and is armed again after its callback has run,
// so a callback never runs inside itself.
#include "window/win32/Win32EventHost.h"

#include "varnello/platform/WakeEvent.h"
#include "window/controls/ErrorReport.h"
#include "window/win32/Win32Window.h"

#include <algorithm>
#include <utility>
#include <windows.h>

using namespace varnello;

namespace {

constexpr UINT kWatchReady = WM_APP + 1;
constexpr wchar_t kHostClass[] = L"VarnelloEventHost";

bool IsKeyboardMessage(UINT message) {
    return message >= WM_KEYFIRST && message <= WM_KEYLAST;
}

} // namespace

struct Win32EventHost::Watched {
    HWND window = nullptr;
    unsigned id = 0;
    HANDLE handle = nullptr;
    std::function<void()> onReadable;
    HANDLE registration = nullptr;
    bool active = true;
};

struct Win32EventHost::Timed {
    std::function<void()> action;
    bool once = false;
    bool running = false;
};

class Win32EventHost::Impl {
public:
    static VOID CALLBACK Ready(PVOID context, BOOLEAN /*timedOut*/) {
        const auto* watched = static_cast<const Watched*>(context);
        ::PostMessageW(watched->window, kWatchReady, watched->id, 0);
    }

    static void Arm(Watched& watched) {
        if (!::RegisterWaitForSingleObject(&watched.registration, watched.handle, &Ready, &watched,
                                           INFINITE, WT_EXECUTEONLYONCE | WT_EXECUTEINWAITTHREAD))
            watched.registration = nullptr;
    }

    static void Disarm(Watched& watched, bool waitForCallback) {
        if (!watched.registration)
            return;
        ::UnregisterWaitEx(watched.registration, waitForCallback ? INVALID_HANDLE_VALUE : nullptr);
        watched.registration = nullptr;
    }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* host = reinterpret_cast<Win32EventHost*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (host && message == kWatchReady) {
            host->WatchReady(static_cast<unsigned>(wParam));
            return 0;
        }
        if (host && message == WM_TIMER) {
            host->TimerDue(static_cast<unsigned>(wParam));
            return 0;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
};

class Win32EventHost::HostWatch final : public Watch {
public:
    HostWatch(Win32EventHost& host, std::shared_ptr<Watched> watched)
        : FHost(host), FWatched(std::move(watched)) {}
    ~HostWatch() override {
        FWatched->active = false;
        Impl::Disarm(*FWatched, true);
        FHost.FWatched.erase(FWatched->id);
    }

private:
    Win32EventHost& FHost;
    std::shared_ptr<Watched> FWatched;
};

class Win32EventHost::HostWait final : public Wait {
public:
    explicit HostWait(Win32EventHost& host) : FHost(host) {}

    void Run(WaitHandle handle, std::optional<Clock::time_point> deadline) override {
        FRunning = true;
        FQuit = false;
        FHandle = handle;
        const auto stop = [this] { return FQuit; };
        while (!FQuit && !FHost.FQuitPosted) {
            if (FHost.Turn(FHandle, deadline, stop))
                break;
            if (deadline && Clock::now() >= *deadline)
                break;
        }
        FHandle = kNoWaitHandle;
        FRunning = false;
    }

    void Quit() override {
        if (!FRunning)
            return;
        FQuit = true;
        FHandle = kNoWaitHandle; // the owner may close it straight away
    }

private:
    Win32EventHost& FHost;
    bool FRunning = false;
    bool FQuit = false;
    WaitHandle FHandle = kNoWaitHandle;
};

Win32EventHost::Win32EventHost() {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = &Impl::WindowProc;
    type.hInstance = ::GetModuleHandleW(nullptr);
    type.lpszClassName = kHostClass;
    ::RegisterClassExW(&type); // fails harmlessly when a second host registers it again
    HWND window = ::CreateWindowExW(0, kHostClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    type.hInstance, nullptr);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    FWindow = window;
}

Win32EventHost::~Win32EventHost() {
    for (auto& [id, watched] : FWatched)
        Impl::Disarm(*watched, true);
    ::DestroyWindow(static_cast<HWND>(FWindow));
}

std::unique_ptr<EventHost::Watch> Win32EventHost::WatchReadable(WaitHandle handle,
                                                                std::function<void()> onReadable) {
    auto watched = std::make_shared<Watched>();
    watched->window = static_cast<HWND>(FWindow);
    watched->id = FNextId++;
    watched->handle = handle;
    watched->onReadable = std::move(onReadable);
    FWatched[watched->id] = watched;
    Impl::Arm(*watched);
    return std::make_unique<HostWatch>(*this, std::move(watched));
}

std::unique_ptr<EventHost::Signal> Win32EventHost::NewSignal(std::function<void()> onRaised) {
    return NewWakeSignal(*this, std::move(onRaised));
}

std::unique_ptr<EventHost::Wait> Win32EventHost::NewWait() {
    return std::make_unique<HostWait>(*this);
}

void Win32EventHost::WatchReady(unsigned id) {
    const auto found = FWatched.find(id);
    if (found == FWatched.end())
        return; // the watch ended after its handle turned ready
    const std::shared_ptr<Watched> watched = found->second;
    Impl::Disarm(*watched, false); // it has fired; the system still wants it unregistered
    FireEvent(watched->onReadable);
    if (watched->active)
        Impl::Arm(*watched);
}

unsigned Win32EventHost::StartTimer(std::chrono::milliseconds interval,
                                    std::function<void()> action, bool once) {
    const unsigned id = FNextId++;
    FTimed[id] = std::make_shared<Timed>(Timed{std::move(action), once});
    const auto ms = static_cast<UINT>(
        std::clamp<long long>(interval.count(), USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM));
    ::SetTimer(static_cast<HWND>(FWindow), id, ms, nullptr);
    return id;
}

void Win32EventHost::StopTimer(unsigned id) {
    ::KillTimer(static_cast<HWND>(FWindow), id);
    FTimed.erase(id);
}

void Win32EventHost::TimerDue(unsigned id) {
    const auto found = FTimed.find(id);
    if (found == FTimed.end()) {
        ::KillTimer(static_cast<HWND>(FWindow), id);
        return;
    }
    const std::shared_ptr<Timed> timed = found->second;
    if (timed->running)
        return; // a tick inside its own handler's wait is skipped, as a tick that comes late
    if (timed->once)
        StopTimer(id);
    timed->running = true;
    FireEvent(timed->action);
    timed->running = false;
}

void Win32EventHost::After(std::chrono::milliseconds delay, std::function<void()> action) {
    StartTimer(delay, std::move(action), true);
}

bool Win32EventHost::Turn(WaitHandle handle, std::optional<Clock::time_point> deadline,
                          const std::function<bool()>& stop) {
    // While a pause holds input back, only posted and sent messages, timers and repaints are
    // taken; the operator's input stays in the queue until the pause is over.
    const UINT filter = FPausing > 0 ? (PM_QS_POSTMESSAGE | PM_QS_PAINT | PM_QS_SENDMESSAGE) : 0;
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | filter)) {
        if (message.message == WM_QUIT) {
            FQuitPosted = true;
            return false;
        }
        Dispatch(&message);
        if (stop && stop())
            return false;
    }
    DWORD timeout = INFINITE;
    if (deadline) {
        // Rounded up: a wait that ends early would only be made again.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
        timeout = static_cast<DWORD>(std::clamp<long long>(left.count(), 0, INFINITE - 1));
    }
    const DWORD wake =
        FPausing > 0 ? (QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_SENDMESSAGE) : QS_ALLINPUT;
    HANDLE handles[1] = {handle};
    const DWORD count = handle != kNoWaitHandle ? 1 : 0;
    const DWORD result =
        ::MsgWaitForMultipleObjectsEx(count, handles, timeout, wake, MWMO_INPUTAVAILABLE);
    // A handle that cannot be waited for ends its wait rather than spin the loop.
    return count == 1 && (result == WAIT_OBJECT_0 || result == WAIT_FAILED);
}

void Win32EventHost::Dispatch(void* raw) {
    MSG& message = *static_cast<MSG*>(raw);
    // Tab and the arrow keys move between the form's controls as in a dialog.
    if (IsKeyboardMessage(message.message)) {
        HWND root = ::GetAncestor(message.hwnd, GA_ROOT);
        if (root && IsFormWindow(root) && ::IsDialogMessageW(root, &message))
            return;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

bool Win32EventHost::RunUntil(const std::function<bool()>& done,
                              std::optional<Clock::time_point> deadline) {
    while (!done()) {
        if (FQuitPosted || (deadline && Clock::now() >= *deadline))
            return false;
        Turn(kNoWaitHandle, deadline, done);
    }
    return true;
}

void Win32EventHost::ProcessPending() {
    Turn(kNoWaitHandle, Clock::now(), {});
}

void Win32EventHost::Pause(std::chrono::milliseconds time) {
    const auto deadline = Clock::now() + time;
    ++FPausing;
    while (!FQuitPosted && Clock::now() < deadline)
        Turn(kNoWaitHandle, deadline, {});
    --FPausing;
}

Win32EventHost& Win32Host() {
    static Win32EventHost host;
    return host;
}
