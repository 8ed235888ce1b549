// The adapter identity on Windows: the instance path of the device whose PortName is the COM
// name, from the Ports class of the device installer.
#include "varnello/platform/PortIdentity.h"

#include "varnello/system/WindowsText.h"

#include <cwctype>
#include <windows.h>
// The device installer's functions come after windows.h.
#include <setupapi.h>

namespace varnello {

namespace {

using windows_text::Utf8FromWide;
using windows_text::WideFromUtf8;

// The Ports (COM & LPT) device class.
const GUID kPortsClass = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// "\\.\COM5" and "COM5" both give "COM5".
std::wstring ComName(const std::string& devicePath) {
    std::string name = devicePath;
    if (name.rfind("\\\\.\\", 0) == 0)
        name = name.substr(4);
    return Upper(WideFromUtf8(name));
}

std::wstring PortNameOf(HDEVINFO set, SP_DEVINFO_DATA& info) {
    const HKEY key = ::SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE)
        return {};
    wchar_t value[256] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    DWORD type = 0;
    const LONG status =
        ::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    ::RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return {};
    return Upper(value);
}

} // namespace

PortIdentity LookUpPortIdentity(const std::string& devicePath) {
    PortIdentity identity;
    const std::wstring wanted = ComName(devicePath);
    const HDEVINFO set = ::SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return identity;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &info); ++i) {
        if (PortNameOf(set, info) != wanted)
            continue;
        wchar_t id[512] = {};
        if (::SetupDiGetDeviceInstanceIdW(set, &info, id, static_cast<DWORD>(std::size(id) - 1),
                                          nullptr))
            identity.instance = Utf8FromWide(id);
        break;
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return identity;
}

} // namespace varnello
