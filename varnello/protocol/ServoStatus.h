// How an exchange with a servo, or a whole servo operation, ended: one code for every front end,
// each with one English text. A caller can tell a servo that stayed silent from a reply cut
// short, a port that is closed from a line that dropped, and a refusal from a failure.
#pragma once

#include <string_view>

namespace varnello {

enum class ServoStatus {
    Ok,
    Busy,            // another exchange was waiting for its reply: nothing was sent
    OutOfRange,      // an ID, rate or value the command cannot carry: nothing was sent
    PortClosed,      // the port is not open
    PortHungUp,      // the line failed while the reply was awaited (an unplugged adapter)
    NoReply,         // nothing but the echo came back within the time-out
    ShortReply,      // the servo's answer was cut short
    BadReply,        // a reply of the right length whose echo is not the frame sent, or whose
                     // answer holds a byte the command cannot carry (a late or garbled reply)
    WrongAnswer,     // the servo answered, but not as the command expects
    GuardTestFailed, // the memory read fails the plausibility test: nothing was written
    ReadBackDiffers, // the memory read back after the write differs from what was written
};

// The text of a code, e.g. "no reply"; never empty.
std::string_view ServoStatusText(ServoStatus status);

// The exchange an operation ended at, for messages such as "did not answer the memory write".
enum class ServoExchange {
    None,
    IdRead,
    IdWrite,
    Position,
    StretchRead,
    StretchWrite,
    SpeedRead,
    SpeedWrite,
    MemoryRead,
    MemoryWrite,
    ReadBack,
};

// "the memory read", "the ID write", ... ("" for None).
std::string_view ServoExchangeText(ServoExchange exchange);

} // namespace varnello
