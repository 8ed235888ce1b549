// Why a port did not open, in the same words on every system but for the two phrases each
// system words its own way (linux/ and windows/PortOpenFailureText.cpp).
#include "varnello/platform/PortOpenFailureText.h"

namespace varnello {

std::string PortOpenFailureText(const PortOpenFailure& failure, const std::string& devicePath) {
    switch (failure.Error) {
    case PortOpenError::NoSuchPort:
        return NoSuchPortText();
    case PortOpenError::AccessDenied:
        return AccessDeniedText(devicePath);
    case PortOpenError::Busy:
        return "the port is in use by another program";
    case PortOpenError::NotASerialPort:
        return "this is not a serial port";
    case PortOpenError::Failed:
        return OsErrorText(failure.OsError);
    case PortOpenError::None:
        break;
    }
    return {};
}

} // namespace varnello
