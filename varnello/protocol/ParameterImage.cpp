/*
 * Translates between the nibble image and the editor's values. Everything passes through Nibble
 * and SetNibble, which check the position, so a short image reads as zeros and drops writes beyond
 * its end instead of failing. Bytes are built from two nibbles and words from two bytes. Decoding
 * clamps the numeric controls, while encoding stores what the set holds, cut to the width of the
 * field.
 */
#include "varnello/protocol/ParameterImage.h"

namespace varnello {

namespace {
// Image positions of the parameter set.
constexpr int kPunch = 6;
constexpr int kDeadBand = 8;
constexpr int kDamping = 10;
constexpr int kProtection = 12;
constexpr int kFlags = 14;
constexpr int kForwardLimit = 16;
constexpr int kReverseLimit = 20;
constexpr int kTemperature = 28;
constexpr int kCurrent = 30;
constexpr int kSpeed = 34;
constexpr int kStretch = 36;
constexpr int kGuards[] = {38, 42, 46, 50};

// Flag bits of the flags byte; the other five bits are carried through.
constexpr std::int32_t kReverseBit = 0x01;
constexpr std::int32_t kRotationModeBit = 0x10;
constexpr std::int32_t kSlaveBit = 0x80;

constexpr std::int32_t kGuardMin = 30000;
constexpr std::int32_t kGuardMax = 45000;

// The low four bits: a device that sets higher ones breaks its protocol, and reading them along
// would give bytes above 255 (an offset the window shows but a write could not send).
std::int32_t Nibble(const std::string& image, int p) {
    return p >= 0 && static_cast<std::size_t>(p) < image.size()
               ? static_cast<std::uint8_t>(image[static_cast<std::size_t>(p)]) & 0x0F
               : 0;
}

void SetNibble(std::string& image, int p, std::int32_t value) {
    if (p >= 0 && static_cast<std::size_t>(p) < image.size())
        image[static_cast<std::size_t>(p)] = static_cast<char>(value & 0x0F);
}

std::int32_t SetBit(std::int32_t flags, std::int32_t bit, bool on) {
    return on ? flags | bit : flags & ~bit;
}
} // namespace

// Nibbles 11 and 4 at p and p + 1 give 11 * 16 + 4 = 180.
std::int32_t ImageByte(const std::string& image, int p) {
    return Nibble(image, p) * 16 + Nibble(image, p + 1);
}

void SetImageByte(std::string& image, int p, std::int32_t value) {
    SetNibble(image, p, (value & 0xFF) >> 4);
    SetNibble(image, p + 1, value);
}

// Nibbles 2, 14, 14, 0 give the bytes 46 and 224, and so 46 * 256 + 224 = 12000.
std::int32_t ImageWord(const std::string& image, int p) {
    return ImageByte(image, p) * 256 + ImageByte(image, p + 2);
}

void SetImageWord(std::string& image, int p, std::int32_t value) {
    SetImageByte(image, p, (value & 0xFFFF) >> 8);
    SetImageByte(image, p + 2, value);
}

void ImageToControls(const std::string& image, ParameterSet& set) {
    // The image holds twice the stretch: a stored 120 decodes to 60. The shift drops an odd low
    // bit, and a stored 0 or 1 is raised to 1.
    set.stretch = ranges::kStretch.Clamp(ImageByte(image, kStretch) >> 1);
    set.speed = ranges::kSpeed.Clamp(ImageByte(image, kSpeed));
    set.punch = ranges::kPunch.Clamp(ImageByte(image, kPunch));
    set.deadBand = ranges::kDeadBand.Clamp(ImageByte(image, kDeadBand));
    set.damping = ranges::kDamping.Clamp(ImageByte(image, kDamping));
    set.protection = ranges::kProtection.Clamp(ImageByte(image, kProtection));
    const std::int32_t flags = ImageByte(image, kFlags);
    set.reverse = (flags & kReverseBit) != 0;
    set.rotationMode = (flags & kRotationModeBit) != 0;
    set.slave = (flags & kSlaveBit) != 0;
    set.forwardLimit = ranges::kForwardLimit.Clamp(ImageWord(image, kForwardLimit));
    set.reverseLimit = ranges::kReverseLimit.Clamp(ImageWord(image, kReverseLimit));
    set.temperature = ranges::kTemperature.Clamp(ImageByte(image, kTemperature));
    set.current = ranges::kCurrent.Clamp(ImageByte(image, kCurrent));
    set.offset = ImageByte(image, image_pos::kOffset);
}

// The offset is not written, so a change to set.offset does not reach the image here. Nothing is
// clamped either: a value too wide for its field loses its high bits, a byte of 256 being stored
// as 0.
void ControlsToImage(const ParameterSet& set, std::string& image) {
    SetImageByte(image, kPunch, set.punch);
    SetImageByte(image, kDeadBand, set.deadBand);
    SetImageByte(image, kDamping, set.damping);
    SetImageByte(image, kProtection, set.protection);
    // The stored flags are the base, so bits without a control survive: 0x42 with only reverse and
    // slave on becomes 0xC3.
    std::int32_t flags = ImageByte(image, kFlags);
    flags = SetBit(flags, kReverseBit, set.reverse);
    flags = SetBit(flags, kRotationModeBit, set.rotationMode);
    flags = SetBit(flags, kSlaveBit, set.slave);
    SetImageByte(image, kFlags, flags);
    SetImageWord(image, kForwardLimit, set.forwardLimit);
    SetImageWord(image, kReverseLimit, set.reverseLimit);
    SetImageByte(image, kTemperature, set.temperature);
    SetImageByte(image, kCurrent, set.current);
    SetImageByte(image, kSpeed, set.speed);
    // Doubled to undo the halving on decoding; the largest stretch, 127, gives 254 and still fits
    // a byte.
    SetImageByte(image, kStretch, 2 * set.stretch);
}

// An image too short to hold a guard reads as 0 there and fails the test.
bool CheckImageGuards(const std::string& image) {
    for (const int p : kGuards) {
        const std::int32_t word = ImageWord(image, p);
        if (word < kGuardMin || word > kGuardMax)
            return false;
    }
    return true;
}

} // namespace varnello
