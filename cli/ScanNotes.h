// What scan found on the lines, and the notes it prints under the list.
#pragma once

#include "cli/CliCommand.h"

#include <cstdint>
#include <string>
#include <vector>

struct ScannedServo {
    CliPort port;
    int id;
    std::int32_t rate;
    std::int64_t version; // -1 when the memory read failed
    bool slave;
};

// One note for each ID that answers at more than one rate on one port: two servos share it, each
// at its own rate. "COM3: ID 5 answers at 115200 and 625000 bit/s". Ports are told apart by
// name.
std::vector<std::string> SharedIdNotes(const std::vector<ScannedServo>& found);
