// Rounding halves away from zero, and the limit angle scale (0.03375 degrees a unit, 7500 = 0).
#include "editor/Angles.h"

#include <gtest/gtest.h>

namespace {
TEST(RoundOff, RoundsHalvesAwayFromZero) {
    const struct {
        // The inputs are long double, so 2147483646.5 is held exactly and must land on 2147483647,
        // the largest int32_t.
        long double x;
        int32_t rounded;
    } cases[] = {{13.5L, 14}, {-13.5L, -14}, {40.5L, 41}, {0.49L, 0},
                 {-0.5L, -1}, {0.0L, 0},     {-0.49L, 0}, {2147483646.5L, 2147483647},
                 {-2.5L, -3}, {2.4999L, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundOff(c.x), c.rounded) << static_cast<double>(c.x);
}

TEST(LimitAngle, MatchesExactDecimalArithmetic) {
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
        // Doubling first keeps halves in whole numbers: position 7900 gives num 10800 and twice
        // 21600, and (21600 + 800) / 1600 is 14 for an exact 13.5.
        const long long twice = num * 2;
        // Integer division truncates toward zero, so a negative value is rounded by its magnitude
        // and then negated: position 7100 gives -14, where adding 800 directly would give -13.
        const long long rounded = twice >= 0 ? (twice + 800) / 1600 : -((-twice + 800) / 1600);
        ASSERT_EQ(LimitAngle(p), rounded) << p;
    }
}

TEST(AngleText, PutsTheDegreeSignAfterTheSignedNumber) {
    EXPECT_EQ(AngleText(135), QString::fromUtf8("135°"));
    EXPECT_EQ(AngleText(-135), QString::fromUtf8("-135°"));
    EXPECT_EQ(AngleText(0), QString::fromUtf8("0°"));
}
} // namespace
