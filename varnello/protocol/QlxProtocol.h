// The QLX 3.0 commands the system uses, each run as one exchange on a shared line that echoes:
// empty the receive buffer, send the frame, collect exactly the expected number of bytes (echo
// included). Every command names the servo's ID (0 to 31) itself; an ID outside that range sends
// nothing.
//
// A reply of the right length is still checked before anything is taken from it, since a late or
// garbled reply has the right length as often as not: its echo must be the frame sent, and each
// answer byte that carries a value must be one the command can carry (the position's two 7-bit
// halves and the live value below 0x80, the memory image's nibbles 0 to 15). A reply that fails
// is BadReply, never a value. Answer bytes that no command takes are not examined.
//
// With recovery off (the window), there is one attempt per command, as the window's operator
// expects. With recovery on (the library and the CLI), an exchange that follows one that ended
// without its whole reply first lets the line settle, since that reply may still be on its way and
// would be taken for this one: a read goes out at once and, if answered, is confirmed by a second
// attempt after the line has been quiet for one time-out; a write goes out only after that quiet.
// A read whose reply is short or fails the check is also tried once more after the quiet.
//
// How long an exchange waits for its answer is the link's receive time-out, counted over the
// whole exchange, unless the answer's wait is told by the echo (a scan, a detection): then the
// echo is awaited for up to a second and the answer only from the echo's arrival, for a floor
// that covers a USB adapter's latency timer of up to 16 ms (the usual default), or for the
// longest echo delay seen so far and a margin when that is longer (an adapter that holds its
// bytes longer, or a loaded machine, shows it in a late echo and so lengthens the wait by
// itself), plus the answer's own time on the wire. Each silent probe then costs tens of
// milliseconds, not the time-out's second, and the quiet of a settle is that same wait. A
// servo slower than the wait is missed, but its late answer is never taken for another's:
// within a second of any exchange that failed, every read at that rate is doubtful and so
// confirmed.
//
// Only one exchange runs at a time. Read waits inside the host's event loop, so a timer tick or a
// click can try to start a second exchange while the first waits; that one is refused (Busy, and
// nothing is sent) rather than interleaved, since it would empty the receive buffer under the
// first. The pause after a successful ID or memory write belongs to its exchange.
#pragma once

#include "varnello/protocol/ByteLink.h"
#include "varnello/protocol/ServoStatus.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

// How long an exchange waits for its answer.
enum class AnswerWait {
    TimeOut,    // the link's receive time-out, over the whole exchange
    ToldByEcho, // the echo within the link's time-out, then the wait the echo tells (above)
};

class QlxProtocol {
public:
    // The least an answer is waited for after its echo when the echo tells the wait: a USB
    // adapter's latency timer holds an answer up to 16 ms by default.
    static constexpr std::chrono::milliseconds kToldWaitFloor{25};
    // What the wait keeps beyond the longest echo delay, once that is longer than the floor.
    static constexpr std::chrono::milliseconds kToldWaitMargin{10};
    // How long the echo is awaited when it tells the wait: it comes back on any working line.
    static constexpr std::chrono::milliseconds kToldEchoWait{1000};
    // A servo slower than the told wait may still answer up to this long after the frame went,
    // the time-out every exchange of the window has; until then every read at its rate is
    // doubtful.
    static constexpr std::chrono::milliseconds kLateAnswerWindow{1000};
    // The wait for an answer of `answerBytes` at `bitRate` after an echo that took `echoDelay`
    // from the sending of the frame.
    static std::chrono::microseconds ToldWait(std::int32_t answerBytes, std::int32_t bitRate,
                                              std::chrono::microseconds echoDelay);

    QlxProtocol(ByteLink& link, StatusSink& status);

    ByteLink& Link() { return FLink; }

    // One exchange. On return `frame` holds the reply: exactly `expectedLength` bytes whose echo is
    // the frame, or empty.
    void Transact(std::string& frame, int expectedLength);
    // Transact, telling why a reply is empty. Treated as a write: never repeated.
    ServoStatus Exchange(std::string& frame, int expectedLength);
    // Whether exchanges settle the line after a failure and repeat a doubtful read once (off at
    // first).
    void SetRecovery(bool on) { FRecovery = on; }
    // With recovery on, lets the line fall quiet now if the last exchange may still be answered,
    // so that the next exchange need not; for a caller about to lengthen the link's time-out.
    void SettleIfDoubtful();
    // Whether an exchange first gives up the rest of the thread's time slice, as the window's does
    // (on at first); a program that owns its thread spares the call.
    void SetYieldFirst(bool on) { FYieldFirst = on; }
    // How the answer is waited for (TimeOut at first); a change starts the echo delays afresh.
    void SetAnswerWait(AnswerWait wait);
    AnswerWait GetAnswerWait() const { return FAnswerWait; }
    // The bytes the last exchange received, echo and bytes dropped ahead of it included, or -1
    // when the link failed: 0 after a frame means that nothing at all came back.
    std::int32_t LastReceived() const { return FLastReceived; }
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
    // Whether a frame may go out twice: a read changes nothing in the servo.
    enum class Repeat { No, Yes };
    // What the answer (the reply after the echo) must hold; nullptr: nothing beyond its length.
    using AnswerCheck = bool (*)(std::string_view answer);

    ServoStatus Run(std::string& frame, int expectedLength, Repeat repeat, AnswerCheck check);
    ServoStatus Attempt(const std::string& frame, int expectedLength, AnswerCheck check,
                        std::string& reply);
    // The echo, within the link's time-out, then the answer within the wait the echo tells: the
    // count of bytes at the start of `buffer`, or -1 when the link failed.
    std::int32_t ReadToldByEcho(const std::string& frame, char* buffer, std::int32_t expectedLength,
                                std::chrono::steady_clock::time_point sentAt,
                                std::int32_t& dropped);
    // Reads and drops what comes in until the line has been quiet for one receive time-out (the
    // told wait, when the echo tells it).
    void Settle();
    ServoStatus ReadLiveValue(int id, std::uint8_t subCommand, std::int32_t& value);
    ServoStatus WriteLiveValue(int id, std::uint8_t subCommand, std::int32_t value);
    void Pause(int ms);
    // Drops what came in ahead of the echo of `frame` and reads on in its place, each read
    // waiting `wait` (or the link's time-out); gives the count of the reply's bytes now at the
    // start of `buffer`, or -1 when the link failed, and adds the bytes dropped to `dropped`.
    std::int32_t DropLateBytes(const std::string& frame, char* buffer, std::int32_t got,
                               std::int32_t expectedLength, std::int32_t& dropped,
                               std::optional<std::chrono::microseconds> wait);

    ByteLink& FLink;
    StatusSink& FStatus;
    std::function<void(int ms)> FPause;
    bool FBusy = false;
    bool FRecovery = false;
    bool FYieldFirst = true;
    // The last exchange ended without its whole reply (or with a bad one), which may still be on
    // its way.
    bool FLateBytesPossible = false;
    AnswerWait FAnswerWait = AnswerWait::TimeOut;
    std::chrono::microseconds FLongestEchoDelay{0};
    std::chrono::microseconds FLastToldWait{0};
    std::int32_t FLastReceived = 0;
    // Where the echo tells the wait: until when a reply that failed may still land, and its rate.
    std::optional<std::chrono::steady_clock::time_point> FDoubtfulUntil;
    std::int32_t FDoubtfulRate = 0;
};

// Sets how answers are waited for while it lives (a scan, a detection); then lets the line settle
// at that wait if the last exchange may still be answered, and puts the wait before it back.
class ScopedAnswerWait {
public:
    ScopedAnswerWait(QlxProtocol& protocol, AnswerWait wait)
        : FProtocol(protocol), FBefore(protocol.GetAnswerWait()) {
        protocol.SetAnswerWait(wait);
    }
    ~ScopedAnswerWait();
    ScopedAnswerWait(const ScopedAnswerWait&) = delete;
    ScopedAnswerWait& operator=(const ScopedAnswerWait&) = delete;

private:
    QlxProtocol& FProtocol;
    AnswerWait FBefore;
};

} // namespace varnello
