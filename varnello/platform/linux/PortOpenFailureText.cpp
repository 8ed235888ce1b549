#include "varnello/platform/PortOpenFailureText.h"

#include "varnello/system/SystemReason.h"

#include <cstring>
#include <grp.h>
#include <sys/stat.h>

namespace varnello {

std::string DeviceGroup(const std::string& devicePath) {
    struct stat info {};
    if (::stat(devicePath.c_str(), &info) == 0)
        if (const struct group* group = ::getgrgid(info.st_gid); group && info.st_gid != 0)
            return group->gr_name;
    return "dialout";
}

std::string OsErrorText(int osError) {
    return SystemReason(osError);
}

std::string PortOpenFailureText(const PortOpenFailure& failure, const std::string& devicePath) {
    switch (failure.Error) {
    case PortOpenError::NoSuchPort:
        return "no such device; is the adapter plugged in?";
    case PortOpenError::AccessDenied: {
        const std::string group = DeviceGroup(devicePath);
        return "permission denied; join the group \"" + group +
               "\" that may use it (sudo usermod -aG " + group +
               " $USER), then log out and in again";
    }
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
