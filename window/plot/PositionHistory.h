// The positions the plot draws: what FREE polls and what a step test reads, as samples of time
// and device position. It keeps the newest samples up to a fixed number, so hours of FREE cost
// no more memory than minutes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

struct PositionSample {
    double seconds = 0;        // since the run began
    std::int32_t position = 0; // device units
};

class PositionHistory {
public:
    // The last ten minutes of FREE's 100 ms poll.
    static constexpr std::size_t kDefaultCapacity = 6000;

    explicit PositionHistory(std::size_t capacity = kDefaultCapacity);

    void Add(PositionSample sample);
    void Clear();

    const std::deque<PositionSample>& Samples() const { return FSamples; }
    std::size_t Capacity() const { return FCapacity; }

    // "time_s,position,angle_deg" and a row a sample, lines ending in LF, with "." as the
    // decimal point whatever the locale.
    std::string Csv() const;

private:
    std::size_t FCapacity;
    std::deque<PositionSample> FSamples;
};

// `value` with `decimals` digits after a "." whatever the locale (Qt sets it from the
// environment), as the CSV and the step test's outcome show it.
std::string FixedDecimals(double value, int decimals);

// The angle of a device position in degrees, unrounded: 0.03375 degrees a unit, 7500 being 0,
// the scale the limit and move boxes show in whole degrees. A scale's ends and ticks need not be
// whole positions, so it takes any value.
double PositionDegrees(double position);
// The device position at an angle, unrounded: the inverse of PositionDegrees.
double DegreesPosition(double degrees);
