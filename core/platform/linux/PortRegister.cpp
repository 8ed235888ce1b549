/*
 * Builds the list of serial ports with COM numbers from two sources, the sysfs tty directory and
 * the extra ports text. SysfsPorts numbers a device by its name's family block or, failing that,
 * by its device number; ExtraPorts parses the text into entries that carry their own number.
 * AllPorts merges the two, an extra entry overriding a found port of the same number. Ports and
 * DevicePathFor each run the whole merge anew, so a device plugged in later is found by the next
 * call.
 */
#include "core/platform/PortRegister.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// A block includes both ends, and its first number belongs to index 0: ttyS0 is COM1, ttyUSB3 is
// COM103. The blocks must not overlap, or two devices could get the same number.
struct Family {
    std::string_view prefix;
    std::int32_t first; // COM number of <prefix>0
    std::int32_t last;  // last COM number of the block
};

constexpr std::array<Family, 6> kFamilies{{
    {"ttyS", 1, 99},
    {"ttyUSB", 100, 199},
    {"ttyACM", 200, 299},
    {"ttyAMA", 300, 399},
    {"ttyXRUSB", 400, 499},
    {"rfcomm", 500, 599},
}};

// Lies above the last family block, so the two ways of numbering cannot meet. A device 188:3
// becomes 100000 + 188 * 1000 + 3 = 288003.
constexpr std::int32_t kByDeviceNumberBase = 100000;
// Minors must stay below this, or 4:1000 and 5:0 would both become 105000.
constexpr std::int64_t kMinorsPerMajor = 1000;

struct NumberedPort {
    std::int32_t number;
    std::string devicePath;
};

// The register is read again each time the port list drops down: a complaint about the same
// entry or device is worth one line per run, not one per drop-down.
void ReportOnce(const std::string& line) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    const std::lock_guard lock(mutex);
    if (reported.insert(line).second)
        std::fprintf(stderr, "varnello: %s\n", line.c_str());
}

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// White space at either end of a UTF-8 text: the ASCII blanks and line ends, and the Unicode
// space characters, which a text pasted into VARNELLO_PORTS may well carry.
constexpr std::string_view kWideBlanks[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

bool IsAsciiBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The length of the blank that the text starts with (or, atBack, ends with); 0 when none.
std::size_t BlankAt(std::string_view text, bool atBack) {
    // The whole length of a multi-byte blank is returned, so Trimmed cuts no character in half.
    if (!text.empty() && IsAsciiBlank(atBack ? text.back() : text.front()))
        return 1;
    for (const std::string_view blank : kWideBlanks)
        if (atBack ? text.ends_with(blank) : text.starts_with(blank))
            return blank.size();
    return 0;
}

std::string_view Trimmed(std::string_view text) {
    while (const std::size_t n = BlankAt(text, false))
        text.remove_prefix(n);
    while (const std::size_t n = BlankAt(text, true))
        text.remove_suffix(n);
    return text;
}

// Decimal digits only, no sign or blanks; values beyond 32 bits saturate (callers check range).
std::optional<std::int64_t> ParseDigits(std::string_view digits) {
    if (digits.empty())
        return std::nullopt;
    // Lies above the 32-bit limits the callers check, so a saturated value is still refused there.
    // The largest step, 2^32 * 10 + 9, fits 64 bits, so even a very long digit string cannot
    // overflow.
    constexpr std::int64_t kSaturated = std::int64_t{1} << 32;
    std::int64_t value = 0;
    for (const char c : digits) {
        if (!IsAsciiDigit(c))
            return std::nullopt;
        value = std::min(value * 10 + (c - '0'), kSaturated);
    }
    return value;
}

// "ttyUSB12" -> {"ttyUSB", 12}; the number is absent when the name does not end in digits.
struct SplitName {
    std::string_view prefix;
    std::optional<std::int64_t> index;
};

// The prefix is a view into the name, which must outlive the result.
SplitName Split(std::string_view name) {
    std::size_t digitsAt = name.size();
    while (digitsAt > 0 && IsAsciiDigit(name[digitsAt - 1]))
        --digitsAt;
    return {name.substr(0, digitsAt), ParseDigits(name.substr(digitsAt))};
}

// A missing or unreadable attribute yields an empty text, which the callers take as no value.
// Trimming removes the line end that sysfs puts after a value.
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
    // The type must fit an int; negative adds 1 to the limit, as -2147483648 fits and 2147483648
    // does not.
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
        // For ttyUSB the limit is 199 - 100 = 99: ttyUSB99 is COM199, while ttyUSB100 gets nothing
        // here and SysfsPorts turns to NumberByDevice. Comparing in 64 bits first makes the cast
        // below lossless.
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
    if (!major || !minor || *minor >= kMinorsPerMajor)
        return std::nullopt;
    const std::int64_t number = kByDeviceNumberBase + *major * kMinorsPerMajor + *minor;
    if (number > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(number);
}

// Lets SysfsPorts tell a folder it cannot read (nullopt) from one without ports (an empty list);
// EntryNames returns an empty list for both.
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
    if (!IsReadableFolder(sysfsTtyDir))
        return std::nullopt;
    std::vector<NumberedPort> ports;
    for (const std::string& name : EntryNames(sysfsTtyDir)) {
        const std::string entryDir = sysfsTtyDir + '/' + name;
        // A tty without a device link, such as a virtual console, has no hardware behind it.
        if (!Exists(entryDir + "/device"))
            continue;
        const SplitName split = Split(name);
        if (split.prefix == "ttyS" && split.index && !UartAnswers(entryDir))
            continue;
        // sysfs spells a "/" in a device name as "!".
        std::string deviceName = name;
        std::replace(deviceName.begin(), deviceName.end(), '!', '/');
        const std::string devicePath = devDir + '/' + deviceName;
        // The name decides first; the device number serves for unknown families and for indexes
        // past the end of a block. A port that gets neither is reported and left out.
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

void ReportEntry(std::string_view entry, const std::string& reason) {
    ReportOnce("VARNELLO_PORTS: ignoring \"" + std::string(entry) + "\": " + reason);
}

bool StartsWithCom(std::string_view name) {
    if (name.size() < 3)
        return false;
    for (std::size_t i = 0; i < 3; ++i)
        if ((name[i] & ~0x20) != "COM"[i]) // ASCII letters in either case
            return false;
    return true;
}

// Turns "COM7 = /dev/ttyUSB0" into number 7 and the path. The first "=" splits, so the path may
// contain more of them; "COM 7" is refused, as ParseDigits takes no blanks. Each refusal is
// reported and returns nullopt, which drops just that entry.
std::optional<NumberedPort> ParseExtraPort(std::string_view entry) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
        ReportEntry(entry, "no \"=\" in it");
        return std::nullopt;
    }
    const std::string_view name = Trimmed(entry.substr(0, equals));
    const std::string_view path = Trimmed(entry.substr(equals + 1));
    if (!StartsWithCom(name)) {
        ReportEntry(entry, "the name does not start with COM");
        return std::nullopt;
    }
    const auto number = ParseDigits(name.substr(3));
    if (!number) {
        ReportEntry(entry, "no port number after COM");
        return std::nullopt;
    }
    // ParseDigits saturates at 2^32, so an overlong number ends up here as too large.
    if (*number < 1 || *number > std::numeric_limits<std::int32_t>::max()) {
        ReportEntry(entry, *number < 1 ? "port number must be 1 or more" : "port number too large");
        return std::nullopt;
    }
    if (path.empty()) {
        ReportEntry(entry, "no device path after \"=\"");
        return std::nullopt;
    }
    return NumberedPort{static_cast<std::int32_t>(*number), std::string(path)};
}

std::vector<std::pair<std::string, NumberedPort>> ExtraPorts(std::string_view text) {
    std::vector<std::pair<std::string, NumberedPort>> ports;
    while (true) {
        const std::size_t semicolon = text.find(';');
        // At the last entry semicolon is npos and substr takes the rest, so no closing ";" is
        // needed. Empty entries, as in ";;", are passed over without a report.
        const std::string_view entry = Trimmed(text.substr(0, semicolon));
        if (!entry.empty())
            if (auto port = ParseExtraPort(entry))
                ports.emplace_back(entry, std::move(*port));
        if (semicolon == std::string_view::npos)
            return ports;
        text.remove_prefix(semicolon + 1);
    }
}

std::optional<std::vector<NumberedPort>>
AllPorts(const std::string& sysfsTtyDir, const std::string& devDir, const std::string& extraPorts) {
    const auto extras = ExtraPorts(extraPorts);
    auto ports = SysfsPorts(sysfsTtyDir, devDir);
    // nullopt means no source at all; extra ports alone still make a list when sysfs cannot be
    // read.
    if (!ports && extras.empty())
        return std::nullopt;
    if (!ports)
        ports.emplace();
    for (auto it = extras.begin(); it != extras.end(); ++it) {
        const std::int32_t number = it->second.number;
        // Among entries with the same number the last wins. With COM7=/dev/a;COM7=/dev/b the first
        // is reported and skipped, the second used.
        const bool givenAgain = std::any_of(it + 1, extras.end(), [number](const auto& later) {
            return later.second.number == number;
        });
        if (givenAgain) {
            ReportEntry(it->first, "COM" + std::to_string(number) + " is given again later");
            continue;
        }
        // A found port of that number keeps its place and takes the new path. A new number is
        // appended, and a device found in sysfs stays listed under its own number as well:
        // COM7=/dev/ttyUSB0 does not remove COM100.
        const auto same =
            std::find_if(ports->begin(), ports->end(),
                         [number](const NumberedPort& p) { return p.number == number; });
        if (same != ports->end())
            same->devicePath = it->second.devicePath;
        else
            ports->push_back(it->second);
    }
    return ports;
}

} // namespace

PortRegister::PortRegister(std::string sysfsTtyDir, std::string devDir, std::string extraPorts)
    : sysfsTtyDir_(std::move(sysfsTtyDir)), devDir_(std::move(devDir)),
      extraPorts_(std::move(extraPorts)) {}

PortRegister PortRegister::FromSystem() {
    // getenv gives null for an unset variable, from which a std::string must not be built. The
    // value is copied here, so later changes to the environment do not reach this object.
    const char* extraPorts = std::getenv("VARNELLO_PORTS");
    return PortRegister("/sys/class/tty", "/dev", extraPorts ? extraPorts : "");
}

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

// An empty path stands for both an unknown number and no source to ask; Ports tells the two apart.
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
