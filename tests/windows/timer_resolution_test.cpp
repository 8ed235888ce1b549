// The Windows port driver raises the system timer's resolution for as long as a port is open and
// gives every raise back: after Close, after the last reference goes without Close, and never
// keeps one from an open that failed on the way. Runs through tests/windows/run_with_sim.sh
// (VARNELLO_TEST_COM, and VARNELLO_TEST_IDLE_COM for a second port).
#include "varnello/platform/windows/TimerResolution.h"
#include "varnello/platform/windows/WinPortDriver.h"
#include "varnello/system/WindowsText.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <windows.h>

using namespace varnello;

namespace {

std::string PortPath(const char* variable) {
    const char* name = std::getenv(variable);
    return name != nullptr && *name != '\0' ? std::string("\\\\.\\") + name : std::string();
}

std::shared_ptr<PortConnection> Open(WinPortDriver& driver, const std::string& path) {
    PortOpenFailure failure;
    return driver.Open(path, failure);
}

} // namespace

TEST(TimerResolution, OneClaimRaisesOnceAndGivesBackOnce) {
    const int before = TimerResolutionClaim::RaisedCount();
    {
        TimerResolutionClaim claim;
        EXPECT_FALSE(claim.Held());
        ASSERT_TRUE(claim.Raise()) << "the system refused a 1 ms resolution";
        EXPECT_TRUE(claim.Raise());
        EXPECT_EQ(TimerResolutionClaim::RaisedCount(), before + 1);
        claim.Release();
        claim.Release();
        EXPECT_EQ(TimerResolutionClaim::RaisedCount(), before);
        EXPECT_TRUE(claim.Raise());
        EXPECT_EQ(TimerResolutionClaim::RaisedCount(), before + 1);
    } // the destructor gives it back
    EXPECT_EQ(TimerResolutionClaim::RaisedCount(), before);
}

TEST(TimerResolution, HeldWhileAPortIsOpenAndGivenBackEveryWay) {
    const std::string port = PortPath("VARNELLO_TEST_COM");
    if (port.empty())
        GTEST_SKIP() << "VARNELLO_TEST_COM is not set; run this through run_with_sim.sh";
    WinPortDriver driver;
    ASSERT_EQ(TimerResolutionClaim::RaisedCount(), 0);
    for (int round = 0; round < 100; ++round) {
        auto connection = Open(driver, port);
        ASSERT_NE(connection, nullptr) << "round " << round;
        ASSERT_EQ(TimerResolutionClaim::RaisedCount(), 1) << "round " << round;
        // A second open of the held port fails after the system has opened it (the claim is
        // taken): it keeps nothing.
        EXPECT_EQ(Open(driver, port), nullptr);
        ASSERT_EQ(TimerResolutionClaim::RaisedCount(), 1) << "round " << round;
        if (round % 2 == 0) {
            connection->Close();
            ASSERT_EQ(TimerResolutionClaim::RaisedCount(), 0) << "round " << round;
            connection->Close();
        }
        connection.reset(); // odd rounds: the last reference goes without Close
        ASSERT_EQ(TimerResolutionClaim::RaisedCount(), 0) << "round " << round;
    }

    const std::string idle = PortPath("VARNELLO_TEST_IDLE_COM");
    if (idle.empty())
        return;
    auto first = Open(driver, port);
    auto second = Open(driver, idle);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(TimerResolutionClaim::RaisedCount(), 2);
    first->Close();
    EXPECT_EQ(TimerResolutionClaim::RaisedCount(), 1);
    second.reset();
    EXPECT_EQ(TimerResolutionClaim::RaisedCount(), 0);
}

TEST(TimerResolution, AFailedOpenKeepsNoRaise) {
    wchar_t folder[MAX_PATH] = {};
    wchar_t file[MAX_PATH] = {};
    ASSERT_NE(::GetTempPathW(MAX_PATH, folder), 0u);
    ASSERT_NE(::GetTempFileNameW(folder, L"vnl", 0, file), 0u);
    const std::string utf8 = varnello::windows_text::Utf8FromWide(file);
    WinPortDriver driver;
    // No such port; a file the system opens but that is no serial port.
    for (const std::string& path : {std::string("\\\\.\\COM231"), utf8}) {
        EXPECT_EQ(Open(driver, path), nullptr) << path;
        EXPECT_EQ(TimerResolutionClaim::RaisedCount(), 0) << path;
    }
    ::DeleteFileW(file);
}
