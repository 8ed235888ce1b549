// The serial component's settings: defaults, the writers closed and open (refusals included),
// the flow-control flag words, and the open and close sequences, against the recording fake.
#include "tests/varnello/serial/FakeCommFixture.h"
#include "varnello/serial/ServoLine.h"

#include <chrono>
#include <functional>

using namespace varnello;

using namespace std::chrono_literals;
namespace errors = comm_errors;

namespace {
// Checks settings by the calls they cause: the fake driver records each call with its arguments,
// and the tests compare names, order and the setting blocks sent. Setters on a closed component
// store their value for the next Open; on an open one they reach the driver at once. Tables of
// cases drive most of the checks, and some cases build on the values left by earlier ones. The
// recorded calls are cleared before an action so that what follows belongs to it alone. Looking up
// the last block needs at least one SetCommState on record.
std::uint32_t LastDcbFlags(const FakePortDriver& driver) {
    return driver.Calls("SetCommState").back().Dcb.Flags;
}
} // namespace

TEST(CommXDefaults, FreshComponentIsClosedWithTheDefaultSettings) {
    PollEventHost host;
    TCommX comm(host, std::make_shared<FakePortDriver>());
    // All ones is the handle value of a closed component; later tests use it to tell that an Open
    // failed or a Close finished.
    EXPECT_EQ(comm.Handle(), 0xFFFFFFFFu);
    EXPECT_EQ(comm.PortNo(), 1);
    EXPECT_EQ(comm.BitRate(), 9600);
    EXPECT_EQ(comm.CharSize(), 8);
    EXPECT_EQ(comm.ParityBit(), cpbNone);
    EXPECT_EQ(comm.StopBit(), csb1);
    EXPECT_EQ(comm.FlowCtrl(), cfcRtsCts);
    EXPECT_EQ(comm.TimeOutTrans(), 3000);
    EXPECT_EQ(comm.TimeOutReceive(), 3000);
    EXPECT_EQ(comm.XonChar(), 17);
    EXPECT_EQ(comm.XoffChar(), 19);
    EXPECT_EQ(comm.BufLenTrans(), 2048);
    EXPECT_EQ(comm.BufLenReceive(), 2048);
    // The block carries its own length even before any port has been opened.
    EXPECT_EQ(comm.Dcb().DCBlength, 28u);
    EXPECT_EQ(comm.GetInputCount(), 0);
    char buffer[4];
    // Reading while closed is reported by the result -1, not by an exception.
    EXPECT_EQ(comm.Read(buffer, 4), -1);
    EXPECT_FALSE(comm.Write("x", 1));
    // An empty write succeeds even on a closed component, while a single byte fails. The empty
    // string below follows the same rule.
    EXPECT_TRUE(comm.Write("x", 0));
    EXPECT_TRUE(comm.SendString(std::string()));
}

TEST_F(FakeComm, WritersWhileClosedOnlyStore) {
    comm.SetPortNo(4);
    comm.SetBitRate(625000);
    comm.SetCharSize(7);
    comm.SetParityBit(cpbOdd);
    comm.SetStopBit(csb1p5);
    comm.SetFlowCtrl(cfcXonXoff);
    comm.SetTimeOutTrans(10);
    comm.SetTimeOutReceive(20);
    comm.SetXonChar('A');
    comm.SetXoffChar('B');
    comm.SetBufLenTrans(64);
    comm.SetBufLenReceive(128);
    // These five calls act on a port rather than store a setting; while closed they do nothing and
    // raise nothing.
    comm.AbortTransmit();
    comm.PurgeReceive();
    comm.SetDtr(true);
    comm.SetRts(true);
    comm.Close();
    // An empty record proves that none of the calls above, Close included, reached the driver.
    EXPECT_TRUE(driver->Calls().empty());
    EXPECT_EQ(comm.PortNo(), 4);
    EXPECT_EQ(comm.BitRate(), 625000);
    EXPECT_EQ(comm.FlowCtrl(), cfcXonXoff);
    EXPECT_EQ(comm.BufLenReceive(), 128);

    // Applied by the next Open.
    comm.Open();
    const TDcb last = driver->Calls("SetCommState").back().Dcb;
    EXPECT_EQ(driver->Calls("Open").back().Path, "/dev/fake4");
    EXPECT_EQ(last.BaudRate, 625000u);
    EXPECT_EQ(last.ByteSize, 7);
    EXPECT_EQ(last.Parity, kOddParity);
    EXPECT_EQ(last.StopBits, kOne5StopBits);
    // The word for Xon/Xoff differs from the one for no flow control, 0x1013, by the bits 0x0300.
    EXPECT_EQ(last.Flags, 0x1313u);
    // The limit is a quarter of the receive buffer: 128 / 4 = 32. The transmit buffer of 64 plays
    // no part.
    EXPECT_EQ(last.XonLim, 32);
    EXPECT_EQ(last.XonChar, 'A');
    EXPECT_EQ(last.XoffChar, 'B');
    // SetupComm takes the receive size first and the transmit size second, so swapped arguments
    // would show here as 64 and 128.
    EXPECT_EQ(driver->Calls("SetupComm").back().A, 128u);
    EXPECT_EQ(driver->Calls("SetupComm").back().B, 64u);
    EXPECT_EQ(driver->Calls("SetCommTimeouts").back().Timeouts.ReadTotalTimeoutConstant, 20u);
}

TEST_F(FakeComm, OpenAppliesTheWholeBlockSevenTimesOneSettingMoreEachTime) {
    comm.Open();
    // The order is fixed: buffers, both purges, the current state read once, then rate, character
    // size, parity, stop bits and flow control, the time-outs, Xon, Xoff and last the event mask.
    const std::vector<std::string> expected = {"Open",         "SetupComm",       "Purge",
                                               "Purge",        "GetCommState",    "SetCommState",
                                               "SetCommState", "SetCommState",    "SetCommState",
                                               "SetCommState", "GetCommTimeouts", "SetCommTimeouts",
                                               "SetCommState", "SetCommState",    "SetCommMask"};
    const std::vector<std::string> names = driver->Names();
    // Only the beginning is compared, because the receive worker may already have added calls of
    // its own. The length check keeps the iterator range below within the vector.
    ASSERT_GE(names.size(), expected.size());
    EXPECT_EQ(std::vector(names.begin(), names.begin() + expected.size()), expected);

    const auto setup = driver->Calls("SetupComm");
    EXPECT_EQ(setup[0].A, 2048u);
    EXPECT_EQ(setup[0].B, 2048u);
    const auto purges = driver->Calls("Purge");
    // The transmit side is purged before the receive side; abort and clear are combined in one
    // call for each.
    EXPECT_EQ(purges[0].A, kPurgeTxAbort | kPurgeTxClear);
    EXPECT_EQ(purges[1].A, kPurgeRxAbort | kPurgeRxClear);
    EXPECT_EQ(driver->Calls("SetCommMask")[0].A, 0x00C1u);

    // The fake port starts at 9600 bit/s, 7 data bits, odd parity, 1.5 stop bits, flag word 1,
    // Xon 0x21 and Xoff 0x23; each application carries one setting more.
    const auto blocks = driver->Calls("SetCommState");
    ASSERT_EQ(blocks.size(), 7u);
    // One expected block is carried through the checks and changed step by step, so each
    // comparison also proves that the settings not yet applied still have the port's own values.
    TDcb want;
    want.DCBlength = 28;
    want.BaudRate = 115200;
    want.Flags = 1;
    want.ByteSize = 7;
    want.Parity = kOddParity;
    want.StopBits = kOne5StopBits;
    want.XonChar = 0x21;
    want.XoffChar = 0x23;
    want.EofChar = 0x1A;
    // Only the rate is new here; format, flags and both characters are still those read from the
    // port.
    EXPECT_EQ(blocks[0].Dcb, want);
    want.ByteSize = 8;
    EXPECT_EQ(blocks[1].Dcb, want);
    want.Parity = kEvenParity;
    EXPECT_EQ(blocks[2].Dcb, want);
    want.StopBits = kTwoStopBits;
    EXPECT_EQ(blocks[3].Dcb, want);
    want.Flags = 0x1013;
    // The limits travel with the flow-control step, not with the buffer step: 2048 / 4 = 512 for
    // both.
    want.XonLim = want.XoffLim = 512;
    EXPECT_EQ(blocks[4].Dcb, want);
    want.XonChar = 17;
    EXPECT_EQ(blocks[5].Dcb, want);
    want.XoffChar = 19;
    EXPECT_EQ(blocks[6].Dcb, want);

    // The third value is the receive time-out of 1000 ms set by the fixture, and the last is the
    // transmit time-out, still at its default of 3000 ms.
    TCommTimeouts timeouts{0xFFFFFFFF, 0, 1000, 0, 3000};
    EXPECT_EQ(driver->Calls("SetCommTimeouts")[0].Timeouts, timeouts);
    EXPECT_EQ(comm.Handle(), Port().Handle());
    EXPECT_EQ(comm.CharDelay(), 1);
}

TEST_F(FakeComm, FlowControlFlagWordsAndXonXoffLimits) {
    OpenPort();
    // The cases run in turn on one open port, so each word must also drop the bits of the mode
    // before: going from 0x2017 to 0x102B clears 0x2000 and 0x0004. A value outside the
    // enumeration, 9, gets the same word as no flow control.
    const struct {
        TCommFlowCtrls flow;
        std::uint32_t flags;
    } cases[] = {
        {cfcRtsCts, 0x2017},
        {cfcDtrDsr, 0x102B},
        {cfcXonXoff, 0x1313},
        {cfcHalfHigh, 0x0013},
        {cfcHalfLow, 0x1013},
        {cfcNone, 0x1013},
        {static_cast<TCommFlowCtrls>(9), 0x1013},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.flow));
        comm.SetFlowCtrl(c.flow);
        const TDcb dcb = driver->Calls("SetCommState").back().Dcb;
        EXPECT_EQ(dcb.Flags, c.flags);
        // The limits depend on the receive buffer alone, 2048 / 4, and stay the same in modes that
        // do not use Xon and Xoff.
        EXPECT_EQ(dcb.XonLim, 512);
        EXPECT_EQ(dcb.XoffLim, 512);
    }
}

// One setter call with its expected driver calls, in order, and a check of the values sent or
// kept. An empty list of calls means that the driver must not be reached.
struct WriterCase {
    const char* name;
    std::function<void(TCommX&)> write;
    std::vector<std::string> calls;
    std::function<void(const FakePortDriver&, TCommX&)> check;
};

// The cases share one open component and are not reset between runs, so their order matters:
// several expected blocks contain values set by earlier cases. A new case is best added with that
// in mind.
TEST_F(FakeComm, WritersWhileOpenApplyAtOnce) {
    const WriterCase cases[] = {
        {"BitRate 9600",
         [](TCommX& c) { c.SetBitRate(9600); },
         {"SetCommState"},
         [](const FakePortDriver& d, TCommX& c) {
             EXPECT_EQ(d.Calls("SetCommState").back().Dcb.BaudRate, 9600u);
             // The delay follows the rate: 2 at 9600 bit/s and back to 1 at 115200 in the next
             // case.
             EXPECT_EQ(c.CharDelay(), 2);
         }},
        {"BitRate 115200",
         [](TCommX& c) { c.SetBitRate(115200); },
         {"SetCommState"},
         [](const FakePortDriver&, TCommX& c) { EXPECT_EQ(c.CharDelay(), 1); }},
        {"CharSize",
         [](TCommX& c) { c.SetCharSize(0x107); },
         {"SetCommState"},
         [](const FakePortDriver& d, TCommX&) {
             EXPECT_EQ(d.Calls("SetCommState").back().Dcb.ByteSize, 7); // the low 8 bits
         }},
        {"ParityBit odd",
         [](TCommX& c) { c.SetParityBit(cpbOdd); },
         {"SetCommState"},
         [](const FakePortDriver& d, TCommX&) {
             EXPECT_EQ(d.Calls("SetCommState").back().Dcb.Parity, kOddParity);
         }},
        {"ParityBit none",
         [](TCommX& c) { c.SetParityBit(cpbNone); },
         {"SetCommState"},
         [](const FakePortDriver& d, TCommX&) {
             EXPECT_EQ(d.Calls("SetCommState").back().Dcb.Parity, kNoParity);
         }},
        {"ParityBit outside",
         [](TCommX& c) { c.SetParityBit(TCommParityBits(7)); },
         {},
         [](const FakePortDriver&, TCommX& c) {
             EXPECT_EQ(c.ParityBit(), 7);
             EXPECT_EQ(c.Dcb().Parity, kNoParity); // as the case before left it
         }},
        {"StopBit 1.5",
         [](TCommX& c) { c.SetStopBit(csb1p5); },
         {"SetCommState"},
         [](const FakePortDriver& d, TCommX&) {
             EXPECT_EQ(d.Calls("SetCommState").back().Dcb.StopBits, kOne5StopBits);
         }},
        {"StopBit outside",
         [](TCommX& c) { c.SetStopBit(TCommStopBits(3)); },
         {},
         [](const FakePortDriver&, TCommX& c) { EXPECT_EQ(c.StopBit(), 3); }},
        {"FlowCtrl",
         [](TCommX& c) { c.SetFlowCtrl(cfcRtsCts); },
         {"SetCommState"},
         [](const FakePortDriver& d, TCommX&) { EXPECT_EQ(LastDcbFlags(d), 0x2017u); }},
        {"TimeOutTrans",
         [](TCommX& c) { c.SetTimeOutTrans(500); },
         {"GetCommTimeouts", "SetCommTimeouts"},
         [](const FakePortDriver& d, TCommX&) {
             // Setting one time-out rewrites the whole structure: the transmit value becomes 500
             // and the receive value keeps its 1000.
             const TCommTimeouts want{0xFFFFFFFF, 0, 1000, 0, 500};
             EXPECT_EQ(d.Calls("SetCommTimeouts").back().Timeouts, want);
         }},
        {"TimeOutReceive",
         [](TCommX& c) { c.SetTimeOutReceive(250); },
         {"GetCommTimeouts", "SetCommTimeouts"},
         [](const FakePortDriver& d, TCommX&) {
             // The 500 comes from the case before, which shows that changing the receive time-out
             // preserves the transmit one.
             const TCommTimeouts want{0xFFFFFFFF, 0, 250, 0, 500};
             EXPECT_EQ(d.Calls("SetCommTimeouts").back().Timeouts, want);
         }},
        {"XonChar",
         [](TCommX& c) { c.SetXonChar('Q'); },
         {"SetCommState"},
         [](const FakePortDriver& d, TCommX&) {
             EXPECT_EQ(d.Calls("SetCommState").back().Dcb.XonChar, 'Q');
         }},
        {"XoffChar",
         [](TCommX& c) { c.SetXoffChar('S'); },
         {"SetCommState"},
         [](const FakePortDriver& d, TCommX&) {
             EXPECT_EQ(d.Calls("SetCommState").back().Dcb.XoffChar, 'S');
         }},
        {"BufLenTrans",
         [](TCommX& c) { c.SetBufLenTrans(1024); },
         {"SetupComm"},
         [](const FakePortDriver& d, TCommX&) {
             // Both sizes are sent although only one changed. No SetCommState follows, since the
             // Xon and Xoff limits do not depend on the transmit buffer.
             EXPECT_EQ(d.Calls("SetupComm").back().A, 2048u);
             EXPECT_EQ(d.Calls("SetupComm").back().B, 1024u);
         }},
        {"BufLenReceive",
         [](TCommX& c) { c.SetBufLenReceive(4096); },
         {"SetupComm", "SetCommState"},
         [](const FakePortDriver& d, TCommX&) {
             EXPECT_EQ(d.Calls("SetupComm").back().A, 4096u);
             // A new receive size moves the limits too, 4096 / 4 = 1024, which is why this setter
             // needs a second driver call after SetupComm.
             EXPECT_EQ(d.Calls("SetCommState").back().Dcb.XonLim, 1024);
             EXPECT_EQ(d.Calls("SetCommState").back().Dcb.XoffLim, 1024);
         }},
        {"SetDtr/SetRts",
         [](TCommX& c) {
             c.SetDtr(true);
             c.SetDtr(false);
             c.SetRts(true);
             c.SetRts(false);
         },
         {"EscapeCommFunction", "EscapeCommFunction", "EscapeCommFunction", "EscapeCommFunction"},
         [](const FakePortDriver& d, TCommX&) {
             std::vector<std::uint32_t> codes;
             for (const FakeCall& call : d.Calls("EscapeCommFunction"))
                 codes.push_back(call.A);
             // In the order of the calls above: DTR on is 5 and off is 6, RTS on is 3 and off is
             // 4.
             EXPECT_EQ(codes, (std::vector<std::uint32_t>{5, 6, 3, 4}));
         }},
        {"PurgeReceive",
         [](TCommX& c) { c.PurgeReceive(); },
         {"Purge"},
         [](const FakePortDriver& d, TCommX&) {
             EXPECT_EQ(d.Calls("Purge").back().A, kPurgeRxAbort | kPurgeRxClear);
         }},
    };
    OpenPort();
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing inside the loop gives each case a record of its own; otherwise the calls of
        // earlier cases would be compared as well.
        driver->ClearCalls();
        c.write(comm);
        // The receive worker runs alongside and makes calls at its own pace, so the comparison
        // uses the list without its wake-up calls.
        EXPECT_EQ(UiCalls(), c.calls);
        c.check(*driver, comm);
    }
}

// One setter call, the driver call that is made to fail, the expected error text and a check that
// the new value was kept.
struct RefusalCase {
    const char* name;
    std::function<void(TCommX&)> write;
    const char* refusedCall;
    const char* message;
    std::function<void(TCommX&)> check;
};

TEST_F(FakeComm, RefusedSettingsRaiseTheirTextAndKeepTheNewValue) {
    const RefusalCase cases[] = {
        {"BitRate", [](TCommX& c) { c.SetBitRate(9600); }, "SetCommState", errors::kBitRate,
         [](TCommX& c) {
             // The property and the block both hold the refused rate: a refusal raises an error
             // but does not roll back. The character delay is updated only after success, so it
             // still belongs to 115200.
             EXPECT_EQ(c.BitRate(), 9600);
             EXPECT_EQ(c.Dcb().BaudRate, 9600u);
             EXPECT_EQ(c.CharDelay(), 1); // unchanged
         }},
        {"CharSize", [](TCommX& c) { c.SetCharSize(9); }, "SetCommState", errors::kCharSize,
         [](TCommX& c) { EXPECT_EQ(c.Dcb().ByteSize, 9); }},
        {"ParityBit", [](TCommX& c) { c.SetParityBit(cpbOdd); }, "SetCommState", errors::kParityBit,
         [](TCommX& c) { EXPECT_EQ(c.ParityBit(), cpbOdd); }},
        {"StopBit", [](TCommX& c) { c.SetStopBit(csb1p5); }, "SetCommState", errors::kStopBit,
         [](TCommX& c) { EXPECT_EQ(c.StopBit(), csb1p5); }},
        {"FlowCtrl", [](TCommX& c) { c.SetFlowCtrl(cfcDtrDsr); }, "SetCommState", errors::kFlowCtrl,
         [](TCommX& c) { EXPECT_EQ(c.Dcb().Flags, 0x102Bu); }},
        {"TimeOutTrans", [](TCommX& c) { c.SetTimeOutTrans(5); }, "SetCommTimeouts",
         errors::kTimeOuts, [](TCommX& c) { EXPECT_EQ(c.TimeOutTrans(), 5); }},
        {"TimeOutReceive", [](TCommX& c) { c.SetTimeOutReceive(5); }, "SetCommTimeouts",
         errors::kTimeOuts, [](TCommX& c) { EXPECT_EQ(c.TimeOutReceive(), 5); }},
        {"XonChar", [](TCommX& c) { c.SetXonChar(1); }, "SetCommState", errors::kXonChar,
         [](TCommX& c) { EXPECT_EQ(c.Dcb().XonChar, 1); }},
        {"XoffChar", [](TCommX& c) { c.SetXoffChar(2); }, "SetCommState", errors::kXoffChar,
         [](TCommX& c) { EXPECT_EQ(c.Dcb().XoffChar, 2); }},
        {"BufLenTrans", [](TCommX& c) { c.SetBufLenTrans(7); }, "SetupComm", errors::kBuffers,
         [](TCommX& c) { EXPECT_EQ(c.BufLenTrans(), 7); }},
        {"BufLenReceive buffers", [](TCommX& c) { c.SetBufLenReceive(8); }, "SetupComm",
         errors::kBuffers, [](TCommX& c) { EXPECT_EQ(c.BufLenReceive(), 8); }},
        {"BufLenReceive limits", [](TCommX& c) { c.SetBufLenReceive(400); }, "SetCommState",
         errors::kFlowCtrl, [](TCommX& c) { EXPECT_EQ(c.Dcb().XonLim, 100); }},
    };
    OpenPort();
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The refusal goes by the name of the call, so other driver calls of the same setter still
        // succeed. In the last case SetupComm passes and only SetCommState fails: the limits are
        // already 400 / 4 = 100, and the text is the one for flow control.
        driver->Refuse = [&](const FakeCall& call) { return call.Name == c.refusedCall; };
        try {
            c.write(comm);
            // ADD_FAILURE records the failure without leaving the test, so the remaining cases
            // still run.
            ADD_FAILURE() << "no error raised";
        } catch (const ECommError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // Lifted before the next pass, because the lambda refers to the current case.
        driver->Refuse = nullptr;
        c.check(comm);
        // A refused setting never closes the port, which lets the next case use the same
        // connection.
        EXPECT_TRUE(comm.IsOpen());
    }
}

TEST_F(FakeComm, OpenOnAnOpenPortRaisesAndLeavesItUsable) {
    OpenPort();
    const std::uint32_t handle = comm.Handle();
    try {
        comm.Open();
        ADD_FAILURE() << "no error raised";
    } catch (const ECommError& e) {
        EXPECT_STREQ(e.what(), errors::kAlreadyOpen);
    }
    // The same handle shows that the first connection was kept, not closed and opened again.
    EXPECT_EQ(comm.Handle(), handle);
    // The receive worker may still be starting its waits; the second Open itself touches nothing.
    EXPECT_TRUE(UiCalls().empty());
    ASSERT_TRUE(comm.SendString("ok"));
    // Sending runs through a worker, so the text reaching the port proves that the failed Open
    // left the worker running.
    EXPECT_TRUE(RunEventsUntil([&] { return Port().Written() == "ok"; }));
}

TEST_F(FakeComm, OpenFailuresLeaveTheComponentClosed) {
    const struct {
        const char* name;
        std::function<void(FakeComm&)> arrange;
        const char* message;
        // Tells whether the failure comes before or after the driver has handed out a port, and so
        // whether to look for a closed connection or for the recorded reason.
        bool handleObtained;
    } cases[] = {
        {"no such port", [](FakeComm& f) { f.driver->Missing = {"/dev/fake1"}; },
         errors::kOpenFailed, false},
        {"no device path", [](FakeComm& f) { f.comm.SetPortResolver(nullptr); },
         errors::kOpenFailed, false},
        {"refused rate",
         [](FakeComm& f) {
             // Refusing just the blocks with 115200 hits the very first one, since the rate is the
             // first setting applied; the error is therefore the one for the rate.
             f.driver->Refuse = [](const FakeCall& c) {
                 return c.Name == "SetCommState" && c.Dcb.BaudRate == 115200;
             };
         },
         errors::kBitRate, true},
        {"refused buffers",
         [](FakeComm& f) {
             f.driver->Refuse = [](const FakeCall& c) { return c.Name == "SetupComm"; };
         },
         errors::kBuffers, true},
        {"refused time-outs",
         [](FakeComm& f) {
             f.driver->Refuse = [](const FakeCall& c) { return c.Name == "SetCommTimeouts"; };
         },
         errors::kTimeOuts, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        driver->ClearCalls();
        c.arrange(*this);
        try {
            comm.Open();
            ADD_FAILURE() << "no error raised";
        } catch (const ECommError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(comm.Handle(), 0xFFFFFFFFu);
        if (c.handleObtained) {
            EXPECT_TRUE(Port().IsClosed());
            // Close as the last call means that the port obtained was released and not touched
            // again after the failed setting.
            EXPECT_EQ(driver->Names().back(), "Close");
        } else {
            // A missing device and an absent resolver give the same reason, so callers cannot tell
            // the two apart by it.
            EXPECT_EQ(comm.LastOpenFailure().Error, PortOpenError::NoSuchPort);
        }
        // Nothing is left behind: the next Open works at once.
        driver->Refuse = nullptr;
        // Every arrangement is undone here, whichever one the case used, so the cases do not
        // depend on each other.
        driver->Missing.clear();
        comm.SetPortResolver([](std::int32_t n) { return "/dev/fake" + std::to_string(n); });
        comm.Open();
        EXPECT_TRUE(comm.IsOpen());
        // The next case needs a closed component: Open on an open one would raise the error for
        // that instead of the expected text.
        comm.Close();
    }
}

TEST_F(FakeComm, PortNoWhileOpenReopensOnTheNewNumber) {
    OpenPort();
    comm.SetPortNo(3);
    const std::vector<std::string> names = UiCalls();
    const auto close = std::find(names.begin(), names.end(), "Close");
    const auto open = std::find(names.begin(), names.end(), "Open");
    // If Close were never called, its iterator would be the end of the list and this comparison
    // would fail.
    EXPECT_LT(close, open);
    EXPECT_EQ(driver->Calls("Open").back().Path, "/dev/fake3");
    // The record was cleared after the first opening, so the seven blocks belong to the second:
    // all settings are applied again on the new port.
    EXPECT_EQ(driver->Calls("SetCommState").size(), 7u);
    EXPECT_TRUE(comm.IsOpen());
}

TEST_F(FakeComm, CloseDropsTheLinesDrainsPurgesAndEndsTheWorkers) {
    OpenPort();
    comm.Close();
    const std::vector<std::string> expected = {
        "EscapeCommFunction", "EscapeCommFunction", "Purge", "Purge", "WakeEventWait", "Close"};
    // DTR drops before RTS, then transmit and receive are purged. The wake-up releases the receive
    // worker from its event wait, so that it can end before the port is closed.
    EXPECT_EQ(UiCalls(), expected);
    const auto escapes = driver->Calls("EscapeCommFunction");
    EXPECT_EQ(escapes[0].A, kClrDtr);
    EXPECT_EQ(escapes[1].A, kClrRts);
    EXPECT_EQ(driver->Calls("Purge")[0].A, kPurgeTxAbort | kPurgeTxClear);
    EXPECT_EQ(driver->Calls("Purge")[1].A, kPurgeRxAbort | kPurgeRxClear);
    // The workers have ended before the connection goes: the receive worker's last call (the
    // event mask cleared) comes before the close, and nothing touches the port after it.
    const std::vector<std::string> names = driver->Names();
    EXPECT_EQ(names.back(), "Close");
    // The full list is needed here, because the filtered one leaves out SetCommMask, the very call
    // that marks the worker's end.
    EXPECT_EQ(names[names.size() - 2], "SetCommMask");
    EXPECT_EQ(driver->Calls("SetCommMask").back().A, 0u);
    EXPECT_EQ(comm.Handle(), 0xFFFFFFFFu);

    driver->ClearCalls();
    comm.Close();
    // Closing twice is harmless: the second call makes no driver call at all.
    EXPECT_TRUE(driver->Calls().empty());
    comm.Open();
    EXPECT_TRUE(comm.IsOpen());
}

TEST(ServoLine, IsEightEvenTwoWithoutFlowControlAndEachOpeningPulsesDtrThenPurgesBoth) {
    PollEventHost host;
    const auto driver = std::make_shared<FakePortDriver>();
    TCommX comm(host, driver);
    comm.SetPortResolver([](std::int32_t) { return std::string("/dev/fake1"); });
    comm.SetCharSize(7); // the servo's format replaces whatever was set before
    ConfigureServoLine(comm, 625000, 250);
    comm.Open();
    const TDcb dcb = driver->Calls("SetCommState").back().Dcb;
    EXPECT_EQ(dcb.BaudRate, 625000u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, kEvenParity);
    EXPECT_EQ(dcb.StopBits, kTwoStopBits);
    // RTS is held on steadily; the next check shows that neither the CTS and DSR lines nor
    // Xon/Xoff can hold up the data.
    EXPECT_EQ(dcb_flags::RtsControl(dcb.Flags), dcb_flags::kControlEnable);
    EXPECT_EQ(dcb.Flags & (dcb_flags::kOutxCtsFlow | dcb_flags::kOutxDsrFlow | dcb_flags::kOutX |
                           dcb_flags::kInX),
              0u);
    // The optional third argument of ConfigureServoLine is the receive time-out in milliseconds.
    EXPECT_EQ(driver->Calls("SetCommTimeouts").back().Timeouts.ReadTotalTimeoutConstant, 250u);

    // Open makes purges of its own, which would otherwise be taken for steps of the preparation.
    driver->ClearCalls();
    PrepareOpenedServoLine(comm);
    std::vector<std::pair<std::string, std::uint32_t>> steps;
    // Only line changes and purges are kept, in order and with their codes, so worker calls in
    // between cannot disturb the comparison.
    for (const FakeCall& call : driver->Calls())
        if (call.Name == "EscapeCommFunction" || call.Name == "Purge")
            steps.emplace_back(call.Name, call.A);
    // DTR goes on and then off, and the purges come after the pulse, so input that arrives during
    // it is dropped too. Receive is purged first here, the reverse of the order in Open and Close.
    const std::vector<std::pair<std::string, std::uint32_t>> expected = {
        {"EscapeCommFunction", kSetDtr},
        {"EscapeCommFunction", kClrDtr},
        {"Purge", kPurgeRxAbort | kPurgeRxClear},
        {"Purge", kPurgeTxAbort | kPurgeTxClear},
    };
    EXPECT_EQ(steps, expected);
}
