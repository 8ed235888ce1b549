// SettingsFilePath on Windows, run from a folder the test can write (its build folder): the file
// goes beside the executable, whose path arrives as UTF-8, and the write test leaves nothing.
#include "tests/support/TemporaryFolder.h"
#include "varnello/platform/SettingsLocation.h"
#include "varnello/system/WindowsText.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace varnello;

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> EntriesOf(const fs::path& folder) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SettingsLocation, BesideTheExecutableWhenItsFolderCanBeWritten) {
    std::wstring program(32768, L'\0');
    program.resize(::GetModuleFileNameW(nullptr, program.data(), 32768));
    const fs::path folder = fs::path(program).parent_path();
    const std::vector<fs::path> before = EntriesOf(folder);

    const std::string name = "\xE8\xA8\xAD\xE5\xAE\x9A-Varnello.ini"; // "設定-Varnello.ini"
    const std::string path = SettingsFilePath(name);
    EXPECT_EQ(SystemPathOf(path), folder / SystemPathOf(name)) << path;
    EXPECT_EQ(EntriesOf(folder), before); // the write test's file is gone, nothing else made
}

} // namespace
