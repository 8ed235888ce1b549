// Round scales: steps of 1, 2 or 5 times a power of ten, each tick computed as a whole multiple of
// the step so that it is the double nearest to its decimal value (0.3, not 0.30000000000000004).
#include "window/plot/PlotAxes.h"

#include <algorithm>
#include <cmath>

namespace {

// A plot a few hundred pixels high or wide keeps its labels apart with ten intervals or fewer.
constexpr int kMaxIntervals = 10;
constexpr double kLeastTimeStep = 0.001; // the CSV's resolution
constexpr double kLeastPositionStep = 1; // positions are whole units
constexpr double kLeastAngleStep = 0.01;
constexpr double kEmptySeconds = 1;
// A flat line gets this many units either side; any other line a twentieth of its span, so that
// a step to a round target does not run along the frame.
constexpr double kFlatMargin = 25;
constexpr double kMarginShare = 0.05;
// A value this close to a tick (in steps) lies on it: a product of decimals is a hair off.
constexpr double kOnTick = 1e-6;

double PowerOfTen(int exponent) {
    double power = 1; // exact up to 10^22, far beyond any scale here
    for (int i = 0; i < exponent; ++i)
        power *= 10;
    return power;
}

class RoundStep {
public:
    // The power of ten at or just below `value`, but not below `least`.
    static RoundStep Near(double value, double least) {
        double start = std::max(value, least);
        if (!(start > 0) || !std::isfinite(start)) // no span and no least: any power will do
            start = 1;
        const int exponent = static_cast<int>(std::floor(std::log10(start)));
        RoundStep step{1, exponent};
        while (step.Value() < least * (1 - kOnTick))
            step = step.Next();
        return step;
    }

    // n steps, as the double nearest the decimal: a division by an exact power of ten rounds once.
    double Times(double n) const {
        const double scaled = n * mantissa_;
        const double value =
            exponent_ >= 0 ? scaled * PowerOfTen(exponent_) : scaled / PowerOfTen(-exponent_);
        return value + 0.0; // -0 becomes 0
    }
    double Value() const { return Times(1); }
    // How many steps `x` is from 0.
    double Count(double x) const {
        return (exponent_ >= 0 ? x / PowerOfTen(exponent_) : x * PowerOfTen(-exponent_)) /
               mantissa_;
    }
    int Decimals() const { return std::max(0, -exponent_); }
    RoundStep Next() const {
        if (mantissa_ == 1)
            return {2, exponent_};
        if (mantissa_ == 2)
            return {5, exponent_};
        return {1, exponent_ + 1};
    }

private:
    RoundStep(int mantissa, int exponent) : mantissa_(mantissa), exponent_(exponent) {}

    int mantissa_;
    int exponent_;
};

// The first and last tick of a scale in steps from 0: outward from [low, high], or inward.
struct TickSpan {
    double first;
    double last;
};

TickSpan Outward(const RoundStep& step, double low, double high) {
    const double first = std::floor(step.Count(low) + kOnTick);
    return {first, std::max(first + 1, std::ceil(step.Count(high) - kOnTick))};
}

TickSpan Inward(const RoundStep& step, double low, double high) {
    return {std::ceil(step.Count(low) - kOnTick), std::floor(step.Count(high) + kOnTick)};
}

template <class Span>
AxisScale Scale(double low, double high, int maxIntervals, double least, bool widen, Span span) {
    maxIntervals = std::max(1, maxIntervals);
    RoundStep step = RoundStep::Near((high - low) / maxIntervals, least);
    TickSpan ticks = span(step, low, high);
    // Each step is at most 2.5 times the one before, so a few rounds reach the count.
    while (ticks.last - ticks.first > maxIntervals) {
        step = step.Next();
        ticks = span(step, low, high);
    }
    AxisScale scale;
    scale.step = step.Value();
    scale.low = widen ? step.Times(ticks.first) : low;
    scale.high = widen ? step.Times(ticks.last) : high;
    for (double n = ticks.first; n <= ticks.last; ++n) {
        const double value = step.Times(n);
        scale.ticks.push_back({value, TickLabel(value, step.Decimals())});
    }
    return scale;
}

} // namespace

AxisScale RoundScale(double low, double high, int maxIntervals, double least) {
    return Scale(low, high, maxIntervals, least, true, Outward);
}

AxisScale TicksWithin(double low, double high, int maxIntervals, double least) {
    return Scale(low, high, maxIntervals, least, false, Inward);
}

std::string TickLabel(double value, int decimals) {
    std::string text = FixedDecimals(value, decimals);
    if (text.front() == '-' && text.find_first_of("123456789") == std::string::npos)
        text.erase(0, 1);
    return text;
}

PlotAxes AxesFor(const PositionHistory& history) {
    const auto& samples = history.Samples();
    double first = 0, last = kEmptySeconds;
    double low = DegreesPosition(0), high = low;
    if (!samples.empty()) {
        const auto [earliest, latest] =
            std::minmax_element(samples.begin(), samples.end(),
                                [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
        const auto [lowest, highest] =
            std::minmax_element(samples.begin(), samples.end(), [](const auto& a, const auto& b) {
                return a.position < b.position;
            });
        first = earliest->seconds;
        last = latest->seconds > first ? latest->seconds : first + kEmptySeconds;
        low = lowest->position;
        high = highest->position;
    }
    const double margin = high > low ? (high - low) * kMarginShare : kFlatMargin;
    PlotAxes axes;
    axes.time = RoundScale(first, last, kMaxIntervals, kLeastTimeStep);
    axes.position = RoundScale(low - margin, high + margin, kMaxIntervals, kLeastPositionStep);
    axes.angle = TicksWithin(PositionDegrees(axes.position.low),
                             PositionDegrees(axes.position.high), kMaxIntervals, kLeastAngleStep);
    return axes;
}
