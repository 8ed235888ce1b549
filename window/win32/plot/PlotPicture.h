// The position plot's picture drawn with GDI, the same on screen and in the PNG: the frame, the
// grid, one line of the position against time, the position's scale on the left, the angle's on
// the right and time at the bottom, each on the round ticks of PlotAxes.
#pragma once

#include "window/plot/PlotAxes.h"

#include <windows.h>

// The line's colour; nothing else in the picture has it, so a test finds the line by it.
inline constexpr COLORREF kPlotLineColour = RGB(0x1F, 0x6F, 0xC0);

// Where the scales lie in a picture of `size` drawn in `font`: the frame's edges in pixels, the
// data's ends drawn on them (the lowest position on `bottom`, the first second on `left`).
struct PlotFrame {
    int left = 0, top = 0, right = 0, bottom = 0;
};
PlotFrame FrameFor(HDC dc, SIZE size, HFONT font, const PlotAxes& axes);

// Draws the whole picture over the rectangle (0, 0)..size of `dc`.
void DrawPlot(HDC dc, SIZE size, HFONT font, const PositionHistory& history);
