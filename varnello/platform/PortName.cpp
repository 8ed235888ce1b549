/*
 * Turns a port as typed into a name and a device path: a COM number is looked up in the register,
 * other text holding a folder separator is passed on unchecked, and the rest is refused with a
 * reason.
 */
#include "varnello/platform/PortName.h"

#include <cctype>
#include <charconv>

namespace varnello {

std::optional<int> ComNumber(const std::string& text) {
    // Three letters and one to nine digits, so the largest number, 999999999, still fits an int.
    if (text.size() < 4 || text.size() > 12)
        return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != "COM"[i])
            return std::nullopt;
    int number = 0;
    // from_chars takes a minus sign, so COM-5 would read as -5 without the sign test; the end test
    // refuses COM5x.
    const auto [end, error] = std::from_chars(text.data() + 3, text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text[3] == '+' ||
        text[3] == '-')
        return std::nullopt;
    return number;
}

std::optional<NamedPort> ResolvePortName(const std::string& text, const PortRegister& portRegister,
                                         std::string* why) {
    if (const auto number = ComNumber(text)) {
        // Rebuilt from the number, so com007 becomes COM7.
        const std::string name = "COM" + std::to_string(*number);
        const std::string path = portRegister.DevicePathFor(*number);
        if (path.empty()) {
            if (why)
                *why = "no port " + name +
                       " is listed (see \"varnello-cli ports\"; VARNELLO_PORTS can add one)";
            return std::nullopt;
        }
        return NamedPort{name, path};
    }
    // A device path is anything with a folder separator in it.
#ifdef _WIN32
    constexpr char kSeparators[] = "/\\", kExample[] = "\\\\.\\COM3";
#else
    constexpr char kSeparators[] = "/", kExample[] = "/dev/ttyUSB0";
#endif
    if (text.find_first_of(kSeparators) != std::string::npos)
        return NamedPort{text, text};
    if (why)
        *why = "takes COM<n> or a device path such as " + std::string(kExample) + ", not \"" +
               text + "\"";
    return std::nullopt;
}

} // namespace varnello
