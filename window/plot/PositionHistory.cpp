/*
 * Holds samples in a queue that drops its oldest entry once full, and renders them as CSV with the
 * same unit-to-degree conversion the plot uses for its angle curve.
 */
#include "window/plot/PositionHistory.h"

#include <charconv>

// Zero becomes one: otherwise the first Add would call pop_front on an empty deque, which is
// undefined.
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
    // to_chars ignores the locale, which Qt sets from the environment: "." always.
    const auto fixed = [&csv](double value, int decimals) {
        char text[64];
        const auto end =
            std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
        csv.append(text, end.ptr);
    };
    // A sample at 1.5 s and 8500 becomes 1.500,8500,33.7500.
    for (const PositionSample& sample : FSamples) {
        fixed(sample.seconds, 3);
        csv += ',' + std::to_string(sample.position) + ',';
        fixed(PositionDegrees(sample.position), 4);
        csv += '\n';
    }
    return csv;
}

double PositionDegrees(std::int32_t position) {
    return (position - 7500) * 0.03375;
}
