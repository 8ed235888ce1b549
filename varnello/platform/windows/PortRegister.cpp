#include "varnello/platform/PortRegister.h"

#include "varnello/ini/WholeNumber.h"
#include "varnello/platform/ExtraPorts.h"
#include "varnello/system/WindowsText.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace varnello {

namespace {

using namespace port_list;
using windows_text::Utf8FromWide;
using windows_text::WideFromUtf8;

constexpr char kSystemKey[] = "HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM";

struct ListedPort {
    std::string name;
    std::optional<std::int32_t> number; // after the first three characters, as the list reads it
    std::string devicePath;
};

// Owns the open registry key and closes it at the end of its life; a copy would close the same
// handle twice.
class Key {
public:
    // "ROOT\path\to\key", opened for reading; IsOpen() false when it cannot be.
    explicit Key(const std::string& fullName) {
        const std::size_t slash = fullName.find('\\');
        const std::string_view root = std::string_view(fullName).substr(0, slash);
        const std::string path = slash == std::string::npos ? "" : fullName.substr(slash + 1);
        HKEY rootKey = nullptr;
        // Any other root leaves rootKey null, and the key then counts as not open.
        if (root == "HKEY_LOCAL_MACHINE" || root == "HKLM")
            rootKey = HKEY_LOCAL_MACHINE;
        else if (root == "HKEY_CURRENT_USER" || root == "HKCU")
            rootKey = HKEY_CURRENT_USER;
        if (rootKey && ::RegOpenKeyExW(rootKey, WideFromUtf8(path).c_str(), 0, KEY_READ, &key_) !=
                           ERROR_SUCCESS)
            key_ = nullptr;
    }
    ~Key() {
        if (key_)
            ::RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    bool IsOpen() const { return key_ != nullptr; }

    // The data of every REG_SZ value, in the registry's order.
    std::vector<std::string> StringValues() const {
        std::vector<std::string> values;
        std::wstring name(256, L'\0');
        std::wstring data(256, L'\0');
        // The index moves on only after a value was read, so a retry with larger buffers asks for
        // the same value.
        for (DWORD index = 0;;) {
            // Both lengths are set anew each round because the call overwrites them with what it
            // found.
            DWORD nameLength = static_cast<DWORD>(name.size());
            DWORD type = 0;
            DWORD dataBytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
            const LSTATUS status =
                ::RegEnumValueW(key_, index, name.data(), &nameLength, nullptr, &type,
                                reinterpret_cast<BYTE*>(data.data()), &dataBytes);
            if (status == ERROR_MORE_DATA) { // a longer name or data than the buffers hold
                name.resize(name.size() * 2);
                // Takes the reported size if doubling is not enough: 1200 bytes need 601
                // characters with the spare one, more than 512.
                data.resize(
                    std::max<std::size_t>(data.size() * 2, dataBytes / sizeof(wchar_t) + 1));
                continue;
            }
            if (status != ERROR_SUCCESS)
                break; // ERROR_NO_MORE_ITEMS, or the key went away meanwhile
            ++index;
            if (type != REG_SZ)
                continue;
            // The data need not end in a NUL, and may end in several.
            std::wstring_view text(data.data(), dataBytes / sizeof(wchar_t));
            while (!text.empty() && text.back() == L'\0')
                text.remove_suffix(1);
            values.push_back(Utf8FromWide(text));
        }
        return values;
    }

private:
    HKEY key_ = nullptr;
};

// The prefix is needed from COM10 upwards, where the bare name does not open.
std::string ComPath(std::int32_t number) {
    return "\\\\.\\COM" + std::to_string(number);
}

// An extra wins over the standard path, and the first one wins if a number occurs twice. A number
// below 1 that no extra has gives an empty path.
std::string PathForNumber(const std::vector<NumberedPort>& extras, std::int32_t number) {
    for (const NumberedPort& extra : extras)
        if (extra.number == number)
            return extra.devicePath;
    return number >= 1 ? ComPath(number) : std::string();
}

std::optional<std::vector<ListedPort>> AllPorts(const std::string& registryKey,
                                                const std::string& extraPorts) {
    const std::vector<NumberedPort> extras = ExtraPorts(extraPorts);
    const Key key(registryKey);
    // No list at all differs from an empty one: a key that opens but holds no strings still gives
    // a list.
    if (!key.IsOpen() && extras.empty())
        return std::nullopt;
    std::vector<ListedPort> ports;
    if (key.IsOpen()) {
        for (std::string& name : key.StringValues()) {
            ListedPort port{std::move(name), std::nullopt, {}};
            // A shorter name would make substr throw; COM12 is read from its fourth character and
            // gives 12.
            if (port.name.size() >= 3)
                port.number = ReadWholeNumber(std::string_view(port.name).substr(3));
            // A port without a usable number is opened by its own name.
            port.devicePath = port.number && *port.number >= 1 ? PathForNumber(extras, *port.number)
                                                               : "\\\\.\\" + port.name;
            ports.push_back(std::move(port));
        }
    }
    for (const NumberedPort& extra : extras) {
        // Looks through the extras added so far as well, so a number repeated among them is listed
        // once.
        const bool listed = std::any_of(ports.begin(), ports.end(), [&extra](const ListedPort& p) {
            return p.number == extra.number;
        });
        if (!listed)
            ports.push_back({"COM" + std::to_string(extra.number), extra.number, extra.devicePath});
    }
    // Numbered ports come first in numeric order, so COM3 stands before COM10; those without a
    // number follow in the order they were read.
    std::stable_sort(ports.begin(), ports.end(), [](const ListedPort& a, const ListedPort& b) {
        if (a.number && b.number)
            return *a.number < *b.number;
        return a.number.has_value() && !b.number.has_value();
    });
    return ports;
}

} // namespace

PortRegister::PortRegister(std::string registryKey, std::string extraPorts)
    : registryKey_(std::move(registryKey)), extraPorts_(std::move(extraPorts)) {}

// The variable is read here once, so a later change to it does not reach this object.
PortRegister PortRegister::FromSystem() {
    // The wide form: the narrow environment is in the ANSI code page, not UTF-8.
    const wchar_t* extraPorts = ::_wgetenv(L"VARNELLO_PORTS");
    return PortRegister(kSystemKey, extraPorts ? Utf8FromWide(extraPorts) : "");
}

std::optional<std::vector<RegisteredPort>> PortRegister::Ports() const {
    const auto ports = AllPorts(registryKey_, extraPorts_);
    if (!ports)
        return std::nullopt;
    std::vector<RegisteredPort> list;
    list.reserve(ports->size());
    for (const ListedPort& port : *ports)
        list.push_back({port.name, port.devicePath});
    return list;
}

// Not read from the registry: any COM port opens by its number.
std::string PortRegister::DevicePathFor(std::int32_t portNo) const {
    return PathForNumber(ExtraPorts(extraPorts_), portNo);
}

} // namespace varnello
