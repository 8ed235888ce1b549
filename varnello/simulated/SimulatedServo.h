// A QLX 3.0 servo as seen from the serial line, for tests and for running the program without
// hardware. It is pure logic: no I/O, and time comes in as an argument, so tests drive it with a
// clock of their own. PtyServoHost puts it on a pseudo-terminal.
//
// The line and the device:
// - The line echoes every byte the PC sends, at whatever rate, before anything else.
// - The device listens only at its own rate. Bytes sent at another rate are noise to it, and a
//   frame it had begun is dropped.
// - Frames are told apart by byte 0 (the command code in the top three bits, the ID in the low
//   five) and byte 1: 0x80|id is 3 bytes (position); 0xA0|id is 2 bytes (read); 0xC0|id is 60
//   bytes after sub-command 0x00 (memory) and 3 bytes after any other sub-command; 0xE0|x is
//   4 bytes (ID). Data bytes are all below 0x80, so a byte with the top bit set always starts a
//   new frame and drops the one that was open. A partial frame is also dropped once 100 ms pass
//   with no byte. Bytes below 0x80 with no frame open are dropped.
// - Only frames whose low five bits are the device's ID are answered, except the ID frames:
//   0xE0,0,0,0 (read) is answered by any device with 0xE0|id, and 0xE0|n,1,1,1 (write) makes
//   any device take ID n and answer 0xE0|n. Other ID frames and unknown sub-commands get no
//   answer and do nothing.
//
// Answers (after the echo), per frame:
//   ID read / ID write          [0xE0|id]
//   position 0x80|id, hi, lo    [load, pos div 128, pos mod 128]
//   read  0xA0|id, 0x00         [0xA0|id, 0x00, the 58 nibbles of the memory image]
//   read  0xA0|id, 0x01 / 0x02  [0xA0|id, 0x01 / 0x02, live stretch / live speed]
//   write 0xC0|id, 0x00, 58 n.  [0xC0|id, 0x00]
//   write 0xC0|id, 0x01 / 0x02  [0xC0|id, 0x01 / 0x02]
//
// Our choices where the command set leaves the device free:
// - Load, the first byte of the position answer: 0 while free, kLoadMoving while moving towards
//   the target, kLoadHolding while holding it.
// - Position: starts at 7500, held there. A position value of 0 frees the output where it stands
//   and forgets the target; any other value becomes the target, clamped into the limits of the
//   memory image (reverse limit to forward limit), and holds the output again. The position
//   moves towards the target at 1000 + 100 × live speed units per second.
// - Live stretch and speed start from the memory image (stretch byte / 2, speed byte up to 127,
//   since a live value is one 7-bit data byte on the line). The
//   stretch and speed writes change only the live values, not the memory image.
// - A memory write stores the low four bits of each byte, and the device then acts on it: the
//   live stretch and speed are taken from it, the current target is clamped into the new
//   limits, and a rate code of 10, 1 or 0 moves the device to 115200, 625000 or 1250000 bit/s
//   after the answer to that write has gone out (another code leaves the rate as it is). The
//   slave flag and the version are read from the image, so they change with it. The ID is not
//   part of the image.
// - Faults (ServoFaults): a silent device still has its frames echoed and framed, but does not
//   act on them. A short or long answer drops its last byte or adds a 0x00; a garbled one has
//   the top bit of its last byte set, as a noisy line turns bytes. The wrong ID-write
//   answer is (0xE0|n) XOR 0x01; the ID is still changed. Bad guards report guard word 1 as
//   29999 in every memory image the device reads out, without touching the stored memory. An
//   ignored memory write is answered as usual but nothing of it is stored or acted on, as a
//   device whose memory cannot be written would behave.
// - Once HangUpDue() holds, the device answers no more frames.
// - Powered off, the device still has its frames echoed and framed, but does not act on them;
//   the frame it was answering when the power went did take effect.
// - With an answer delay, Receive gives back the echo alone and TakeDue hands each answer over
//   once its time has come; the answer's event comes then, so a log shows when it went out.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnello {

struct ServoFaults {
    bool silent = false;        // never answers (the line still echoes)
    bool shortReply = false;    // every answer one byte short
    bool longReply = false;     // every answer one byte long
    bool garbledAnswer = false; // the last byte of every answer arrives with its top bit set
    bool wrongIdAnswer = false; // the ID write answers a byte that differs from the frame's byte 0
    bool badGuards = false;     // guard word 1 reads 29999 (out of range) in the memory image
    bool ignoreMemoryWrite = false; // a memory write is answered as usual but not stored
    int hangUpAfterFrames = -1; // the host hangs the line up after this many answered frames; -1
                                // never
    // Power goes off while the device answers the frame after this many answered frames (-1
    // never): that answer stops halfway, and the device hears nothing for `powerOffFor`; then it
    // answers again, as it was.
    int powerOffAfterFrames = -1;
    std::chrono::milliseconds powerOffFor{2000};
    // How long the device takes to begin each answer (the echo is the line's, and comes at once).
    std::chrono::microseconds answerDelay{0};

    bool operator==(const ServoFaults&) const = default;
};

// What happened on the line, for a log: a frame the device took in, its answer, or bytes that
// meant nothing to it (sent at another rate, outside any frame, or a frame cut short).
struct LineEvent {
    enum class Kind { Frame, Answer, Noise };
    Kind kind;
    std::int32_t rate; // the line rate the bytes went at
    std::string bytes;
    int servo = 0; // on a line of several servos, the plug number of the servo that saw it
};

// An answer a device has made and that the line has yet to carry: it begins at `due`.
struct ServoAnswer {
    std::chrono::steady_clock::time_point due;
    std::int32_t rate; // the rate it was made at; a memory write may move the device on
    std::string bytes;
};

class SimulatedServo {
public:
    using Clock = std::chrono::steady_clock;
    using Image = std::array<std::uint8_t, 58>;

    static constexpr int kImageSize = 58;
    static constexpr std::int32_t kStartPosition = 7500;
    static constexpr int kDefaultVersion = 18;
    static constexpr std::uint8_t kLoadHolding = 8;
    static constexpr std::uint8_t kLoadMoving = 40;
    static constexpr auto kFrameGap = std::chrono::milliseconds(100);

    // The three rates a device can work at, with the rate code that stands for each in the
    // memory image.
    static bool IsValidRate(std::int32_t rate);
    static std::optional<std::int32_t> RateOfCode(int code);
    static int CodeOfRate(std::int32_t rate);

    // id 0..31; rate 115200, 625000 or 1250000. Throws std::invalid_argument otherwise.
    SimulatedServo(int id, std::int32_t rate, Clock::time_point now);

    // Bytes the PC put on the line at `lineRate`. Returns what comes back on the line: the echo
    // of every byte (always, whatever the rate), followed by the device's answer to each frame
    // that these bytes completed, when lineRate equals the device's own rate.
    std::string Receive(const std::string& bytes, std::int32_t lineRate, Clock::time_point now);

    // The device's part alone, for a line that carries the bytes itself (SimulatedLine): the
    // device hears `bytes` at `lineRate` at `now` and gives back its answers, each due after its
    // answer delay, without an event for them (the line reports each answer as it goes out).
    std::vector<ServoAnswer> Hear(const std::string& bytes, std::int32_t lineRate,
                                  Clock::time_point now);

    // The answers whose delay has run out by `now`, in order (with no answer delay, none: they
    // come back with Receive).
    std::string TakeDue(Clock::time_point now);
    // When the next delayed answer falls due; none while no answer waits.
    std::optional<Clock::time_point> NextDue() const;

    // Called with each frame, answer and piece of noise as Receive meets them, in line order.
    void SetEventSink(std::function<void(const LineEvent&)> sink) { sink_ = std::move(sink); }

    int Id() const { return id_; }
    std::int32_t Rate() const { return rate_; }
    // The stored memory, as a memory write left it (faults do not show here).
    const Image& Memory() const { return memory_; }
    std::int32_t Position(Clock::time_point now) const;
    // The position the output is driven to; none while the output is free.
    std::optional<std::int32_t> Target() const { return target_; }
    bool IsFree() const { return !target_.has_value(); }
    int LiveStretch() const { return liveStretch_; }
    int LiveSpeed() const { return liveSpeed_; }
    bool IsSlave() const;
    int Version() const;
    int AnsweredFrames() const { return answeredFrames_; }
    const ServoFaults& Faults() const { return faults_; }
    bool HangUpDue() const;
    bool PoweredOff(Clock::time_point now) const {
        return poweredOffUntil_ && now < *poweredOffUntil_;
    }

    void SetFaults(const ServoFaults& faults) { faults_ = faults; }
    void SetSlave(bool slave);
    void SetVersion(int version); // 0..255

    // The limits of the memory image (forward and reverse rotation).
    std::int32_t ForwardLimit() const;
    std::int32_t ReverseLimit() const;
    // The speed of the output in position units per second at the current live speed.
    int UnitsPerSecond() const;

private:
    std::optional<int> FrameLength(const std::string& start) const;
    void Take(const std::string& bytes, std::int32_t lineRate, Clock::time_point now,
              std::string& out, std::vector<ServoAnswer>* answers);
    void HandleFrame(const std::string& frame, std::string& out, Clock::time_point now,
                     std::vector<ServoAnswer>* answers);
    std::string Answer(const std::string& frame, Clock::time_point now);
    void TakeLiveValuesFromMemory();
    std::string AnswerPosition(std::int32_t value, Clock::time_point now);
    std::string AnswerRead(std::uint8_t command, std::uint8_t sub) const;
    std::string AnswerWrite(const std::string& frame, Clock::time_point now);
    void StoreMemory(const std::string& nibbles, Clock::time_point now);
    void SetTarget(std::optional<std::int32_t> target, Clock::time_point now);
    std::int32_t ClampToLimits(std::int32_t position) const;
    Image ReportedImage() const;
    void DropPartial();
    void Emit(LineEvent::Kind kind, std::int32_t rate, const std::string& bytes) const;

    int id_;
    std::int32_t rate_;
    Image memory_{};
    int liveStretch_ = 0;
    int liveSpeed_ = 0;
    // The output moves in a straight line from anchorPosition_ at anchorTime_ to target_.
    std::int32_t anchorPosition_ = kStartPosition;
    Clock::time_point anchorTime_;
    std::optional<std::int32_t> target_ = kStartPosition;
    std::string partial_; // the frame begun and not yet complete
    Clock::time_point lastByteTime_;
    std::optional<std::int32_t> pendingRate_; // taken up once the current answer is out
    int answeredFrames_ = 0;
    std::optional<Clock::time_point> poweredOffUntil_;
    std::deque<ServoAnswer> delayed_;
    ServoFaults faults_;
    std::function<void(const LineEvent&)> sink_;
};

} // namespace varnello
