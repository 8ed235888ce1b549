// The QLX 3.0 commands the system uses, each run as one exchange on a shared line that echoes:
// empty the receive buffer, send the frame, collect exactly the expected number of bytes (echo
// included) and judge the reply by its length alone. Nothing is retried.
//
// Only one exchange runs at a time. Read waits inside the event loop, so a timer tick or a click
// can try to start a second exchange while the first waits; that one is refused (its reply is
// empty and nothing is sent) rather than interleaved, since it would empty the receive buffer
// under the first. The pause after a successful ID or memory write belongs to its exchange.
#pragma once

#include "core/protocol/ByteLink.h"

#include <QByteArray>
#include <cstdint>
#include <functional>

namespace qlx {
// Command codes, ORed with the device ID in the low five bits.
inline constexpr std::uint8_t kPosition = 0x80;
inline constexpr std::uint8_t kRead = 0xA0;
inline constexpr std::uint8_t kWrite = 0xC0;
inline constexpr std::uint8_t kId = 0xE0;
// Sub-commands of read and write frames.
inline constexpr std::uint8_t kMemory = 0x00;
inline constexpr std::uint8_t kStretch = 0x01;
inline constexpr std::uint8_t kSpeed = 0x02;
// The exchange's receive buffer, and so the longest reply.
inline constexpr int kReplyBufferSize = 256;
// The pause after an ID or memory write, while the device stores it.
inline constexpr int kWritePauseMs = 500;
} // namespace qlx

class QlxProtocol {
public:
    QlxProtocol(ByteLink& link, StatusSink& status, const DeviceSelection& selection);

    ByteLink& Link() { return FLink; }
    const DeviceSelection& Selection() const { return FSelection; }

    // One exchange. On return `frame` holds the reply: exactly `expectedLength` bytes, or empty.
    void Transact(QByteArray& frame, int expectedLength);
    // The command code ORed with (ID index - 1), low 8 bits; 0xFF while no ID is chosen.
    std::uint8_t CommandByte(std::uint8_t code) const;
    // True while an exchange (or its pause) is in progress.
    bool Busy() const { return FBusy; }

    // The nine commands: each returns true exactly when the reply had the expected length.
    // Every command but ReadId carries the chosen ID; with no ID chosen it sends nothing and
    // fails, so that no frame for ID 31 goes out by mistake.
    bool ReadId(QByteArray& reply);         // reply: 5 bytes, the ID is byte 4 AND 0x1F
    bool WriteId(QByteArray& reply);        // writes the chosen ID; reply: 5 bytes
    bool SendPosition(std::int32_t& value); // 0 to 16383 in; the reported position out
    bool ReadStretch(std::int32_t& value);
    bool WriteStretch(std::int32_t value);
    bool ReadSpeed(std::int32_t& value);
    bool WriteSpeed(std::int32_t value);
    bool ReadMemory(QByteArray& image); // the 58-byte image, or empty
    bool WriteMemory(QByteArray& image);

    // How pauses are taken; by default the event loop runs on meanwhile. Tests replace it.
    void SetPause(std::function<void(int ms)> pause) { FPause = std::move(pause); }

private:
    bool IdChosen() const;
    bool Exchange(QByteArray& frame, int expectedLength);
    // Stretch and speed, live: sent and reported unchanged (not doubled as in the image).
    bool ReadLiveValue(std::uint8_t subCommand, std::int32_t& value);
    bool WriteLiveValue(std::uint8_t subCommand, std::int32_t value);
    void Pause(int ms);

    ByteLink& FLink;
    StatusSink& FStatus;
    const DeviceSelection& FSelection;
    std::function<void(int ms)> FPause;
    bool FBusy = false;
};
