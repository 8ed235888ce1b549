// One connection of varnello-cli to a servo: one Bus, on the port with the window's line settings
// (8E2, no flow control) or a SimulatedBus, the servo operations under it, and the address of the
// servo the command talks to.
#pragma once

#include "cli/CliCommand.h"
#include "varnello/bus/Backup.h"
#include "varnello/bus/Bus.h"
#include "varnello/servo/ServoOperations.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

using namespace varnello;

// No servo answered the ID read at any rate of the rate table.
inline CliFailure NoServoAtAnyRate() {
    return {kExitNoAnswer, "no servo answered the ID read at 115200, 625000 or 1250000 bit/s"};
}

class CliSession {
public:
    // Opens `port`, or makes the simulated servo when the request says --simulate (then `port`
    // is not used). Throws CliFailure with kExitPort when the port cannot be opened.
    CliSession(const CliRequest& request, const CliPort& port);
    ~CliSession();
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    // The operations of the bus: the commands need what they give beyond a Bus call's Result.
    ServoOperations& Servo() { return FBus->Operations(); }

    // Settles the ID and rate of the servo to talk to. An ID and a rate given are taken as they
    // are (with --id alone the rate is 115200, unless `findPresentRate`); what is missing is
    // found by the ID read: at the given rate, or at each rate in turn. Throws CliFailure with
    // kExitNoAnswer when no servo answers.
    void Reach(const CliRequest& request, bool findPresentRate = false);
    const ServoAddress& Address() const { return FAddress; }
    int Id() const { return FAddress.id; }
    // True when --id was given without --rate, so the rate is the default one, not one found.
    bool RateAssumed() const { return FRateAssumed; }
    std::int32_t Rate() const { return FAddress.bitRate; }
    // "ID 3 at 625000 bit/s", for messages.
    std::string Device() const { return DeviceText(FAddress); }
    // Sets the ID, or the whole address, the next commands carry.
    void SelectId(int id) { FAddress.id = id; }
    void Select(const ServoAddress& address) { FAddress = address; }

    // Why the open port refused a setting (the component's own text is not English): the line
    // hung up under it, or the port does not take the bit rate.
    CliFailure SettingRefused();
    // Whether the line has hung up (a refused setting leaves it up).
    bool HungUp() const;
    // Unless --timeout was given, the answers of a search (a scan, a detection) are awaited as
    // long as their echo tells, while `scope` holds that wait; it settles the line as it ends.
    void WaitAsTheEchoTells(const CliRequest& request, std::optional<ScopedAnswerWait>& scope);

private:
    void OpenPort(const CliRequest& request, const CliPort& port);

    std::unique_ptr<Bus> FBus;
    ServoAddress FAddress{0, kRateTable[0].operating};
    bool FRateAssumed = false;
    std::string FPortLabel; // "COM9 (/dev/pts/4)", for messages
};

// The one line for a line that hung up after the port opened.
std::string HungUpText(const std::string& port);

// Opens the session the request names (its one port, or the simulated servo) and runs `command`
// on it; a setting the open port refuses ends it as the line's failure.
int RunOnServo(const CliRequest& request, const std::function<int(CliSession&)>& command);

// Ends the command unless the operation succeeded, naming the exchange it stopped at. Once a
// write frame has gone out, a failure leaves the servo's state unknown, and the line says so.
void Require(CliSession& session, ServoStatus status);
// The servo did not answer `what`; with a rate assumed, says the servo may be at another.
CliFailure NoAnswer(const CliSession& session, const std::string& what);
CliFailure GuardTestRefusal(const CliSession& session);
// The parameter memory of the servo reached.
std::string ReadImage(CliSession& session);
// A command that writes back an image it has just read refuses a servo whose memory fails the
// guard test, as a parameter write does, before anything is written.
void RequireGuardTest(CliSession& session);
// The read's output: the file's thirteen keys, then the offset and the version.
CliRecord MemoryRecord(const std::string& image);

// With --simulate, each port a backup names opens a simulated servo of its own, made afresh;
// without, none (the backup's functions open each port's Bus).
BusOpener SimulatedBusOpener(const CliRequest& request);
// The simulated servo's one port, as scan, backup, check and restore name it.
inline constexpr const char* kSimulatedPort = "simulated";
