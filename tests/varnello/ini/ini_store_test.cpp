// IniStore: the reading rules row by row, the normalised rewrite byte for byte, and the file
// operations against real files, including ones that cannot be read or written.
#include "varnello/ini/DisplayPath.h"
#include "varnello/ini/FileAccess.h"
#include "varnello/ini/IniStore.h"
#include "tests/support/TemporaryFolder.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include "varnello/ini/WindowsText.h"
#else
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace varnello;

namespace {

constexpr std::int32_t kDefault = -77;

// Shift-JIS: "ア" is 83 41 and "ヂ" is 83 61, so they differ only in an ASCII-letter-like second
// byte; "ソ" (83 5C) and "表" (95 5C) end in a backslash.
const std::string kA = "\x83\x41";
const std::string kDi = "\x83\x61";
const std::string kSoHyo = "\x83\x5C\x95\x5C";

namespace fs = std::filesystem;

struct ReadCase {
    const char* name;
    std::string text;
    std::string section;
    std::string key;
    std::int32_t expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class IniReading : public testing::TestWithParam<ReadCase> {};

TEST_P(IniReading, FindsTheValueTheRulesGive) {
    const ReadCase& c = GetParam();
    const IniStore store = IniStore::FromText(c.text);
    EXPECT_EQ(store.ReadInteger(c.section, c.key, kDefault), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, IniReading,
    testing::Values(
        ReadCase{"CrLf", "[S]\r\nK=5\r\n", "S", "K", 5},
        ReadCase{"LfOnly", "[S]\nK=5\n", "S", "K", 5},
        ReadCase{"CrOnly", "[S]\rK=5\r", "S", "K", 5},
        ReadCase{"NoFinalLineEnd", "[S]\r\nK=5", "S", "K", 5},
        ReadCase{"BlanksAndControlsTrimmed", " \t[ S ]\x01\r\n\t K \t= \t7 \x1f\r\n", "S", "K", 7},
        ReadCase{"NamesIgnoreCase", "[zepmor]\r\ncommport = 3\r\n", "Zepmor", "CommPort", 3},
        ReadCase{"CommentDropped", "[S]\r\n;K=5\r\n", "S", "K", kDefault},
        ReadCase{"IndentedCommentDropped", "[S]\r\nK=1\r\n  ;K=5\r\n", "S", "K", 1},
        ReadCase{"LinesBeforeFirstSectionDropped", "K=5\r\n[S]\r\n", "S", "K", kDefault},
        ReadCase{"NulEndsText", std::string("[S]\r\nK=1\r\n\0K=2\r\n", 16), "S", "K", 1},
        ReadCase{"LastKeyWins", "[S]\r\nK=1\r\nk=2\r\n", "S", "K", 2},
        ReadCase{"LastSectionWins", "[S]\r\nK=1\r\n[T]\r\n[s]\r\nJ=3\r\n", "S", "K", kDefault},
        ReadCase{"SplitAtFirstEquals", "[S]\r\nK==5\r\n", "S", "K", kDefault},
        ReadCase{"LineWithoutEqualsIsNoKey", "[S]\r\nK\r\n", "S", "K", kDefault},
        ReadCase{"BracketLineNeedsBothEnds", "[S]\r\n[T\r\nK=4\r\n", "S", "K", 4},
        ReadCase{"MissingSection", "[S]\r\nK=5\r\n", "T", "K", kDefault},
        ReadCase{"MissingKey", "[S]\r\nK=5\r\n", "S", "J", kDefault},
        ReadCase{"ShiftJisName", "[" + kA + "]\r\n" + kSoHyo + "=6\r\n", kA, kSoHyo, 6},
        // Folding the second byte of "ヂ" as a letter would make it "ア".
        ReadCase{"ShiftJisSecondByteExact", "[" + kDi + "]\r\nK=6\r\n", kA, "K", kDefault}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

struct IntegerCase {
    const char* name;
    const char* value;
    std::int32_t expected;
};

void PrintTo(const IntegerCase& c, std::ostream* os) {
    *os << '"' << c.value << '"';
}

class IniIntegers : public testing::TestWithParam<IntegerCase> {};

TEST_P(IniIntegers, ReadsWholeNumbersOrGivesTheDefault) {
    const IntegerCase& c = GetParam();
    const IniStore store = IniStore::FromText(std::string("[S]\r\nK=") + c.value + "\r\n");
    EXPECT_EQ(store.ReadInteger("S", "K", kDefault), c.expected) << "value \"" << c.value << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Values, IniIntegers,
    testing::Values(
        IntegerCase{"Zero", "0", 0}, IntegerCase{"Plus", "+5", 5}, IntegerCase{"Minus", "-5", -5},
        IntegerCase{"LeadingZeros", "007", 7}, IntegerCase{"Max", "2147483647", 2147483647},
        IntegerCase{"Min", "-2147483648", INT32_MIN},
        IntegerCase{"AboveMax", "2147483648", kDefault},
        IntegerCase{"BelowMin", "-2147483649", kDefault},
        IntegerCase{"Huge", "99999999999999999999999", kDefault}, IntegerCase{"Dollar", "$1f", 31},
        IntegerCase{"ZeroX", "0x10", 16}, IntegerCase{"ZeroUpperX", "0XfF", 255},
        IntegerCase{"HexAllOnes", "$FFFFFFFF", -1},
        IntegerCase{"HexTopBit", "$80000000", INT32_MIN},
        IntegerCase{"HexLeadingZeros", "$000000000010", 16},
        IntegerCase{"HexOver32Bits", "$100000000", kDefault}, IntegerCase{"MinusHex", "-$1", -1},
        IntegerCase{"MinusHexWraps", "-$FFFFFFFF", 1}, IntegerCase{"PlusHex", "+0x7", 7},
        IntegerCase{"DollarAlone", "$", kDefault}, IntegerCase{"ZeroXAlone", "0x", kDefault},
        IntegerCase{"HexBadDigit", "$1G", kDefault}, IntegerCase{"SignAlone", "-", kDefault},
        IntegerCase{"Empty", "", kDefault}, IntegerCase{"Fraction", "1.5", kDefault},
        IntegerCase{"TrailingText", "12a", kDefault}, IntegerCase{"InnerBlank", "1 2", kDefault},
        IntegerCase{"BlankAfterSign", "- 5", kDefault}, IntegerCase{"DoubleSign", "--5", kDefault},
        IntegerCase{"Word", "abc", kDefault}),
    [](const testing::TestParamInfo<IntegerCase>& info) { return std::string(info.param.name); });

TEST(IniStore, BooleansAreIntegersNotZero) {
    const IniStore store = IniStore::FromText("[S]\r\nTwo=2\r\nZero=0\r\nWord=yes\r\n");
    EXPECT_TRUE(store.ReadBool("S", "Two", false));
    EXPECT_FALSE(store.ReadBool("S", "Zero", true));
    EXPECT_TRUE(store.ReadBool("S", "Word", true));
    EXPECT_FALSE(store.ReadBool("S", "Word", false));
    EXPECT_TRUE(store.ReadBool("S", "Missing", true));
}

TEST(IniStore, RewriteNormalisesAndKeepsForeignBytes) {
    const std::string text = "; comment\r\n"
                             "orphan=1\r\n"
                             "[Zepmor]\r\n"
                             "CommPort = 3\r\n"
                             "\r\n"
                             "  ; indented comment\r\n"
                             "[" +
                             kSoHyo + "]\n" + kA + " = " + kSoHyo +
                             "\n"
                             "bare line\r"
                             "K=1\r\n"
                             "K=2\r\n"
                             "[zepmor]\r\n"
                             "Other\t=\tx y\r\n";
    IniStore store = IniStore::FromText(text);
    store.WriteInteger("ZEPMOR", "CommPort", -5); // last [zepmor] has none: appended there
    store.WriteInteger(kSoHyo, "k", 9);           // replaces the last K line in place
    store.WriteBool("New", "Flag", true);
    store.WriteBool("New", "Off", false);

    const std::string expected = "[Zepmor]\r\n"
                                 "CommPort=3\r\n"
                                 "\r\n"
                                 "[" +
                                 kSoHyo + "]\r\n" + kA + "=" + kSoHyo +
                                 "\r\n"
                                 "bare line\r\n"
                                 "K=1\r\n"
                                 "k=9\r\n"
                                 "\r\n"
                                 "[zepmor]\r\n"
                                 "Other=x y\r\n"
                                 "CommPort=-5\r\n"
                                 "\r\n"
                                 "[New]\r\n"
                                 "Flag=1\r\n"
                                 "Off=0\r\n"
                                 "\r\n";
    EXPECT_EQ(store.Text(), expected);
    EXPECT_EQ(store.ReadInteger("Zepmor", "CommPort", kDefault), -5);
    // Reading the written text back gives the same text again.
    EXPECT_EQ(IniStore::FromText(store.Text()).Text(), expected);
}

class IniFiles : public testing::Test {
protected:
    std::string PathOf(std::string_view name) const { return dir_.PathOf(name); }
    TemporaryFolder dir_;
};

TEST_F(IniFiles, FreshSettingsFileIsTwentyFourBytes) {
    const std::string path = PathOf("Varnello.ini");
    IniStore store(path);
    EXPECT_EQ(store.FileName(), path);
    store.WriteInteger("Zepmor", "CommPort", 2);
    std::string error;
    ASSERT_TRUE(store.UpdateFile(&error)) << error;
    EXPECT_EQ(FileContents(path), "[Zepmor]\r\nCommPort=2\r\n\r\n");
    EXPECT_EQ(fs::file_size(path), 24u);
}

TEST_F(IniFiles, MissingFileLoadsEmptyAndIsCreatedEmpty) {
    const std::string path = PathOf("missing.ini");
    const IniStore store(path);
    EXPECT_TRUE(store.Text().empty());
    ASSERT_TRUE(store.UpdateFile());
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(IniFiles, LoadsExistingFileAndTruncatesOnRewrite) {
    const std::string path = PathOf("long.ini");
    ASSERT_TRUE(WriteFile(path, "[Varnello]\r\nSTR=60\r\n" + std::string(500, ';') + "\r\n"));
    IniStore store(path);
    EXPECT_EQ(store.ReadInteger("Varnello", "STR", kDefault), 60);

    store.Clear();
    EXPECT_EQ(store.FileName(), path);
    ASSERT_TRUE(store.UpdateFile());
    EXPECT_EQ(fs::file_size(path), 0u);

    store.WriteInteger("Varnello", "SPD", 127);
    ASSERT_TRUE(store.UpdateFile());
    EXPECT_EQ(FileContents(path), "[Varnello]\r\nSPD=127\r\n\r\n");
}

// The reason after the path, which the message shows with the system's separator.
std::string ReasonAfterPath(const std::string& error, const std::string& path) {
    const std::size_t at = error.find("\": ");
    EXPECT_NE(error.find(DisplayPath(path)), std::string::npos) << error;
    EXPECT_NE(at, std::string::npos) << error;
    return at == std::string::npos ? std::string() : error.substr(at + 3);
}

TEST_F(IniFiles, MissingFolderCannotBeWritten) {
    const std::string path = PathOf("no-such-folder/x.ini");
    IniStore store(path);
    store.WriteInteger("Zepmor", "CommPort", 1);
    std::string error;
    EXPECT_FALSE(store.UpdateFile(&error));
    EXPECT_NE(ReasonAfterPath(error, path), "");
    EXPECT_FALSE(store.UpdateFile()); // no place for the reason: still just false
}

// On Windows the mode sets the read-only attribute.
TEST_F(IniFiles, ReadOnlyFileCannotBeWritten) {
#ifndef _WIN32
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes a file whatever its mode";
#endif
    const std::string path = PathOf("read-only.ini");
    ASSERT_TRUE(WriteFile(path, "[Zepmor]\r\nCommPort=4\r\n"));
    fs::permissions(SystemPathOf(path), fs::perms::owner_read);
    IniStore store(path);
    store.WriteInteger("Zepmor", "CommPort", 1);
    std::string error;
    EXPECT_FALSE(store.UpdateFile(&error));
    EXPECT_NE(ReasonAfterPath(error, path), "");
    EXPECT_EQ(FileContents(path), "[Zepmor]\r\nCommPort=4\r\n");
    fs::permissions(SystemPathOf(path), fs::perms::owner_all); // so that it can be removed
}

// A name beyond ASCII must reach the system as that name, not as bytes in some code page.
TEST_F(IniFiles, NonAsciiNameNamesTheFile) {
    const std::string name = "R\xC3\xA9glages-\xE8\xA8\xAD\xE5\xAE\x9A.ini"; // "Réglages-設定.ini"
    IniStore store(PathOf(name));
    store.WriteInteger("Zepmor", "CommPort", 3);
    std::string error;
    ASSERT_TRUE(store.UpdateFile(&error)) << error;
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{name});
    EXPECT_EQ(IniStore(PathOf(name)).ReadInteger("Zepmor", "CommPort", kDefault), 3);
}

#ifndef _WIN32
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

TEST_F(IniFiles, WriteCutShortIsReported) {
    const std::string path = PathOf("cut.ini");
    IniStore store(path);
    store.WriteInteger("Zepmor", "CommPort", 2); // 24 bytes
    std::string error;
    bool written = true;
    {
        const FileSizeLimit limit(10);
        written = store.UpdateFile(&error);
    }
    EXPECT_FALSE(written);
    EXPECT_NE(ReasonAfterPath(error, path), "");
}
#endif

TEST_F(IniFiles, KindOfFileTellsFilesFoldersAndDevicesApart) {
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

void ExpectEachRefused(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        try {
            const IniStore store(path);
            ADD_FAILURE() << "no error for " << path;
        } catch (const IniFileError& e) {
            EXPECT_NE(ReasonAfterPath(e.what(), path), "");
        }
    }
}

#ifndef _WIN32
// As root, a file's mode does not stop reading. What fails for root too: a directory in the
// file's place (the open fails), /proc/self/mem (the open succeeds, the read fails with EIO),
// /dev/zero (a device, which would never end) and a FIFO without a writer (which would hold the
// open for good): what is not a regular file is refused at once.
TEST_F(IniFiles, ExistingFileThatCannotBeReadThrows) {
    ASSERT_TRUE(fs::create_directory(PathOf("folder.ini")));
    ASSERT_EQ(::mkfifo(PathOf("fifo.ini").c_str(), 0600), 0);
    std::vector<std::string> paths{PathOf("folder.ini"), PathOf("fifo.ini")};
    for (const char* device : {"/proc/self/mem", "/dev/zero"}) {
        if (fs::exists(device))
            paths.push_back(device);
    }
    if (geteuid() != 0) {
        const std::string locked = PathOf("locked.ini");
        ASSERT_TRUE(WriteFile(locked, "[S]\r\n"));
        fs::permissions(locked, fs::perms::none);
        paths.push_back(locked);
    }
    ExpectEachRefused(paths);
}
#else
// A folder; the system's device names, which would open a device (a serial port, for COM1); a
// pipe with a server but no data, whose read would wait for good; and a file another program
// holds open without sharing, which exists although it cannot be read.
TEST_F(IniFiles, ExistingFileThatCannotBeReadThrows) {
    ASSERT_TRUE(fs::create_directory(SystemPathOf(PathOf("folder.ini"))));
    const std::string pipe =
        "\\\\.\\pipe\\varnello-test-" + std::to_string(::GetCurrentProcessId());
    const HANDLE server =
        ::CreateNamedPipeW(windows_text::WideFromUtf8(pipe).c_str(), PIPE_ACCESS_DUPLEX,
                           PIPE_TYPE_BYTE, PIPE_UNLIMITED_INSTANCES, 0, 0, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    const std::string locked = PathOf("locked.ini");
    ASSERT_TRUE(WriteFile(locked, "[S]\r\nK=1\r\n"));
    const HANDLE holder =
        ::CreateFileW(windows_text::SystemPathFor(locked).path.c_str(), GENERIC_READ, 0, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    ExpectEachRefused({PathOf("folder.ini"), "NUL", PathOf("NUL"), "COM1", pipe, locked});
    ::CloseHandle(holder);
    ::CloseHandle(server);
}
#endif

} // namespace
