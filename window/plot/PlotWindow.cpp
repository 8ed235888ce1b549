// What the plot window does the same on every widget set: the step button and the exports.
#include "window/plot/PlotWindow.h"

#include "varnello/files/SafeFileWriter.h"
#include "window/translations/Translation.h"

using namespace varnello;

void TPlotWindow::Step(const std::string& typed) {
    if (!StepRequested)
        return;
    const std::string refused = StepRequested(typed);
    if (!refused.empty())
        ShowOutcome(refused);
}

std::string TPlotWindow::AskPath(const std::string& filter) const {
    return ExportPath ? ExportPath(filter) : std::string();
}

void TPlotWindow::ExportCsvAsked() {
    const std::string path = AskPath(Tr("PlotWindow", "CSV (*.csv)"));
    if (!path.empty())
        ExportCsv(path);
}

void TPlotWindow::ExportPngAsked() {
    const std::string path = AskPath(Tr("PlotWindow", "PNG (*.png)"));
    if (!path.empty())
        ExportPng(path);
}

bool TPlotWindow::ExportCsv(const std::string& path) {
    SafeFileWriter file(path);
    // The outcome names the file itself; the writer's reason says why.
    if (!file.Prepare(nullptr) || !file.Commit(FHistory.Csv(), nullptr)) {
        ShowOutcome(FormatText(Tr("PlotWindow", "%1 に保存できません: %2"), {path, file.Reason()}));
        return false;
    }
    ShowOutcome(FormatText(Tr("PlotWindow", "%1 に保存しました"), {path}));
    return true;
}
