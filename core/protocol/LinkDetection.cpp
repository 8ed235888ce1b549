/*
 * Looks up the three-row rate table both ways: a bit rate without a row gives nullopt, while a row
 * index outside 0 to 2 throws.
 */
#include "core/protocol/LinkDetection.h"

#include <stdexcept>
#include <string>

std::optional<RateRow> RateRowFor(std::int32_t bitRate) {
    for (const RateRow& row : kRateTable)
        if (row.operating == bitRate)
            return row;
    return std::nullopt;
}

std::int32_t RateOfRow(int row) {
    if (row < 0 || row >= static_cast<int>(kRateTable.size()))
        throw std::out_of_range("no bit rate for rate list entry " + std::to_string(row));
    return kRateTable[static_cast<std::size_t>(row)].operating;
}
