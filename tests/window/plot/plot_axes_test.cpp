// The plot's scales: round steps and ticks, ends on ticks, the angle scale as the position scale
// read in degrees, and labels without floating-point noise.
#include "window/plot/PlotAxes.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Checks scales at three levels: the number helpers TickLabel, PositionDegrees and
// DegreesPosition; RoundScale and TicksWithin on plain ranges; and AxesFor, which turns a
// PositionHistory into time, position and angle scales. ExpectScale compares a scale with a table
// row after ExpectRound has checked the rules that hold for any scale. Time and position end on
// ticks, while the angle scale takes its ends from the position scale and so may end between
// ticks.
struct Expected {
    // The ends of the scale, not its outer ticks: {-16.875, 84.375, 10, "-10", "80", 10} runs past
    // its first and last tick on both sides.
    double low, high, step;
    const char* first; // the first tick's label
    const char* last;
    std::size_t ticks;
};

// What every scale keeps to: a round step, ticks that are whole multiples of it in order within
// the scale, each label the exact decimal of its tick.
void ExpectRound(const AxisScale& scale, const std::string& what) {
    SCOPED_TRACE(what);
    // The power of ten under the step: 0.02 gives -2, and so a mantissa of 2. The small nudge
    // keeps a logarithm that lands just below a whole number from being floored one too low, which
    // would turn a mantissa of 1 into 10.
    const double exponent = std::floor(std::log10(scale.step) + 1e-9);
    const double mantissa = scale.step / std::pow(10.0, exponent);
    EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 ||
                std::abs(mantissa - 5) < 1e-9)
        << scale.step;
    ASSERT_GE(scale.ticks.size(), 2u);
    // Ten intervals at most, so eleven ticks counting both ends.
    EXPECT_LE(scale.ticks.size(), 11u);
    for (std::size_t i = 0; i < scale.ticks.size(); ++i) {
        const AxisTick& tick = scale.ticks[i];
        // A tick of 0.14 at step 0.02 is 7 steps; the tolerance allows for binary division.
        const double steps = tick.value / scale.step;
        EXPECT_NEAR(steps, std::round(steps), 1e-6) << tick.label;
        // "0.3" reads back as the tick itself, not as 0.30000000000000004.
        EXPECT_EQ(std::stod(tick.label), tick.value) << tick.label;
        // A minus sign needs a digit other than zero after it: "-0.2" passes, "-0.00" does not.
        if (tick.label.front() == '-') {
            EXPECT_NE(tick.label.find_first_of("123456789"), std::string::npos) << tick.label;
        }
        EXPECT_GE(tick.value, scale.low - scale.step * 1e-6);
        EXPECT_LE(tick.value, scale.high + scale.step * 1e-6);
        // Being multiples of the step would still allow a gap; this shows that no tick is skipped
        // or repeated.
        if (i > 0) {
            EXPECT_NEAR(tick.value - scale.ticks[i - 1].value, scale.step, scale.step * 1e-9);
        }
    }
}

void ExpectScale(const AxisScale& scale, const Expected& expected, const std::string& what) {
    ExpectRound(scale, what);
    SCOPED_TRACE(what);
    EXPECT_DOUBLE_EQ(scale.low, expected.low);
    EXPECT_DOUBLE_EQ(scale.high, expected.high);
    EXPECT_DOUBLE_EQ(scale.step, expected.step);
    // Fatal, because front() and back() below are undefined on an empty list.
    ASSERT_EQ(scale.ticks.size(), expected.ticks);
    EXPECT_EQ(scale.ticks.front().label, expected.first);
    EXPECT_EQ(scale.ticks.back().label, expected.last);
}

struct HistoryCase {
    const char* name;
    std::vector<PositionSample> samples;
    Expected time, position, angle;
};

TEST(PlotAxes, ScalesForHistories) {
    // An hour of samples from 3600 to 7200 s, with positions cycling through 7500 to 8100.
    std::vector<PositionSample> longRun, wholeRange;
    for (int i = 0; i <= 100; ++i)
        longRun.push_back({3600.0 + i * 36.0, 7500 + (i % 7) * 100});
    for (int p = 0; p <= 16383; p += 163)
        wholeRange.push_back({p * 0.001, p});
    // The loop's last multiple of 163 is 16300, so the top of the range is added by hand.
    wholeRange.push_back({16.383, 16383});

    // Angle rows follow from 7500 being 0 degrees and 4000 positions being 135: 7475 is -0.84375
    // degrees, so with step 0.2 the first tick inside is -0.8. An empty history is centred on
    // 7500, and a flat one on its own value, 25 positions to either side.
    const HistoryCase cases[] = {
        {"empty: the first second around 0 degrees",
         {},
         {0, 1, 0.1, "0.0", "1.0", 11},
         {7475, 7525, 5, "7475", "7525", 11},
         {PositionDegrees(7475), PositionDegrees(7525), 0.2, "-0.8", "0.8", 9}},
        {"a single sample: the second from it",
         {{5.0, 9000}},
         {5, 6, 0.1, "5.0", "6.0", 11},
         {8975, 9025, 5, "8975", "9025", 11},
         {PositionDegrees(8975), PositionDegrees(9025), 0.2, "49.8", "51.4", 9}},
        {"a flat line",
         {{0.2, 11500}, {0.3, 11500}, {0.4, 11500}},
         {0.2, 0.4, 0.02, "0.20", "0.40", 11},
         {11475, 11525, 5, "11475", "11525", 11},
         {PositionDegrees(11475), PositionDegrees(11525), 0.2, "134.2", "135.8", 9}},
        {"a step to a round target keeps off the frame",
         {{0.001, 7500}, {0.063, 8000}, {0.125, 9000}, {1.5, 9500}},
         {0, 1.6, 0.2, "0.0", "1.6", 9},
         {7000, 10000, 500, "7000", "10000", 7},
         {-16.875, 84.375, 10, "-10", "80", 10}},
        {"the first milliseconds",
         {{0.001, 7400}, {0.125, 7300}},
         {0, 0.14, 0.02, "0.00", "0.14", 8},
         {7280, 7420, 20, "7280", "7420", 8},
         {PositionDegrees(7280), PositionDegrees(7420), 0.5, "-7.0", "-3.0", 9}},
        {"hours since the run began",
         longRun,
         {3500, 7500, 500, "3500", "7500", 9},
         {7400, 8200, 100, "7400", "8200", 9},
         {-3.375, 23.625, 5, "0", "20", 5}},
        {"the command's whole range",
         wholeRange,
         {0, 18, 2, "0", "18", 10},
         {-2000, 18000, 2000, "-2000", "18000", 11},
         {PositionDegrees(-2000), PositionDegrees(18000), 100, "-300", "300", 7}},
    };
    for (const HistoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new history for each case, since the scales depend on every sample added.
        PositionHistory history;
        for (const PositionSample& sample : c.samples)
            history.Add(sample);
        const PlotAxes axes = AxesFor(history);
        ExpectRound(axes.time, "time");
        ExpectRound(axes.position, "position");
        ExpectRound(axes.angle, "angle");
        // One line on both scales: the angle scale ends where the position scale does.
        EXPECT_DOUBLE_EQ(axes.angle.low, PositionDegrees(axes.position.low));
        EXPECT_DOUBLE_EQ(axes.angle.high, PositionDegrees(axes.position.high));
        for (const PositionSample& sample : c.samples) {
            // Strict for position, inclusive for time: a trace may start and end on the frame's
            // sides but not run along its top or bottom. That is why 7500 to 9500 at step 500
            // widens to 7000 to 10000.
            EXPECT_LT(axes.position.low, sample.position);
            EXPECT_GT(axes.position.high, sample.position);
            EXPECT_LE(axes.time.low, sample.seconds);
            EXPECT_GE(axes.time.high, sample.seconds);
        }
        ExpectScale(axes.time, c.time, "time");
        ExpectScale(axes.position, c.position, "position");
        ExpectScale(axes.angle, c.angle, "angle");
    }
}

TEST(PlotAxes, RoundScalesOfAnyValues) {
    // Both functions pick the same step, the smallest 1, 2 or 5 times a power of ten that covers
    // the span in ten intervals: 30.4 / 10 = 3.04 gives 5. RoundScale then moves the ends out to
    // -10 and 30, while TicksWithin keeps -5.1 and 25.3 and puts ticks from -5 to 25 between them.
    const struct {
        double low, high;
        Expected widened, within;
    } cases[] = {
        // The values a new user saw, on round ticks.
        {-5.1, 25.3, {-10, 30, 5, "-10", "30", 9}, {-5.1, 25.3, 5, "-5", "25", 7}},
        {0.001, 0.125, {0, 0.14, 0.02, "0.00", "0.14", 8}, {0.001, 0.125, 0.02, "0.02", "0.12", 6}},
        {-0.35,
         -0.05,
         {-0.35, -0.05, 0.05, "-0.35", "-0.05", 7},
         {-0.35, -0.05, 0.05, "-0.35", "-0.05", 7}},
        {-1, 1, {-1, 1, 0.2, "-1.0", "1.0", 11}, {-1, 1, 0.2, "-1.0", "1.0", 11}},
        {0, 86400, {0, 90000, 10000, "0", "90000", 10}, {0, 86400, 10000, "0", "80000", 9}},
    };
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.low) + ".." + std::to_string(c.high);
        ExpectScale(RoundScale(c.low, c.high, 10, 0.001), c.widened, name + " widened");
        ExpectScale(TicksWithin(c.low, c.high, 10, 0.001), c.within, name + " within");
    }
}

TEST(PlotAxes, TheLeastStepAndNoSpan) {
    // Two samples a tenth of a millisecond apart still get whole milliseconds.
    const AxisScale scale = RoundScale(2.0, 2.0001, 10, 0.001);
    // The span alone would ask for a step of 0.00001; the least step raises it to 0.001, which
    // also sets the three decimals of the labels.
    EXPECT_DOUBLE_EQ(scale.step, 0.001);
    EXPECT_EQ(scale.ticks.front().label, "2.000");
    EXPECT_EQ(scale.ticks.back().label, "2.001");
    // No span: one interval from the value, also with no least step to go by.
    for (const double least : {1.0, 0.0}) {
        // With a least step of 0 neither argument offers a step, so the interval falls back to 1,
        // the same result as a least step of 1.
        const AxisScale flat = RoundScale(5, 5, 10, least);
        EXPECT_DOUBLE_EQ(flat.low, 5) << least;
        EXPECT_DOUBLE_EQ(flat.high, 6) << least;
        EXPECT_EQ(flat.ticks.size(), 2u) << least;
    }
}

TEST(PlotAxes, LabelsWithoutNoise) {
    // The sign is dropped when the rounded value is zero, so -1e-12 at two decimals reads "0.00",
    // while -0.2 keeps its minus.
    const struct {
        double value;
        int decimals;
        const char* label;
    } cases[] = {{0.30000000000000004, 1, "0.3"},
                 {-0.0, 0, "0"},
                 {-1e-12, 2, "0.00"},
                 {-0.2, 1, "-0.2"},
                 {-10, 0, "-10"},
                 {10000, 0, "10000"},
                 {0.06, 2, "0.06"},
                 {84.375, 3, "84.375"}};
    for (const auto& c : cases)
        EXPECT_EQ(TickLabel(c.value, c.decimals), c.label) << c.value;
}

TEST(PlotAxes, DegreesAndPositionsAreInverse) {
    // 7475.5 shows that nothing is rounded to whole positions, and -2000 that values below the
    // command range are not clamped, which the widened position scale relies on.
    for (const double position : {0.0, 3500.0, 7500.0, 7475.5, 16383.0, -2000.0})
        EXPECT_NEAR(DegreesPosition(PositionDegrees(position)), position, 1e-9) << position;
    // The round trip would also pass for two functions sharing the same wrong factor; these fixed
    // points pin the scale, 4000 positions to either side of 7500.
    EXPECT_DOUBLE_EQ(DegreesPosition(135), 11500);
    EXPECT_DOUBLE_EQ(DegreesPosition(-135), 3500);
}

} // namespace
