// The "-V" switch: only the first argument counts, compared whole, ASCII letters folded.
#include "window/form/ApplicationTitle.h"

#include <gtest/gtest.h>

namespace {
TEST(ApplicationTitle, ComesFromTheFirstArgumentOnly) {
    const QString base = QStringLiteral("Varnello for QLX3.0 V1.5");
    const QString switched = QStringLiteral("090521");
    const struct {
        QStringList arguments;
        QString title;
    } cases[] = {
        {{"varnello"}, base},
        {{"varnello", "-V"}, switched},
        {{"varnello", "-v"}, switched},
        {{"varnello", "-Vx"}, base},
        {{"varnello", "V"}, base},
        {{"varnello", " -V"}, base},
        {{"varnello", "-x", "-V"}, base},
        {{"varnello", "-V", "extra"}, switched},
        // Only ASCII letters are folded: a full-width "ｖ" is not "-V".
        {{"varnello", QString::fromUtf8("-ｖ")}, base},
        {{}, base},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplicationTitleFromArguments(c.arguments), c.title)
            << c.arguments.join(' ').toStdString();
}
} // namespace
