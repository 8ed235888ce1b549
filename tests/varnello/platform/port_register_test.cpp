// PortRegister against a fake sysfs tree (directories, `device` links, `type` and `dev` files in a
// temporary folder) and against VARNELLO_PORTS texts.
#include "tests/support/PortListing.h"
#include "tests/support/TemporaryFolder.h"
#include "varnello/platform/PortRegister.h"
#include "varnello/platform/ProgramArguments.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace varnello;

namespace {

// The complaints below are read as the window would write them.
class NamedAsTheWindow : public testing::Environment {
    // gtest runs this once, before the first test starts, so each complaint captured further down
    // begins with "varnello: ", and the expected texts spell that prefix out.
    void SetUp() override { SetProgramName("varnello"); }
};
// The initializer does the work: it registers the environment before main can start the tests.
// gtest takes ownership of the object, so nothing here deletes it, and the pointer itself is not
// read again.
[[maybe_unused]] testing::Environment* const kNamed =
    testing::AddGlobalTestEnvironment(new NamedAsTheWindow);

// One entry to create under the fake class/tty. The two pointers tell a missing attribute file
// (nullptr) from one that holds a value.
struct TtyEntry {
    const char* name;
    bool deviceLink;
    const char* type; // nullptr: no `type` attribute
    const char* dev;  // nullptr: no `dev` attribute
};

// Each test gets its own temporary folder and fills it through Add, so entries of one test cannot
// show up in another.
class FakeSysfs : public testing::Test {
protected:
    // The folder does not exist until the first Add creates it along with the entry, so a test
    // that wants a readable but uninteresting list must add something.
    std::string TtyDir() const { return root_.PathOf("class/tty"); }
    // Nothing creates this path, so it stands for a system without a readable tty folder.
    std::string MissingDir() const { return root_.PathOf("no-sysfs"); }

    void Add(const TtyEntry& e) {
        const std::string entry = TtyDir() + '/' + e.name;
        std::filesystem::create_directories(entry);
        // The link leads to a separate folder under devices/, which is created first so that the
        // link resolves. Entries without the link are the ones the register must take for virtual
        // consoles.
        if (e.deviceLink) {
            const std::string target = root_.PathOf(std::string("devices/") + e.name);
            std::filesystem::create_directories(target);
            std::filesystem::create_directory_symlink(target, entry + "/device");
        }
        WriteAttribute(entry + "/type", e.type);
        WriteAttribute(entry + "/dev", e.dev);
    }

private:
    // A null value writes no file at all, which is how a missing attribute is staged. The
    // assertion returns from this helper only: the test is marked as failed but goes on.
    static void WriteAttribute(const std::string& path, const char* value) {
        if (value) { // sysfs ends every value with a newline
            ASSERT_TRUE(WriteFile(path, std::string(value) + '\n')) << path;
        }
    }

    TemporaryFolder root_;
};

// Numbers outside the small blocks come from the device number as 100000 + major * 1000 + minor:
// ttyS99 with 4:163 gives 100000 + 4000 + 163 = 104163, and ttyUSB100 with 188:100 gives 288100. A
// minor of 1000 would run into the next major, since 243:1000 would give the same 344000 as 244:0,
// so such a device gets no number.
TEST_F(FakeSysfs, ListsRealSerialDevicesUnderTheNamingRule) {
    for (const TtyEntry& e : std::vector<TtyEntry>{
             {"console", false, nullptr, "5:1"},
             {"tty0", false, nullptr, "4:0"},  // virtual console: no device link
             {"ttyS0", true, "4", "4:64"},     // 16550A answered
             {"ttyS1", true, "0", "4:65"},     // slot without a UART
             {"ttyS2", true, nullptr, "4:66"}, // no type attribute: not known to answer
             {"ttyS3", true, "0000000000000000000004", "4:67"}, // longer than a short string
             {"ttyS98", true, "4", "4:162"},                    // last of the ttyS block
             {"ttyS99", true, "4", "4:163"},                    // beyond it: numbered by device
             {"ttySC0", true, nullptr, "240:0"},                // not a ttyS: no type needed
             {"ttyUSB0", true, nullptr, "188:0"},               //
             {"ttyUSB99", true, nullptr, "188:99"},             //
             {"ttyUSB100", true, nullptr, "188:100"},
             {"ttyACM0", true, nullptr, "166:0"},
             {"ttyAMA1", true, nullptr, "204:65"},
             {"ttyXRUSB2", true, nullptr, "241:2"},
             {"rfcomm1", true, nullptr, "216:1"},
             {"ttyHS!1", true, nullptr, "242:1"},    // "!" in sysfs is "/" under /dev
             {"ttyGS0", true, nullptr, nullptr},     // no dev: cannot be numbered
             {"ttyMFD0", true, nullptr, "243:1000"}, // minor too large to be numbered
         })
        Add(e);

    // The register is both built and read inside the capture, so a complaint from either step is
    // seen.
    testing::internal::CaptureStderr();
    const auto listing = ListingOf(PortRegister(TtyDir(), "/dev", ""));
    const std::string complaints = testing::internal::GetCapturedStderr();

    // The rows stand in the text order of their device paths, not of their numbers, which is why
    // ttyUSB100 comes between ttyUSB0 and ttyUSB99.
    const Listing expected{
        {"COM501", "/dev/rfcomm1"},      {"COM200", "/dev/ttyACM0"},
        {"COM301", "/dev/ttyAMA1"},      {"COM342001", "/dev/ttyHS/1"},
        {"COM1", "/dev/ttyS0"},          {"COM4", "/dev/ttyS3"},
        {"COM99", "/dev/ttyS98"},        {"COM104163", "/dev/ttyS99"},
        {"COM340000", "/dev/ttySC0"},    {"COM100", "/dev/ttyUSB0"},
        {"COM288100", "/dev/ttyUSB100"}, {"COM199", "/dev/ttyUSB99"},
        {"COM402", "/dev/ttyXRUSB2"},
    };
    EXPECT_EQ(listing, expected);
    // Only real devices that cannot be numbered are complained about. The consoles and the ttyS
    // slots without a known UART drop out silently.
    EXPECT_EQ(complaints, "varnello: /dev/ttyGS0: no COM number by the naming rule; give it one "
                          "in VARNELLO_PORTS\n"
                          "varnello: /dev/ttyMFD0: no COM number by the naming rule; give it "
                          "one in VARNELLO_PORTS\n");
}

// By the naming rule ttyUSB0 would be COM100. The extra entry takes that number, so the adapter
// vanishes from the list altogether instead of moving to another number.
TEST_F(FakeSysfs, ExtraPortsReplaceDevicesWithTheirNumberAndFollowTheRest) {
    Add({"ttyUSB0", true, nullptr, "188:0"});
    Add({"ttyS0", true, "4", "4:64"});
    const PortRegister ports(TtyDir(), "/dev", "COM5=/tmp/x;COM100=/tmp/sim");
    const Listing expected{{"COM1", "/dev/ttyS0"}, {"COM100", "/tmp/sim"}, {"COM5", "/tmp/x"}};
    EXPECT_EQ(ListingOf(ports), expected);
    EXPECT_EQ(ports.DevicePathFor(100), "/tmp/sim");
    EXPECT_EQ(ports.DevicePathFor(1), "/dev/ttyS0");
    EXPECT_EQ(ports.DevicePathFor(5), "/tmp/x");
    // A number that belongs to no port gives an empty path, not an error.
    EXPECT_EQ(ports.DevicePathFor(2), "");
}

// Two results must stay apart: an empty list means the folder was read and held no serial device,
// while nullopt means there was neither a readable folder nor a usable extra entry.
TEST_F(FakeSysfs, NothingReadableGivesNoList) {
    Add({"tty1", false, nullptr, "4:1"}); // readable, but no serial device in it
    EXPECT_EQ(ListingOf(PortRegister(TtyDir(), "/dev", "")), Listing{});

    // An empty text, one of blanks and separators, and one whose only entry is malformed all count
    // as no extra ports.
    for (const char* text : {"", " ; ", "junk"}) {
        // Keeps the complaint about "junk" out of the test output; its wording is checked in the
        // ExtraPorts cases.
        testing::internal::CaptureStderr();
        const PortRegister ports(MissingDir(), "/dev", text);
        EXPECT_EQ(ListingOf(ports), std::nullopt) << text;
        EXPECT_EQ(ports.DevicePathFor(1), "");
        testing::internal::GetCapturedStderr();
    }
    // A file where the folder should be cannot be listed either.
    EXPECT_EQ(ListingOf(PortRegister(TtyDir() + "/tty1/dev", "/dev", "")), std::nullopt);
    // Extra ports alone are enough.
    EXPECT_EQ(ListingOf(PortRegister(MissingDir(), "/dev", "COM3=/tmp/a")),
              (Listing{{"COM3", "/tmp/a"}}));
}

struct ExtraCase {
    // Becomes the last part of the generated test name, so it must be unique and made of letters
    // and digits only.
    const char* name;
    const char* text;
    Listing expected;
    std::string complaints; // stderr, each line once however often the list is read
};

// gtest finds this by argument-dependent lookup and uses it to show the parameter, so a failure
// names the VARNELLO_PORTS text at fault.
void PrintTo(const ExtraCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ExtraPorts : public testing::TestWithParam<ExtraCase> {};

TEST_P(ExtraPorts, ParsesEntriesAndNamesTheBadOnes) {
    const ExtraCase& c = GetParam();
    // The sysfs folder does not exist, so the list holds nothing but what the text gives.
    const PortRegister ports("/nonexistent/sysfs", "/dev", c.text);
    // The capture starts after construction, so the expected complaints must come out when the
    // list is read, not in the constructor.
    testing::internal::CaptureStderr();
    const auto first = ListingOf(ports);
    // The second reading must give the same ports without repeating a complaint, as the captured
    // text has room for each line only once.
    const auto second = ListingOf(ports);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.complaints);
    EXPECT_EQ(first, c.expected);
    EXPECT_EQ(second, c.expected);
}

// The entry is given here as the complaint quotes it, with the blanks around it removed: "COM25=
// " is reported as "COM25=".
std::string Ignored(const char* entry, const char* reason) {
    return std::string("varnello: VARNELLO_PORTS: ignoring \"") + entry + "\": " + reason + "\n";
}

// The number must lie between 1 and 2147483647, the largest 32-bit signed value: the Malformed
// case goes one past it and LargestNumber sits right on it. One bad entry does not spoil the rest,
// since COM26 still gets through after nine refusals.
INSTANTIATE_TEST_SUITE_P(
    Entries, ExtraPorts,
    testing::Values(
        ExtraCase{"Plain",
                  "COM7=/dev/pts/3;COM9=/tmp/ttyQLX0",
                  {{"COM7", "/dev/pts/3"}, {"COM9", "/tmp/ttyQLX0"}},
                  ""},
        ExtraCase{"BlanksCaseAndEmptyEntries",
                  "  com7 = /dev/pts/4 ;; \t; Com12=/tmp/my port ;",
                  {{"COM7", "/dev/pts/4"}, {"COM12", "/tmp/my port"}},
                  ""},
        // A no-break space before and an ideographic space after, as a pasted text may have.
        ExtraCase{"UnicodeBlanks",
                  "\xC2\xA0"
                  "COM4=/tmp/nb\xE3\x80\x80",
                  {{"COM4", "/tmp/nb"}},
                  ""},
        ExtraCase{"LeadingZerosAndLaterEquals", "COM007=/tmp/a=b", {{"COM7", "/tmp/a=b"}}, ""},
        ExtraCase{"LaterEntryForTheSameNumberCounts",
                  "COM8=/tmp/first;COM3=/tmp/c;cOm8=/tmp/second",
                  {{"COM3", "/tmp/c"}, {"COM8", "/tmp/second"}},
                  Ignored("COM8=/tmp/first", "COM8 is given again later")},
        ExtraCase{"Malformed",
                  "COM21; PORT22=/tmp/p ;COM=/tmp/q;COMx=/tmp/r;COM 23=/tmp/s;COM-24=/tmp/t;"
                  "COM0=/tmp/u;COM2147483648=/tmp/v;COM25=  ;COM26=/tmp/good",
                  {{"COM26", "/tmp/good"}},
                  Ignored("COM21", "no \"=\" in it") +
                      Ignored("PORT22=/tmp/p", "the name does not start with COM") +
                      Ignored("COM=/tmp/q", "no port number after COM") +
                      Ignored("COMx=/tmp/r", "no port number after COM") +
                      Ignored("COM 23=/tmp/s", "no port number after COM") +
                      Ignored("COM-24=/tmp/t", "no port number after COM") +
                      Ignored("COM0=/tmp/u", "port number must be 1 or more") +
                      Ignored("COM2147483648=/tmp/v", "port number too large") +
                      Ignored("COM25=", "no device path after \"=\"")},
        ExtraCase{"LargestNumber", "COM2147483647=/tmp/w", {{"COM2147483647", "/tmp/w"}}, ""}),
    [](const testing::TestParamInfo<ExtraCase>& info) { return std::string(info.param.name); });

TEST(PortRegister, FromSystemReadsTheEnvironment) {
    // Far above the naming rule's blocks and below its device-number range.
    ::setenv("VARNELLO_PORTS", "COM77777=/tmp/varnello-from-env", 1);
    // The variable is removed again before the lookup, so the register must have taken its text by
    // the time FromSystem returns.
    const PortRegister ports = PortRegister::FromSystem();
    ::unsetenv("VARNELLO_PORTS");
    // Only this one number is asked for, because the rest of the list depends on the devices of
    // the machine running the test.
    EXPECT_EQ(ports.DevicePathFor(77777), "/tmp/varnello-from-env");
}

} // namespace
