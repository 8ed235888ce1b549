// The serial component on the recording fake driver, set up as the main window sets it up:
// 115200 bit/s, even parity, two stop bits, no flow control, 1000 ms receive time-out. COM n is
// "/dev/fake<n>".
#pragma once

#include "tests/support/FakePortDriver.h"
#include "tests/support/PollLoopWait.h"
#include "varnello/platform/PollEventHost.h"
#include "varnello/serial/CommX.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace varnello;

// Public: the tables of cases reach into it.
class FakeComm : public testing::Test {
public:
    FakeComm() {
        comm.SetPortResolver([](std::int32_t n) { return "/dev/fake" + std::to_string(n); });
        comm.SetBitRate(115200);
        comm.SetParityBit(cpbEven);
        comm.SetStopBit(csb2);
        comm.SetFlowCtrl(cfcNone);
        comm.SetTimeOutReceive(1000);
    }

    // Opens the port and forgets the calls of the opening.
    void OpenPort() {
        comm.Open();
        driver->ClearCalls();
    }
    FakePort& Port() { return *driver->Port(); }

    // Runs the host's loop, as the UI thread's would run, until `condition` holds.
    template <class Condition> bool RunEventsUntil(Condition condition, int timeoutMs = 5000) {
        return ::RunEventsUntil(host, condition, timeoutMs);
    }
    // Runs `action` in the host's loop after `ms` (inside a wait of the component, say).
    template <class Action> void Later(int ms, Action action) {
        host.After(std::chrono::milliseconds(ms), action);
    }

    // The names of the calls, leaving out those the receive worker makes on every wake-up.
    std::vector<std::string> UiCalls() const {
        std::vector<std::string> names;
        for (const std::string& name : driver->Names())
            if (name != "ClearCommError" && name != "SetCommMask")
                names.push_back(name);
        return names;
    }

    const std::thread::id hostThread = std::this_thread::get_id();
    PollEventHost host;
    std::shared_ptr<FakePortDriver> driver = std::make_shared<FakePortDriver>();
    TCommX comm{host, driver};
};
