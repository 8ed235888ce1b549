// SimulatedLine: the shared serial line with any number of simulated servos on it, and the USB
// serial adapter between it and the PC. varnello-sim, the simulated port (SimulatedPortDriver),
// the in-program link (SimulatedLink, SimulatedBus) all carry their bytes through it, so they
// offer one line. Like SimulatedServo it is pure logic: time comes in as an argument, and the
// host that owns it keeps it to one thread at a time.
//
// The line:
// - Every byte the PC sends reaches every servo that has power, and comes back as the echo.
// - Each servo answers the frames it takes (its own ID, or the ID frames that every servo takes)
//   when it listens at the line's rate, after its answer delay.
// - Answers from two or more servos that are on the wire at the same time collide. The line is
//   open-collector (a low bit wins), so the PC receives the bitwise AND of the bytes that overlap:
//   byte k of the collision is the AND of the bytes that the servos sent in the same byte slot,
//   slots counted from the earliest answer's start. Without wire time only answers that begin at
//   the same moment overlap.
// - Servos are numbered by their plug (1, 2, ... in the order they were plugged; a number is
//   never reused). Once a line has had more than one servo, every event it reports names the
//   servo's plug number (LineEvent::servo); a line of one servo reports 0, as a lone servo does.
// - A servo whose power is off hears nothing and answers nothing. Powered on again, it starts as
//   it was left: its memory, ID and rate are kept.
//
// Wire time (SimulatedLineSettings::wireTime): each byte takes 12 bit times at the rate it goes at
// (8 data bits, parity and two stop bits). The PC's bytes go out one after another from the moment
// they are sent, or when the PC's previous bytes are out; each echo byte arrives when it has
// been sent, the servos hear the bytes once they are all out, and each answer byte arrives at
// its own time after the answer delay. Without wire time, bytes take no time.
//
// The adapter:
// - Latency timer (SimulatedLineSettings::latencyTimer, 0 for none): received bytes are held until
//   kAdapterBuffer of them wait, or until the timer has run since the last time the adapter
//   handed bytes on; a byte that arrives when the timer has already run out goes on at once.
// - noEcho: the transmit wire is not joined to the line, so no servo hears anything and nothing
//   comes back.
// - echoOnly: the servos have no power: the echo comes back and no servo answers.
// - garbledAt: rates the adapter cannot make: every byte received at such a rate (echo and
//   answers) arrives with its bits XOR kGarbleMask, as a receiver sampling at the wrong rate
//   turns them.
#pragma once

#include "varnello/simulated/SimulatedServo.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnello {

struct SimulatedLineSettings {
    bool wireTime = false;
    std::chrono::microseconds latencyTimer{0};
    bool noEcho = false;
    bool echoOnly = false;
    std::vector<std::int32_t> garbledAt;

    bool operator==(const SimulatedLineSettings&) const = default;
};

class SimulatedLine {
public:
    using Clock = SimulatedServo::Clock;

    // What a USB adapter gathers before it hands bytes on without waiting for its timer: one
    // 64-byte USB packet less its two status bytes.
    static constexpr std::size_t kAdapterBuffer = 62;
    static constexpr std::uint8_t kGarbleMask = 0x55;
    static constexpr int kBitsPerByte = 12;

    // The time `count` bytes take on the wire at `rate` (rate > 0).
    static std::chrono::nanoseconds WireTime(std::int64_t count, std::int32_t rate);

    SimulatedLine() = default;
    // A line with this one servo plugged in (std::invalid_argument when null).
    explicit SimulatedLine(std::shared_ptr<SimulatedServo> servo);
    ~SimulatedLine();
    SimulatedLine(const SimulatedLine&) = delete;
    SimulatedLine& operator=(const SimulatedLine&) = delete;

    // Plugs a servo in (std::invalid_argument when null); its plug number.
    int Plug(std::shared_ptr<SimulatedServo> servo);
    // False when no servo has that plug number. Answers it had begun still arrive.
    bool Unplug(int plug);
    // False when no servo has that plug number.
    bool SetPower(int plug, bool on);
    bool Powered(int plug) const;
    // The servo with that plug number, or null.
    std::shared_ptr<SimulatedServo> Servo(int plug) const;
    // The plug numbers of the servos on the line, in plug order.
    std::vector<int> Plugs() const;

    const SimulatedLineSettings& Settings() const { return settings_; }
    void SetSettings(const SimulatedLineSettings& settings) { settings_ = settings; }

    // The PC puts `bytes` on the line at `lineRate` at `now`.
    void Send(const std::string& bytes, std::int32_t lineRate, Clock::time_point now);
    // The bytes the adapter has handed on by `now`, in order.
    std::string Take(Clock::time_point now);
    // When something next arrives or is handed on; none while nothing is under way.
    std::optional<Clock::time_point> NextDue() const;
    // Throws away what the adapter holds (the bytes still on the wire arrive later).
    void PurgeAdapter() { held_.clear(); }

    // True once a servo's hang-up (ServoFaults::hangUpAfterFrames) is due.
    bool HangUpDue() const;

    // Every servo's frames, answers and noise, in line order; answers when they go out.
    void SetEventSink(std::function<void(const LineEvent&)> sink);

private:
    struct Plugged {
        int plug;
        std::shared_ptr<SimulatedServo> servo;
        bool powered = true;
    };
    struct Arrival {
        Clock::time_point at;
        std::int32_t rate;
        std::uint8_t byte;
        std::vector<LineEvent> events; // reported when this byte goes on the wire
    };

    void Route(Plugged& plugged);
    void Schedule(Arrival arrival);
    void Report(const LineEvent& event) const;
    int Label(int plug) const { return plugs_ > 1 ? plug : 0; }

    std::vector<Plugged> servos_;
    int plugs_ = 0; // plug numbers given so far
    SimulatedLineSettings settings_;
    std::deque<Arrival> wire_; // by arrival time
    std::string held_;         // what the adapter holds
    std::optional<Clock::time_point> lastHandOn_;
    Clock::time_point pcFreeAt_{}; // when the PC's last byte is out
    std::function<void(const LineEvent&)> sink_;
};

} // namespace varnello
