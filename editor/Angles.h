// Rounding and the angle scale shared by the limit boxes and the live move controls.
#pragma once

#include <QString>
#include <cstdint>

// Rounds to a 32-bit integer, halves away from zero: 13.5 gives 14, -13.5 gives -14.
int32_t RoundOff(long double x);

// Whole degrees of a device position: 0.03375 degrees a unit, 7500 being 0 degrees.
int32_t LimitAngle(int position);

// An angle as the boxes show it: "135°", "-135°".
QString AngleText(int32_t degrees);
