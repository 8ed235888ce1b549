// The plot's three scales on round values, for every widget set: time at the bottom, the position
// on the left, and on the right the same line read in degrees.
#pragma once

#include "window/plot/PositionHistory.h"

#include <string>
#include <vector>

struct AxisTick {
    double value = 0;  // in the scale's own unit
    std::string label; // the value as the scale shows it: "0.2", "-10", never "-0"
};

// A scale from `low` to `high`, its ticks ascending, each a whole multiple of `step`, which is
// 1, 2 or 5 times a power of ten.
struct AxisScale {
    double low = 0;
    double high = 1;
    double step = 1;
    std::vector<AxisTick> ticks;
};

struct PlotAxes {
    AxisScale time;     // seconds; starts and ends on a tick
    AxisScale position; // device units; starts and ends on a tick, and leaves the line a margin
    // Degrees: its ends are the position scale's ends in degrees, so one line reads on both; its
    // ticks are round angles and fall where DegreesPosition puts them, not on the position's.
    AxisScale angle;
};

// The scales for the samples the history holds now. An empty history shows the first second
// around 0 degrees, a single sample the second from it; a flat line gets a narrow band around it.
PlotAxes AxesFor(const PositionHistory& history);

// The smallest round step at least `least` that covers [low, high] in at most `maxIntervals`,
// the scale widened outward to the ticks next to each end. `low` must not exceed `high`; a scale
// with no span gets one interval.
AxisScale RoundScale(double low, double high, int maxIntervals, double least);

// [low, high] kept as it is, with round ticks inside it, at most `maxIntervals` apart in all.
AxisScale TicksWithin(double low, double high, int maxIntervals, double least);

// `value` with `decimals` digits after the point, without a sign where every digit is 0.
std::string TickLabel(double value, int decimals);
