#include "varnello/protocol/ServoStatus.h"

namespace varnello {

std::string_view ServoStatusText(ServoStatus status) {
    switch (status) {
    case ServoStatus::Ok:
        return "ok";
    case ServoStatus::Busy:
        return "busy: another exchange is waiting for its reply";
    case ServoStatus::OutOfRange:
        return "a value outside what the command can carry";
    case ServoStatus::PortClosed:
        return "the port is not open";
    case ServoStatus::PortHungUp:
        return "the port hung up";
    case ServoStatus::NoReply:
        return "no reply";
    case ServoStatus::ShortReply:
        return "short reply";
    case ServoStatus::BadReply:
        return "bad reply: not the echo of the frame followed by a valid answer";
    case ServoStatus::WrongAnswer:
        return "wrong answer";
    case ServoStatus::GuardTestFailed:
        return "guard test failed";
    case ServoStatus::ReadBackDiffers:
        return "read-back differs";
    }
    return "unknown status";
}

std::string_view ServoExchangeText(ServoExchange exchange) {
    switch (exchange) {
    case ServoExchange::None:
        return "";
    case ServoExchange::IdRead:
        return "the ID read";
    case ServoExchange::IdWrite:
        return "the ID write";
    case ServoExchange::Position:
        return "the position command";
    case ServoExchange::StretchRead:
        return "the stretch read";
    case ServoExchange::StretchWrite:
        return "the stretch write";
    case ServoExchange::SpeedRead:
        return "the speed read";
    case ServoExchange::SpeedWrite:
        return "the speed write";
    case ServoExchange::MemoryRead:
    // Shares the memory read's text, so a caller that must tell the two apart has to compare the
    // codes.
    case ServoExchange::ReadBack:
        return "the memory read";
    case ServoExchange::MemoryWrite:
        return "the memory write";
    }
    return "";
}

} // namespace varnello
