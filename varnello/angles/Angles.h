// Rounding and the angle scale shared by the limit boxes and the live move controls: 0.03375
// degrees a device position unit, 7500 being 0 degrees. The move bar counts in tens of units.
#pragma once

#include <cstdint>
#include <string>

namespace varnello {

// Rounds to a 32-bit integer, halves away from zero: 13.5 gives 14, -13.5 gives -14.
int32_t RoundOff(long double x);

// Whole degrees of a device position (a limit).
int32_t LimitAngle(int position);
// The device position of a typed angle, before the bar clamps it.
int32_t LimitFromAngle(int32_t degrees);

// The move bar counts in tens of device units: the device position of bar position m, and the bar
// position of a device position (truncated toward zero, before the bar clamps it).
constexpr int32_t PositionFromMove(int32_t m) {
    return 10 * m;
}
constexpr int32_t MoveFromPosition(int32_t position) {
    return position / 10;
}

// Whole degrees of a move bar position m (the device position PositionFromMove(m)).
int32_t MoveAngle(int m);
// The move bar position of a typed angle, before the bar clamps it.
int32_t MoveFromAngle(int32_t degrees);

// An angle as the boxes show it: "135°", "-135°" (UTF-8).
std::string AngleText(int32_t degrees);

} // namespace varnello
