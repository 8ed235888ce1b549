// Arbitrary VARNELLO_PORTS text through the port register: alone (no sysfs folder), with the
// simulated servo's port added as --simulate adds it, and, when the text names COM1, beside a
// sysfs folder of one UART (ttyS0, so COM1) that the entry takes the place of. Reading sysfs costs
// a dozen system calls, so only the inputs it matters for pay them.
#include "fuzz/FuzzCheck.h"
#include "varnello/platform/PortRegister.h"
#include "varnello/simulated/SimulatedPortDriver.h"
#include "varnello/simulated/SimulatedPortEntry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace varnello;

namespace {

const std::filesystem::path& SysfsFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tty.XXXXXX").string();
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        const std::filesystem::path uart = std::filesystem::path(pattern) / "ttyS0";
        std::filesystem::create_directories(uart / "device");
        std::ofstream(uart / "type") << "4\n";
        std::atexit([] { std::filesystem::remove_all(SysfsFolder()); });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

bool IsAsciiBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// "COM<n>" with n written as std::to_string writes it, 1 to the largest 32-bit number.
std::int64_t NumberOf(const std::string& name) {
    FUZZ_CHECK(name.size() > 3 && name.compare(0, 3, "COM") == 0);
    const std::string digits = name.substr(3);
    FUZZ_CHECK(digits.size() <= 10 && digits.find_first_not_of("0123456789") == std::string::npos);
    const std::int64_t number = std::stoll(digits);
    FUZZ_CHECK(number >= 1 && number <= std::numeric_limits<std::int32_t>::max());
    FUZZ_CHECK(std::to_string(number) == digits);
    return number;
}

using Listing = std::vector<std::pair<std::string, std::string>>; // name, device path

Listing ListingOf(const std::vector<RegisteredPort>& ports) {
    Listing listing;
    for (const RegisteredPort& port : ports)
        listing.emplace_back(port.name, port.devicePath);
    return listing;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const PortRegister ports((SysfsFolder() / "missing").string(), "/dev", text);
    const auto list = ports.Ports();
    if (!list)
        return 0; // no entry to take: nothing is listed

    std::set<std::int64_t> numbers;
    for (const RegisteredPort& port : *list) {
        const std::int64_t number = NumberOf(port.name);
        FUZZ_CHECK(numbers.insert(number).second); // every number once
        const std::string& path = port.devicePath;
        FUZZ_CHECK(!path.empty() && !IsAsciiBlank(path.front()) && !IsAsciiBlank(path.back()));
        FUZZ_CHECK(path.find(';') == std::string::npos && text.find(path) != std::string::npos);
    }
    FUZZ_CHECK(!list->empty());

    // The simulated port comes after every listed port, under a number none of them has, and
    // leaves their names and paths as they were, whatever the text holds.
    const PortRegister withSimulated = WithSimulatedPort(ports);
    const auto extended = withSimulated.Ports();
    FUZZ_CHECK(extended.has_value() && extended->size() == list->size() + 1);
    const Listing before = ListingOf(*list);
    Listing after = ListingOf(*extended);
    const auto simulated = after.back();
    after.pop_back();
    FUZZ_CHECK(after == before);
    FUZZ_CHECK(simulated.second == kSimulatedPortPath);
    const std::int64_t simulatedNumber = NumberOf(simulated.first);
    FUZZ_CHECK(simulatedNumber >= kSimulatedPortNumber && !numbers.contains(simulatedNumber));
    FUZZ_CHECK(withSimulated.DevicePathFor(static_cast<std::int32_t>(simulatedNumber)) ==
               kSimulatedPortPath);

    // Beside the UART, COM1's entry stands in its place at the head; the rest follow as before.
    // (A lookup reads the whole text again, which would double the cost of every input: only these
    // pay for one.)
    if (!numbers.contains(1))
        return 0;
    const PortRegister withUart(SysfsFolder().string(), "/dev", text);
    const auto all = withUart.Ports();
    FUZZ_CHECK(all.has_value());
    Listing expected = ListingOf(*list);
    const auto com1 = std::find_if(expected.begin(), expected.end(),
                                   [](const auto& port) { return port.first == "COM1"; });
    std::rotate(expected.begin(), com1, com1 + 1);
    FUZZ_CHECK(ListingOf(*all) == expected);
    FUZZ_CHECK(withUart.DevicePathFor(1) == expected.front().second);
    return 0;
}
