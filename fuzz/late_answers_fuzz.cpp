// The exchange on a line whose answers come late, in pieces or garbled, fuzzed, with the recovery
// the library and the command-line tool use.
//
// The line has one servo, ID 1, whose answers are fixed: position 7500, stretch 50, speed 60, one
// memory image, ID 1 to the ID read. Time is counted in link calls: each send and each read is a
// tick. Input: byte 0 picks recovery (bit 0) and the answer's wait told by the echo (bit 1: the
// echo and the answer are then read apart, a tick each); then, per call, a byte picks the command
// and the ID (0, 1 or 2), and, per frame sent, a byte picks its answer's fate: on time; all of it
// at the next tick (after the next frame's echo, or during a settling read); the first part on time
// and the rest at the next tick; or never; bit 3 also sets the top bit of one answer byte, the next
// byte says which.
//
// Properties, with recovery on: every call that succeeds gives the servo's own value, so a late
// answer is never taken for another frame's, and a servo that is not there never answers; the
// exchange is free again after every call; no call sends more than two frames. With recovery off
// (the window's single attempt): no crash, hang or undefined behaviour, and the same bounds.
#include "fuzz/FuzzCheck.h"
#include "tests/support/MemoryLink.h"
#include "varnello/protocol/QlxProtocol.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace varnello;

namespace {

constexpr int kServo = 1;
constexpr std::int32_t kPosition = 7500;
constexpr std::int32_t kStretch = 50;
constexpr std::int32_t kSpeed = 60;

std::string Image() {
    std::string image;
    for (int i = 0; i < 58; ++i)
        image.push_back(static_cast<char>((i * 5 + 1) % 16));
    return image;
}

// What the servo answers to `frame`, after the echo; nothing for a frame that is not its own.
std::string AnswerTo(const std::string& frame) {
    const auto command = static_cast<std::uint8_t>(frame[0]);
    if (frame == std::string("\xE0\0\0\0", 4))
        return std::string(1, static_cast<char>(0xE0 | kServo));
    if ((command & 0x1F) != kServo)
        return {};
    switch (command & 0xE0) {
    case qlx::kPosition:
        return {'\0', static_cast<char>(kPosition / 128), static_cast<char>(kPosition % 128)};
    case qlx::kRead:
        if (frame[1] == qlx::kMemory)
            return frame + Image();
        return frame + static_cast<char>(frame[1] == qlx::kStretch ? kStretch : kSpeed);
    case qlx::kWrite:
        return frame.substr(0, 2);
    default:
        return {};
    }
}

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return size_ == 0; }
    std::uint8_t Take() { return size_ > 0 ? (--size_, *data_++) : 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// The line: answers arrive when their tick comes, behind whatever came before them.
class LateLink : public MemoryLink {
public:
    explicit LateLink(Input& input) : input_(input) {}

    void SendString(const std::string& bytes) override {
        sent.push_back(bytes);
        pending += bytes; // the echo comes at once
        Tick();
        std::string answer = AnswerTo(bytes);
        const std::uint8_t fate = input_.Take();
        if (!answer.empty() && (fate & 0x08) != 0) {
            const std::size_t at = input_.Take() % answer.size();
            answer[at] = static_cast<char>(static_cast<std::uint8_t>(answer[at]) | 0x80);
        }
        switch (fate & 0x03) {
        case 0:
            pending += answer;
            break;
        case 1:
            owed_ += answer;
            break;
        case 2: {
            const std::size_t split = answer.empty() ? 0 : input_.Take() % answer.size();
            pending += answer.substr(0, split);
            owed_ += answer.substr(split);
            break;
        }
        default:
            break; // never comes
        }
    }
    std::int32_t Read(char* buffer, std::int32_t count) override {
        Tick();
        return MemoryLink::Read(buffer, count);
    }

private:
    // What was owed to this tick arrives now; what is owed from now on arrives at the next one.
    void Tick() {
        pending += due_;
        due_ = std::move(owed_);
        owed_.clear();
    }

    Input& input_;
    std::string due_;  // arrives at the next tick
    std::string owed_; // owed by the frame just sent
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    const std::uint8_t mode = input.Take();
    const bool recovery = (mode & 1) != 0;
    LateLink link(input);
    RecordingStatus status;
    QlxProtocol protocol(link, status);
    protocol.SetPause([](int) {});
    protocol.SetRecovery(recovery);
    protocol.SetAnswerWait((mode & 2) != 0 ? AnswerWait::ToldByEcho : AnswerWait::TimeOut);

    for (int call = 0; call < 16 && !input.Empty(); ++call) {
        const std::uint8_t pick = input.Take();
        const int id = pick / 8 % 3;
        const bool servo = id == kServo;
        const std::size_t sentBefore = link.sent.size();
        ServoStatus result = ServoStatus::Ok;
        bool right = true;
        switch (pick % 8) {
        case 0: {
            std::string reply;
            result = protocol.ReadId(reply);
            right = IdFromReply(reply) == kServo;
            break;
        }
        case 1: {
            std::int32_t value = 0;
            result = protocol.SendPosition(id, value);
            right = servo && value == kPosition;
            break;
        }
        case 2: {
            std::int32_t value = -1;
            result = protocol.ReadStretch(id, value);
            right = servo && value == kStretch;
            break;
        }
        case 3: {
            std::int32_t value = -1;
            result = protocol.ReadSpeed(id, value);
            right = servo && value == kSpeed;
            break;
        }
        case 4: {
            std::string image;
            result = protocol.ReadMemory(id, image);
            right = servo && image == Image();
            break;
        }
        case 5:
            result = protocol.WriteStretch(id, 20);
            right = servo;
            break;
        case 6: {
            std::int32_t value = 8000;
            result = protocol.SendPosition(id, value);
            right = servo && value == kPosition;
            break;
        }
        default: {
            std::string image = Image();
            result = protocol.WriteMemory(id, image);
            right = servo;
            break;
        }
        }
        FUZZ_CHECK(!protocol.Busy());
        FUZZ_CHECK(link.sent.size() - sentBefore <= 2);
        if (recovery && result == ServoStatus::Ok)
            FUZZ_CHECK(right);
    }
    return 0;
}
