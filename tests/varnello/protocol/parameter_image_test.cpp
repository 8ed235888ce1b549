// The parameter image codec: decoding clamps as the controls do, encoding touches only the
// system's own fields, and the guard test's edges.
#include "varnello/protocol/ParameterImage.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

using namespace varnello;

namespace {

// Builds an image of kImageSize bytes, each holding `fill`, then writes every listed value into a
// byte of its own from its start position on. Nothing checks the bounds, so a position plus its
// count must stay within kImageSize; where entries overlap, the later one wins.
std::string Image(std::initializer_list<std::pair<int, std::vector<int>>> nibblesAt, int fill = 0) {
    std::string image(kImageSize, static_cast<char>(fill));
    for (const auto& [p, nibbles] : nibblesAt)
        for (std::size_t i = 0; i < nibbles.size(); ++i)
            image[static_cast<std::size_t>(p) + i] = static_cast<char>(nibbles[i]);
    return image;
}

// Goes through uint8_t so that a byte of 0x80 or more comes out as 128 to 255 even where char is
// signed.
std::vector<int> Nibbles(const std::string& image, int p, int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        out.push_back(static_cast<std::uint8_t>(image[static_cast<std::size_t>(p + i)]));
    return out;
}

// Decodes into a fresh ParameterSet, so nothing from an earlier decode can hide a field that was
// not filled in.
ParameterSet Decoded(const std::string& image) {
    ParameterSet set;
    ImageToControls(image, set);
    return set;
}

// A stretch byte is two nibbles, high one first, and holds twice the control's value. Halving
// drops the low bit, so an odd byte does not survive a round trip: 5 decodes to 2 and is written
// back as 4.
TEST(ParameterImage, StretchIsHalvedAndClampedAndWrittenDoubled) {
    struct Row {
        std::vector<int> nibbles;
        int stretch;
        std::vector<int> written;
    };
    // The zero row shows the lower clamp reaching the image: 0 becomes stretch 1, written as 2. At
    // the top, 0xFE and 0xFF both halve to 127 and are written as 0xFE.
    for (const Row& row : {Row{{0x0, 0x5}, 2, {0x0, 0x4}}, Row{{0x0, 0x0}, 1, {0x0, 0x2}},
                           Row{{0xF, 0xE}, 127, {0xF, 0xE}}, Row{{0xF, 0xF}, 127, {0xF, 0xE}}}) {
        std::string image = Image({{36, row.nibbles}});
        const ParameterSet set = Decoded(image);
        EXPECT_EQ(set.stretch, row.stretch);
        ControlsToImage(set, image);
        EXPECT_EQ(Nibbles(image, 36, 2), row.written);
    }
}

TEST(ParameterImage, ByteValuesClampToTheirControls) {
    struct Row {
        int position;
        int byte;
        // A pointer to member lets one table and one loop serve fields with different limits.
        std::int32_t ParameterSet::*field;
        int expected;
    };
    const Row rows[] = {
        {34, 0, &ParameterSet::speed, 1},       {34, 200, &ParameterSet::speed, 127},
        {6, 0, &ParameterSet::punch, 1},        {6, 11, &ParameterSet::punch, 10},
        {8, 0, &ParameterSet::deadBand, 1},     {8, 6, &ParameterSet::deadBand, 5},
        {10, 0, &ParameterSet::damping, 1},     {10, 255, &ParameterSet::damping, 255},
        {12, 9, &ParameterSet::protection, 10}, {12, 255, &ParameterSet::protection, 255},
        {28, 0, &ParameterSet::temperature, 0}, {28, 255, &ParameterSet::temperature, 255},
        {30, 77, &ParameterSet::current, 77},   {54, 255, &ParameterSet::offset, 255},
        {54, 0, &ParameterSet::offset, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "position " << row.position << " byte " << row.byte);
        // Splits the byte high nibble first: 200 is 0xC8, stored as 12 and 8, and decodes as speed
        // 127 after the clamp.
        const std::string image = Image({{row.position, {row.byte >> 4, row.byte & 15}}});
        EXPECT_EQ(Decoded(image).*row.field, row.expected);
    }
}

// The limits are four nibbles, most significant first: 0, 0xD, 0xA, 0xC is 0x0DAC, or 3500. An
// all-ones word, 65535, comes down to 12000 for the forward limit and 7000 for the reverse one.
TEST(ParameterImage, SixteenBitLimitsClampAndEncode) {
    EXPECT_EQ(Decoded(Image({{16, {0xF, 0xF, 0xF, 0xF}}})).forwardLimit, 12000);
    EXPECT_EQ(Decoded(Image({{16, {0, 0, 0, 0}}})).forwardLimit, 8000);
    EXPECT_EQ(Decoded(Image({{20, {0, 0xD, 0xA, 0xC}}})).reverseLimit, 3500);
    EXPECT_EQ(Decoded(Image({{20, {0xF, 0xF, 0xF, 0xF}}})).reverseLimit, 7000);

    std::string image = Image({{16, {0xF, 0xF, 0xF, 0xF}}});
    ParameterSet set = Decoded(image);
    // The image holds zeros at 20 to 23, so the 3500 found there later can only come from this
    // assignment. The forward limit keeps its clamped 12000, which is 0x2EE0.
    set.reverseLimit = 3500;
    ControlsToImage(set, image);
    EXPECT_EQ(Nibbles(image, 16, 4), (std::vector<int>{2, 0xE, 0xE, 0}));
    EXPECT_EQ(Nibbles(image, 20, 4), (std::vector<int>{0, 0xD, 0xA, 0xC}));
}

// The three flags are the bits of 0x91, and 0x6E is its exact complement. The first image
// therefore has just the flags set and the second just the five other bits.
TEST(ParameterImage, FlagsDecodeThreeBitsAndCarryTheOtherFive) {
    const ParameterSet on = Decoded(Image({{14, {0x9, 0x1}}}));
    EXPECT_TRUE(on.reverse && on.rotationMode && on.slave);
    const ParameterSet off = Decoded(Image({{14, {0x6, 0xE}}}));
    EXPECT_FALSE(off.reverse || off.rotationMode || off.slave);

    struct Row {
        bool allOn;
        std::vector<int> written;
    };
    // Both rows start from 0x6E: turning the flags on adds 0x91 to give 0xFF, and turning them off
    // must leave 0x6E rather than zero.
    for (const Row& row : {Row{true, {0xF, 0xF}}, Row{false, {0x6, 0xE}}}) {
        std::string image = Image({{14, {0x6, 0xE}}});
        ParameterSet set = Decoded(image);
        set.reverse = set.rotationMode = set.slave = row.allOn;
        ControlsToImage(set, image);
        EXPECT_EQ(Nibbles(image, 14, 2), row.written);
    }
    // One flag at a time lands on its own bit.
    std::string image = Image({});
    // The expected 0x10 needs reverse and slave to be off in a default-constructed set, as well as
    // an image with no other bits to carry.
    ParameterSet set;
    set.rotationMode = true;
    ControlsToImage(set, image);
    EXPECT_EQ(Nibbles(image, 14, 2), (std::vector<int>{0x1, 0x0}));
}

// A guard word passes from 30000 to 45000, both ends included: 0x7530 and 0xAFC8 are accepted,
// while their neighbours 0x752F and 0xAFC9 are refused.
TEST(ParameterImage, GuardWordEdgesInEachWord) {
    const std::vector<int> k30000{7, 5, 3, 0}, k45000{0xA, 0xF, 0xC, 8};
    const std::vector<int> k29999{7, 5, 2, 0xF}, k45001{0xA, 0xF, 0xC, 9};
    const int words[] = {38, 42, 46, 50};
    std::string good = Image({{38, k30000}, {42, k45000}, {46, k30000}, {50, k45000}});
    EXPECT_TRUE(CheckImageGuards(good));
    for (const int p : words) {
        for (const auto& bad : {k29999, k45001}) {
            // Starts again from the good image each time, so a single word is out of range and the
            // refusal can be traced to it.
            std::string image = good;
            for (int i = 0; i < 4; ++i)
                image[static_cast<std::size_t>(p + i)] =
                    static_cast<char>(bad[static_cast<std::size_t>(i)]);
            EXPECT_FALSE(CheckImageGuards(image)) << "word at " << p;
        }
    }
    // A blank image must fail too, since its guard words are 0 and lie below 30000.
    EXPECT_FALSE(CheckImageGuards(Image({})));
}

TEST(ParameterImage, OffsetAndVersionAreReadButNeverWritten) {
    std::string image = Image({{54, {0xF, 0xF}}, {32, {1, 2}}});
    ParameterSet set = Decoded(image);
    EXPECT_EQ(set.offset, 255);
    EXPECT_EQ(ImageByte(image, image_pos::kVersion), 18);
    // Differs from the 255 in the image, so a stray write of the offset would show up at 54.
    set.offset = 200;
    ControlsToImage(set, image);
    EXPECT_EQ(Nibbles(image, 54, 2), (std::vector<int>{0xF, 0xF}));
    EXPECT_EQ(Nibbles(image, 32, 2), (std::vector<int>{1, 2}));
}

// Each byte is masked before the nibbles are joined: 0x1F and 0xF3 give 0xF and 3, hence 0xF3, and
// 0x47 and 0x8E give 0x7E, hence stretch 63.
TEST(ParameterImage, BytesBeyondANibbleAreReadByTheirLowFourBitsAndCarriedThrough) {
    std::string image = Image({{54, {0x1F, 0xF3}}, {32, {0x21, 0x12}}, {36, {0x47, 0x8E}}});
    const std::string before = image;
    ParameterSet set = Decoded(image);
    EXPECT_EQ(set.offset, 0xF3);
    EXPECT_EQ(ImageByte(image, image_pos::kVersion), 0x12);
    EXPECT_EQ(set.stretch, 0x7E >> 1);
    ControlsToImage(set, image);
    // Compares whole bytes, high bits included, at the two fields that encoding leaves alone.
    // Position 36 is left out because the stretch is written there.
    EXPECT_EQ(Nibbles(image, 32, 2), Nibbles(before, 32, 2));
    EXPECT_EQ(Nibbles(image, 54, 2), Nibbles(before, 54, 2));
}

TEST(ParameterImage, EncodingChangesOnlyTheSystemsOwnPositions) {
    // The positions encoding may write. Outside them lie the version at 32, the guard words from
    // 38 to 53 and the offset at 54.
    auto own = [](int p) {
        return (p >= 6 && p <= 23) || (p >= 28 && p <= 31) || (p >= 34 && p <= 37);
    };
    // The fixed seed gives the same images and settings on every run, so a failure can be
    // repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 50; ++round) {
        std::string image(kImageSize, 0);
        for (auto& nibble : image)
            nibble = static_cast<char>(random() % 16);
        const std::string before = image;
        // Draws from min to max inclusive; a range of 1 to 127 gives random() % 127 plus 1. Values
        // must stay in range, or the clamp on decoding would break the round trip checked at the
        // end.
        auto in = [&random](ValueRange range) {
            return range.min + static_cast<std::int32_t>(random() % (range.max - range.min + 1));
        };
        ParameterSet set;
        set.stretch = in(ranges::kStretch);
        set.speed = in(ranges::kSpeed);
        set.temperature = in(ranges::kTemperature);
        set.current = in(ranges::kCurrent);
        set.punch = in(ranges::kPunch);
        set.deadBand = in(ranges::kDeadBand);
        set.damping = in(ranges::kDamping);
        set.protection = in(ranges::kProtection);
        set.reverse = random() % 2;
        set.rotationMode = random() % 2;
        set.slave = random() % 2;
        set.forwardLimit = in(ranges::kForwardLimit);
        set.reverseLimit = in(ranges::kReverseLimit);
        set.offset = static_cast<int>(random() % 256);
        ControlsToImage(set, image);
        for (int p = 0; p < kImageSize; ++p) {
            if (!own(p)) {
                ASSERT_EQ(image[static_cast<std::size_t>(p)], before[static_cast<std::size_t>(p)])
                    << "position " << p;
            }
        }
        // Whatever was encoded decodes back the same (the offset is the device's own).
        ParameterSet back = Decoded(image);
        back.offset = set.offset;
        EXPECT_EQ(back, set);
    }
}

} // namespace
