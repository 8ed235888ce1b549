// What the plot window does the same on every widget set: the step button and the exports.
#include "window/plot/PlotWindow.h"

#include "varnello/system/SafeFileWriter.h"
#include "window/translations/Translation.h"

using namespace varnello;

// Without a handler the button does nothing. An empty reply means the test started, and the
// outcome line is left alone.
void TPlotWindow::Step(const std::string& typed) {
    if (!StepRequested)
        return;
    const std::string refused = StepRequested(typed);
    if (!refused.empty())
        ShowOutcome(refused);
}

std::string ExportFileName(const std::string& typed, const std::string& extension) {
    const std::size_t dot = typed.rfind('.');
    // A dot counts only if no separator follows it: "run.1/step" has its dot in the folder and
    // becomes "run.1/step.csv", while "step.txt" stays as typed. An empty name stays empty, since
    // that means cancel.
    const bool hasExtension =
        dot != std::string::npos && typed.find_first_of("\\/:", dot) == std::string::npos;
    return typed.empty() || hasExtension ? typed : typed + extension;
}

// An unset ExportPath acts like a cancelled dialog.
std::string TPlotWindow::AskPath(const std::string& filter, const std::string& extension) const {
    return ExportPath ? ExportPath(filter, extension) : std::string();
}

void TPlotWindow::ExportCsvAsked() {
    const std::string path = AskPath(Tr("PlotWindow", "CSV (*.csv)"), ".csv");
    if (!path.empty())
        ExportCsv(path);
}

void TPlotWindow::ExportPngAsked() {
    const std::string path = AskPath(Tr("PlotWindow", "PNG (*.png)"), ".png");
    if (!path.empty())
        ExportPng(path);
}

bool TPlotWindow::ExportCsv(const std::string& path) {
    return WriteExport(path, FHistory.Csv());
}

bool TPlotWindow::WriteExport(const std::string& path, const std::string& bytes) {
    SafeFileWriter file(path);
    // Commit runs only after Prepare has succeeded; whichever fails, Reason supplies the text for
    // the outcome line.
    if (!file.Prepare(nullptr) || !file.Commit(bytes, nullptr))
        return ExportFailed(path, file.Reason());
    ShowOutcome(FormatText(Tr("PlotWindow", "%1 に保存しました"), {path}));
    return true;
}

// The result is always false, so a caller can report and return in one statement.
bool TPlotWindow::ExportFailed(const std::string& path, const std::string& reason) {
    // The outcome names the file itself; the reason says why.
    ShowOutcome(FormatText(Tr("PlotWindow", "%1 に保存できません: %2"), {path, reason}));
    return false;
}
