// Arbitrary VARNELLO_PORTS text through the port register, beside a sysfs folder of one UART
// (ttyS0, so COM1) that an entry may take the place of.
#include "core/platform/PortRegister.h"
#include "fuzz/FuzzCheck.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <string_view>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const PortRegister ports(SysfsFolder().string(), "/dev", text);
    const auto list = ports.Ports();
    FUZZ_CHECK(list.has_value()); // the sysfs folder is there

    // The UART keeps its place at the head, under its own path or one an entry gave it.
    FUZZ_CHECK(!list->empty() && list->front().name == "COM1");

    std::set<std::int64_t> numbers;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const RegisteredPort& port = (*list)[i];
        const std::int64_t number = NumberOf(port.name);
        FUZZ_CHECK(numbers.insert(number).second); // every number once
        const std::string& path = port.devicePath;
        FUZZ_CHECK(!path.empty() && !IsAsciiBlank(path.front()) && !IsAsciiBlank(path.back()));
        FUZZ_CHECK(path.find(';') == std::string::npos);
        FUZZ_CHECK(path == "/dev/ttyS0" || text.find(path) != std::string::npos);
        // Each lookup reads sysfs and the text again: the first and the last keep it fast.
        if (i == 0 || i + 1 == list->size())
            FUZZ_CHECK(ports.DevicePathFor(static_cast<std::int32_t>(number)) == path);
    }
    return 0;
}
