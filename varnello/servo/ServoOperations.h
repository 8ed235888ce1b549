// The device operations, each done once for every front end. Every call names the servo by its
// address {ID, bit rate}, sets the line to that rate (unless another exchange is waiting, which
// the call then reports as Busy), and returns one ServoStatus. What an operation found out comes
// back in its out-parameters; LastExchange() tells which exchange it ended at.
//
// The rules of the device live here: every write starts from a fresh read and sends back
// unchanged what it does not set; the ID write is taken when the servo answers with the command
// byte it was sent; a rate write stores the rate's code in the image; offsets step within
// 190..250; a program is refused when the fresh read fails the guard test.
#pragma once

#include "varnello/protocol/ParameterImage.h"
#include "varnello/protocol/QlxProtocol.h"
#include "varnello/protocol/RateTable.h"
#include "varnello/protocol/ServoStatus.h"

#include <cstdint>
#include <optional>
#include <string>

namespace varnello {

struct ServoAddress {
    int id = 0;                    // 0 to 31
    std::int32_t bitRate = 115200; // an operating rate of the rate table

    bool operator==(const ServoAddress&) const = default;
};

// The live values, as far as they were read: position in device units (0 to 16383), stretch and
// speed as the live commands report them.
struct LiveValues {
    std::optional<std::int32_t> position;
    std::optional<std::int32_t> stretch;
    std::optional<std::int32_t> speed;
};

// What detection found, as far as it got: the address once the ID read was answered, the memory
// once it was read, the live values unless the servo is a slave.
struct DetectedServo {
    std::optional<ServoAddress> address;
    std::string image; // the 58-byte memory, or empty
    ParameterSet parameters;
    std::int32_t version = -1;
    bool slave = false;
    LiveValues live;
};

namespace offsets {
// The offset steps and typed offsets keep the value within this range; a value read from the
// device is taken as it comes.
inline constexpr ValueRange kRange{190, 250};
// One step up (+1) or down (-1) from `offset`, never out of the range (a value outside it only
// moves towards it).
std::int32_t Step(std::int32_t offset, int direction);
} // namespace offsets

class ServoOperations {
public:
    explicit ServoOperations(QlxProtocol& protocol) : FProtocol(protocol) {}

    QlxProtocol& Protocol() { return FProtocol; }
    bool Busy() const { return FProtocol.Busy(); }
    // The exchange the last operation ended at: the failing one, or the last one on success.
    ServoExchange LastExchange() const { return FLast; }

    // Sets the line to the rate, also when it shows that rate already; Busy while another
    // exchange waits (the rate is then left alone: changing it would garble that exchange's
    // reply).
    ServoStatus ApplyRate(std::int32_t bitRate);

    // The parameter memory, 58 bytes.
    ServoStatus ReadParameters(ServoAddress at, std::string& image);
    // A fresh read, the guard test, the set written into that image, the write; with `verify`,
    // the memory read back and compared with what was written (ReadBackDiffers); the offset,
    // which a program leaves as the device has it, is not compared. `readBack` gets
    // the memory read back, or the image written when not verifying.
    ServoStatus Program(ServoAddress at, const ParameterSet& set, bool verify,
                        std::string* readBack = nullptr);
    // Every servo on the line takes `at.id`. WrongAnswer when the servo does not answer with the
    // command byte it was sent; `reply` gets the 5-byte reply.
    ServoStatus WriteId(ServoAddress at, std::string* reply = nullptr);
    // Stores the code of `newBitRate` in the servo's memory (read afresh); once it has answered
    // the write, the servo answers at the new rate only. The line stays at `at.bitRate`.
    // OutOfRange for a rate outside the rate table.
    ServoStatus WriteRate(ServoAddress at, std::int32_t newBitRate);
    // The offset byte of the memory.
    ServoStatus ReadOffset(ServoAddress at, std::int32_t& offset);
    // Steps `from` (none: the offset just read) by `direction` and writes it into a fresh read.
    // `written` gets the stepped value once the read has succeeded, also when the write fails.
    ServoStatus StepOffset(ServoAddress at, std::optional<std::int32_t> from, int direction,
                           std::optional<std::int32_t>& written);
    // Writes `value`, kept within the offset range, into a fresh read; `written` gets it.
    ServoStatus SetOffset(ServoAddress at, std::int32_t value, std::int32_t& written);
    // The version number from the memory.
    ServoStatus ReadVersion(ServoAddress at, std::int32_t& version);
    // Moves the output to `target` (0 to 16383); `reported` gets the position the servo reports.
    ServoStatus Move(ServoAddress at, std::int32_t target, std::int32_t& reported);
    // The position command with 0: frees the output and reports where it stands.
    ServoStatus ReadPosition(ServoAddress at, std::int32_t& position);
    // The same at the rate the line has now, for a poll repeated many times a second: the rate
    // is set once when polling begins, not reapplied to the port on every poll.
    ServoStatus PollPosition(int id, std::int32_t& position);
    ServoStatus WriteStretch(ServoAddress at, std::int32_t stretch);
    ServoStatus WriteSpeed(ServoAddress at, std::int32_t speed);
    // Position, stretch and speed in turn, each kept as soon as it is read.
    ServoStatus ReadLive(ServoAddress at, LiveValues& live);

    // A stretch read: it carries the ID, has a short answer and changes nothing in the servo, so
    // it tells whether a servo with that ID answers at that rate.
    ServoStatus Probe(ServoAddress at);
    // The ID read at one rate: the ID of the servo on the line.
    ServoStatus ReadId(std::int32_t bitRate, int& id);
    // The ID read at each rate of the rate table in turn; `found` gets the first servo that
    // answers, and the line stays at its rate. When none answers, the line goes to
    // `fallbackRate` and the status is NoReply.
    ServoStatus FindServo(std::int32_t fallbackRate, ServoAddress& found);
    // FindServo, then the memory (version, parameters) and, unless the servo is a slave, its
    // live values.
    ServoStatus Detect(std::int32_t fallbackRate, DetectedServo& detected);

private:
    ServoStatus Start(ServoAddress at);
    ServoStatus Read(int id, std::string& image, ServoExchange exchange);
    ServoStatus Write(int id, std::string image);
    // The position command; `reported` gets the position the servo reports.
    ServoStatus SendPosition(int id, std::int32_t target, std::int32_t& reported);

    QlxProtocol& FProtocol;
    ServoExchange FLast = ServoExchange::None;
};

} // namespace varnello
