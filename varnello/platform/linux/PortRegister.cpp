/*
 * Lists the serial ports of the system and gives each a COM number. Ports come from the sysfs tty
 * folder, numbered by name family or else by device number, and the user's extra ports are then
 * laid over them. Nothing is cached: the list of ports and the lookup of one path each scan again
 * through the same function, so both follow the same rules.
 */
#include "varnello/platform/PortRegister.h"

#include "varnello/platform/ExtraPorts.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace varnello {

namespace {

using namespace port_list;

struct Family {
    std::string_view prefix;
    std::int32_t first; // COM number of <prefix>0
    std::int32_t last;  // last COM number of the block
};

// The blocks do not overlap, so a number belongs to one family: ttyS0 is COM1, ttyUSB12 is 100 +
// 12 = COM112.
constexpr std::array<Family, 6> kFamilies{{
    {"ttyS", 1, 99},
    {"ttyUSB", 100, 199},
    {"ttyACM", 200, 299},
    {"ttyAMA", 300, 399},
    {"ttyXRUSB", 400, 499},
    {"rfcomm", 500, 599},
}};

// Starts far above the last family block (599), so the two numbering rules cannot meet. A device
// 204:64 gets 100000 + 204 * 1000 + 64 = 304064.
constexpr std::int32_t kByDeviceNumberBase = 100000;
constexpr std::int64_t kMinorsPerMajor = 1000;

// "ttyUSB12" -> {"ttyUSB", 12}; the number is absent when the name does not end in digits.
struct SplitName {
    std::string_view prefix;
    std::optional<std::int64_t> index;
};

// The prefix is a view into `name`, so the caller's string must outlive the result.
SplitName Split(std::string_view name) {
    std::size_t digitsAt = name.size();
    while (digitsAt > 0 && IsAsciiDigit(name[digitsAt - 1]))
        --digitsAt;
    return {name.substr(0, digitsAt), ParseDigits(name.substr(digitsAt))};
}

// A missing or unreadable attribute gives an empty text, which callers handle like one that does
// not parse.
std::string ReadAttribute(const std::string& entryDir, const char* name) {
    std::ifstream file(entryDir + '/' + name, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return std::string(Trimmed(text));
}

// A ttyS entry exists for every legacy port slot; only a probed UART has a type other than 0.
bool UartAnswers(const std::string& entryDir) {
    const std::string text = ReadAttribute(entryDir, "type"); // outlives the view below
    std::string_view type = text;
    const bool negative = !type.empty() && type.front() == '-';
    if (!type.empty() && (type.front() == '+' || type.front() == '-'))
        type.remove_prefix(1);
    const auto magnitude = ParseDigits(type);
    // Accepts the range of an int: `negative` adds one, so -2147483648 passes while 2147483648
    // does not. Text outside it, or no number at all, counts as no UART.
    if (!magnitude || *magnitude > std::int64_t{std::numeric_limits<int>::max()} + negative)
        return false;
    return *magnitude != 0;
}

std::optional<std::int32_t> NumberByFamily(const SplitName& split) {
    if (!split.index)
        return std::nullopt;
    for (const Family& family : kFamilies) {
        if (split.prefix != family.prefix)
            continue;
        // Checked before the narrowing cast. ttyUSB99 still fits as 199; ttyUSB100 would run into
        // the ttyACM block, so it is left to the device number.
        if (*split.index > family.last - family.first)
            return std::nullopt;
        return family.first + static_cast<std::int32_t>(*split.index);
    }
    return std::nullopt;
}

std::optional<std::int32_t> NumberByDevice(const std::string& entryDir) {
    const std::string dev = ReadAttribute(entryDir, "dev");
    const std::size_t colon = dev.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const auto major = ParseDigits(std::string_view(dev).substr(0, colon));
    const auto minor = ParseDigits(std::string_view(dev).substr(colon + 1));
    // A minor of 1000 or more would collide with the next major: 4:1000 would give the same number
    // as 5:0.
    if (!major || !minor || *minor >= kMinorsPerMajor)
        return std::nullopt;
    const std::int64_t number = kByDeviceNumberBase + *major * kMinorsPerMajor + *minor;
    if (number > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(number);
}

bool IsReadableFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(path.c_str(), R_OK) == 0;
}

// The entries are links to the devices' directories. Hidden names are no devices.
std::vector<std::string> EntryNames(const std::string& dir) {
    std::vector<std::string> names;
    DIR* stream = ::opendir(dir.c_str());
    if (!stream)
        return names;
    while (const dirent* entry = ::readdir(stream)) {
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    ::closedir(stream);
    // Byte order, so the list does not depend on the locale.
    std::sort(names.begin(), names.end());
    return names;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::vector<NumberedPort>> SysfsPorts(const std::string& sysfsTtyDir,
                                                    const std::string& devDir) {
    // No value means the folder cannot be read; a readable folder without ports gives an empty
    // list instead.
    if (!IsReadableFolder(sysfsTtyDir))
        return std::nullopt;
    std::vector<NumberedPort> ports;
    for (const std::string& name : EntryNames(sysfsTtyDir)) {
        const std::string entryDir = sysfsTtyDir + '/' + name;
        // Consoles and other virtual terminals have no device behind them and are skipped here.
        if (!Exists(entryDir + "/device"))
            continue;
        const SplitName split = Split(name);
        if (split.prefix == "ttyS" && split.index && !UartAnswers(entryDir))
            continue;
        // sysfs spells a "/" in a device name as "!".
        std::string deviceName = name;
        std::replace(deviceName.begin(), deviceName.end(), '!', '/');
        const std::string devicePath = devDir + '/' + deviceName;
        auto number = NumberByFamily(split);
        if (!number)
            number = NumberByDevice(entryDir);
        if (!number) {
            ReportOnce(devicePath +
                       ": no COM number by the naming rule; give it one in VARNELLO_PORTS");
            continue;
        }
        ports.push_back({*number, devicePath});
    }
    return ports;
}

std::optional<std::vector<NumberedPort>>
AllPorts(const std::string& sysfsTtyDir, const std::string& devDir, const std::string& extraPorts) {
    const auto extras = ExtraPorts(extraPorts);
    auto ports = SysfsPorts(sysfsTtyDir, devDir);
    // Extra ports alone are enough for a list, so an unreadable sysfs counts as failure only when
    // there are none.
    if (!ports && extras.empty())
        return std::nullopt;
    if (!ports)
        ports.emplace();
    for (const NumberedPort& extra : extras) {
        // Matched by number, not by path: an extra port takes over the number of a found one and
        // keeps its place in the list. Among extras with the same number the last wins.
        const auto same =
            std::find_if(ports->begin(), ports->end(),
                         [&extra](const NumberedPort& p) { return p.number == extra.number; });
        if (same != ports->end())
            same->devicePath = extra.devicePath;
        else
            ports->push_back(extra);
    }
    return ports;
}

} // namespace

PortRegister::PortRegister(std::string sysfsTtyDir, std::string devDir, std::string extraPorts)
    : sysfsTtyDir_(std::move(sysfsTtyDir)), devDir_(std::move(devDir)),
      extraPorts_(std::move(extraPorts)) {}

PortRegister PortRegister::FromSystem() {
    const char* extraPorts = std::getenv("VARNELLO_PORTS");
    return PortRegister("/sys/class/tty", "/dev", extraPorts ? extraPorts : "");
}

// The order is that of the scan, by name and not by number (ttyUSB10 comes before ttyUSB2),
// followed by the extras that brought a new number.
std::optional<std::vector<RegisteredPort>> PortRegister::Ports() const {
    const auto ports = AllPorts(sysfsTtyDir_, devDir_, extraPorts_);
    if (!ports)
        return std::nullopt;
    std::vector<RegisteredPort> list;
    list.reserve(ports->size());
    for (const NumberedPort& port : *ports)
        list.push_back({"COM" + std::to_string(port.number), port.devicePath});
    return list;
}

// An empty path means either that no port has this number or that no list could be made; callers
// cannot tell the two apart.
std::string PortRegister::DevicePathFor(std::int32_t portNo) const {
    const auto ports = AllPorts(sysfsTtyDir_, devDir_, extraPorts_);
    if (!ports)
        return {};
    for (const NumberedPort& port : *ports) {
        if (port.number == portNo)
            return port.devicePath;
    }
    return {};
}

} // namespace varnello
