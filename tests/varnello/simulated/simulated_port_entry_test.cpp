// The simulated port beside the machine's own: its entry in the port register, and the driver
// that sends its path to the simulated port and every other path to the system's driver.
#include "tests/support/PortListing.h"
#include "varnello/simulated/SimulatedPortEntry.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace varnello;

namespace {

// A register of no devices but the extra ports given.
PortRegister ExtraPortsOnly(const std::string& extraPorts) {
#ifdef _WIN32
    return PortRegister("HKEY_CURRENT_USER\\Software\\Varnello\\NoSuchKeyForTests", extraPorts);
#else
    return PortRegister("/nonexistent/sysfs/tty", "/dev", extraPorts);
#endif
}

TEST(SimulatedPortEntry, IsListedUnderANumberNoOtherPortHas) {
    struct Row {
        const char* extraPorts;
        Listing expected;
    };
    const Row rows[] = {
        {"", {{"COM999", kSimulatedPortPath}}},
        {"COM3=/dev/pts/3", {{"COM3", "/dev/pts/3"}, {"COM999", kSimulatedPortPath}}},
        {"com999=/dev/pts/4;COM1000=/dev/pts/5",
         {{"COM999", "/dev/pts/4"}, {"COM1000", "/dev/pts/5"}, {"COM1001", kSimulatedPortPath}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.extraPorts);
        const PortRegister ports = WithSimulatedPort(ExtraPortsOnly(row.extraPorts));
        EXPECT_EQ(ListingOf(ports), row.expected);
        const std::string& name = row.expected.back().first;
        EXPECT_EQ(ports.DevicePathFor(std::stoi(name.substr(3))), kSimulatedPortPath);
    }
}

TEST(SimulatedPortEntry, AnExtraPortThatNoTextCouldCarryIsRefused) {
    const PortRegister ports = ExtraPortsOnly("");
    EXPECT_EQ(ListingOf(ports.WithExtraPort(7, "a=b")), (Listing{{"COM7", "a=b"}}));
    struct Row {
        std::int32_t number;
        const char* path;
    };
    for (const Row& row : {Row{0, "simulated:servo"}, Row{-4, "x"}, Row{7, ""}, Row{7, "a;b"},
                           Row{7, " x"}, Row{7, "x\t"}}) {
        SCOPED_TRACE(std::to_string(row.number) + " \"" + row.path + "\"");
        EXPECT_THROW(ports.WithExtraPort(row.number, row.path), std::invalid_argument);
    }
    EXPECT_EQ(ListingOf(ports), std::nullopt); // the register itself is left as it was
}

// A driver that only notes the paths it is asked to open, and opens none.
class PathsAsked : public PortDriver {
public:
    std::vector<std::string> paths;
    std::shared_ptr<PortConnection> Open(const std::string& path,
                                         PortOpenFailure& failure) override {
        paths.push_back(path);
        failure.Error = PortOpenError::AccessDenied;
        return nullptr;
    }
};

TEST(SimulatedPortRoute, TheSimulatedPathGoesToTheSimulatedPortAndEveryOtherToTheSystem) {
    const auto system = std::make_shared<PathsAsked>();
    const auto simulated = std::make_shared<SimulatedPortDriver>();
    const auto driver = WithSimulatedPort(system, simulated);
    PortOpenFailure failure;
    const auto port = driver->Open(kSimulatedPortPath, failure);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(simulated->Open(kSimulatedPortPath, failure), nullptr); // it holds the port now
    EXPECT_EQ(failure.Error, PortOpenError::Busy);
    for (const char* path : {"/dev/ttyUSB0", "\\\\.\\COM3", "simulated:servo2"}) {
        EXPECT_EQ(driver->Open(path, failure), nullptr);
        EXPECT_EQ(failure.Error, PortOpenError::AccessDenied);
    }
    EXPECT_EQ(system->paths,
              (std::vector<std::string>{"/dev/ttyUSB0", "\\\\.\\COM3", "simulated:servo2"}));

    EXPECT_THROW(WithSimulatedPort(nullptr, simulated), std::invalid_argument);
    EXPECT_THROW(WithSimulatedPort(system, nullptr), std::invalid_argument);
}

} // namespace
