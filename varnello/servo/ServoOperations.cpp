/*
 * Carries out each device operation as a short chain of exchanges through FProtocol, ending at the
 * first status that is not Ok. Most operations pass through Start, which checks the ID and hands
 * the rate to the link; the private Read, Write and SendPosition, like PollPosition, rely on that
 * having been done. Changes to the memory are made in an image just read, which is then sent back
 * whole. FLast is set before each exchange, so after a failure it names the one that failed, or
 * None when the operation was refused before sending.
 */
#include "varnello/servo/ServoOperations.h"

namespace varnello {

namespace {
// Index of the last byte of the five-byte reply.
constexpr int kIdWriteAnswerByte = 4;
} // namespace

// Only the sign of `direction` counts: 5 steps by one, 0 changes nothing. 250 up stays 250, while
// 260 down gives 259, not 250.
std::int32_t offsets::Step(std::int32_t offset, int direction) {
    if (direction > 0 && offset < kRange.max)
        return offset + 1;
    if (direction < 0 && offset > kRange.min)
        return offset - 1;
    return offset;
}

// An unknown rate is OutOfRange even while the line is busy. Ok means that the rate was handed to
// the link, not that the port took it.
ServoStatus ServoOperations::ApplyRate(std::int32_t bitRate) {
    if (!RateRowFor(bitRate))
        return ServoStatus::OutOfRange;
    if (FProtocol.Busy())
        return ServoStatus::Busy;
    // Applied even when the link already shows this rate: a port that refused the rate last time
    // must refuse it again (and so send nothing) rather than go on at the rate it still has.
    FProtocol.Link().SetBitRate(bitRate);
    return ServoStatus::Ok;
}

ServoStatus ServoOperations::Start(ServoAddress at) {
    // Cleared before the checks, so that a refused call does not report the exchange of the
    // operation before it.
    FLast = ServoExchange::None;
    if (at.id < qlx::kMinId || at.id > qlx::kMaxId)
        return ServoStatus::OutOfRange;
    return ApplyRate(at.bitRate);
}

// One memory read serves two purposes; `exchange` tells in LastExchange whether the first read or
// the read-back failed.
ServoStatus ServoOperations::Read(int id, std::string& image, ServoExchange exchange) {
    FLast = exchange;
    return FProtocol.ReadMemory(id, image);
}

// Works on a copy of the image, so Program can still hand out and compare its own after the write.
ServoStatus ServoOperations::Write(int id, std::string image) {
    FLast = ServoExchange::MemoryWrite;
    return FProtocol.WriteMemory(id, image);
}

ServoStatus ServoOperations::ReadParameters(ServoAddress at, std::string& image) {
    // Emptied before the checks, so that a refused start cannot leave an older image looking like
    // a fresh one.
    image.clear();
    if (const ServoStatus status = Start(at); status != ServoStatus::Ok)
        return status;
    return Read(at.id, image, ServoExchange::MemoryRead);
}

ServoStatus ServoOperations::Program(ServoAddress at, const ParameterSet& set, bool verify,
                                     std::string* readBack) {
    std::string image;
    if (const ServoStatus status = ReadParameters(at, image); status != ServoStatus::Ok)
        return status;
    // Tested before the set is merged in. A failure here writes nothing and leaves LastExchange at
    // MemoryRead.
    if (!CheckImageGuards(image))
        return ServoStatus::GuardTestFailed;
    // Everything the editor does not set goes back as the device sent it, the offset included.
    ControlsToImage(set, image);
    if (const ServoStatus status = Write(at.id, image); status != ServoStatus::Ok)
        return status;
    if (!verify) {
        if (readBack)
            *readBack = image;
        return ServoStatus::Ok;
    }
    std::string back;
    if (const ServoStatus status = Read(at.id, back, ServoExchange::ReadBack);
        status != ServoStatus::Ok)
        return status;
    // `wanted` is decoded from the image sent, not taken from `set`, so both sides have gone
    // through the same conversion. Bytes that ImageToControls does not decode play no part in the
    // comparison.
    ParameterSet wanted;
    ParameterSet found;
    ImageToControls(image, wanted);
    ImageToControls(back, found);
    // Filled before the verdict, so the caller has the device's memory also with ReadBackDiffers.
    if (readBack)
        *readBack = back;
    // The offset is the device's own, not written by a program.
    found.offset = wanted.offset;
    return wanted == found ? ServoStatus::Ok : ServoStatus::ReadBackDiffers;
}

// An exchange that ended Ok is still judged by its content: byte 4 must equal byte 0. The && keeps
// both from being indexed after a failed exchange. `reply` is filled whatever the status, once
// Start has passed.
ServoStatus ServoOperations::WriteId(ServoAddress at, std::string* reply) {
    if (const ServoStatus status = Start(at); status != ServoStatus::Ok)
        return status;
    FLast = ServoExchange::IdWrite;
    std::string answer;
    ServoStatus status = FProtocol.WriteId(at.id, answer);
    // The device answers with the command byte it was sent when it has taken the new ID.
    if (status == ServoStatus::Ok && answer[kIdWriteAnswerByte] != answer[0])
        status = ServoStatus::WrongAnswer;
    if (reply)
        *reply = answer;
    return status;
}

ServoStatus ServoOperations::WriteRate(ServoAddress at, std::int32_t newBitRate) {
    // Cleared here too, since an unknown new rate returns before Start is reached.
    FLast = ServoExchange::None;
    const std::optional<RateRow> row = RateRowFor(newBitRate);
    if (!row)
        return ServoStatus::OutOfRange;
    std::string image;
    if (const ServoStatus status = ReadParameters(at, image); status != ServoStatus::Ok)
        return status;
    SetImageByte(image, image_pos::kRateCode, row->code);
    return Write(at.id, image);
}

ServoStatus ServoOperations::ReadOffset(ServoAddress at, std::int32_t& offset) {
    std::string image;
    const ServoStatus status = ReadParameters(at, image);
    if (status == ServoStatus::Ok)
        offset = ImageByte(image, image_pos::kOffset);
    return status;
}

ServoStatus ServoOperations::StepOffset(ServoAddress at, std::optional<std::int32_t> from,
                                        int direction, std::optional<std::int32_t>& written) {
    written.reset();
    std::string image;
    if (const ServoStatus status = ReadParameters(at, image); status != ServoStatus::Ok)
        return status;
    // `from` wins over the byte just read: with 200 given and 205 in the device, a step up writes
    // 201. At a limit the unchanged value is still written.
    written = offsets::Step(from.value_or(ImageByte(image, image_pos::kOffset)), direction);
    SetImageByte(image, image_pos::kOffset, *written);
    return Write(at.id, image);
}

ServoStatus ServoOperations::SetOffset(ServoAddress at, std::int32_t value, std::int32_t& written) {
    // Set before the read, unlike in StepOffset, so it holds a value even when nothing was sent. A
    // typed 300 becomes 250.
    written = offsets::kRange.Clamp(value);
    std::string image;
    if (const ServoStatus status = ReadParameters(at, image); status != ServoStatus::Ok)
        return status;
    SetImageByte(image, image_pos::kOffset, written);
    return Write(at.id, image);
}

ServoStatus ServoOperations::ReadVersion(ServoAddress at, std::int32_t& version) {
    std::string image;
    const ServoStatus status = ReadParameters(at, image);
    if (status == ServoStatus::Ok)
        version = ImageByte(image, image_pos::kVersion);
    return status;
}

ServoStatus ServoOperations::Move(ServoAddress at, std::int32_t target, std::int32_t& reported) {
    // Checked ahead of Start, so a bad target leaves the line's rate alone.
    if (target < qlx::kMinPosition || target > qlx::kMaxPosition) {
        FLast = ServoExchange::None;
        return ServoStatus::OutOfRange;
    }
    if (const ServoStatus status = Start(at); status != ServoStatus::Ok)
        return status;
    return SendPosition(at.id, target, reported);
}

ServoStatus ServoOperations::ReadPosition(ServoAddress at, std::int32_t& position) {
    return Move(at, 0, position);
}

// Without Start, neither the ID nor the rate is checked here; an earlier call must have settled
// both.
ServoStatus ServoOperations::PollPosition(int id, std::int32_t& position) {
    return SendPosition(id, 0, position);
}

ServoStatus ServoOperations::SendPosition(int id, std::int32_t target, std::int32_t& reported) {
    FLast = ServoExchange::Position;
    // Carries the target in and the position out; the copy keeps `reported` unchanged when the
    // exchange fails.
    std::int32_t value = target;
    const ServoStatus status = FProtocol.SendPosition(id, value);
    if (status == ServoStatus::Ok)
        reported = value;
    return status;
}

ServoStatus ServoOperations::WriteStretch(ServoAddress at, std::int32_t stretch) {
    if (const ServoStatus status = Start(at); status != ServoStatus::Ok)
        return status;
    // Must follow Start, which resets it to None.
    FLast = ServoExchange::StretchWrite;
    return FProtocol.WriteStretch(at.id, stretch);
}

ServoStatus ServoOperations::WriteSpeed(ServoAddress at, std::int32_t speed) {
    if (const ServoStatus status = Start(at); status != ServoStatus::Ok)
        return status;
    FLast = ServoExchange::SpeedWrite;
    return FProtocol.WriteSpeed(at.id, speed);
}

// Reading the position frees the output, so a servo holding a position lets go. After a failure,
// the members not reached keep what the caller passed in.
ServoStatus ServoOperations::ReadLive(ServoAddress at, LiveValues& live) {
    std::int32_t position = 0;
    if (const ServoStatus status = ReadPosition(at, position); status != ServoStatus::Ok)
        return status;
    live.position = position;
    FLast = ServoExchange::StretchRead;
    std::int32_t stretch = 0;
    if (const ServoStatus status = FProtocol.ReadStretch(at.id, stretch); status != ServoStatus::Ok)
        return status;
    live.stretch = stretch;
    FLast = ServoExchange::SpeedRead;
    std::int32_t speed = 0;
    if (const ServoStatus status = FProtocol.ReadSpeed(at.id, speed); status != ServoStatus::Ok)
        return status;
    live.speed = speed;
    return ServoStatus::Ok;
}

ServoStatus ServoOperations::Probe(ServoAddress at) {
    if (const ServoStatus status = Start(at); status != ServoStatus::Ok)
        return status;
    FLast = ServoExchange::StretchRead;
    std::int32_t stretch = 0;
    return FProtocol.ReadStretch(at.id, stretch);
}

ServoStatus ServoOperations::ReadId(std::int32_t bitRate, int& id) {
    FLast = ServoExchange::None;
    // There is no ID to check yet, so this calls ApplyRate rather than Start.
    if (const ServoStatus status = ApplyRate(bitRate); status != ServoStatus::Ok)
        return status;
    FLast = ServoExchange::IdRead;
    std::string reply;
    const ServoStatus status = FProtocol.ReadId(reply);
    if (status == ServoStatus::Ok)
        id = IdFromReply(reply);
    return status;
}

ServoStatus ServoOperations::FindServo(std::int32_t fallbackRate, ServoAddress& found) {
    FLast = ServoExchange::None;
    // The loop sets rates on the link directly, so ApplyRate's two checks are made here, before
    // the line is touched.
    if (!RateRowFor(fallbackRate))
        return ServoStatus::OutOfRange;
    if (FProtocol.Busy())
        return ServoStatus::Busy;
    FLast = ServoExchange::IdRead;
    ServoStatus status = ServoStatus::NoReply;
    // Any failure, not just silence, moves on to the next row, and the last row's status is the
    // one returned. The search runs at a row's detection rate, but `found` gets its operating
    // rate, which the next call through Start applies.
    for (const RateRow& row : kRateTable) {
        FProtocol.Link().SetBitRate(row.detection);
        std::string reply;
        status = FProtocol.ReadId(reply);
        if (status == ServoStatus::Ok) {
            found = {IdFromReply(reply), row.operating};
            return status;
        }
    }
    FProtocol.Link().SetBitRate(fallbackRate);
    return status;
}

ServoStatus ServoOperations::Detect(std::int32_t fallbackRate, DetectedServo& detected) {
    // Filled step by step from here: after a failed memory read the address is set and the version
    // still -1.
    detected = {};
    ServoAddress at;
    if (const ServoStatus status = FindServo(fallbackRate, at); status != ServoStatus::Ok)
        return status;
    detected.address = at;
    // Goes out without Start, at the detection rate that was just answered; ReadLive later applies
    // the operating rate.
    if (const ServoStatus status = Read(at.id, detected.image, ServoExchange::MemoryRead);
        status != ServoStatus::Ok)
        return status;
    detected.version = ImageByte(detected.image, image_pos::kVersion);
    ImageToControls(detected.image, detected.parameters);
    detected.slave = detected.parameters.slave;
    if (detected.slave) // a slave's live values are not read
        return ServoStatus::Ok;
    return ReadLive(at, detected.live);
}

} // namespace varnello
