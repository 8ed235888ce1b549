// WriteIniFile against real files: the bytes written, and writes that cannot be done, which must
// leave the old file whole (a read-only file, a missing folder, a size limit, a full disk), and a
// symbolic link, whose file gets the text while the link stays. Also the loaders of parameter files
// past a byte-order mark.
#include "tests/support/FileFolderTest.h"
#include "tests/support/TemporaryFolder.h"
#include "varnello/files/IniFileWriter.h"
#include "varnello/files/ParameterFile.h"
#include "varnello/files/StrictParameterFile.h"
#include "varnello/ini/IniStore.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifndef _WIN32
#include "tests/support/FullDisk.h"

#include <csignal>
#include <sys/resource.h>
#endif

using namespace varnello;

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

using IniFileWriter = FileFolderTest;

TEST_F(IniFileWriter, FreshSettingsFileIsTwentyFourBytes) {
    const std::string path = PathOf("Varnello.ini");
    IniStore store(path);
    store.WriteInteger("Zepmor", "CommPort", 2);
    std::string error;
    ASSERT_TRUE(WriteIniFile(store, &error)) << error;
    EXPECT_EQ(FileContents(path), "[Zepmor]\r\nCommPort=2\r\n\r\n");
    EXPECT_EQ(fs::file_size(SystemPathOf(path)), 24u);
    EXPECT_EQ(dir_.Entries(), Names{"Varnello.ini"}); // no temporary left behind
}

TEST_F(IniFileWriter, MissingFileIsCreatedEmpty) {
    const std::string path = PathOf("missing.ini");
    ASSERT_TRUE(WriteIniFile(IniStore(path)));
    ASSERT_TRUE(fs::exists(SystemPathOf(path)));
    EXPECT_EQ(fs::file_size(SystemPathOf(path)), 0u);
}

TEST_F(IniFileWriter, AnExistingFileIsReplacedWhole) {
    const std::string path = PathOf("long.ini");
    ASSERT_TRUE(WriteFile(path, "[Varnello]\r\nSTR=60\r\n" + std::string(500, 'x') + "\r\n"));
    IniStore store(path);
    store.Clear();
    ASSERT_TRUE(WriteIniFile(store));
    EXPECT_EQ(fs::file_size(SystemPathOf(path)), 0u);

    store.WriteInteger("Varnello", "SPD", 127);
    ASSERT_TRUE(WriteIniFile(store));
    EXPECT_EQ(FileContents(path), "[Varnello]\r\nSPD=127\r\n\r\n");
}

// Comments and a header before the first section go through a load and a rewrite where they
// stood; a byte-order mark does not.
TEST_F(IniFileWriter, CommentsStayAndNoByteOrderMarkIsWritten) {
    const std::string path = PathOf("Varnello.ini");
    ASSERT_TRUE(WriteFile(path, "\xEF\xBB\xBF; chosen by the bench PC\r\n"
                                "\r\n"
                                "[Zepmor]\r\n"
                                "; the place in the list\r\n"
                                "CommPort=1\r\n"));
    IniStore store(path);
    store.WriteInteger("Zepmor", "CommPort", 2);
    ASSERT_TRUE(WriteIniFile(store));
    EXPECT_EQ(FileContents(path), "; chosen by the bench PC\r\n"
                                  "\r\n"
                                  "[Zepmor]\r\n"
                                  "; the place in the list\r\n"
                                  "CommPort=2\r\n"
                                  "\r\n");
}

TEST_F(IniFileWriter, AMissingFolderCannotBeWritten) {
    const std::string path = PathOf("no-such-folder/x.ini");
    IniStore store(path);
    store.WriteInteger("Zepmor", "CommPort", 1);
    std::string error;
    EXPECT_FALSE(WriteIniFile(store, &error));
    EXPECT_NE(ReasonAfterPath(error, path), "");
    EXPECT_FALSE(WriteIniFile(store)); // no place for the reason: still just false
}

// Refused for root too: read-only is how the operator protects a file. On Windows the mode sets
// the read-only attribute.
TEST_F(IniFileWriter, AReadOnlyFileIsRefusedAndKept) {
    const std::string path = PathOf("read-only.ini");
    ASSERT_TRUE(WriteFile(path, "[Zepmor]\r\nCommPort=4\r\n"));
    fs::permissions(SystemPathOf(path), fs::perms::owner_read);
    IniStore store(path);
    store.WriteInteger("Zepmor", "CommPort", 1);
    std::string error;
    EXPECT_FALSE(WriteIniFile(store, &error));
    EXPECT_NE(ReasonAfterPath(error, path), "");
    EXPECT_EQ(FileContents(path), "[Zepmor]\r\nCommPort=4\r\n");
    fs::permissions(SystemPathOf(path), fs::perms::owner_all); // so that it can be removed
}

// A name beyond ASCII must reach the system as that name, not as bytes in some code page.
TEST_F(IniFileWriter, ANonAsciiNameNamesTheFile) {
    const std::string name = "R\xC3\xA9glages-\xE8\xA8\xAD\xE5\xAE\x9A.ini"; // "Réglages-設定.ini"
    IniStore store(PathOf(name));
    store.WriteInteger("Zepmor", "CommPort", 3);
    std::string error;
    ASSERT_TRUE(WriteIniFile(store, &error)) << error;
    EXPECT_EQ(dir_.Entries(), Names{name});
    EXPECT_EQ(IniStore(PathOf(name)).ReadInteger("Zepmor", "CommPort", -1), 3);
}

#ifndef _WIN32
// A settings file made a link to some other file: that file keeps its text, the link stays a link.
TEST_F(IniFileWriter, ALinkKeepsItsFilesTextAndStays) {
    const std::string notes = "notes of mine, no INI\r\n";
    ASSERT_TRUE(WriteFile(PathOf("notes.txt"), notes));
    fs::create_symlink("notes.txt", PathOf("Varnello.ini"));
    IniStore store(PathOf("Varnello.ini"));
    store.WriteInteger("Zepmor", "CommPort", 1);
    ASSERT_TRUE(WriteIniFile(store));
    EXPECT_TRUE(fs::is_symlink(PathOf("Varnello.ini")));
    EXPECT_EQ(FileContents(PathOf("notes.txt")), notes + "[Zepmor]\r\nCommPort=1\r\n\r\n");
}

// Lowers the process's file size limit (which holds for root too) so that writes past it fail
// with EFBIG instead of raising SIGXFSZ; restores both on the way out.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit lowered{bytes, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*savedHandler_)(int) = SIG_DFL;
};

TEST_F(IniFileWriter, AWriteCutShortIsReportedAndTheOldFileStays) {
    const std::string path = PathOf("cut.ini");
    ASSERT_TRUE(WriteFile(path, "[Zepmor]\r\nCommPort=1\r\n"));
    IniStore store(path);
    store.WriteInteger("Zepmor", "CommPort", 2);
    store.WriteInteger("Zepmor", "CommPortNo", 3); // 39 bytes
    std::string error;
    bool written = true;
    {
        const FileSizeLimit limit(10);
        written = WriteIniFile(store, &error);
    }
    EXPECT_FALSE(written);
    EXPECT_NE(ReasonAfterPath(error, path), "");
    EXPECT_EQ(FileContents(path), "[Zepmor]\r\nCommPort=1\r\n");
    EXPECT_EQ(dir_.Entries(), Names{"cut.ini"});
}

TEST_F(IniFileWriter, AFullDiskLeavesTheFileWhole) {
    const FullDisk disk(dir_.Path(), 64 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason();
    const std::string path = PathOf("Varnello.ini");
    const std::string old = SettingsFileOf152Keys();
    ASSERT_EQ(old.size(), 4091u);
    ASSERT_TRUE(WriteFile(path, old));
    ASSERT_TRUE(disk.Fill());
    IniStore store(path);
    store.WriteInteger("Zepmor", "CommPort", 2);
    std::string error;
    EXPECT_FALSE(WriteIniFile(store, &error));
    EXPECT_NE(error.find("space left"), std::string::npos) << error;
    EXPECT_EQ(FileContents(path), old);
    EXPECT_EQ(dir_.Entries(), (Names{"Varnello.ini", "filler"}));
}
#endif

// A Windows editor's byte-order mark in front of the section: every loader reads past it.
TEST_F(IniFileWriter, ParameterFilesLoadPastAByteOrderMark) {
    const ParameterSet set{1, 2, 0, 255, 10, 5, 1, 10, true, false, true, 8000, 7000};
    const std::string path = PathOf("saved.VXR");
    std::string error;
    ASSERT_TRUE(SaveParameterFile(path, set, &error)) << error;
    const std::string saved = FileContents(path);
    EXPECT_EQ(saved.front(), '['); // written without one
    ASSERT_TRUE(WriteFile(path, "\xEF\xBB\xBF" + saved));

    EXPECT_EQ(ReadParameterKeys(IniStore(path)), set);
    const auto strict = LoadParameterFileStrictly(path, &error);
    ASSERT_TRUE(strict.has_value()) << error;
    EXPECT_EQ(*strict, set);
    // Saved over, the file loses the mark.
    ASSERT_TRUE(SaveParameterFile(path, set, &error)) << error;
    EXPECT_EQ(FileContents(path), saved);
}

} // namespace
