// The "-V" switch: only the first argument counts, compared whole, ASCII letters folded.
#include "app/ApplicationTitle.h"

#include <gtest/gtest.h>

namespace {
struct Case {
    QStringList arguments;
    const char* title;
};

class TitleSwitch : public testing::TestWithParam<Case> {};

TEST_P(TitleSwitch, ChoosesTheTitleFromTheFirstArgument) {
    EXPECT_EQ(ApplicationTitleFromArguments(GetParam().arguments),
              QString::fromUtf8(GetParam().title));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, TitleSwitch,
    testing::Values(Case{{"varnello"}, "Varnello for QLX3.0 V1.5"},
                    Case{{"varnello", "-V"}, "090521"}, Case{{"varnello", "-v"}, "090521"},
                    Case{{"varnello", "-Vx"}, "Varnello for QLX3.0 V1.5"},
                    Case{{"varnello", "V"}, "Varnello for QLX3.0 V1.5"},
                    Case{{"varnello", " -V"}, "Varnello for QLX3.0 V1.5"},
                    Case{{"varnello", "-x", "-V"}, "Varnello for QLX3.0 V1.5"},
                    Case{{"varnello", "-V", "extra"}, "090521"},
                    // Only ASCII letters are folded: a full-width "ｖ" is not "-V".
                    Case{{"varnello", QString::fromUtf8("-ｖ")}, "Varnello for QLX3.0 V1.5"},
                    Case{{}, "Varnello for QLX3.0 V1.5"}));
} // namespace
