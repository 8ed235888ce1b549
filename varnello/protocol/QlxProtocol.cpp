#include "varnello/protocol/QlxProtocol.h"

#include "varnello/protocol/ParameterImage.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

namespace varnello {

namespace {
constexpr int kEchoOfIdFrame = 4;
constexpr int kPositionReplyLength = 6;
constexpr int kShortReplyLength = 5;
constexpr int kMemoryReplyLength = 62;
constexpr int kMemoryHeader = 4; // echo of the read frame and the answer's first two bytes
constexpr int kIdReplyByte = 4;

void SleepFor(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string Frame(std::initializer_list<std::uint8_t> bytes) {
    std::string frame;
    for (const std::uint8_t b : bytes)
        frame.push_back(static_cast<char>(b));
    return frame;
}

std::int32_t ReplyByte(const std::string& reply, std::size_t index) {
    return static_cast<std::uint8_t>(reply[index]);
}

bool ValidId(int id) {
    return id >= qlx::kMinId && id <= qlx::kMaxId;
}

// Data bytes carry seven bits on this line: the eighth marks a command byte.
bool IsDataByte(char byte) {
    return (static_cast<std::uint8_t>(byte) & 0x80) == 0;
}

// The position answer: a byte no command takes, then the position's high and low seven bits.
bool PositionAnswer(std::string_view answer) {
    return IsDataByte(answer[1]) && IsDataByte(answer[2]);
}

// The live read's answer: two bytes no command takes, then the value.
bool LiveValueAnswer(std::string_view answer) {
    return IsDataByte(answer[2]);
}

// The memory read's answer: two bytes no command takes, then the 58 nibbles of the image.
bool MemoryAnswer(std::string_view answer) {
    return std::all_of(answer.begin() + 2, answer.end(),
                       [](char nibble) { return static_cast<std::uint8_t>(nibble) <= 0x0F; });
}
} // namespace

int IdFromReply(const std::string& reply) {
    return reply.size() > kIdReplyByte ? ReplyByte(reply, kIdReplyByte) & 0x1F : -1;
}

std::chrono::microseconds QlxProtocol::ToldWait(std::int32_t answerBytes, std::int32_t bitRate,
                                                std::chrono::microseconds echoDelay) {
    // 12 bit times a byte at 8E2.
    const std::int64_t wireUs =
        bitRate > 0 ? (std::int64_t{answerBytes} * 12 * 1'000'000 + bitRate - 1) / bitRate : 0;
    return std::max<std::chrono::microseconds>(kToldWaitFloor, echoDelay + kToldWaitMargin) +
           std::chrono::microseconds(wireUs);
}

void QlxProtocol::SetAnswerWait(AnswerWait wait) {
    FAnswerWait = wait;
    FDoubtfulUntil.reset();
    FLongestEchoDelay = std::chrono::microseconds(0);
    FLastToldWait = std::chrono::microseconds(0);
}

QlxProtocol::QlxProtocol(ByteLink& link, StatusSink& status)
    : FLink(link), FStatus(status), FPause(SleepFor) {}

std::uint8_t QlxProtocol::CommandByte(std::uint8_t code, int id) {
    return static_cast<std::uint8_t>(code | id);
}

void QlxProtocol::Transact(std::string& frame, int expectedLength) {
    Exchange(frame, expectedLength);
}

ServoStatus QlxProtocol::Exchange(std::string& frame, int expectedLength) {
    return Run(frame, expectedLength, Repeat::No, nullptr);
}

ServoStatus QlxProtocol::Run(std::string& frame, int expectedLength, Repeat repeat,
                             AnswerCheck check) {
    if (FBusy || expectedLength < 1 || expectedLength > qlx::kReplyBufferSize) {
        frame.clear();
        return FBusy ? ServoStatus::Busy : ServoStatus::OutOfRange;
    }
    FBusy = true;
    // The caption and the busy flag come back on every way out, an error of the link included.
    struct Restore {
        QlxProtocol* self;
        ~Restore() {
            self->FBusy = false;
            self->FStatus.SetBareTitle();
        }
    } restore{this};

    FStatus.SetStatus("com");
    const std::string sent = frame;
    // The reply to the exchange before may still arrive, after this frame's echo; and where the
    // echo tells the wait, so may the reply to any exchange at this rate that failed within the
    // late answers' window, since its servo may be slower than the wait. (One sent at another
    // rate reaches the PC garbled, which the checks refuse.)
    const bool lateAtThisRate = FDoubtfulUntil && FDoubtfulRate == FLink.BitRate() &&
                                std::chrono::steady_clock::now() < *FDoubtfulUntil;
    const bool doubtful = FRecovery && (FLateBytesPossible || lateAtThisRate);
    if (doubtful && repeat == Repeat::No)
        Settle();
    ServoStatus status = Attempt(sent, expectedLength, check, frame);
    const bool again = status == ServoStatus::BadReply || status == ServoStatus::ShortReply ||
                       (status == ServoStatus::Ok && doubtful);
    if (FRecovery && repeat == Repeat::Yes && again) {
        Settle();
        status = Attempt(sent, expectedLength, check, frame);
    }
    return status;
}

ServoStatus QlxProtocol::Attempt(const std::string& frame, int expectedLength, AnswerCheck check,
                                 std::string& reply) {
    if (FYieldFirst)
        std::this_thread::yield();
    FLink.PurgeReceive();
    const auto sentAt = std::chrono::steady_clock::now();
    FLink.SendString(frame);
    const std::size_t echo = frame.size();
    std::array<char, qlx::kReplyBufferSize> buffer{};
    std::int32_t got = 0;
    std::int32_t dropped = 0;
    const bool told = FAnswerWait == AnswerWait::ToldByEcho;
    if (told && static_cast<std::size_t>(expectedLength) > echo) {
        got = ReadToldByEcho(frame, buffer.data(), expectedLength, sentAt, dropped);
    } else {
        got = FLink.Read(buffer.data(), expectedLength);
        // The purge empties the buffer of what has come in, but the reply to an exchange that
        // failed may land only after it; it comes ahead of this frame's echo, so it is dropped
        // up to it. (Anywhere else, bytes ahead of the echo fail the check below.)
        if (got > 0 && FLateBytesPossible)
            got = DropLateBytes(frame, buffer.data(), got, expectedLength, dropped, std::nullopt);
    }
    FLastReceived = got < 0 ? got : got + dropped;
    FLateBytesPossible = got != expectedLength;
    reply.clear();
    const auto doubtFrom = [&] {
        FLateBytesPossible = true;
        if (told) {
            FDoubtfulUntil = sentAt + kLateAnswerWindow;
            FDoubtfulRate = FLink.BitRate();
        }
    };
    if (got == expectedLength) {
        const std::string_view bytes(buffer.data(), static_cast<std::size_t>(got));
        const bool echoed = echo <= bytes.size() && bytes.substr(0, echo) == frame;
        if (!echoed || (check && !check(bytes.substr(std::min(echo, bytes.size()))))) {
            doubtFrom();
            return ServoStatus::BadReply;
        }
        reply.assign(bytes);
        return ServoStatus::Ok;
    }
    if (got < 0)
        return FLink.IsOpen() ? ServoStatus::PortHungUp : ServoStatus::PortClosed;
    doubtFrom();
    // Only the echo (or less) came back: the servo never began its answer.
    return static_cast<std::size_t>(got) <= echo ? ServoStatus::NoReply : ServoStatus::ShortReply;
}

std::int32_t QlxProtocol::ReadToldByEcho(const std::string& frame, char* buffer,
                                         std::int32_t expectedLength,
                                         std::chrono::steady_clock::time_point sentAt,
                                         std::int32_t& dropped) {
    const auto echo = static_cast<std::int32_t>(frame.size());
    // The echo comes back on any working line, whatever the link's own time-out.
    std::int32_t got = FLink.ReadUntil(buffer, echo, sentAt + kToldEchoWait);
    // What comes in behind late bytes is the echo's rest, soon after them, or nothing.
    if (got > 0 && FLateBytesPossible)
        got = DropLateBytes(frame, buffer, got, echo, dropped,
                            ToldWait(echo, FLink.BitRate(), FLongestEchoDelay));
    if (got != echo)
        return got;
    const auto echoAt = std::chrono::steady_clock::now();
    FLongestEchoDelay = std::max(
        FLongestEchoDelay, std::chrono::duration_cast<std::chrono::microseconds>(echoAt - sentAt));
    FLastToldWait = ToldWait(expectedLength - echo, FLink.BitRate(), FLongestEchoDelay);
    const std::int32_t more =
        FLink.ReadUntil(buffer + echo, expectedLength - echo, echoAt + FLastToldWait);
    return more < 0 ? more : got + more;
}

void QlxProtocol::SettleIfDoubtful() {
    if (FRecovery && FLateBytesPossible && !FBusy)
        Settle();
}

ScopedAnswerWait::~ScopedAnswerWait() {
    try {
        FProtocol.SettleIfDoubtful();
    } catch (...) {
        // A line that fails here has failed the call already; its error travels from there.
    }
    FProtocol.SetAnswerWait(FBefore);
}

void QlxProtocol::Settle() {
    // A line that never falls quiet gets a bounded wait; the next reply is still checked.
    constexpr int kMostReads = 8;
    std::array<char, qlx::kReplyBufferSize> sink{};
    const auto size = static_cast<std::int32_t>(sink.size());
    const bool told = FAnswerWait == AnswerWait::ToldByEcho;
    const auto quiet =
        FLastToldWait.count() > 0 ? FLastToldWait : ToldWait(0, FLink.BitRate(), FLongestEchoDelay);
    for (int read = 0; read < kMostReads; ++read) {
        const std::int32_t got =
            told ? FLink.ReadUntil(sink.data(), size, std::chrono::steady_clock::now() + quiet)
                 : FLink.Read(sink.data(), size);
        if (got <= 0)
            break;
    }
    FLateBytesPossible = false;
}

namespace {
// Where the echo of `frame` begins in `bytes`: the first place from which the bytes match the
// frame, up to the end of either; `bytes.size()` when there is none.
std::size_t EchoStart(const std::string& frame, std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const std::size_t length = std::min(frame.size(), bytes.size() - at);
        if (bytes.compare(at, length, frame, 0, length) == 0)
            return at;
    }
    return bytes.size();
}
} // namespace

std::int32_t QlxProtocol::DropLateBytes(const std::string& frame, char* buffer, std::int32_t got,
                                        std::int32_t expectedLength, std::int32_t& dropped,
                                        std::optional<std::chrono::microseconds> wait) {
    for (;;) {
        const auto start = static_cast<std::int32_t>(
            EchoStart(frame, std::string_view(buffer, static_cast<std::size_t>(got))));
        if (start == 0)
            return got;
        std::memmove(buffer, buffer + start, static_cast<std::size_t>(got - start));
        got -= start;
        dropped += start;
        // A line that never echoes this frame: what is left is no reply to it.
        if (dropped > qlx::kReplyBufferSize)
            return got;
        const std::int32_t more = wait ? FLink.ReadUntil(buffer + got, expectedLength - got,
                                                         std::chrono::steady_clock::now() + *wait)
                                       : FLink.Read(buffer + got, expectedLength - got);
        if (more <= 0)
            return more < 0 ? more : got;
        got += more;
    }
}

void QlxProtocol::Pause(int ms) {
    // The device is still storing what was written: no other exchange may reach it meanwhile.
    FBusy = true;
    struct Restore {
        bool& busy;
        ~Restore() { busy = false; }
    } restore{FBusy};
    if (FPause)
        FPause(ms);
}

ServoStatus QlxProtocol::ReadId(std::string& reply) {
    reply = Frame({qlx::kId, 0x00, 0x00, 0x00});
    return Run(reply, kEchoOfIdFrame + 1, Repeat::Yes, nullptr);
}

ServoStatus QlxProtocol::WriteId(int id, std::string& reply) {
    reply.clear();
    if (!ValidId(id))
        return ServoStatus::OutOfRange;
    reply = Frame({CommandByte(qlx::kId, id), 0x01, 0x01, 0x01});
    const ServoStatus status = Exchange(reply, kEchoOfIdFrame + 1);
    if (status == ServoStatus::Ok)
        Pause(qlx::kWritePauseMs);
    return status;
}

ServoStatus QlxProtocol::SendPosition(int id, std::int32_t& value) {
    if (!ValidId(id) || value < qlx::kMinPosition || value > qlx::kMaxPosition)
        return ServoStatus::OutOfRange;
    std::string frame =
        Frame({CommandByte(qlx::kPosition, id), static_cast<std::uint8_t>(value / 128),
               static_cast<std::uint8_t>(value % 128)});
    // The position 0 only frees the output and reports where it stands: it may go out again.
    const ServoStatus status =
        Run(frame, kPositionReplyLength, value == 0 ? Repeat::Yes : Repeat::No, PositionAnswer);
    if (status == ServoStatus::Ok)
        value = ReplyByte(frame, 4) * 128 + ReplyByte(frame, 5);
    return status;
}

ServoStatus QlxProtocol::ReadLiveValue(int id, std::uint8_t subCommand, std::int32_t& value) {
    if (!ValidId(id))
        return ServoStatus::OutOfRange;
    std::string frame = Frame({CommandByte(qlx::kRead, id), subCommand});
    const ServoStatus status = Run(frame, kShortReplyLength, Repeat::Yes, LiveValueAnswer);
    if (status == ServoStatus::Ok)
        value = ReplyByte(frame, 4);
    return status;
}

ServoStatus QlxProtocol::WriteLiveValue(int id, std::uint8_t subCommand, std::int32_t value) {
    // A data byte carries seven bits: the eighth marks a command byte on the line.
    if (!ValidId(id) || value < 0 || value > 0x7F)
        return ServoStatus::OutOfRange;
    std::string frame =
        Frame({CommandByte(qlx::kWrite, id), subCommand, static_cast<std::uint8_t>(value)});
    return Exchange(frame, kShortReplyLength);
}

ServoStatus QlxProtocol::ReadStretch(int id, std::int32_t& value) {
    return ReadLiveValue(id, qlx::kStretch, value);
}

ServoStatus QlxProtocol::WriteStretch(int id, std::int32_t value) {
    return WriteLiveValue(id, qlx::kStretch, value);
}

ServoStatus QlxProtocol::ReadSpeed(int id, std::int32_t& value) {
    return ReadLiveValue(id, qlx::kSpeed, value);
}

ServoStatus QlxProtocol::WriteSpeed(int id, std::int32_t value) {
    return WriteLiveValue(id, qlx::kSpeed, value);
}

ServoStatus QlxProtocol::ReadMemory(int id, std::string& image) {
    image.clear();
    if (!ValidId(id))
        return ServoStatus::OutOfRange;
    std::string frame = Frame({CommandByte(qlx::kRead, id), qlx::kMemory});
    const ServoStatus status = Run(frame, kMemoryReplyLength, Repeat::Yes, MemoryAnswer);
    if (status == ServoStatus::Ok)
        image = frame.substr(kMemoryHeader, kImageSize);
    return status;
}

ServoStatus QlxProtocol::WriteMemory(int id, std::string& image) {
    if (!ValidId(id) || image.size() != kImageSize)
        return ServoStatus::OutOfRange;
    std::string frame = Frame({CommandByte(qlx::kWrite, id), qlx::kMemory}) + image;
    const ServoStatus status = Exchange(frame, kMemoryReplyLength);
    image = frame;
    if (status == ServoStatus::Ok)
        Pause(qlx::kWritePauseMs);
    return status;
}

} // namespace varnello
