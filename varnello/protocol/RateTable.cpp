/*
 * Finds rate rows by scanning the operating column for an exact match: 625000 gives index 1, while
 * 9600 gives -1 and so no row. An unknown rate is an ordinary result, but a bad row index throws.
 */
#include "varnello/protocol/RateTable.h"

#include <stdexcept>
#include <string>

namespace varnello {

int RateIndexOf(std::int32_t bitRate) {
    for (std::size_t row = 0; row < kRateTable.size(); ++row)
        if (kRateTable[row].operating == bitRate)
            return static_cast<int>(row);
    return -1;
}

std::optional<RateRow> RateRowFor(std::int32_t bitRate) {
    const int row = RateIndexOf(bitRate);
    if (row < 0)
        return std::nullopt;
    return kRateTable[static_cast<std::size_t>(row)];
}

std::int32_t RateOfRow(int row) {
    if (row < 0 || row >= static_cast<int>(kRateTable.size()))
        throw std::out_of_range("no bit rate for rate list entry " + std::to_string(row));
    return kRateTable[static_cast<std::size_t>(row)].operating;
}

} // namespace varnello
