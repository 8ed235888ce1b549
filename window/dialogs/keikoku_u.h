// The warning shown when a write to the servo is refused: the bus wiring is probably wrong. A
// fixed 251 x 101 dialog with three lines of text and an OK button; nothing else. Each widget set
// builds it from this description.
#pragma once

#include "window/controls/Controls.h"

#include <string>
#include <vector>

struct WriteRefusalDialog {
    struct Line {
        std::string name;
        int x, y;
        std::string text;
        bool black; // the headline stays black whatever the desktop's text colour is
    };
    std::string name = "TitleForm";
    std::string caption;
    int width = 251, height = 101;
    std::vector<Line> lines;
    std::string buttonName = "Button1";
    std::string buttonCaption = "OK";
    TRect button{84, 72, 75, 25};
};

// The dialog in the window's language.
WriteRefusalDialog DescribeWriteRefusal();

// Shows the warning application-modal until the operator closes it. Returns how it was closed;
// callers carry on the same way whichever way it was.
int ExecWriteRefusal();
