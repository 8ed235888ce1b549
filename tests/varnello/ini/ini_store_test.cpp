// IniStore: the reading rules row by row, the normalised rewrite byte for byte, and the file
// operations against real files, including ones that cannot be read or written.
#include "tests/support/FileFolderTest.h"
#include "tests/support/TemporaryFolder.h"
#include "varnello/ini/IniStore.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include "varnello/system/WindowsText.h"
#else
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
        ReadCase{"CommentIsNoKey", "[S]\r\n;K=5\r\n", "S", "K", kDefault},
        ReadCase{"IndentedCommentIsNoKey", "[S]\r\nK=1\r\n  ;K=5\r\n", "S", "K", 1},
        ReadCase{"LinesBeforeFirstSectionAreNoKeys", "K=5\r\n[S]\r\n", "S", "K", kDefault},
        ReadCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBF[S]\r\nK=5\r\n", "S", "K", 5},
        ReadCase{"ByteOrderMarkBeforeAComment", "\xEF\xBB\xBF;x\r\n[S]\r\nK=5\r\n", "S", "K", 5},
        // Only at the very start: elsewhere those bytes are text of the line.
        ReadCase{"ByteOrderMarkInsideIsText", "[S]\r\n\xEF\xBB\xBFK=5\r\n", "S", "K", kDefault},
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

// Comments keep their places, and what stands before the first section stays as it was (a
// header, or a file that was never an INI file), so a rewrite loses none of the user's text.
TEST(IniStore, RewriteNormalisesAndKeepsForeignBytesAndComments) {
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

    const std::string expected = "; comment\r\n"
                                 "orphan=1\r\n"
                                 "[Zepmor]\r\n"
                                 "CommPort=3\r\n"
                                 "  ; indented comment\r\n"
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

using IniFiles = FileFolderTest;

TEST_F(IniFiles, MissingFileLoadsEmpty) {
    const std::string path = PathOf("missing.ini");
    const IniStore store(path);
    EXPECT_EQ(store.FileName(), path);
    EXPECT_FALSE(store.FileExisted());
    EXPECT_TRUE(store.Text().empty());
    EXPECT_TRUE(dir_.Entries().empty());
}

// The byte-order mark a Windows editor puts in front is no part of the section line.
TEST_F(IniFiles, ExistingFileLoadsPastAByteOrderMark) {
    const std::string path = PathOf("bom.VXR");
    ASSERT_TRUE(WriteFile(path, "\xEF\xBB\xBF[Varnello]\r\nSTR=60\r\n"));
    const IniStore store(path);
    EXPECT_TRUE(store.FileExisted());
    EXPECT_EQ(store.ReadInteger("Varnello", "STR", kDefault), 60);
    EXPECT_EQ(store.Text(), "[Varnello]\r\nSTR=60\r\n\r\n");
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
