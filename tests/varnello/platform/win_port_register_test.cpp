// PortRegister on Windows against a registry key of the test's own under HKEY_CURRENT_USER, which
// the test fills with values of every kind the register must tell apart, and removes again.
#include "tests/support/PortListing.h"
#include "varnello/platform/PortRegister.h"
#include "varnello/system/WindowsText.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace varnello;

namespace {

using namespace std::string_literals;
using windows_text::WideFromUtf8;
class RegistryPorts : public testing::Test {
protected:
    RegistryPorts() {
        subKey_ = L"Software\\varnello-test-" + std::to_wstring(std::random_device{}()) + L"-" +
                  std::to_wstring(::GetCurrentProcessId());
        created_ = ::RegCreateKeyExW(HKEY_CURRENT_USER, subKey_.c_str(), 0, nullptr, 0,
                                     KEY_ALL_ACCESS, nullptr, &key_, nullptr) == ERROR_SUCCESS;
    }
    ~RegistryPorts() override {
        if (created_) {
            ::RegCloseKey(key_);
            ::RegDeleteTreeW(HKEY_CURRENT_USER, subKey_.c_str());
        }
    }
    void SetUp() override { ASSERT_TRUE(created_); }

    // `data` as given, NULs included: the registry does not insist on a closing NUL.
    void Set(const std::wstring& name, DWORD type, const std::wstring& data) {
        ASSERT_EQ(::RegSetValueExW(key_, name.c_str(), 0, type,
                                   reinterpret_cast<const BYTE*>(data.data()),
                                   static_cast<DWORD>(data.size() * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    void SetString(const std::wstring& name, const std::wstring& data) {
        Set(name, REG_SZ, data + L'\0');
    }
    std::string KeyName() const {
        return "HKEY_CURRENT_USER\\" + windows_text::Utf8FromWide(subKey_);
    }

    std::wstring subKey_;
    HKEY key_ = nullptr;
    bool created_ = false;
};

// Plain strings only, whatever their length or closing; numeric order; duplicates stay; a name
// without a number after its first three characters last.
TEST_F(RegistryPorts, ListsPlainStringValuesInNumericOrder) {
    SetString(L"\\Device\\Serial9", L"COM10");
    SetString(L"\\Device\\Serial1", L"COM2");
    SetString(L"\\Device\\VCP0", L"COM9");
    SetString(L"\\Device\\Other", L"CNCA0");
    SetString(L"\\Device\\Twin", L"COM2");
    Set(L"\\Device\\NoNul", REG_SZ, L"COM7");        // stored without a closing NUL
    Set(L"\\Device\\TwoNuls", REG_SZ, L"COM8\0\0"s); // and with more than one
    SetString(std::wstring(300, L'n'), L"COM4");     // a name longer than a first guess
    SetString(L"\\Device\\Long",
              L"COM" + std::wstring(395, L'0') + L"11"); // data longer than a first guess
    Set(L"\\Device\\Expand", REG_EXPAND_SZ, L"COM3\0"s);
    Set(L"\\Device\\Multi", REG_MULTI_SZ, L"COM5\0COM6\0\0"s);
    Set(L"\\Device\\Word", REG_DWORD, std::wstring(2, L'\x1'));

    const std::string longName = "COM" + std::string(395, '0') + "11";
    EXPECT_EQ(ListingOf(PortRegister(KeyName(), "")), (Listing{
                                                          {"COM2", "\\\\.\\COM2"},
                                                          {"COM2", "\\\\.\\COM2"},
                                                          {"COM4", "\\\\.\\COM4"},
                                                          {"COM7", "\\\\.\\COM7"},
                                                          {"COM8", "\\\\.\\COM8"},
                                                          {"COM9", "\\\\.\\COM9"},
                                                          {"COM10", "\\\\.\\COM10"},
                                                          {longName, "\\\\.\\COM11"},
                                                          {"CNCA0", "\\\\.\\CNCA0"},
                                                      }));
}

TEST_F(RegistryPorts, AKeyThatCannotBeOpenedGivesNoListUnlessExtraPortsAreGiven) {
    const std::string missing = KeyName() + "\\missing";
    for (const std::string& key : {missing, std::string("HKEY_NOWHERE\\x"), std::string()})
        EXPECT_EQ(ListingOf(PortRegister(key, "")), std::nullopt) << key;
    EXPECT_EQ(ListingOf(PortRegister(missing, "COM4=\\\\.\\CNCA4")),
              (Listing{{"COM4", "\\\\.\\CNCA4"}}));
    EXPECT_EQ(ListingOf(PortRegister(KeyName(), "")), Listing{}); // there, but empty
}

// Every COM port opens by its number, listed or not; an extra port takes its number's place.
TEST_F(RegistryPorts, DevicePathsGoByNumberAndExtraPortsTakeTheirPlace) {
    SetString(L"\\Device\\Serial0", L"COM9");
    SetString(L"\\Device\\Serial1", L"COM12");
    const PortRegister ports(KeyName(), "COM9=\\\\.\\CNCA0; COM5=\\\\.\\CNCB0");
    EXPECT_EQ(
        ListingOf(ports),
        (Listing{{"COM5", "\\\\.\\CNCB0"}, {"COM9", "\\\\.\\CNCA0"}, {"COM12", "\\\\.\\COM12"}}));
    const struct {
        std::int32_t number;
        std::string path;
    } rows[] = {
        {9, "\\\\.\\CNCA0"},
        {5, "\\\\.\\CNCB0"},
        {12, "\\\\.\\COM12"},
        {77, "\\\\.\\COM77"},
        {1, "\\\\.\\COM1"},
        {0, ""},
        {-3, ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ports.DevicePathFor(row.number), row.path) << row.number;
}

// The environment is read in its wide form: a path beyond ASCII arrives as UTF-8.
TEST(PortRegister, FromSystemReadsTheEnvironment) {
    const std::string path = "\\\\.\\ger\xC3\xA4t-7"; // "gerät"
    ASSERT_EQ(::_wputenv_s(L"VARNELLO_PORTS", WideFromUtf8("COM77777=" + path).c_str()), 0);
    const PortRegister ports = PortRegister::FromSystem();
    ::_wputenv_s(L"VARNELLO_PORTS", L"");
    EXPECT_EQ(ports.DevicePathFor(77777), path);
    EXPECT_EQ(ports.DevicePathFor(3), "\\\\.\\COM3");
}

} // namespace
