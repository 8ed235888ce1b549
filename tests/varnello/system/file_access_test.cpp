// What a name leads to, as the INI store and the strict loader ask before they read: a file, a
// folder, a device of the system, or nothing.
#include "tests/support/FileFolderTest.h"
#include "tests/support/TemporaryFolder.h"
#include "varnello/system/FileAccess.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace varnello;

namespace {

namespace fs = std::filesystem;

using FileAccess = FileFolderTest;

TEST_F(FileAccess, KindOfFileTellsFilesFoldersAndDevicesApart) {
    ASSERT_TRUE(WriteFile(PathOf("file.ini"), "[S]\r\n"));
    ASSERT_TRUE(fs::create_directory(SystemPathOf(PathOf("folder"))));
    const struct {
        std::string path;
        std::optional<FileKind> kind;
    } rows[] = {
        {PathOf("file.ini"), FileKind::RegularFile},
        {PathOf("folder"), FileKind::Folder},
        {kDeviceName, FileKind::Other},
        {PathOf("missing.ini"), std::nullopt},
    };
    for (const auto& row : rows) {
        std::string reason;
        EXPECT_EQ(KindOfFile(row.path, &reason), row.kind) << row.path;
        EXPECT_EQ(reason.empty(), row.kind.has_value()) << row.path << ": " << reason;
    }
}

} // namespace
