/*
 * Holds a bounded queue of samples, oldest first, and writes it out as CSV, using the same number
 * formatting and linear conversion between units and degrees as the plot's axes.
 */
#include "window/plot/PositionHistory.h"

#include <charconv>

// At least 1, because with 0 the first Add would pop from an empty queue.
PositionHistory::PositionHistory(std::size_t capacity) : FCapacity(capacity > 0 ? capacity : 1) {}

void PositionHistory::Add(PositionSample sample) {
    if (FSamples.size() == FCapacity)
        FSamples.pop_front();
    FSamples.push_back(sample);
}

void PositionHistory::Clear() {
    FSamples.clear();
}

std::string PositionHistory::Csv() const {
    std::string csv = "time_s,position,angle_deg\n";
    // Position 8500 at 1.5 s gives "1.500,8500,33.7500".
    for (const PositionSample& sample : FSamples)
        csv += FixedDecimals(sample.seconds, 3) + ',' + std::to_string(sample.position) + ',' +
               FixedDecimals(PositionDegrees(sample.position), 4) + '\n';
    return csv;
}

std::string FixedDecimals(double value, int decimals) {
    // to_chars ignores the locale: "." always.
    char text[64];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // to_chars writes no terminating null, so the length comes from end.ptr.
    return std::string(text, end.ptr);
}

namespace {
constexpr double kZeroDegrees = 7500;
constexpr double kDegreesPerUnit = 0.03375;
} // namespace

double PositionDegrees(double position) {
    return (position - kZeroDegrees) * kDegreesPerUnit;
}

double DegreesPosition(double degrees) {
    return degrees / kDegreesPerUnit + kZeroDegrees;
}
