// The parameter file without a window: the exact bytes, the keys and their load defaults, the
// extension rule, and saves that fail at each stage leaving the old file as it was.
#include "tests/support/TemporaryFolder.h"
#include "varnello/files/ParameterFile.h"
#include "varnello/system/DisplayPath.h"

#include <filesystem>
#include <gtest/gtest.h>

#ifdef _WIN32
#include "varnello/system/WindowsText.h"
#else
#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace varnello;

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// The file as the program writes it for the window's start-up values.
const std::string kStartUpFile = "[Varnello]\r\n"
                                 "STR=60\r\n"
                                 "SPD=127\r\n"
                                 "TMP=128\r\n"
                                 "CUR=128\r\n"
                                 "PUNCH=1\r\n"
                                 "DBAND=2\r\n"
                                 "DUMP=128\r\n"
                                 "SAF=250\r\n"
                                 "REVERSE=0\r\n"
                                 "KRKR=0\r\n"
                                 "SLAVE=0\r\n"
                                 "LIM_L=11500\r\n"
                                 "LIM_R=3500\r\n"
                                 "\r\n";

const ParameterSet kOddSet{1, 2, 0, 255, 10, 5, 1, 10, true, false, true, 8000, 7000};

std::string Contents(const std::string& path) {
    return FileContents(path);
}

void Write(const std::string& path, const std::string& text) {
    ASSERT_TRUE(WriteFile(path, text)) << path;
}

#ifndef _WIN32
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// A copy of a program, running: its file is "Text file busy" to anyone who opens it for writing,
// root included, which is how a file in use shows here. Killed however the test ends.
class RunningCopy {
public:
    explicit RunningCopy(const std::string& path) {
        std::error_code error;
        if (!fs::copy_file("/bin/sleep", path, error) || ::chmod(path.c_str(), 0755) != 0)
            return;
        char name[] = "sleep";
        char seconds[] = "600";
        char* argv[] = {name, seconds, nullptr};
        // Returns once the program runs (or has failed to start).
        if (::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0)
            pid_ = -1;
    }
    ~RunningCopy() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    RunningCopy(const RunningCopy&) = delete;
    RunningCopy& operator=(const RunningCopy&) = delete;
    bool Running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};
#else
// The file held open for reading by another handle that does not share writing, as an editor
// or viewer may hold it: the file can be read but not written. Closed however the test ends.
class HeldOpen {
public:
    explicit HeldOpen(const std::string& path)
        : handle_(::CreateFileW(windows_text::SystemPathFor(path).path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr)) {}
    ~HeldOpen() {
        if (Open())
            ::CloseHandle(handle_);
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    bool Open() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};
#endif

// Write permission back, so that the folder can be removed (Windows removes no read-only file).
void MakeWritable(const std::string& path) {
    std::error_code ignored;
    fs::permissions(SystemPathOf(path), fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::add, ignored);
}

class SaveTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir.PathOf(name); }
    // What the folder holds: a save leaves no temporary behind, whatever its outcome.
    Names Entries() const { return dir.Entries(); }
    TemporaryFolder dir;
};

} // namespace

TEST_F(SaveTest, StartUpValuesGiveTheExact139Bytes) {
    ASSERT_EQ(kStartUpFile.size(), 139u);
    std::string error;
    ASSERT_TRUE(SaveParameterFile(Path("abc.VXR"), ParameterSet{}, &error)) << error;
    EXPECT_EQ(Contents(Path("abc.VXR")), kStartUpFile);
    EXPECT_EQ(Entries(), Names{"abc.VXR"});
}

TEST_F(SaveTest, SavingOverAFileKeepsOnlyTheThirteenKeys) {
    Write(Path("old.VXR"), "; comment\r\n[Other]\r\nA=1\r\n[varnello]\r\nSTR=5\r\nEXTRA=7\r\n");
    ASSERT_TRUE(SaveParameterFile(Path("old.VXR"), ParameterSet{}, nullptr));
    EXPECT_EQ(Contents(Path("old.VXR")), kStartUpFile);
    EXPECT_EQ(Entries(), Names{"old.VXR"}); // no temporary left beside it
}

// A name beyond ASCII reaches the system as that name, for a new file and for one replaced.
TEST_F(SaveTest, ANonAsciiNameNamesTheFile) {
    const std::string name = "\xE3\x83\x91\xE3\x83\xA9\xE3\x83\xA1-\xC3\xBC.VXR"; // "パラメ-ü.VXR"
    std::string error;
    ASSERT_TRUE(SaveParameterFile(Path(name), ParameterSet{}, &error)) << error;
    EXPECT_EQ(Contents(Path(name)), kStartUpFile);
    ASSERT_TRUE(SaveParameterFile(Path(name), kOddSet, &error)) << error;
    EXPECT_EQ(ReadParameterKeys(IniStore(Path(name))), kOddSet);
    EXPECT_EQ(Entries(), Names{name});
}

TEST_F(SaveTest, SavedValuesLoadBackUnchanged) {
    ASSERT_TRUE(SaveParameterFile(Path("odd.VXR"), kOddSet, nullptr));
    EXPECT_EQ(ReadParameterKeys(IniStore(Path("odd.VXR"))), kOddSet);
}

#ifndef _WIN32
TEST_F(SaveTest, PermissionBitsOfTheOldFileAreKept) {
    Write(Path("private.VXR"), "x");
    ASSERT_EQ(::chmod(Path("private.VXR").c_str(), 0640), 0);
    ASSERT_TRUE(SaveParameterFile(Path("private.VXR"), ParameterSet{}, nullptr));
    EXPECT_EQ(ModeOf(Path("private.VXR")), 0640u);
}

TEST_F(SaveTest, ANewFileGetsTheModeOfAPlainCreation) {
    const mode_t saved = ::umask(027);
    const bool ok = SaveParameterFile(Path("new.VXR"), ParameterSet{}, nullptr);
    ::umask(saved);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ModeOf(Path("new.VXR")), 0640u); // 0666 less the umask, not a temporary's 0600
}

// The link stays a link and the file it names gets the text, whether or not that file exists yet.
TEST_F(SaveTest, ALinkIsFollowedAndStays) {
    Write(Path("real.VXR"), "old");
    const struct {
        const char* link;
        std::string pointsTo; // as the link holds it
        const char* file;
    } rows[] = {
        {"link.VXR", Path("real.VXR"), "real.VXR"},
        {"dangling.VXR", "new.VXR", "new.VXR"}, // relative, to a file not yet there
    };
    for (const auto& row : rows) {
        ASSERT_EQ(::symlink(row.pointsTo.c_str(), Path(row.link).c_str()), 0);
        std::string error;
        EXPECT_TRUE(SaveParameterFile(Path(row.link), ParameterSet{}, &error))
            << row.link << ": " << error;
        EXPECT_EQ(fs::canonical(Path(row.link)), fs::canonical(Path(row.file))) << row.link;
        EXPECT_TRUE(fs::is_symlink(Path(row.link))) << row.link;
        EXPECT_EQ(Contents(Path(row.file)), kStartUpFile) << row.link;
    }
    EXPECT_EQ(Entries(), (Names{"dangling.VXR", "link.VXR", "new.VXR", "real.VXR"}));
}
#endif

// Places that cannot be written. None of them depends on permission checks that root bypasses.
TEST_F(SaveTest, AnUnwritablePlaceFailsTheWriteTestAndChangesNothing) {
    Write(Path("plain.txt"), "not a folder");
    Write(Path("readonly.VXR"), "[Varnello]\r\nSTR=7\r\n; kept as it is\r\n");
    fs::permissions(SystemPathOf(Path("readonly.VXR")),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
#ifndef _WIN32
    const RunningCopy busy(Path("busy.VXR"));
    ASSERT_TRUE(busy.Running());
    const std::string program = Contents(Path("busy.VXR"));
    ASSERT_EQ(program, Contents("/bin/sleep"));
    const char* busyReason = "busy";
#else
    Write(Path("busy.VXR"), "[Varnello]\r\nSTR=9\r\n");
    const HeldOpen busy(Path("busy.VXR"));
    ASSERT_TRUE(busy.Open());
    const std::string program = Contents(Path("busy.VXR"));
    const char* busyReason = ""; // the system's words for a sharing violation
#endif
    const struct {
        const char* name; // empty: no name at all
        const char* reason;
    } rows[] = {
        {"readonly.VXR", "read-only"}, // no write bit; on Windows the read-only attribute
        {"busy.VXR", busyReason},      // in use: a running program, a file held open
        {"plain.txt/abc.VXR", ""},     // a file used as a folder
        {"missing/abc.VXR", ""},       // a folder that does not exist
        {"", "no file name"},
    };
    const Names before = Entries();
    for (const auto& row : rows) {
        const std::string path = *row.name ? Path(row.name) : std::string();
        std::string error;
        EXPECT_EQ(TrySaveParameterFile(path, kOddSet, &error), SaveResult::NotWritable) << row.name;
        EXPECT_NE(error.find("\"" + DisplayPath(path) + "\": "), std::string::npos) << error;
        EXPECT_NE(error.find(row.reason), std::string::npos) << error;
        EXPECT_GT(error.size(), error.find("\": ") + 3) << "no reason: " << error;
    }
    EXPECT_EQ(Contents(Path("readonly.VXR")), "[Varnello]\r\nSTR=7\r\n; kept as it is\r\n");
    EXPECT_EQ(Contents(Path("busy.VXR")), program);
    EXPECT_EQ(Contents(Path("plain.txt")), "not a folder");
    EXPECT_EQ(Entries(), before);
    MakeWritable(Path("readonly.VXR"));
}

// A folder or a device cannot be read as a parameter file, and is left alone.
TEST_F(SaveTest, AFileThatCannotBeReadIsNotSavedOver) {
    ASSERT_TRUE(fs::create_directory(SystemPathOf(Path("folder.VXR"))));
    for (const std::string& path : {Path("folder.VXR"), std::string(kDeviceName)}) {
        std::string error;
        EXPECT_EQ(TrySaveParameterFile(path, kOddSet, &error), SaveResult::Unreadable) << path;
        EXPECT_NE(error.find(DisplayPath(path)), std::string::npos) << error;
    }
    EXPECT_TRUE(fs::is_directory(SystemPathOf(Path("folder.VXR"))));
    EXPECT_EQ(Entries(), Names{"folder.VXR"});
}

// A failure after the write test, at the last moment before the new file takes the old one's
// place: the new text was already complete in the temporary, which is removed.
TEST_F(SaveTest, AFailureAfterTheWriteTestLeavesTheOldFileIntact) {
    const std::string old = "[Varnello]\r\nSTR=7\r\n; kept as it is\r\n";
    Write(Path("kept.VXR"), old);
    std::string pending;
    std::string error;
    const SaveResult result = TrySaveParameterFile(Path("kept.VXR"), kOddSet, &error, [&] {
        for (const std::string& name : Entries())
            if (name != "kept.VXR")
                pending = Contents(Path(name));
        return std::string("disk full (injected)");
    });
    EXPECT_EQ(result, SaveResult::FailedAfterTest);
    EXPECT_NE(error.find("disk full (injected)"), std::string::npos) << error;
    EXPECT_TRUE(pending.starts_with("[Varnello]\r\nSTR=1\r\nSPD=2\r\n")) << pending;
    EXPECT_EQ(Contents(Path("kept.VXR")), old);
    EXPECT_EQ(Entries(), Names{"kept.VXR"});
}

TEST(ParameterKeys, LoadDefaultsAndHowValuesAreRead) {
    const ParameterSet loadDefaults{100, 100,   128,   128,   5,     3,   128,
                                    100, false, false, false, 11500, 3500};
    ParameterSet switchesOn = loadDefaults;
    switchesOn.reverse = switchesOn.rotationMode = switchesOn.slave = true;
    ParameterSet unclamped = loadDefaults;
    unclamped.stretch = 500;
    unclamped.forwardLimit = 0;
    const struct {
        const char* name;
        const char* text;
        ParameterSet expected;
    } rows[] = {
        {"empty file", "", loadDefaults},
        {"other section only", "[Other]\r\nSTR=5\r\n", loadDefaults},
        {"not whole numbers", "[Varnello]\r\nSTR=12.5\r\nTMP=\r\nREVERSE=yes\r\n", loadDefaults},
        {"switch 2 is ON", "[Varnello]\r\nREVERSE=2\r\nKRKR=-1\r\nSLAVE=$10\r\n", switchesOn},
        {"any letter case",
         "[VARNELLO]\nstr=1\nSpd=2\ntmp=0\ncur=255\npunch=10\ndband=5\ndump=1\nsaf=10\nreverse=1\n"
         "krkr=0\nslave=1\nlim_l=8000\nlim_r=7000\n",
         kOddSet},
        {"out of range as stored", "[Varnello]\r\nSTR=500\r\nLIM_L=0\r\n", unclamped},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ReadParameterKeys(IniStore::FromText(row.text)), row.expected) << row.name;
}

TEST(ParameterKeys, ClampingFollowsEachControlsRange) {
    ParameterSet low{0, -1, -5, -5, 0, 0, 0, 9, true, true, true, 0, 2999, -7};
    ParameterSet high{500, 128, 256, 300, 11, 6, 256, 256, false, false, false, 12001, 7001, 999};
    EXPECT_EQ(ClampedToControls(low),
              (ParameterSet{1, 1, 0, 0, 1, 1, 1, 10, true, true, true, 8000, 3000, -7}));
    EXPECT_EQ(ClampedToControls(high), (ParameterSet{127, 127, 255, 255, 10, 5, 255, 255, false,
                                                     false, false, 12000, 7000, 999}));
    EXPECT_EQ(ClampedToControls(kOddSet), kOddSet);
}

TEST(ForceVxrExtension, ReplacesTheExtensionOfTheLastNamePartOnly) {
    const struct {
        const char* typed;
        const char* saved;
    } rows[] = {
        {"abc", "abc.VXR"},
        {"abc.txt", "abc.VXR"},
        {"abc.vxr", "abc.VXR"},
        {"abc.VXR", "abc.VXR"},
        {"abc.tar.gz", "abc.tar.VXR"},
        {"abc.", "abc.VXR"},
        {".hidden", ".VXR"},
        {"/home/a/dir.v1/abc", "/home/a/dir.v1/abc.VXR"},
        {"/home/a/dir.v1/abc.txt", "/home/a/dir.v1/abc.VXR"},
        {"dir.v1\\abc", "dir.v1\\abc.VXR"},
        {"C:abc", "C:abc.VXR"},
        {"x.y:abc", "x.y:abc.VXR"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ForceVxrExtension(row.typed), row.saved) << row.typed;
}
