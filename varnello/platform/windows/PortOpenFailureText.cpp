#include "varnello/platform/PortOpenFailureText.h"

#include "varnello/system/WindowsText.h"

namespace varnello {

std::string DeviceGroup(const std::string& /*devicePath*/) {
    return "dialout"; // devices have no group here; the texts that name one are for Linux
}

std::string OsErrorText(int osError) {
    return windows_text::SystemErrorText(static_cast<DWORD>(osError));
}

std::string NoSuchPortText() {
    return "no such port; is the adapter plugged in?";
}

std::string AccessDeniedText(const std::string& /*devicePath*/) {
    return "access denied";
}

} // namespace varnello
