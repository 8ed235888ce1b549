// The adapter identity on Linux: the /dev/serial/by-id link that leads to the device, and the USB
// serial number from sysfs.
#include "varnello/platform/PortIdentity.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace varnello {

namespace {

namespace fs = std::filesystem;

// The first line of a sysfs attribute, or "" when there is none.
std::string Attribute(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// The USB device the tty hangs from carries `serial`; the tty's `device` link leads to its
// interface, one or two folders below it.
std::string UsbSerial(const fs::path& ttyEntry) {
    std::error_code error;
    fs::path folder = fs::canonical(ttyEntry / "device", error);
    if (error)
        return {};
    for (int up = 0; up < 4 && !folder.empty() && folder != folder.root_path(); ++up) {
        if (fs::exists(folder / "serial", error) && fs::exists(folder / "idVendor", error))
            return Attribute(folder / "serial");
        folder = folder.parent_path();
    }
    return {};
}

} // namespace

PortIdentity LookUpPortIdentity(const std::string& devicePath, const std::string& sysfsTtyDir,
                                const std::string& byIdDir) {
    PortIdentity identity;
    std::error_code error;
    const fs::path device = fs::canonical(devicePath, error);
    if (error)
        return identity;
    try {
        // Several links may lead to one device (one per interface name); the first by name counts,
        // so that the record does not depend on the folder's order.
        for (const fs::directory_entry& link : fs::directory_iterator(byIdDir, error)) {
            std::error_code linkError;
            if (fs::canonical(link.path(), linkError) != device || linkError)
                continue;
            const std::string name = link.path().string();
            if (identity.byId.empty() || name < identity.byId)
                identity.byId = name;
        }
        identity.serial = UsbSerial(fs::path(sysfsTtyDir) / device.filename());
    } catch (const fs::filesystem_error&) {
        // A folder that changes under the lookup (an adapter unplugged) leaves what was found.
    }
    return identity;
}

PortIdentity LookUpPortIdentity(const std::string& devicePath) {
    const char* root = std::getenv("VARNELLO_DEVICE_ROOT");
    const std::string base = root ? root : "";
    return LookUpPortIdentity(devicePath, base + "/sys/class/tty", base + "/dev/serial/by-id");
}

} // namespace varnello
