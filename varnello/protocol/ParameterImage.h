// The device's parameter memory as 58 bytes, one nibble (0 to 15) in each, multi-nibble values
// most significant nibble first, and the fourteen values of the editor that live in it.
//
// The system never builds an image from nothing: every write starts from a fresh read, changes
// only its own fields and sends the rest back exactly as the device gave it.
#pragma once

#include <cstdint>
#include <string>

namespace varnello {

inline constexpr int kImageSize = 58;

// Image positions of the values outside the parameter set.
namespace image_pos {
inline constexpr int kRateCode = 26;
inline constexpr int kVersion = 32;
inline constexpr int kOffset = 54;
} // namespace image_pos

// A control's Min to Max: decoding clamps into it the way the window's scroll bars do.
struct ValueRange {
    std::int32_t min;
    std::int32_t max;
    std::int32_t Clamp(std::int32_t value) const {
        return value < min ? min : value > max ? max : value;
    }
};

namespace ranges {
inline constexpr ValueRange kStretch{1, 127};
inline constexpr ValueRange kSpeed{1, 127};
inline constexpr ValueRange kTemperature{0, 255};
inline constexpr ValueRange kCurrent{0, 255};
inline constexpr ValueRange kPunch{1, 10};
inline constexpr ValueRange kDeadBand{1, 5};
inline constexpr ValueRange kDamping{1, 255};
inline constexpr ValueRange kProtection{10, 255};
inline constexpr ValueRange kForwardLimit{8000, 12000};
inline constexpr ValueRange kReverseLimit{3000, 7000};
} // namespace ranges

// The editor's values; the window keeps them in its controls and copies them to and from this
// record. The defaults are the window's start-up values.
struct ParameterSet {
    std::int32_t stretch = 60;
    std::int32_t speed = 127;
    std::int32_t temperature = 128;
    std::int32_t current = 128;
    std::int32_t punch = 1;
    std::int32_t deadBand = 2;
    std::int32_t damping = 128;
    std::int32_t protection = 250;
    bool reverse = false;
    bool rotationMode = false;
    bool slave = false;
    std::int32_t forwardLimit = 11500;
    std::int32_t reverseLimit = 3500;
    std::int32_t offset = 220; // not clamped: any byte the device reports

    bool operator==(const ParameterSet&) const = default;
};

// A byte value in positions p, p+1 and a 16-bit value in p to p+3. Reading takes the low four
// bits of each position and never looks past the image; writing stores nibbles.
std::int32_t ImageByte(const std::string& image, int p);
void SetImageByte(std::string& image, int p, std::int32_t value);
std::int32_t ImageWord(const std::string& image, int p);
void SetImageWord(std::string& image, int p, std::int32_t value);

// Decodes the image into the set, clamping as the controls do (the offset is not clamped).
void ImageToControls(const std::string& image, ParameterSet& set);
// Writes the set's fields into the image last read, in place; every other position stays.
void ControlsToImage(const ParameterSet& set, std::string& image);
// True when all four guard words lie between 30000 and 45000, both included.
bool CheckImageGuards(const std::string& image);

} // namespace varnello
