// Rounding and angles, in extended precision so every position converts to the angle that exact
// decimal arithmetic gives.
#include "varnello/angles/Angles.h"

#include <algorithm>

namespace varnello {

namespace {
constexpr long double kDegreesPerUnit = 0.03375L;
constexpr long double kDegreesPerMoveStep = 0.3375L;

// Any typed angle is a 32-bit number, but its position must stay one too. Far beyond a full turn
// every angle lands outside every range the callers accept, so limiting it changes no outcome.
constexpr int32_t kAngleBound = 1000000;

int32_t Bounded(int32_t degrees) {
    return std::clamp(degrees, -kAngleBound, kAngleBound);
}
} // namespace

int32_t RoundOff(long double x) {
    return static_cast<int32_t>(x >= 0 ? x + 0.5L : x - 0.5L);
}

int32_t LimitAngle(int position) {
    return RoundOff((position - 7500) * kDegreesPerUnit);
}

int32_t LimitFromAngle(int32_t degrees) {
    return RoundOff(Bounded(degrees) / kDegreesPerUnit) + 7500;
}

int32_t MoveAngle(int m) {
    return RoundOff((m - 750) * kDegreesPerMoveStep);
}

int32_t MoveFromAngle(int32_t degrees) {
    return RoundOff(Bounded(degrees) / kDegreesPerMoveStep) + 750;
}

std::string AngleText(int32_t degrees) {
    return std::to_string(degrees) + "\xC2\xB0"; // the degree sign in UTF-8
}

} // namespace varnello
