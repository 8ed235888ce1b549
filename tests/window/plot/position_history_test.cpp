// The plot's samples: a fixed number kept, the oldest dropped first, and the CSV they export.
#include "window/plot/PositionHistory.h"

#include <gtest/gtest.h>

namespace {

// Positions 7000 to 7009 go into room for 4, so the six oldest drop out and 7006 to 7009 stay.
// Checking both ends of the samples catches a history that drops from the wrong side.
TEST(PositionHistory, KeepsTheNewestUpToItsCapacity) {
    PositionHistory history(4);
    for (int i = 0; i < 10; ++i)
        history.Add({i * 0.1, 7000 + i});
    ASSERT_EQ(history.Samples().size(), 4u);
    EXPECT_EQ(history.Samples().front().position, 7006);
    EXPECT_EQ(history.Samples().back().position, 7009);
    history.Clear();
    EXPECT_TRUE(history.Samples().empty());
    EXPECT_EQ(PositionHistory().Capacity(), PositionHistory::kDefaultCapacity);
}

// An empty history still exports its header line. The angle column follows from the position:
// 11500 is 4000 units above 7500, and 4000 * 0.03375 gives 135.
TEST(PositionHistory, CsvHasAHeaderAndARowASample) {
    PositionHistory history;
    EXPECT_EQ(history.Csv(), "time_s,position,angle_deg\n");
    history.Add({0, 7500});
    history.Add({0.0104, 11500});
    history.Add({1.5, 3100});
    EXPECT_EQ(history.Csv(), "time_s,position,angle_deg\n"
                             "0.000,7500,0.0000\n"
                             "0.010,11500,135.0000\n"
                             "1.500,3100,-148.5000\n");
}

// Position 0 is converted without a limit.
TEST(PositionHistory, DegreesOnTheBoxesScale) {
    const struct {
        int position;
        double degrees;
    } cases[] = {{7500, 0}, {11500, 135}, {3500, -135}, {8700, 40.5}, {0, -253.125}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(PositionDegrees(c.position), c.degrees) << c.position;
}

} // namespace
