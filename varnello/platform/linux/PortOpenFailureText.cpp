/*
 * Words the causes of a failed port opening; the access-denied text asks the device node itself
 * which group to join.
 */
#include "varnello/platform/PortOpenFailureText.h"

#include "varnello/system/SystemReason.h"

#include <cstring>
#include <grp.h>
#include <sys/stat.h>

namespace varnello {

std::string DeviceGroup(const std::string& devicePath) {
    struct stat info {};
    // Gid 0, a gid without a name and a failed stat all fall through to "dialout", so nobody is
    // told to join root's group.
    if (::stat(devicePath.c_str(), &info) == 0)
        if (const struct group* group = ::getgrgid(info.st_gid); group && info.st_gid != 0)
            return group->gr_name;
    return "dialout";
}

std::string OsErrorText(int osError) {
    return SystemReason(osError);
}

std::string NoSuchPortText() {
    return "no such device; is the adapter plugged in?";
}

std::string AccessDeniedText(const std::string& devicePath) {
    const std::string group = DeviceGroup(devicePath);
    // Without -a, usermod -G would drop the user's other supplementary groups.
    return "permission denied; join the group \"" + group +
           "\" that may use it (sudo usermod -aG " + group + " $USER), then log out and in again";
}

} // namespace varnello
