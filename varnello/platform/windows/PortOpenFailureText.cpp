#include "varnello/platform/PortOpenFailureText.h"

#include "varnello/system/WindowsText.h"

namespace varnello {

std::string DeviceGroup(const std::string& /*devicePath*/) {
    return "dialout"; // devices have no group here; the texts that name one are for Linux
}

std::string OsErrorText(int osError) {
    return windows_text::SystemErrorText(static_cast<DWORD>(osError));
}

std::string PortOpenFailureText(const PortOpenFailure& failure, const std::string& /*devicePath*/) {
    switch (failure.Error) {
    case PortOpenError::NoSuchPort:
        return "no such port; is the adapter plugged in?";
    case PortOpenError::AccessDenied:
        return "access denied";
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
