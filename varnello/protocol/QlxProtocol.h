// The QLX 3.0 commands the system uses, each run as one exchange on a shared line that echoes:
// empty the receive buffer, send the frame, collect exactly the expected number of bytes (echo
// included) and judge the reply by its length alone. Nothing is retried. Every command names the
// servo's ID (0 to 31) itself; an ID outside that range sends nothing.
//
// Only one exchange runs at a time. Read waits inside the host's event loop, so a timer tick or a
// click can try to start a second exchange while the first waits; that one is refused (Busy, and
// nothing is sent) rather than interleaved, since it would empty the receive buffer under the
// first. The pause after a successful ID or memory write belongs to its exchange.
#pragma once

#include "varnello/protocol/ByteLink.h"
#include "varnello/protocol/ServoStatus.h"

#include <cstdint>
#include <functional>
#include <string>

namespace varnello {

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
// The IDs a command byte can carry.
inline constexpr int kMinId = 0;
inline constexpr int kMaxId = 31;
// What the position command can carry.
inline constexpr std::int32_t kMinPosition = 0;
inline constexpr std::int32_t kMaxPosition = 16383;
// The exchange's receive buffer, and so the longest reply.
inline constexpr int kReplyBufferSize = 256;
// The pause after an ID or memory write, while the device stores it.
inline constexpr int kWritePauseMs = 500;
} // namespace qlx

// The ID a servo gave in its answer to the ID read (the 5-byte reply).
int IdFromReply(const std::string& reply);

class QlxProtocol {
public:
    QlxProtocol(ByteLink& link, StatusSink& status);

    ByteLink& Link() { return FLink; }

    // One exchange. On return `frame` holds the reply: exactly `expectedLength` bytes, or empty.
    void Transact(std::string& frame, int expectedLength);
    // Transact, telling why a reply is empty.
    ServoStatus Exchange(std::string& frame, int expectedLength);
    // The command code ORed with the ID.
    static std::uint8_t CommandByte(std::uint8_t code, int id);
    // True while an exchange (or its pause) is in progress.
    bool Busy() const { return FBusy; }

    // The nine commands. Ok exactly when the reply had the expected length.
    ServoStatus ReadId(std::string& reply);                // reply: 5 bytes
    ServoStatus WriteId(int id, std::string& reply);       // the ID every servo takes; 5 bytes
    ServoStatus SendPosition(int id, std::int32_t& value); // 0 to 16383 in; reported out
    ServoStatus ReadStretch(int id, std::int32_t& value);  // live values: sent and reported
    ServoStatus WriteStretch(int id, std::int32_t value);  // unchanged (not doubled as in
    ServoStatus ReadSpeed(int id, std::int32_t& value);    // the image)
    ServoStatus WriteSpeed(int id, std::int32_t value);
    ServoStatus ReadMemory(int id, std::string& image);  // the 58-byte image, or empty
    ServoStatus WriteMemory(int id, std::string& image); // the reply comes back in `image`

    // How pauses are taken: by default the thread sleeps. The window keeps its loop running.
    void SetPause(std::function<void(int ms)> pause) { FPause = std::move(pause); }

private:
    ServoStatus ReadLiveValue(int id, std::uint8_t subCommand, std::int32_t& value);
    ServoStatus WriteLiveValue(int id, std::uint8_t subCommand, std::int32_t value);
    void Pause(int ms);
    // Drops what came in ahead of the echo of `frame` and reads on in its place; gives the count
    // of the reply's bytes now at the start of `buffer`, or -1 when the link failed.
    std::int32_t DropLateBytes(const std::string& frame, char* buffer, std::int32_t got,
                               std::int32_t expectedLength);

    ByteLink& FLink;
    StatusSink& FStatus;
    std::function<void(int ms)> FPause;
    bool FBusy = false;
    // The last exchange ended without its whole reply, which may still be on its way.
    bool FLateBytesPossible = false;
};

} // namespace varnello
