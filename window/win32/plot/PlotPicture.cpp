// The plot's picture in GDI. Margins follow the labels' widths in the given font, so long labels
// ("-2000", "354.4") never run into the frame; the titles sit above the vertical scales and below
// the time scale, so no text needs turning.
#include "window/win32/plot/PlotPicture.h"

#include "varnello/system/WindowsText.h"
#include "window/translations/Translation.h"

#include <algorithm>
#include <cmath>
#include <vector>

using varnello::windows_text::WideFromUtf8;

namespace {

constexpr int kTick = 4;    // a tick's length outside the frame
constexpr int kPadding = 6; // between a label and the picture's edge or its tick
constexpr COLORREF kBackground = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kFrameColour = RGB(0x50, 0x50, 0x50);
constexpr COLORREF kGridColour = RGB(0xE4, 0xE4, 0xE4);
constexpr COLORREF kTextColour = RGB(0x20, 0x20, 0x20);
// The position's title stands for a legend: the line's hue, a shade darker, so that the line's
// own colour stays the line's alone.
constexpr COLORREF kTitleColour = RGB(0x18, 0x58, 0x9A);
constexpr int kLineWidth = 2;

// Selects a GDI object into a DC for one scope, and deletes it after when it was made for it.
class Selected {
public:
    Selected(HDC dc, HGDIOBJ object, bool owned = true)
        : FDc(dc), FObject(object), FOld(::SelectObject(dc, object)), FOwned(owned) {}
    ~Selected() {
        ::SelectObject(FDc, FOld);
        if (FOwned)
            ::DeleteObject(FObject);
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC FDc;
    HGDIOBJ FObject;
    HGDIOBJ FOld;
    bool FOwned;
};

SIZE TextSize(HDC dc, const std::wstring& text) {
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

int WidestLabel(HDC dc, const AxisScale& scale) {
    int widest = 0;
    for (const AxisTick& tick : scale.ticks)
        widest = std::max<int>(widest, TextSize(dc, WideFromUtf8(tick.label)).cx);
    return widest;
}

// `align` is the system's TA_LEFT, TA_CENTER or TA_RIGHT about x; y is the text's middle.
void Label(HDC dc, int x, int y, const std::string& text, UINT align, COLORREF colour) {
    const std::wstring wide = WideFromUtf8(text);
    ::SetTextAlign(dc, align | TA_TOP | TA_NOUPDATECP);
    ::SetTextColor(dc, colour);
    ::TextOutW(dc, x, y - TextSize(dc, wide).cy / 2, wide.c_str(), static_cast<int>(wide.size()));
}

void Segment(HDC dc, int x1, int y1, int x2, int y2) {
    ::MoveToEx(dc, x1, y1, nullptr);
    ::LineTo(dc, x2, y2);
}

// Pixels of a value on a scale drawn from `from` (its low end) to `to` (its high end).
int Place(const AxisScale& scale, double value, int from, int to) {
    return static_cast<int>(
        std::lround(from + (value - scale.low) / (scale.high - scale.low) * (to - from)));
}

} // namespace

PlotFrame FrameFor(HDC dc, SIZE size, HFONT font, const PlotAxes& axes) {
    Selected selected(dc, font, false);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    const int line = metrics.tmHeight;
    PlotFrame frame;
    frame.left = kPadding + WidestLabel(dc, axes.position) + kTick + kPadding / 2;
    frame.right = size.cx - (kPadding + WidestLabel(dc, axes.angle) + kTick + kPadding / 2);
    frame.top = kPadding + line + kPadding;
    frame.bottom = size.cy - (kPadding + 2 * line + kTick + kPadding);
    // A window shrunk to nothing still gets a frame of a pixel, drawn over its labels.
    frame.right = std::max(frame.right, frame.left + 1);
    frame.bottom = std::max(frame.bottom, frame.top + 1);
    return frame;
}

void DrawPlot(HDC dc, SIZE size, HFONT font, const PositionHistory& history) {
    const PlotAxes axes = AxesFor(history);
    const PlotFrame frame = FrameFor(dc, size, font, axes);
    const auto x = [&](double seconds) {
        return Place(axes.time, seconds, frame.left, frame.right);
    };
    const auto y = [&](double position) {
        return Place(axes.position, position, frame.bottom, frame.top);
    };

    const RECT whole{0, 0, size.cx, size.cy};
    const HBRUSH background = ::CreateSolidBrush(kBackground);
    ::FillRect(dc, &whole, background);
    ::DeleteObject(background);
    Selected selectedFont(dc, font, false);
    ::SetBkMode(dc, TRANSPARENT);
    {
        Selected grid(dc, ::CreatePen(PS_SOLID, 1, kGridColour));
        for (const AxisTick& tick : axes.position.ticks)
            Segment(dc, frame.left, y(tick.value), frame.right, y(tick.value));
        for (const AxisTick& tick : axes.time.ticks)
            Segment(dc, x(tick.value), frame.top, x(tick.value), frame.bottom);
    }
    {
        Selected pen(dc, ::CreatePen(PS_SOLID, 1, kFrameColour));
        Selected hollow(dc, ::GetStockObject(HOLLOW_BRUSH), false);
        ::Rectangle(dc, frame.left, frame.top, frame.right + 1, frame.bottom + 1);
        for (const AxisTick& tick : axes.position.ticks) {
            Segment(dc, frame.left - kTick, y(tick.value), frame.left, y(tick.value));
            Label(dc, frame.left - kTick - kPadding / 2, y(tick.value), tick.label, TA_RIGHT,
                  kTextColour);
        }
        for (const AxisTick& tick : axes.angle.ticks) {
            const int at = y(DegreesPosition(tick.value));
            Segment(dc, frame.right, at, frame.right + kTick + 1, at);
            Label(dc, frame.right + kTick + kPadding / 2, at, tick.label, TA_LEFT, kTextColour);
        }
        TEXTMETRICW metrics{};
        ::GetTextMetricsW(dc, &metrics);
        const int labelsMiddle = frame.bottom + kTick + kPadding / 2 + metrics.tmHeight / 2;
        for (const AxisTick& tick : axes.time.ticks) {
            Segment(dc, x(tick.value), frame.bottom, x(tick.value), frame.bottom + kTick + 1);
            Label(dc, x(tick.value), labelsMiddle, tick.label, TA_CENTER, kTextColour);
        }
        const int titlesMiddle = kPadding + metrics.tmHeight / 2;
        Label(dc, kPadding, titlesMiddle, Tr("PlotWindow", "位置"), TA_LEFT, kTitleColour);
        Label(dc, size.cx - kPadding, titlesMiddle, Tr("PlotWindow", "角度 [°]"), TA_RIGHT,
              kTextColour);
        Label(dc, (frame.left + frame.right) / 2, labelsMiddle + metrics.tmHeight,
              Tr("PlotWindow", "時間 [s]"), TA_CENTER, kTextColour);
    }

    const auto& samples = history.Samples();
    if (samples.empty())
        return;
    std::vector<POINT> points;
    points.reserve(samples.size());
    for (const PositionSample& sample : samples)
        points.push_back({x(sample.seconds), y(sample.position)});
    if (points.size() == 1) // a lone sample is a dot
        points.push_back({points.front().x + 1, points.front().y});
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, frame.left, frame.top, frame.right + 1, frame.bottom + 1);
    {
        Selected pen(dc, ::CreatePen(PS_SOLID, kLineWidth, kPlotLineColour));
        ::Polyline(dc, points.data(), static_cast<int>(points.size()));
    }
    ::RestoreDC(dc, saved);
}
