/*
 * Groups servos by port name and ID in an ordered map, so notes come out sorted by port as text
 * (COM10 before COM3), then by ID.
 */
#include "cli/ScanNotes.h"

#include <map>
#include <utility>

std::vector<std::string> SharedIdNotes(const std::vector<ScannedServo>& found) {
    std::map<std::pair<std::string, int>, std::vector<std::int32_t>> rates;
    for (const ScannedServo& servo : found)
        rates[{servo.port.name, servo.id}].push_back(servo.rate);
    std::vector<std::string> notes;
    for (const auto& [key, list] : rates) {
        if (list.size() < 2)
            continue;
        std::string joined;
        // Rates keep their order in `found`; three are joined as "9600 and 57600 and 115200".
        for (const std::int32_t rate : list)
            joined += (joined.empty() ? "" : " and ") + std::to_string(rate);
        notes.push_back(key.first + ": ID " + std::to_string(key.second) + " answers at " + joined +
                        " bit/s");
    }
    return notes;
}
