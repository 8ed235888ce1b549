// Drives the modal windows of the thread under test from a second thread, as an operator would:
// it waits (with a deadline) for a window to show, reads it, and presses its buttons. Should a
// step fail, it keeps closing whatever the tested thread shows until the modal call returns, so
// that a failing test ends instead of hanging.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace window_driver {

using namespace std::chrono_literals;

struct StepFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

inline std::wstring ClassOf(HWND window) {
    wchar_t name[128] = {};
    ::GetClassNameW(window, name, static_cast<int>(std::size(name)));
    return name;
}

// The enumeration callback of both lists below: each window into the vector behind `found`.
inline BOOL CALLBACK CollectWindow(HWND window, LPARAM found) {
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    return TRUE;
}

inline std::vector<HWND> ThreadWindows(DWORD thread) {
    std::vector<HWND> windows;
    ::EnumThreadWindows(thread, CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

inline std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    ::EnumChildWindows(parent, CollectWindow, reinterpret_cast<LPARAM>(&children));
    return children;
}

// Waits until `find` gives a window, or fails the step after `timeout`.
inline HWND WaitFor(const std::function<HWND()>& find, const std::string& what,
                    std::chrono::milliseconds timeout = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (HWND found = find())
            return found;
        if (std::chrono::steady_clock::now() > deadline)
            throw StepFailed("timed out waiting for " + what);
        std::this_thread::sleep_for(10ms);
    }
}

inline void WaitUntil(const std::function<bool()>& holds, const std::string& what,
                      std::chrono::milliseconds timeout = 15s) {
    WaitFor([&] { return holds() ? ::GetDesktopWindow() : nullptr; }, what, timeout);
}

// A visible top-level window of `thread` of that class, owned by `owner` when it is given.
inline HWND FindShown(DWORD thread, const wchar_t* windowClass, HWND owner = nullptr) {
    for (HWND window : ThreadWindows(thread))
        if (::IsWindowVisible(window) && ClassOf(window) == windowClass &&
            (owner == nullptr || ::GetWindow(window, GW_OWNER) == owner))
            return window;
    return nullptr;
}

inline HWND WaitForShown(DWORD thread, const wchar_t* windowClass, HWND owner = nullptr) {
    return WaitFor([=] { return FindShown(thread, windowClass, owner); },
                   "a window of class " +
                       std::string(windowClass, windowClass + wcslen(windowClass)));
}

// Presses the button that backs out of `box`: Cancel, else No, else OK, else Abort. Only a
// button the box has: a box told of another one may end with it, and ours then comes back.
inline void PressAWayOut(HWND box) {
    for (const int id : {IDCANCEL, IDNO, IDOK, IDABORT})
        if (HWND button = ::GetDlgItem(box, id)) {
            ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                           reinterpret_cast<LPARAM>(button));
            return;
        }
}

// Runs `script` on a second thread against the windows of the calling thread. Construct it just
// before the modal call, call Finished() right after it returns.
class ModalDriver {
public:
    explicit ModalDriver(std::function<void(DWORD thread)> script)
        : FThread(::GetCurrentThreadId()), FWorker([this, script = std::move(script)] {
              try {
                  script(FThread);
              } catch (const std::exception& failure) {
                  FError = failure.what();
                  Rescue();
              }
          }) {}
    ~ModalDriver() { Finished(); }
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    // The modal call has returned: waits for the script, and gives its failure (empty: none).
    std::string Finished() {
        FReturned = true;
        if (FWorker.joinable())
            FWorker.join();
        return FError;
    }

private:
    void Rescue() {
        while (!FReturned) {
            for (HWND window : ThreadWindows(FThread))
                if (::IsWindowVisible(window))
                    PressAWayOut(window);
            std::this_thread::sleep_for(50ms);
        }
    }

    DWORD FThread;
    std::atomic<bool> FReturned{false};
    std::string FError;
    std::thread FWorker;
};

} // namespace window_driver
