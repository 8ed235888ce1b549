// The safe writer's own write test, which refuses what is no regular file before anything is
// written. The saves through it, and their failures at each stage, are tried with the files that
// use it (tests/varnello/files).
#include "tests/support/TemporaryFolder.h"
#include "varnello/system/SafeFileWriter.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace varnello;

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

class SafeFileWriterTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir.PathOf(name); }
    // What the folder holds: a refused write test leaves no temporary behind.
    Names Entries() const { return dir.Entries(); }
    TemporaryFolder dir;
};

} // namespace

// The write test itself refuses what the new file would replace instead of writing into: a
// folder, a device (also by a device name inside a folder on Windows).
TEST_F(SafeFileWriterTest, TheWriteTestRefusesWhatIsNoRegularFile) {
    ASSERT_TRUE(fs::create_directory(SystemPathOf(Path("folder.VXR"))));
    std::vector<std::string> paths{Path("folder.VXR"), kDeviceName};
#ifdef _WIN32
    paths.push_back(Path("NUL"));
    paths.push_back("COM1");
#endif
    for (const std::string& path : paths) {
        SafeFileWriter writer(path);
        std::string error;
        EXPECT_FALSE(writer.Prepare(&error)) << path;
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
        EXPECT_FALSE(writer.Commit("x", &error)) << path;
    }
    EXPECT_TRUE(fs::is_directory(SystemPathOf(Path("folder.VXR"))));
    EXPECT_EQ(Entries(), Names{"folder.VXR"});
}
