// The name a plot export is written under: the export's extension for a typed name without one.
#include "window/plot/PlotWindow.h"

#include <gtest/gtest.h>

namespace {

TEST(ExportFileName, GivesANameWithoutAnExtensionTheExports) {
    const struct {
        const char* typed;
        const char* extension;
        const char* written;
    } cases[] = {
        {"step1", ".csv", "step1.csv"},
        {"step1", ".png", "step1.png"},
        {"/tmp/run/step1", ".png", "/tmp/run/step1.png"},
        {"step1.csv", ".csv", "step1.csv"},
        {"STEP1.CSV", ".csv", "STEP1.CSV"},
        // An extension of the operator's own stays: it was typed on purpose.
        {"step1.txt", ".csv", "step1.txt"},
        {"step1.", ".csv", "step1."},
        // A dot in a folder's name is no extension of the file.
        {"/tmp/run.2/step1", ".csv", "/tmp/run.2/step1.csv"},
        {"C:\\runs.v2\\step1", ".png", "C:\\runs.v2\\step1.png"},
        {"", ".csv", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ExportFileName(c.typed, c.extension), c.written);
        // Given twice, as a dialog and its owner may both apply it, it stays the same.
        EXPECT_EQ(ExportFileName(ExportFileName(c.typed, c.extension), c.extension), c.written);
    }
}

} // namespace
