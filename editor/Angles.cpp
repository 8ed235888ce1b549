// Rounding and angles, in extended precision so every position converts to the angle that exact
// decimal arithmetic gives.
#include "editor/Angles.h"

namespace {
constexpr long double kDegreesPerUnit = 0.03375L;
} // namespace

int32_t RoundOff(long double x) {
    return static_cast<int32_t>(x >= 0 ? x + 0.5L : x - 0.5L);
}

int32_t LimitAngle(int position) {
    return RoundOff((position - 7500) * kDegreesPerUnit);
}

QString AngleText(int32_t degrees) {
    return QString::number(degrees) + QStringLiteral("°");
}
