// Makes a box modal over every window of the calling thread, as the other widget sets' boxes are
// application-modal: the system's own modality covers only the owner.
#pragma once

#include <vector>
#include <windows.h>

// Disables the thread's enabled top-level windows for its lifetime, except `owner`, which the
// box's own modal loop disables and enables again (enabling it here first would let it take the
// activation before the box is gone). Only the windows it disabled are enabled again.
class TaskModalScope {
public:
    explicit TaskModalScope(HWND owner);
    ~TaskModalScope();
    TaskModalScope(const TaskModalScope&) = delete;
    TaskModalScope& operator=(const TaskModalScope&) = delete;

private:
    HWND FOwner;
    std::vector<HWND> FDisabled;
};
