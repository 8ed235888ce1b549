// The Win32 widget set's note for a form: an owned pop-up of one line under the form's frame (above
// it when the screen has no room below), so that it covers none of the form's controls; it takes
// no focus and no input, and follows the form as it moves, hides and shows.
#pragma once

#include "window/win32/Win32Window.h"

#include <string>

class Win32Note final : public Win32Window {
public:
    explicit Win32Note(HWND form);
    ~Win32Note() override;

    // Shows `text` while the form shows; an empty text takes the note down.
    void SetNote(const std::string& text);
    const std::string& Text() const { return FText; }
    // Puts the note where the form now is (and shows or hides it with the form).
    void Follow();

    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    HWND FForm;
    std::string FText;
};
