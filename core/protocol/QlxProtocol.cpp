/*
 * Builds command frames, exchanges them over the link and decodes the replies. Exchange passes a
 * frame to Transact, which overwrites it with the reply or empties it, and the size afterwards
 * decides success. Transact and Pause share FBusy, so a call made from a nested event loop is
 * turned away. Commands that carry an ID test IdChosen before they build a frame.
 */
#include "core/protocol/QlxProtocol.h"

#include "core/protocol/ParameterImage.h"

#include <QEventLoop>
#include <QTimer>
#include <array>
#include <thread>

namespace {
constexpr int kEchoOfIdFrame = 4;
constexpr int kPositionReplyLength = 6;
constexpr int kShortReplyLength = 5;
// Both memory commands total 62 bytes: a read gives a 2-byte echo, 2 more bytes and the 58-byte
// image; a write echoes 60 bytes and adds 2.
constexpr int kMemoryReplyLength = 62;
constexpr int kMemoryHeader = 4; // echo of the read frame and the answer's first two bytes

// Sleeps for `ms` while the event loop keeps the window alive.
void PauseInEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    // User input is held back during the wait, but timers still fire, so callers still need FBusy.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

QByteArray Frame(std::initializer_list<std::uint8_t> bytes) {
    QByteArray frame;
    for (const std::uint8_t b : bytes)
        frame.append(static_cast<char>(b));
    return frame;
}

std::int32_t ReplyByte(const QByteArray& reply, int index) {
    // Going through uint8_t avoids sign extension where char is signed: 0xC8 must read as 200, not
    // -56.
    return static_cast<std::uint8_t>(reply[index]);
}
} // namespace

QlxProtocol::QlxProtocol(ByteLink& link, StatusSink& status, const DeviceSelection& selection)
    : FLink(link), FStatus(status), FSelection(selection), FPause(PauseInEventLoop) {}

std::uint8_t QlxProtocol::CommandByte(std::uint8_t code) const {
    // List index 1 stands for ID 0, so kRead with index 6 gives 0xA0 | 5 = 0xA5.
    return static_cast<std::uint8_t>(code | (FSelection.IdIndex() - 1));
}

bool QlxProtocol::IdChosen() const {
    return FSelection.IdIndex() >= 1;
}

void QlxProtocol::Transact(QByteArray& frame, int expectedLength) {
    // A refusal returns before Restore exists, so it cannot release the flag of the exchange still
    // running. The emptied frame makes Exchange return false for the lengths used here.
    if (FBusy || expectedLength < 1 || expectedLength > qlx::kReplyBufferSize) {
        frame.clear();
        return;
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

    FStatus.SetStatus(QStringLiteral("com"));
    std::this_thread::yield();
    // Purging must come before sending: leftover bytes would count toward the expected length and
    // shift every reply index.
    FLink.PurgeReceive();
    FLink.SendString(frame);
    std::array<char, qlx::kReplyBufferSize> buffer{};
    const std::int32_t got = FLink.Read(buffer.data(), expectedLength);
    frame = got == expectedLength ? QByteArray(buffer.data(), got) : QByteArray();
}

bool QlxProtocol::Exchange(QByteArray& frame, int expectedLength) {
    Transact(frame, expectedLength);
    return frame.size() == expectedLength;
}

// Transact has already cleared FBusy when this runs, so the flag is raised again for the wait.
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

bool QlxProtocol::ReadId(QByteArray& reply) {
    reply = Frame({qlx::kId, 0x00, 0x00, 0x00});
    return Exchange(reply, kEchoOfIdFrame + 1);
}

bool QlxProtocol::WriteId(QByteArray& reply) {
    if (!IdChosen()) {
        reply.clear();
        return false;
    }
    reply = Frame({CommandByte(qlx::kId), 0x01, 0x01, 0x01});
    if (!Exchange(reply, kEchoOfIdFrame + 1))
        return false;
    Pause(qlx::kWritePauseMs);
    return true;
}

bool QlxProtocol::SendPosition(std::int32_t& value) {
    if (!IdChosen())
        return false;
    // The position travels as two 7-bit halves, high first: 7500 goes out as 58 and 76, since 58 *
    // 128 + 76 = 7500.
    QByteArray frame = Frame({CommandByte(qlx::kPosition), static_cast<std::uint8_t>(value / 128),
                              static_cast<std::uint8_t>(value % 128)});
    if (!Exchange(frame, kPositionReplyLength))
        return false;
    value = ReplyByte(frame, 4) * 128 + ReplyByte(frame, 5);
    return true;
}

bool QlxProtocol::ReadLiveValue(std::uint8_t subCommand, std::int32_t& value) {
    if (!IdChosen())
        return false;
    QByteArray frame = Frame({CommandByte(qlx::kRead), subCommand});
    if (!Exchange(frame, kShortReplyLength))
        return false;
    value = ReplyByte(frame, 4);
    return true;
}

bool QlxProtocol::WriteLiveValue(std::uint8_t subCommand, std::int32_t value) {
    if (!IdChosen())
        return false;
    QByteArray frame =
        Frame({CommandByte(qlx::kWrite), subCommand, static_cast<std::uint8_t>(value)});
    return Exchange(frame, kShortReplyLength);
}

bool QlxProtocol::ReadStretch(std::int32_t& value) {
    return ReadLiveValue(qlx::kStretch, value);
}

bool QlxProtocol::WriteStretch(std::int32_t value) {
    return WriteLiveValue(qlx::kStretch, value);
}

bool QlxProtocol::ReadSpeed(std::int32_t& value) {
    return ReadLiveValue(qlx::kSpeed, value);
}

bool QlxProtocol::WriteSpeed(std::int32_t value) {
    return WriteLiveValue(qlx::kSpeed, value);
}

bool QlxProtocol::ReadMemory(QByteArray& image) {
    // Cleared first, so every failure leaves the image empty.
    image.clear();
    if (!IdChosen())
        return false;
    QByteArray frame = Frame({CommandByte(qlx::kRead), qlx::kMemory});
    if (!Exchange(frame, kMemoryReplyLength))
        return false;
    image = frame.mid(kMemoryHeader, kImageSize);
    return true;
}

bool QlxProtocol::WriteMemory(QByteArray& image) {
    if (!IdChosen() || image.size() != kImageSize)
        return false;
    QByteArray frame = Frame({CommandByte(qlx::kWrite), qlx::kMemory}) + image;
    const bool ok = Exchange(frame, kMemoryReplyLength);
    // The caller's image is replaced even on failure: it becomes the whole 62-byte reply, echo
    // included, or empty. Only the early return above leaves it untouched.
    image = frame;
    if (!ok)
        return false;
    Pause(qlx::kWritePauseMs);
    return true;
}
