// The general error report's "." rule: a full stop is added only after a character that sorts
// after "." in byte order.
#include "window/controls/ErrorReport.h"

#include <gtest/gtest.h>

namespace {
TEST(ErrorReportText, AppendsAFullStopAfterCharactersThatSortAfterIt) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Disk full", "Disk full."},
        {"Done.", "Done."},
        {"Stop!", "Stop!"},
        {"a-", "a-"},
        {"ratio 1/2", "ratio 1/2."},
        {"value 7", "value 7."},
        {"", ""},
        {"ポートをオープンできませんでした", "ポートをオープンできませんでした."},
        {"(x)", "(x)"},
        {"x ", "x "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorReportText(c.message), c.shown) << c.message;
}
} // namespace
