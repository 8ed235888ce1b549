// The rate table: a device answers only at its own rate, so detection tries the ID read at each
// rate of the table in turn (ServoOperations::FindServo), and a rate write stores the rate's code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace varnello {

// One row per entry of the rate list: the rate detection tries, the code the rate write stores
// in the parameter image, the rate the link runs at, and the entry's text.
struct RateRow {
    std::int32_t detection;
    std::int32_t code;
    std::int32_t operating;
    const char* text;
};
inline constexpr std::array<RateRow, 3> kRateTable{{
    {115200, 10, 115200, "115200"},
    {625000, 1, 625000, "625000"},
    {1250000, 0, 1250000, "1250000"},
}};

// The index of the row whose operating rate is `bitRate`; -1 for a rate outside the table.
int RateIndexOf(std::int32_t bitRate);
// The row whose operating rate is `bitRate`; none for a rate outside the table.
std::optional<RateRow> RateRowFor(std::int32_t bitRate);
// The operating rate of a row of the rate list; throws std::out_of_range outside the table.
std::int32_t RateOfRow(int row);

} // namespace varnello
