// Rounding halves away from zero, the limit angle scale (0.03375 degrees a unit, 7500 = 0) and the
// move bar's scale (tens of units, 750 = 0).
#include "varnello/angles/Angles.h"

#include <gtest/gtest.h>

using namespace varnello;

namespace {
// The inputs lie on or beside a half on both sides of zero: -0.5 must give -1 while -0.49 gives 0.
// 2147483646.5 must step up to 2147483647, the largest int32_t, without overflowing.
TEST(RoundOff, RoundsHalvesAwayFromZero) {
    const struct {
        long double x;
        int32_t rounded;
    } cases[] = {{13.5L, 14}, {-13.5L, -14}, {40.5L, 41}, {0.49L, 0},
                 {-0.5L, -1}, {0.0L, 0},     {-0.49L, 0}, {2147483646.5L, 2147483647},
                 {-2.5L, -3}, {2.4999L, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundOff(c.x), c.rounded) << static_cast<double>(c.x);
}

TEST(LimitAngle, MatchesExactDecimalArithmetic) {
    // Three positions fall exactly on a half: 8700 is 1200 units from zero and 1200 * 0.03375 =
    // 40.5, so 41; 6300 mirrors it, and 3100 gives -148.5, so -149.
    const struct {
        int position;
        int32_t degrees;
    } cases[] = {{8000, 17},   {12000, 152}, {11500, 135}, {3000, -152}, {7000, -17},
                 {3500, -135}, {3100, -149}, {8700, 41},   {6300, -41},  {7500, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(LimitAngle(c.position), c.degrees) << c.position;
}

TEST(LimitAngle, AgreesWithIntegerArithmeticOverTheWholeRange) {
    // Exactly: angle = (p - 7500) * 27 / 800, halves away from zero.
    for (int p = 0; p <= 16383; ++p) {
        const long long num = (p - 7500) * 27LL;
        const long long twice = num * 2;
        // Adding 800 before dividing by 1600 adds one half to num / 800. For p = 8700, twice is
        // 64800 and 65600 / 1600 = 41. Negative values are negated first because integer division
        // truncates toward zero.
        const long long rounded = twice >= 0 ? (twice + 800) / 1600 : -((-twice + 800) / 1600);
        ASSERT_EQ(LimitAngle(p), rounded) << p;
    }
}

TEST(TypedAngles, ConvertBackToPositions) {
    // 17 degrees is 503.7 units, so the limit is 8003.7, rounded to 8004, and the move 800.37,
    // rounded to 800. Nothing is clamped: 300 gives 16389 and -254 gives -26.
    const struct {
        int32_t degrees;
        int32_t limit;
        int32_t move;
    } cases[] = {{140, 11648, 1165}, {17, 8004, 800}, {16, 7974, 797},  {200, 13426, 1343},
                 {90, 10167, 1017},  {0, 7500, 750},  {-253, 4, 0},     {299, 16359, 1636},
                 {300, 16389, 1639}, {-254, -26, -3}, {-135, 3500, 350}};
    for (const auto& c : cases) {
        EXPECT_EQ(LimitFromAngle(c.degrees), c.limit) << c.degrees;
        EXPECT_EQ(MoveFromAngle(c.degrees), c.move) << c.degrees;
    }
    // Any 32-bit angle gives a position far outside every range, never an overflow.
    EXPECT_GT(MoveFromAngle(INT32_MAX), 1000000);
    EXPECT_LT(LimitFromAngle(INT32_MIN), -1000000);
}

TEST(MoveAngle, MatchesTheLimitScaleAtTenUnitsAStep) {
    const struct {
        int m;
        int32_t degrees;
    } cases[] = {{790, 14}, {710, -14}, {350, -135}, {1150, 135}, {1017, 90}, {750, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(MoveAngle(c.m), c.degrees) << c.m;
    // Steps 350 to 1150 span -135 to 135 degrees.
    for (int m = 350; m <= 1150; ++m)
        ASSERT_EQ(MoveAngle(m), LimitAngle(m * 10)) << m;
}

TEST(MovePosition, IsTenDeviceUnitsAStepTruncatedTowardZero) {
    EXPECT_EQ(PositionFromMove(750), 7500);
    EXPECT_EQ(PositionFromMove(350), 3500);
    EXPECT_EQ(PositionFromMove(-3), -30);
    EXPECT_EQ(MoveFromPosition(7509), 750);
    EXPECT_EQ(MoveFromPosition(16383), 1638);
    // Flooring would give -2 here.
    EXPECT_EQ(MoveFromPosition(-19), -1);
    for (int m = 350; m <= 1150; ++m) {
        // The truncation loses nothing on this round trip, since PositionFromMove yields whole
        // tens.
        ASSERT_EQ(MoveFromPosition(PositionFromMove(m)), m) << m;
        ASSERT_EQ(MoveAngle(m), LimitAngle(PositionFromMove(m))) << m;
    }
}

TEST(AngleText, PutsTheDegreeSignAfterTheSignedNumber) {
    // C2 B0 is the degree sign in UTF-8.
    EXPECT_EQ(AngleText(135), "135\xC2\xB0");
    EXPECT_EQ(AngleText(-135), "-135\xC2\xB0");
    EXPECT_EQ(AngleText(0), "0\xC2\xB0");
}
} // namespace
