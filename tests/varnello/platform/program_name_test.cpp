// The name at the start of the core's complaints on stderr: the executable's own until the program
// sets one, then the one it set.
#include "varnello/platform/PortRegister.h"
#include "varnello/platform/ProgramArguments.h"

#include <gtest/gtest.h>
#include <string>

using namespace varnello;

TEST(ProgramName, StartsEachComplaintOfTheCore) {
    struct Case {
        const char* set; // nullptr: the program has set no name (yet)
        std::string prefix;
    };
    const std::string executable = VARNELLO_TEST_EXECUTABLE;
    const Case cases[] = {
        {nullptr, executable + ": "},
        {"my-robot-tool", "my-robot-tool: "},
        {"varnello-cli", "varnello-cli: "},
        {"", executable + ": "}, // an empty name counts as none
    };
    int n = 0;
    for (const Case& c : cases) {
        if (c.set != nullptr)
            SetProgramName(c.set);
        // A new entry each time: the register names a bad entry once per process.
        const std::string entry = "junk" + std::to_string(++n);
        testing::internal::CaptureStderr();
        EXPECT_EQ(PortRegister("/nonexistent/sysfs", "/dev", entry).Ports(), std::nullopt);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  c.prefix + "VARNELLO_PORTS: ignoring \"" + entry + "\": no \"=\" in it\n")
            << (c.set ? c.set : "(none set)");
    }
    EXPECT_EQ(ExecutableName(), executable);
}
