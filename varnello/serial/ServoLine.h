// The servo's serial line, in one place for every front end: its character format and the steps
// that follow each successful opening.
#pragma once

#include "varnello/serial/CommX.h"

#include <cstdint>

namespace varnello {

// The servo answers within a second at every rate it supports.
inline constexpr std::int32_t kServoReceiveTimeOut = 1000; // ms

// 8 data bits, even parity, two stop bits, no flow control, at `bitRate`, with the receive
// time-out given. Set before Open, it is applied by the opening.
void ConfigureServoLine(TCustomCommX& comm, std::int32_t bitRate,
                        std::int32_t receiveTimeOut = kServoReceiveTimeOut);

// Right after a successful Open: a DTR pulse, then both queues emptied. May throw ECommError.
void PrepareOpenedServoLine(TCustomCommX& comm);

// Whether the open port's line has hung up (an unplugged adapter), which refuses every setting as
// a port would refuse an unsupported one: a read on it fails at once, where a live line waits for
// a byte or its time-out.
bool LineHungUp(TCustomCommX& comm);

} // namespace varnello
