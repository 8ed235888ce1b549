// The thread-wide modality of the Win32 widget set's boxes.
#include "window/win32/dialogs/TaskModal.h"

namespace {

struct Collection {
    HWND owner;
    std::vector<HWND>* windows;
};

BOOL CALLBACK CollectEnabled(HWND window, LPARAM lParam) {
    auto* collection = reinterpret_cast<Collection*>(lParam);
    if (window != collection->owner && ::IsWindowEnabled(window) && ::IsWindowVisible(window))
        collection->windows->push_back(window);
    return TRUE;
}

} // namespace

TaskModalScope::TaskModalScope(HWND owner) : FOwner(owner) {
    Collection collection{owner, &FDisabled};
    ::EnumThreadWindows(::GetCurrentThreadId(), CollectEnabled,
                        reinterpret_cast<LPARAM>(&collection));
    for (const HWND window : FDisabled)
        ::EnableWindow(window, FALSE);
}

TaskModalScope::~TaskModalScope() {
    for (const HWND window : FDisabled)
        if (::IsWindow(window))
            ::EnableWindow(window, TRUE);
}
