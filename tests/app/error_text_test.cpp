// The general error report's "." rule: a full stop is added only after a character that sorts
// after "." in byte order.
#include "app/ErrorReport.h"

#include <gtest/gtest.h>

namespace {
struct Case {
    const char* message;
    const char* shown;
};

class ErrorText : public testing::TestWithParam<Case> {};

TEST_P(ErrorText, AppendsAFullStopAfterCharactersThatSortAfterIt) {
    EXPECT_EQ(ErrorReportText(QString::fromUtf8(GetParam().message)),
              QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorText,
    testing::Values(Case{"Disk full", "Disk full."}, Case{"Done.", "Done."},
                    Case{"Stop!", "Stop!"}, Case{"a-", "a-"}, Case{"ratio 1/2", "ratio 1/2."},
                    Case{"value 7", "value 7."}, Case{"", ""},
                    Case{"ポートをオープンできませんでした", "ポートをオープンできませんでした."},
                    Case{"(x)", "(x)"}, Case{"x ", "x "}));
} // namespace
