// Serves a SimulatedLine (one servo or several, and the adapter) on a pseudo-terminal, so that any
// program opens it as it would open a serial adapter: through a stable link path (a symbolic link
// to the slave side, such as /tmp/ttyQLX0 -> /dev/pts/5).
//
// The host keeps a descriptor of its own slave side open for as long as it serves, in raw mode:
// the line then never hangs up between two sessions of the PC program, and the line discipline
// neither echoes nor edits what passes (the servo makes the line's echo itself). A pty master
// sees the slave's termios, so the host reads the rate the PC set from the master with each
// chunk it receives, and a servo answers only when that is its own rate. What the line hands on
// is written to the master as its time comes (byte by byte with wire time), waiting in ppoll
// with a timer slack of 1 ns so that a byte goes out within microseconds of its time.
//
// A control channel (ControlChannel), when given, is served in the same loop, so its commands
// act between two bytes of the line.
//
// When a servo's hang-up falls due, the host delivers what it still has to send, gives the PC
// a moment to read it, and closes the master: the PC then sees an unplugged adapter.
//
// Log (SetLog), one line per event, flushed at once:
//   <seconds since start, 6 decimals> <kind> <line rate> <bytes as two-digit upper-case hex,
//   blank-separated>
// kinds: `pc` a complete frame the device took in at its own rate; `dev` the device's answer;
// `noise` bytes sent at a rate the device does not listen at, or bytes it dropped (outside any
// frame, or a frame cut short). Example: `0.125000 pc 115200 E0 00 00 00`. On a line that has had
// more than one servo, each line ends with ` servo N`, the plug number of the servo that saw the
// frame, answered or dropped the bytes (`0.125000 dev 115200 E1 servo 2`).
#pragma once

#include "varnello/simulated/SimulatedLine.h"
#include "varnello/simulated/SimulatedServo.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

using namespace varnello;

class ControlChannel;

// One log line, without its line end.
std::string FormatLogLine(double seconds, const LineEvent& event);

class PtyServoHost {
public:
    enum class End { Stopped, HungUp, Failed };

    // A line with this one servo on it; the servo must outlive the host.
    PtyServoHost(SimulatedServo& servo, std::string linkPath);
    // The line given (not null).
    PtyServoHost(std::shared_ptr<SimulatedLine> line, std::string linkPath);
    ~PtyServoHost();

    PtyServoHost(const PtyServoHost&) = delete;
    PtyServoHost& operator=(const PtyServoHost&) = delete;

    // Opens the pseudo-terminal and makes the link; a symbolic link already there is replaced,
    // anything else there is left alone and refused. False, with one line in `error`, on failure.
    bool Open(std::string& error);

    // Writes the log to `log` (not owned; nullptr for none). Times count from the host's making.
    void SetLog(std::FILE* log) { log_ = log; }

    // Serves until `stopFd` turns readable (Stopped), a servo's hang-up falls due (HungUp; the
    // master is closed then), or the pseudo-terminal fails (Failed, with one line in `error`).
    // Serves `control` too, if given. Waits in ppoll and costs no CPU while the line is idle.
    End Run(int stopFd, std::string& error, ControlChannel* control = nullptr);

    SimulatedLine& Line() { return *line_; }

    // Closes the pseudo-terminal and removes the link if it still points at this host's slave.
    void Close();

    const std::string& LinkPath() const { return linkPath_; }
    const std::string& SlavePath() const { return slavePath_; }

private:
    bool OpenPseudoTerminal(std::string& error);
    bool MakeLink(std::string& error);
    bool ReadChunk(std::string& error);
    bool Flush(std::string& error);
    bool FlushAll(int stopFd, std::string& error);
    void WaitUntilRead(int stopFd);
    void Log(const LineEvent& event);

    std::shared_ptr<SimulatedLine> line_;
    std::string linkPath_;
    std::string slavePath_;
    int master_ = -1;
    int slave_ = -1;
    bool linkMade_ = false;
    std::string outbox_; // bytes for the PC not yet taken by the master
    std::FILE* log_ = nullptr;
    std::chrono::steady_clock::time_point start_;
};
