// The line on standard error that says why a port could not be used: one cause each, and what the
// user can do about it.
#include "window/form/PortFailureReport.h"

#include <QTemporaryDir>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace varnello;

namespace {

// Feeds made-up errors straight to OpenFailureLine and EntryWithoutNumberLine and checks the text
// they return, so no port is opened. Contains looks for fragments and leaves the rest of the
// wording free, while the last test fixes a whole line. Only the group test creates a file,
// because it needs a device path whose group it can set.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(PortFailureLine, NamesThePortItsPathAndTheCause) {
    const struct {
        PortOpenError error;
        const char* path;
        const char* says;
    } cases[] = {
        {PortOpenError::NoSuchPort, "", "varnello: COM7: no serial device has this number"},
        {PortOpenError::NoSuchPort, "/tmp/x", "varnello: COM7 (/tmp/x): no such device"},
        {PortOpenError::Busy, "/tmp/x", "varnello: COM7 (/tmp/x): the port is in use"},
        {PortOpenError::NotASerialPort, "/tmp/x", "not a serial port"},
        {PortOpenError::Failed, "/tmp/x", "cannot open it: input/output error"},
        {PortOpenError::None, "/tmp/x", "varnello: COM7 (/tmp/x): component says"},
    };
    for (const auto& c : cases) {
        // Every row passes EIO and the component's text, but only the Failed row expects the errno
        // wording and only the None row expects "component says".
        const std::string line = OpenFailureLine(7, c.path, {c.error, EIO}, "component says");
        EXPECT_TRUE(line.starts_with("varnello: COM7")) << line;
        EXPECT_TRUE(Contains(line, c.says)) << line;
        EXPECT_FALSE(Contains(line, "\n"));
    }
    EXPECT_TRUE(Contains(OpenFailureLine(7, "", {PortOpenError::NoSuchPort, 0}, {}),
                         "VARNELLO_PORTS=\"COM7=/dev/ttyUSB0\""));
}

TEST(PortFailureLine, PermissionDeniedNamesTheDevicesGroup) {
    // Without a device to look at, the usual group is named.
    EXPECT_TRUE(
        Contains(OpenFailureLine(3, "/nonexistent/tty", {PortOpenError::AccessDenied, EACCES}, {}),
                 "\"dialout\""));
    QTemporaryDir dir;
    const std::string device = dir.filePath("ttyUSB0").toStdString();
    // If creat fails it returns -1, and close(-1) fails too, so this one check covers both calls.
    ASSERT_EQ(::close(::creat(device.c_str(), 0660)), 0);
    const struct group* dialout = ::getgrnam("dialout");
    // The null test must come first, since gr_gid is read through the pointer. Without privileges,
    // an owner can give a file only to a group they belong to, so other accounts skip the rest.
    if (dialout == nullptr || ::chown(device.c_str(), ::getuid(), dialout->gr_gid) != 0)
        GTEST_SKIP() << "needs a dialout group and the right to give a file to it";
    const std::string line = OpenFailureLine(3, device, {PortOpenError::AccessDenied, EACCES}, {});
    EXPECT_TRUE(Contains(line, "permission denied; join the group \"dialout\"")) << line;
    EXPECT_TRUE(Contains(line, "usermod -aG dialout")) << line;
}

TEST(PortFailureLine, EntryWithoutANumber) {
    EXPECT_EQ(EntryWithoutNumberLine("COMX"),
              "varnello: the port entry \"COMX\" has no port number after its first three "
              "characters");
}

} // namespace
