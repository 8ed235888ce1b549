// The device's answers to the nine commands, alone and within every servo operation, fuzzed.
//
// Input: a header of kHeaderSize bytes picks the call and its arguments (an ID, a rate and values,
// some of them out of range); the rest is the device's side of the line. For each frame sent the
// line gives back the echo and then, by the next byte L, L answer bytes (fewer when the input runs
// out), or with L = 0xFF it hangs up, with L = 0xFE the port closes. Bit 7 of the first byte tries
// a second exchange inside the first one's wait, as a timer tick or a click would.
//
// Properties: no crash, hang or undefined behaviour; an Ok result carries what the reply held and
// values in range; a reply of the right length whose value bytes the command cannot carry is
// refused as BadReply; a failure names the exchange's fault and leaves outputs untouched; nothing
// follows a failed exchange; every write sends back unchanged what it does not set.
#include "fuzz/FuzzCheck.h"
#include "tests/support/MemoryLink.h"
#include "varnello/files/ParameterFile.h"
#include "varnello/protocol/ParameterImage.h"
#include "varnello/protocol/QlxProtocol.h"
#include "varnello/protocol/RateTable.h"
#include "varnello/servo/ServoOperations.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using namespace varnello;

namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::uint8_t kHangUp = 0xFF;
constexpr std::uint8_t kClose = 0xFE;
// Reply byte 4 × 128 + reply byte 5, both seven bits.
constexpr std::int32_t kMaxReportedPosition = 127 * 128 + 127;
constexpr std::size_t kImageInReply = 4;

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Take() { return size_ > 0 ? (--size_, *data_++) : 0; }
    std::string Take(std::size_t count) {
        count = std::min(count, size_);
        std::string bytes(reinterpret_cast<const char*>(data_), count);
        data_ += count;
        size_ -= count;
        return bytes;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// One exchange as the line saw it.
struct Seen {
    std::string frame;
    std::int32_t asked = 0;
    std::int32_t got = 0;
    std::string reply; // the bytes handed out
    bool open = true;
    bool Whole() const { return got == asked; }
    // A whole reply whose value bytes the command can carry: the position's halves and a live
    // value of seven bits, an image of nibbles. (This line always echoes the frame.)
    bool Ok() const {
        if (!Whole())
            return false;
        const auto byte = [this](std::size_t i) { return static_cast<std::uint8_t>(reply[i]); };
        const auto command = static_cast<std::uint8_t>(frame[0]) & 0xE0;
        if (command == qlx::kPosition)
            return byte(4) < 0x80 && byte(5) < 0x80;
        if (command == qlx::kRead && frame[1] != qlx::kMemory)
            return byte(4) < 0x80;
        if (command == qlx::kRead)
            return std::all_of(reply.begin() + kImageInReply, reply.end(),
                               [](char n) { return static_cast<std::uint8_t>(n) <= 0x0F; });
        return true;
    }
    std::string Image() const { return reply.substr(kImageInReply, kImageSize); }
    std::string Written() const { return frame.substr(2); } // the image of a memory write
};

// The in-memory line, answering from the fuzzed bytes and keeping what each exchange saw.
class FuzzLink : public MemoryLink {
public:
    explicit FuzzLink(Input& device) : device_(device) {
        peer = [this](const std::string& frame, std::int32_t) { return Answer(frame); };
    }
    std::vector<Seen> seen;

    std::int32_t Read(char* buffer, std::int32_t count) override {
        Seen exchange{.frame = sent.back(), .asked = count};
        exchange.got = MemoryLink::Read(buffer, count);
        exchange.reply.assign(buffer, static_cast<std::size_t>(std::max(exchange.got, 0)));
        exchange.open = open;
        seen.push_back(std::move(exchange));
        return seen.back().got;
    }

private:
    std::string Answer(const std::string& frame) {
        const std::uint8_t length = device_.Take();
        if (length == kHangUp)
            hungUp = true;
        else if (length == kClose)
            open = false;
        return frame + device_.Take(length);
    }
    Input& device_;
};

bool IsByte(std::int32_t value) {
    return value >= 0 && value <= 255;
}

// The status a failed exchange must give.
ServoStatus FailureOf(const Seen& exchange) {
    if (exchange.Whole())
        return ServoStatus::BadReply;
    if (exchange.got < 0)
        return exchange.open ? ServoStatus::PortHungUp : ServoStatus::PortClosed;
    return static_cast<std::size_t>(exchange.got) <= exchange.frame.size()
               ? ServoStatus::NoReply
               : ServoStatus::ShortReply;
}

// True when `after` equals `before` outside the positions [from, to) of each range.
bool SameOutside(const std::string& before, const std::string& after,
                 std::initializer_list<std::pair<int, int>> changed) {
    if (before.size() != after.size())
        return false;
    for (int p = 0; p < static_cast<int>(before.size()); ++p) {
        const bool mayChange = std::any_of(changed.begin(), changed.end(), [p](const auto& range) {
            return p >= range.first && p < range.second;
        });
        if (!mayChange && before[static_cast<std::size_t>(p)] != after[static_cast<std::size_t>(p)])
            return false;
    }
    return true;
}

ParameterSet DecodedWithoutOffset(const std::string& image) {
    ParameterSet set;
    ImageToControls(image, set);
    set.offset = 0;
    return set;
}

// Everything one input drives.
struct Run {
    Input header;
    Input device;
    FuzzLink link{device};
    RecordingStatus status;
    QlxProtocol protocol{link, status};
    ServoOperations servo{protocol};

    unsigned group = 0; // commands, reading operations, writing operations, detection
    unsigned which = 0; // the call within the group
    ServoAddress at;
    std::int32_t wildRate = 0; // a rate of the table, or one outside it

    Run(const std::uint8_t* data, std::size_t size)
        : header(data, std::min(size, kHeaderSize)),
          device(data + std::min(size, kHeaderSize), size - std::min(size, kHeaderSize)) {
        protocol.SetPause([](int) {}); // the device's storing time is not the fuzzer's business
        const std::uint8_t op = header.Take();
        group = (op & 0x7F) % 4;
        which = (op & 0x7F) / 4;
        at.id = header.Take() % 34 - 1;
        wildRate = RateFrom(header.Take());
        at.bitRate = wildRate;
        if (op & 0x80)
            link.duringRead = [this] { TrySecondExchange(); };
    }

    static std::int32_t RateFrom(std::uint8_t b) {
        return b % 4 < kRateTable.size() ? kRateTable[b % 4].operating : 9600;
    }

    // A second exchange inside the first one's wait is refused and sends nothing, and the rate
    // stays as it is.
    void TrySecondExchange() {
        const std::size_t sentBefore = link.sent.size();
        const std::size_t ratesBefore = link.rates.size();
        std::int32_t stretch = -1;
        FUZZ_CHECK(protocol.ReadStretch(0, stretch) == ServoStatus::Busy && stretch == -1);
        FUZZ_CHECK(servo.Probe({0, kRateTable[0].operating}) == ServoStatus::Busy);
        FUZZ_CHECK(link.sent.size() == sentBefore && link.rates.size() == ratesBefore);
    }

    const Seen& Last() const { return link.seen.back(); }

    // What holds after every call: the protocol is free again, the caption is back at the bare
    // title, each frame carries the ID asked for, and an exchange failed only as the last one
    // (detection's ID reads at the rates that find nobody aside).
    void CheckCommon(ServoStatus result, int id, bool idReadsMayFail) {
        FUZZ_CHECK(!protocol.Busy());
        FUZZ_CHECK(link.sent.size() == link.seen.size());
        if (link.seen.empty()) {
            FUZZ_CHECK(result == ServoStatus::OutOfRange);
            return;
        }
        FUZZ_CHECK(!status.shown.empty() && status.shown.back().empty());
        for (std::size_t i = 0; i < link.seen.size(); ++i) {
            const Seen& exchange = link.seen[i];
            const auto command = static_cast<std::uint8_t>(exchange.frame[0]);
            const bool idRead = exchange.frame == std::string("\xE0\0\0\0", 4);
            FUZZ_CHECK(idRead || (command & 0x80 && (command & 0x1F) == id));
            const bool last = i + 1 == link.seen.size();
            FUZZ_CHECK(exchange.Ok() || last || (idReadsMayFail && idRead));
        }
        if (!Last().Ok())
            FUZZ_CHECK(result == FailureOf(Last()));
        else
            FUZZ_CHECK(result != ServoStatus::NoReply && result != ServoStatus::ShortReply);
    }

    void Commands();
    void Operations();
    void Writes();
    void Detection();
};

// The nine commands of the protocol, each one exchange.
void Run::Commands() {
    const int id = at.id;
    ServoStatus result = ServoStatus::Ok;
    switch (which % 9) {
    case 0: {
        std::string reply = "x";
        result = protocol.ReadId(reply);
        FUZZ_CHECK(reply == (result == ServoStatus::Ok ? Last().reply : ""));
        if (result == ServoStatus::Ok)
            FUZZ_CHECK(IdFromReply(reply) >= qlx::kMinId && IdFromReply(reply) <= qlx::kMaxId);
        CheckCommon(result, 0, false);
        return;
    }
    case 1: {
        std::string reply = "x";
        result = protocol.WriteId(id, reply);
        FUZZ_CHECK(reply == (result == ServoStatus::Ok ? Last().reply : ""));
        break;
    }
    case 2: {
        const std::int32_t target = header.Take() * 256 + header.Take() - 1000;
        std::int32_t value = target;
        result = protocol.SendPosition(id, value);
        if (result == ServoStatus::Ok) {
            const std::string& r = Last().reply;
            FUZZ_CHECK(Last().frame.size() == 3 && Last().frame[1] == target / 128 &&
                       Last().frame[2] == target % 128);
            FUZZ_CHECK(value ==
                       static_cast<std::uint8_t>(r[4]) * 128 + static_cast<std::uint8_t>(r[5]));
            FUZZ_CHECK(value >= 0 && value <= kMaxReportedPosition);
        } else {
            FUZZ_CHECK(value == target);
        }
        break;
    }
    case 3:
    case 5: {
        std::int32_t value = -1;
        result = which % 9 == 3 ? protocol.ReadStretch(id, value) : protocol.ReadSpeed(id, value);
        FUZZ_CHECK(value ==
                   (result == ServoStatus::Ok ? static_cast<std::uint8_t>(Last().reply[4]) : -1));
        break;
    }
    case 4:
    case 6: {
        const std::int32_t value = header.Take() - 8;
        result = which % 9 == 4 ? protocol.WriteStretch(id, value) : protocol.WriteSpeed(id, value);
        FUZZ_CHECK(link.sent.empty() ==
                   (value < 0 || value > 0x7F || result == ServoStatus::OutOfRange));
        break;
    }
    case 7: {
        std::string image = "x";
        result = protocol.ReadMemory(id, image);
        FUZZ_CHECK(image == (result == ServoStatus::Ok ? Last().Image() : ""));
        break;
    }
    case 8: {
        // A wrong length now and then, which must be refused before anything goes out.
        const std::size_t length = header.Take() % 8 == 0 ? kImageSize - 1 : kImageSize;
        std::string image = device.Take(length);
        image.resize(length, '\0');
        const std::string given = image;
        result = protocol.WriteMemory(id, image);
        FUZZ_CHECK(link.sent.empty() ==
                   (length != kImageSize || result == ServoStatus::OutOfRange));
        FUZZ_CHECK(image == (link.seen.empty()           ? given
                             : result == ServoStatus::Ok ? Last().reply
                                                         : ""));
        break;
    }
    }
    CheckCommon(result, id, false);
}

// The reading operations of ServoOperations.
void Run::Operations() {
    ServoStatus result = ServoStatus::Ok;
    switch (which % 6) {
    case 0: {
        std::string image = "x";
        result = servo.ReadParameters(at, image);
        FUZZ_CHECK(image == (result == ServoStatus::Ok ? Last().Image() : ""));
        break;
    }
    case 1:
    case 2: {
        const bool offset = which % 6 == 1;
        std::int32_t value = -1;
        result = offset ? servo.ReadOffset(at, value) : servo.ReadVersion(at, value);
        if (result == ServoStatus::Ok) {
            const int p = offset ? image_pos::kOffset : image_pos::kVersion;
            FUZZ_CHECK(value == ImageByte(Last().Image(), p) && IsByte(value));
        } else {
            FUZZ_CHECK(value == -1);
        }
        break;
    }
    case 3: {
        const std::int32_t target = header.Take() * 256 + header.Take() - 1000;
        std::int32_t reported = -1;
        result = servo.Move(at, target, reported);
        if (result == ServoStatus::Ok) {
            const std::string& r = Last().reply;
            FUZZ_CHECK(Last().frame[1] == target / 128 && Last().frame[2] == target % 128);
            FUZZ_CHECK(reported ==
                       static_cast<std::uint8_t>(r[4]) * 128 + static_cast<std::uint8_t>(r[5]));
        } else {
            FUZZ_CHECK(reported == -1);
        }
        break;
    }
    case 4: {
        LiveValues live;
        result = servo.ReadLive(at, live);
        const std::size_t ok =
            std::count_if(link.seen.begin(), link.seen.end(), [](const Seen& e) { return e.Ok(); });
        FUZZ_CHECK(live.position.has_value() == (ok >= 1) &&
                   live.stretch.has_value() == (ok >= 2) && live.speed.has_value() == (ok >= 3));
        FUZZ_CHECK((result == ServoStatus::Ok) == (ok == 3));
        FUZZ_CHECK(!live.position ||
                   (*live.position >= 0 && *live.position <= kMaxReportedPosition));
        FUZZ_CHECK((!live.stretch || IsByte(*live.stretch)) &&
                   (!live.speed || IsByte(*live.speed)));
        break;
    }
    case 5: {
        std::int32_t position = -1;
        const bool poll = header.Take() & 1;
        if (!poll)
            result = servo.ReadPosition(at, position);
        else if (at.id >= qlx::kMinId && at.id <= qlx::kMaxId) // the poll's caller checked the ID
            result = servo.PollPosition(at.id, position);
        else
            return;
        FUZZ_CHECK((position >= 0 && position <= kMaxReportedPosition) ==
                   (result == ServoStatus::Ok));
        break;
    }
    }
    if (result == ServoStatus::Ok && which % 6 != 5)
        FUZZ_CHECK(link.BitRate() == at.bitRate);
    CheckCommon(result, at.id, false);
}

// The operations that write the servo: each write sends back what it read, changed only where it
// sets something.
void Run::Writes() {
    ServoStatus result = ServoStatus::Ok;
    switch (which % 5) {
    case 0: {
        ParameterSet set;
        set.stretch = header.Take() - 64;
        set.speed = header.Take() - 64;
        set.punch = header.Take() % 16;
        set.reverse = set.punch & 1;
        set.slave = set.speed & 2;
        set.rotationMode = set.stretch & 4;
        set = ClampedToControls(set);
        const bool verify = header.Take() & 1;
        std::string readBack = "x";
        result = servo.Program(at, set, verify, &readBack);
        if (result == ServoStatus::GuardTestFailed)
            FUZZ_CHECK(link.seen.size() == 1 && !CheckImageGuards(Last().Image()));
        if (link.seen.size() >= 2) {
            const std::string read = link.seen[0].Image();
            const std::string written = link.seen[1].Written();
            FUZZ_CHECK(CheckImageGuards(read));
            FUZZ_CHECK(SameOutside(read, written, {{6, 24}, {28, 32}, {34, 38}}));
            ParameterSet sent = DecodedWithoutOffset(written);
            ParameterSet wanted = set;
            wanted.offset = 0;
            FUZZ_CHECK(sent == wanted);
            if (result == ServoStatus::Ok && !verify)
                FUZZ_CHECK(readBack == written);
        }
        if (link.seen.size() == 3 && Last().Ok()) {
            const bool same = DecodedWithoutOffset(link.seen[1].Written()) ==
                              DecodedWithoutOffset(Last().Image());
            FUZZ_CHECK(result == (same ? ServoStatus::Ok : ServoStatus::ReadBackDiffers));
            FUZZ_CHECK(readBack == Last().Image());
        }
        FUZZ_CHECK(link.seen.size() <= (verify ? 3u : 2u));
        break;
    }
    case 1: {
        std::string reply = "x";
        result = servo.WriteId(at, &reply);
        if (!link.seen.empty() && Last().Ok()) {
            const bool taken = Last().reply[4] == Last().reply[0];
            FUZZ_CHECK(result == (taken ? ServoStatus::Ok : ServoStatus::WrongAnswer));
            FUZZ_CHECK(reply == Last().reply);
        }
        break;
    }
    case 2:
    case 3:
    case 4: {
        // The rate code, an offset step, a typed offset: one byte pair of a fresh read.
        std::pair<int, int> changed{image_pos::kOffset, image_pos::kOffset + 2};
        std::int32_t expected = -1;
        if (which % 5 == 2) {
            const std::int32_t rate = RateFrom(header.Take());
            changed = {image_pos::kRateCode, image_pos::kRateCode + 2};
            result = servo.WriteRate(at, rate);
            const int row = RateIndexOf(rate);
            if (row < 0)
                FUZZ_CHECK(result == ServoStatus::OutOfRange && link.sent.empty());
            else
                expected = kRateTable[static_cast<std::size_t>(row)].code;
        } else if (which % 5 == 3) {
            const std::uint8_t from = header.Take();
            std::optional<std::int32_t> start;
            if (from & 1)
                start = from;
            const int direction = header.Take() % 3 - 1;
            std::optional<std::int32_t> written;
            result = servo.StepOffset(at, start, direction, written);
            FUZZ_CHECK(written.has_value() == (!link.seen.empty() && link.seen[0].Ok()));
            if (written) {
                expected = *written;
                const std::int32_t old =
                    start.value_or(ImageByte(link.seen[0].Image(), image_pos::kOffset));
                FUZZ_CHECK(*written == offsets::Step(old, direction));
                FUZZ_CHECK(IsByte(*written));
            }
        } else {
            const std::int32_t value = static_cast<std::int8_t>(header.Take()) + 220;
            std::int32_t written = -1;
            result = servo.SetOffset(at, value, written);
            FUZZ_CHECK(written == offsets::kRange.Clamp(value));
            expected = written;
        }
        if (link.seen.size() == 2) {
            const std::string written = link.seen[1].Written();
            FUZZ_CHECK(SameOutside(link.seen[0].Image(), written, {changed}));
            FUZZ_CHECK(ImageByte(written, changed.first) == expected);
        }
        FUZZ_CHECK(link.seen.size() <= 2);
        break;
    }
    }
    CheckCommon(result, at.id, false);
}

// Finding the servo: the ID read at each rate, then, for Detect, the memory and the live values.
void Run::Detection() {
    const std::int32_t fallback = wildRate;
    ServoStatus result = ServoStatus::Ok;
    int id = -1;
    switch (which % 3) {
    case 0: {
        ServoAddress found{-1, -1};
        result = servo.FindServo(fallback, found);
        if (result == ServoStatus::Ok) {
            FUZZ_CHECK(found.id == IdFromReply(Last().reply) && link.BitRate() == found.bitRate);
            FUZZ_CHECK(RateIndexOf(found.bitRate) >= 0);
        } else {
            FUZZ_CHECK(found == (ServoAddress{-1, -1}));
            FUZZ_CHECK(link.seen.empty() || link.BitRate() == fallback);
        }
        CheckCommon(result, 0, true);
        return;
    }
    case 1: {
        result = servo.ReadId(wildRate, id);
        FUZZ_CHECK((result == ServoStatus::Ok) == (id >= qlx::kMinId && id <= qlx::kMaxId));
        CheckCommon(result, 0, false);
        return;
    }
    case 2: {
        DetectedServo detected;
        result = servo.Detect(fallback, detected);
        if (detected.address) {
            id = detected.address->id;
            FUZZ_CHECK(id >= qlx::kMinId && id <= qlx::kMaxId);
        }
        if (result == ServoStatus::Ok) {
            FUZZ_CHECK(detected.image.size() == kImageSize && IsByte(detected.version));
            FUZZ_CHECK(ClampedToControls(detected.parameters) == detected.parameters);
            FUZZ_CHECK(IsByte(detected.parameters.offset));
            FUZZ_CHECK(detected.slave == detected.parameters.slave);
            const LiveValues& live = detected.live;
            FUZZ_CHECK(detected.slave != (live.position && live.stretch && live.speed));
        }
        CheckCommon(result, id < 0 ? 0 : id, true);
        return;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Run run(data, size);
    switch (run.group) {
    case 0:
        run.Commands();
        break;
    case 1:
        run.Operations();
        break;
    case 2:
        run.Writes();
        break;
    case 3:
        run.Detection();
        break;
    }
    return 0;
}
