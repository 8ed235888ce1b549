/*
 * Plays one servo: cuts the bytes sent to it into frames, acts on them and forms answers, which
 * the fault switches may spoil or hold back. Receive and Hear both feed Take, which gathers bytes
 * in partial_ until FrameLength says the frame is whole and HandleFrame takes over. Settings live
 * in a memory image of nibbles, while speed and stretch also have live values that a frame can
 * change on their own. Movement is not stepped: the position is worked out from an anchor
 * position, an anchor time and the target, so a change of speed or target has to renew the anchor
 * first.
 */
#include "varnello/simulated/SimulatedServo.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

namespace varnello {

namespace {

// The top three bits of a frame's first byte give the command and the low five an ID: 0xA3 is a
// read for servo 3.
constexpr std::uint8_t kPositionCode = 0x80;
constexpr std::uint8_t kReadCode = 0xA0;
constexpr std::uint8_t kWriteCode = 0xC0;
constexpr std::uint8_t kIdCode = 0xE0;
constexpr std::uint8_t kCodeMask = 0xE0;
constexpr std::uint8_t kIdMask = 0x1F;

constexpr std::uint8_t kSubMemory = 0x00;
constexpr std::uint8_t kSubStretch = 0x01;
constexpr std::uint8_t kSubSpeed = 0x02;

// Places in the memory image (first nibble of each value).
constexpr int kFlagsAt = 14;
// A byte value takes two places and a word four, so the forward limit fills 16 to 19 and the
// reverse limit starts at 20.
constexpr int kForwardLimitAt = 16;
constexpr int kReverseLimitAt = 20;
constexpr int kRateCodeAt = 26;
constexpr int kVersionAt = 32;
constexpr int kSpeedAt = 34;
constexpr int kStretchAt = 36;
constexpr int kGuard1At = 38;
constexpr std::uint8_t kSlaveBit = 0x80;
constexpr int kBadGuard = 29999;

std::uint8_t At(const std::string& bytes, int i) {
    return static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
}

using Image = SimulatedServo::Image;

// The high nibble comes first: 6 and 4 read as 6 * 16 + 4 = 100.
int ByteAt(const Image& image, int p) {
    return image[p] * 16 + image[p + 1];
}

int WordAt(const Image& image, int p) {
    return ((image[p] * 16 + image[p + 1]) * 16 + image[p + 2]) * 16 + image[p + 3];
}

void PutByte(Image& image, int p, int value) {
    image[p] = static_cast<std::uint8_t>(value / 16 % 16);
    image[p + 1] = static_cast<std::uint8_t>(value % 16);
}

// 11500 is 0x2CEC and is stored as the nibbles 2, 12, 14, 12.
void PutWord(Image& image, int p, int value) {
    PutByte(image, p, value / 256 % 256);
    PutByte(image, p + 2, value % 256);
}

// A plausible memory: every value inside its range, guard words in range and all different,
// and the positions nobody interprets filled with non-zero nibbles, so that a host which fails
// to carry them through shows it.
Image StartImage(std::int32_t rate) {
    Image image{};
    const std::uint8_t unknownHead[] = {0x3, 0x1, 0x4, 0x1, 0x5, 0x9};
    std::copy(std::begin(unknownHead), std::end(unknownHead), image.begin());
    PutByte(image, 6, 3);           // punch
    PutByte(image, 8, 2);           // dead band
    PutByte(image, 10, 40);         // damping
    PutByte(image, 12, 100);        // protection
    PutByte(image, kFlagsAt, 0x6E); // reverse, rotation mode and slave off; other bits set
    PutWord(image, kForwardLimitAt, 11500);
    PutWord(image, kReverseLimitAt, 3500);
    image[24] = 0x2;
    image[25] = 0x6;
    PutByte(image, kRateCodeAt, SimulatedServo::CodeOfRate(rate));
    PutByte(image, 28, 80);  // maximum temperature
    PutByte(image, 30, 120); // maximum current
    PutByte(image, kVersionAt, SimulatedServo::kDefaultVersion);
    PutByte(image, kSpeedAt, 100);
    // Stored doubled, since TakeLiveValuesFromMemory halves it: 120 here gives a live stretch of
    // 60.
    PutByte(image, kStretchAt, 2 * 60);
    PutWord(image, kGuard1At, 30500);
    PutWord(image, 42, 33000);
    PutWord(image, 46, 38000);
    PutWord(image, 50, 44500);
    PutByte(image, 54, 220); // offset
    image[56] = 0x5;
    image[57] = 0x3;
    return image;
}

} // namespace

bool SimulatedServo::IsValidRate(std::int32_t rate) {
    return rate == 115200 || rate == 625000 || rate == 1250000;
}

// An unknown code gives nothing, and StoreMemory then leaves the servo at its present rate.
std::optional<std::int32_t> SimulatedServo::RateOfCode(int code) {
    switch (code) {
    case 10:
        return 115200;
    case 1:
        return 625000;
    case 0:
        return 1250000;
    default:
        return std::nullopt;
    }
}

// Any rate but the two faster ones gives 10, so the rate has to be checked first, as the
// constructor does before it builds the image.
int SimulatedServo::CodeOfRate(std::int32_t rate) {
    return rate == 1250000 ? 0 : rate == 625000 ? 1 : 10;
}

SimulatedServo::SimulatedServo(int id, std::int32_t rate, Clock::time_point now)
    : id_(id), rate_(rate), anchorTime_(now), lastByteTime_(now) {
    // An ID has to fit the five bits that kIdMask leaves for it in a command byte.
    if (id < 0 || id > 31)
        throw std::invalid_argument("servo ID " + std::to_string(id) + " is not 0 to 31");
    if (!IsValidRate(rate))
        throw std::invalid_argument("servo rate " + std::to_string(rate) +
                                    " is not 115200, 625000 or 1250000");
    memory_ = StartImage(rate);
    TakeLiveValuesFromMemory();
}

// Overwrites both live values, so that what a live write has set lasts until the next stored
// memory write at the latest.
void SimulatedServo::TakeLiveValuesFromMemory() {
    // A live value travels as one data byte of seven bits.
    liveStretch_ = ByteAt(memory_, kStretchAt) / 2;
    // Speed is cut off rather than halved: stored values of 127 and 200 both give 127.
    liveSpeed_ = std::min(ByteAt(memory_, kSpeedAt), 0x7F);
}

// Without a list for the answers, an undelayed answer follows the echo in the returned bytes, and
// a delayed one waits in delayed_ for TakeDue.
std::string SimulatedServo::Receive(const std::string& bytes, std::int32_t lineRate,
                                    Clock::time_point now) {
    std::string out = bytes; // the line's echo comes first, whatever the device makes of it
    Take(bytes, lineRate, now, out, nullptr);
    return out;
}

// The answers go to the caller with their due time and rate and never enter delayed_, so NextDue
// and TakeDue do not know of them. No Answer event is emitted for them here.
std::vector<ServoAnswer> SimulatedServo::Hear(const std::string& bytes, std::int32_t lineRate,
                                              Clock::time_point now) {
    std::vector<ServoAnswer> answers;
    std::string unused;
    Take(bytes, lineRate, now, unused, &answers);
    return answers;
}

void SimulatedServo::Take(const std::string& bytes, std::int32_t lineRate, Clock::time_point now,
                          std::string& out, std::vector<ServoAnswer>* answers) {
    if (bytes.empty())
        return;
    // A frame may arrive over several calls, but a pause of kFrameGap or more between them ends it
    // unfinished.
    if (!partial_.empty() && now - lastByteTime_ >= kFrameGap)
        DropPartial();
    lastByteTime_ = now;

    // Collects bytes below 0x80 that belong to no frame, so that a run of them makes one Noise
    // event. It is flushed before anything later is emitted, which keeps the events in the order
    // of the bytes.
    std::string stray;
    const auto flushStray = [&] {
        if (!stray.empty())
            Emit(LineEvent::Kind::Noise, rate_, std::exchange(stray, {}));
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A memory write can move the device to another rate halfway through the bytes; what
        // follows it was still sent at the old one.
        if (lineRate != rate_) {
            // If the rate was wrong from the start, i is 0 and the whole string becomes one Noise
            // event.
            flushStray();
            DropPartial();
            Emit(LineEvent::Kind::Noise, lineRate, bytes.substr(i));
            break;
        }
        const char c = bytes[i];
        // A byte with the top bit set opens a new frame even in the middle of another, whose bytes
        // so far turn into noise. Data bytes inside a frame therefore have seven bits.
        if (static_cast<std::uint8_t>(c) & 0x80) {
            flushStray();
            DropPartial();
        } else if (partial_.empty()) {
            stray.push_back(c);
            continue;
        }
        partial_.push_back(c);
        // There is no length yet when only the first byte of a write frame has come.
        const auto length = FrameLength(partial_);
        if (length && partial_.size() == static_cast<std::size_t>(*length))
            HandleFrame(std::exchange(partial_, {}), out, now, answers);
    }
    flushStray();
}

// Looks only at the front, so answers leave in the order they were queued: one queued after the
// delay was shortened still waits for an earlier one that is due later.
std::string SimulatedServo::TakeDue(Clock::time_point now) {
    std::string out;
    while (!delayed_.empty() && delayed_.front().due <= now) {
        const ServoAnswer answer = std::move(delayed_.front());
        delayed_.pop_front();
        out.append(answer.bytes);
        if (!answer.bytes.empty())
            Emit(LineEvent::Kind::Answer, answer.rate, answer.bytes);
    }
    return out;
}

std::optional<SimulatedServo::Clock::time_point> SimulatedServo::NextDue() const {
    if (delayed_.empty())
        return std::nullopt;
    return delayed_.front().due;
}

// `start` must hold at least one byte.
std::optional<int> SimulatedServo::FrameLength(const std::string& start) const {
    switch (At(start, 0) & kCodeMask) {
    case kPositionCode:
        return 3;
    case kReadCode:
        return 2;
    case kIdCode:
        return 4;
    case kWriteCode: // the sub-command tells a memory write from a live one
        if (start.size() < 2)
            return std::nullopt;
        return At(start, 1) == kSubMemory ? 2 + kImageSize : 3;
    default: // no frame starts below 0x80
        return std::nullopt;
    }
}

void SimulatedServo::HandleFrame(const std::string& frame, std::string& out, Clock::time_point now,
                                 std::vector<ServoAnswer>* answers) {
    // Emitted before the faults are looked at, so that a silent or unpowered servo still shows
    // what it heard.
    Emit(LineEvent::Kind::Frame, rate_, frame);
    // Returning before Answer means the frame has no effect at all: no move, no write, and no step
    // of answeredFrames_.
    if (faults_.silent || HangUpDue() || PoweredOff(now))
        return;
    std::string answer = Answer(frame, now);
    if (answer.empty())
        return;
    // The one-byte answer to an ID frame becomes empty here, which is why later steps test for
    // that.
    if (faults_.shortReply)
        answer.pop_back();
    if (faults_.longReply)
        answer.push_back('\0');
    if (faults_.garbledAnswer && !answer.empty())
        answer.back() = static_cast<char>(static_cast<std::uint8_t>(answer.back()) | 0x80);
    // The count is compared before it goes up: with a setting of 2, the cut falls on the answer
    // formed while the count stands at 2, and a three-byte answer shrinks to one byte. The count
    // then moves past the setting.
    if (answeredFrames_ == faults_.powerOffAfterFrames) {
        answer.resize(answer.size() / 2);
        poweredOffUntil_ = now + faults_.powerOffFor;
    }
    // The answer that brings the count up to hangUpAfterFrames still goes out; HangUpDue stops the
    // frames after it.
    ++answeredFrames_;
    if (answers != nullptr) {
        answers->push_back({now + faults_.answerDelay, rate_, answer});
    } else if (faults_.answerDelay.count() > 0) {
        delayed_.push_back({now + faults_.answerDelay, rate_, answer});
    } else {
        out.append(answer);
        if (!answer.empty())
            Emit(LineEvent::Kind::Answer, rate_, answer);
    }
    // The rate changes only now, so that the answer to a memory write still carries the rate the
    // write came at.
    if (pendingRate_)
        rate_ = *std::exchange(pendingRate_, std::nullopt);
}

std::string SimulatedServo::Answer(const std::string& frame, Clock::time_point now) {
    const std::uint8_t command = At(frame, 0);
    const int address = command & kIdMask;
    // ID frames are handled before the address check, since their low bits are not the ID of the
    // servo addressed. E0 00 00 00 asks, and servo 5 answers E5; E9 01 01 01 makes it servo 9,
    // answered with E9.
    if ((command & kCodeMask) == kIdCode) {
        const std::string tail = frame.substr(1);
        if (command == kIdCode && tail == std::string(3, '\0'))
            return std::string(1, static_cast<char>(kIdCode | id_));
        if (tail != std::string(3, '\1'))
            return {};
        id_ = address;
        const std::uint8_t answer = kIdCode | address;
        // The fault spoils only the answer: a servo just set to ID 9 reports 8 but listens to 9.
        return std::string(1, static_cast<char>(faults_.wrongIdAnswer ? answer ^ 0x01 : answer));
    }
    if (address != id_)
        return {};
    switch (command & kCodeMask) {
    case kPositionCode:
        // The position comes as two seven-bit halves: 58 and 76 make 58 * 128 + 76 = 7500.
        return AnswerPosition(At(frame, 1) * 128 + At(frame, 2), now);
    case kReadCode:
        return AnswerRead(command, At(frame, 1));
    case kWriteCode:
        return AnswerWrite(frame, now);
    default:
        return {};
    }
}

std::string SimulatedServo::AnswerPosition(std::int32_t value, Clock::time_point now) {
    // Zero is no position but frees the servo, which stays where the move had brought it.
    if (value == 0) {
        SetTarget(std::nullopt, now);
    } else if (const std::int32_t target = ClampToLimits(value); target != target_) {
        SetTarget(target, now);
    } // the same target again: the move goes on, keeping the fraction of a unit made so far
    // SetTarget has just moved the anchor to `now`, so a new target is answered with the position
    // the move starts from.
    const std::int32_t position = Position(now);
    const std::uint8_t load = IsFree() ? 0 : position != *target_ ? kLoadMoving : kLoadHolding;
    std::string answer;
    answer.push_back(static_cast<char>(load));
    answer.push_back(static_cast<char>(position / 128));
    answer.push_back(static_cast<char>(position % 128));
    return answer;
}

std::string SimulatedServo::AnswerRead(std::uint8_t command, std::uint8_t sub) const {
    std::string answer;
    answer.push_back(static_cast<char>(command));
    answer.push_back(static_cast<char>(sub));
    switch (sub) {
    case kSubMemory:
        for (const std::uint8_t nibble : ReportedImage())
            answer.push_back(static_cast<char>(nibble));
        return answer;
    case kSubStretch:
        answer.push_back(static_cast<char>(liveStretch_));
        return answer;
    case kSubSpeed:
        answer.push_back(static_cast<char>(liveSpeed_));
        return answer;
    default:
        // The two bytes already built are dropped, and an unknown sub-command gets no answer.
        return {};
    }
}

std::string SimulatedServo::AnswerWrite(const std::string& frame, Clock::time_point now) {
    const std::uint8_t sub = At(frame, 1);
    switch (sub) {
    case kSubMemory:
        // An ignored write is acknowledged all the same, so the host has to read the memory back
        // to notice.
        if (!faults_.ignoreMemoryWrite)
            StoreMemory(frame.substr(2), now);
        break;
    case kSubStretch:
        liveStretch_ = At(frame, 2);
        break;
    case kSubSpeed:
        SetTarget(target_, now); // the move so far went at the old speed
        liveSpeed_ = At(frame, 2);
        break;
    default:
        return {};
    }
    return frame.substr(0, 2);
}

void SimulatedServo::StoreMemory(const std::string& nibbles, Clock::time_point now) {
    SetTarget(target_, now); // the move so far went at the old speed
    // FrameLength has seen to it that kImageSize bytes are here. Each is cut to four bits, which
    // keeps what ByteAt reads within 0 to 255.
    for (int i = 0; i < kImageSize; ++i)
        memory_[i] = At(nibbles, i) & 0x0F;
    TakeLiveValuesFromMemory();
    // New limits may shut out the present target: with limits of 3500 and 10000, a target of 11500
    // becomes 10000.
    if (target_)
        target_ = ClampToLimits(*target_);
    // Only noted here; HandleFrame switches over once the answer has been formed.
    const auto rate = RateOfCode(ByteAt(memory_, kRateCodeAt));
    if (rate && *rate != rate_)
        pendingRate_ = rate;
}

// Position works from the old anchor and target, so it has to be read before either changes.
// Passing target_ itself keeps the goal and only renews the anchor.
void SimulatedServo::SetTarget(std::optional<std::int32_t> target, Clock::time_point now) {
    anchorPosition_ = Position(now);
    anchorTime_ = now;
    target_ = target;
}

std::int32_t SimulatedServo::Position(Clock::time_point now) const {
    if (!target_ || now <= anchorTime_)
        return anchorPosition_;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(now - anchorTime_).count();
    // At live speed 100 the servo makes 11000 units a second, so 250 ms give 2750: a move from
    // 7000 to 11500 stands at 9750. Multiplying before dividing keeps the parts of a second.
    const std::int64_t travel = elapsed * UnitsPerSecond() / 1'000'000;
    const std::int64_t distance = *target_ - anchorPosition_;
    if (std::abs(distance) <= travel)
        return *target_;
    return static_cast<std::int32_t>(anchorPosition_ + (distance > 0 ? travel : -travel));
}

// A memory write may leave the limits the wrong way round; they still bound the target.
std::int32_t SimulatedServo::ClampToLimits(std::int32_t position) const {
    const std::int32_t reverse = ReverseLimit();
    const std::int32_t forward = ForwardLimit();
    // std::clamp is undefined when its low bound lies above its high one, hence the min and max.
    return std::clamp(position, std::min(reverse, forward), std::max(reverse, forward));
}

// Runs from 1000 at live speed 0 to 13700 at 127.
int SimulatedServo::UnitsPerSecond() const {
    return 1000 + 100 * liveSpeed_;
}

std::int32_t SimulatedServo::ForwardLimit() const {
    return WordAt(memory_, kForwardLimitAt);
}

std::int32_t SimulatedServo::ReverseLimit() const {
    return WordAt(memory_, kReverseLimitAt);
}

bool SimulatedServo::IsSlave() const {
    return (ByteAt(memory_, kFlagsAt) & kSlaveBit) != 0;
}

int SimulatedServo::Version() const {
    return ByteAt(memory_, kVersionAt);
}

// A negative setting switches the hang-up off, and 0 makes it due before any frame is answered.
bool SimulatedServo::HangUpDue() const {
    return faults_.hangUpAfterFrames >= 0 && answeredFrames_ >= faults_.hangUpAfterFrames;
}

// Changes the one bit and keeps the other flags: 0x6E becomes 0xEE and back.
void SimulatedServo::SetSlave(bool slave) {
    const int flags = ByteAt(memory_, kFlagsAt);
    PutByte(memory_, kFlagsAt, slave ? flags | kSlaveBit : flags & ~kSlaveBit);
}

void SimulatedServo::SetVersion(int version) {
    if (version < 0 || version > 255)
        throw std::invalid_argument("version " + std::to_string(version) + " is not 0 to 255");
    PutByte(memory_, kVersionAt, version);
}

// The bad guard goes into a copy, so the stored one shows again once the fault is switched off.
SimulatedServo::Image SimulatedServo::ReportedImage() const {
    Image image = memory_;
    if (faults_.badGuards)
        PutWord(image, kGuard1At, kBadGuard);
    return image;
}

void SimulatedServo::DropPartial() {
    if (!partial_.empty())
        Emit(LineEvent::Kind::Noise, rate_, std::exchange(partial_, {}));
}

// The sink runs inside the call, so it sees a Frame event before the servo has acted on that
// frame.
void SimulatedServo::Emit(LineEvent::Kind kind, std::int32_t rate, const std::string& bytes) const {
    if (sink_)
        sink_(LineEvent{kind, rate, bytes});
}

} // namespace varnello
