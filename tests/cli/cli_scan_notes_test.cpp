// The notes under scan's list: an ID that answers at two rates on one port means two servos share
// it, each at its own rate.
#include "cli/ScanNotes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

ScannedServo At(const char* port, int id, std::int32_t rate) {
    return {{port, std::string("/dev/") + port}, id, rate, 18, false};
}

TEST(ScanNotes, OneNoteForEachIdThatAnswersAtTwoRatesOnOnePort) {
    const struct {
        const char* what;
        std::vector<ScannedServo> found;
        std::vector<std::string> notes;
    } cases[] = {
        {"one ID at two rates",
         {At("COM3", 5, 115200), At("COM3", 5, 625000)},
         {"COM3: ID 5 answers at 115200 and 625000 bit/s"}},
        {"one ID on two ports", {At("COM3", 5, 115200), At("COM4", 5, 625000)}, {}},
        {"two IDs at two rates", {At("COM3", 5, 115200), At("COM3", 6, 625000)}, {}},
        {"a shared ID among others",
         {At("COM3", 1, 115200), At("COM3", 7, 115200), At("COM4", 7, 625000),
          At("COM3", 7, 1250000)},
         {"COM3: ID 7 answers at 115200 and 1250000 bit/s"}},
        {"nothing found", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SharedIdNotes(c.found), c.notes);
    }
}

} // namespace
