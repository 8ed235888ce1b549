// Whole numbers as port entries give them ("COM" and the rest): leading blanks are allowed there,
// unlike in the INI store, whose values are trimmed already. The number forms themselves are
// covered through the INI store's integer table.
#include "varnello/ini/IniStore.h"
#include "varnello/ini/WholeNumber.h"

#include <gtest/gtest.h>

using namespace varnello;

namespace {
TEST(WholeNumber, LeadingBlanksAndNothingAfter) {
    const struct {
        const char* text;
        std::optional<std::int32_t> number;
    } cases[] = {
        {"3", 3},
        {"  3", 3},
        {"\t-3", -3},
        {" +$1F", 31},
        {"0x10", 16},
        {"3 ", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"3a", std::nullopt},
        {"1 0", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadWholeNumber(c.text), c.number) << '"' << c.text << '"';
    // The store's values never start with a blank, so it takes none.
    EXPECT_EQ(IniStore::ParseInteger(" 3"), std::nullopt);
    EXPECT_EQ(IniStore::ParseInteger("3"), 3);
}
} // namespace
