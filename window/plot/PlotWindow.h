// The position plot: a window of its own that draws the position against time as one line, read
// in device units on one scale and in degrees on a second. It shows what FREE polls and what a step
// test reads, starts a step test toward a typed target, and exports the samples as CSV and the
// picture as PNG. It sends nothing itself: the main window runs the step test through its one
// exchange at a time and feeds the samples in. The widget set draws it.
#pragma once

#include "window/plot/PositionHistory.h"

#include <functional>
#include <string>

// The name an export is written under: the typed name, with `extension` (".csv") appended when its
// last part has no extension of its own, as the common dialogs' default extension does. So saving
// the CSV and then the PNG as "step1" writes "step1.csv" and "step1.png".
std::string ExportFileName(const std::string& typed, const std::string& extension);

class TPlotWindow {
public:
    virtual ~TPlotWindow() = default;
    TPlotWindow(const TPlotWindow&) = delete;
    TPlotWindow& operator=(const TPlotWindow&) = delete;

    // The widget set's. Show also brings the window to the front.
    virtual void Show() = 0;
    virtual void Close() = 0;
    virtual bool Visible() const = 0;
    // Draws the history again; cheap while the window is hidden.
    virtual void Refresh() = 0;
    // One line under the plot: how a step test or an export went.
    virtual void ShowOutcome(const std::string& text) = 0;
    virtual std::string Outcome() const = 0;
    virtual bool ExportPng(const std::string& path) = 0;

    // Writes the samples as CSV, replacing the file whole; says how it went under the plot.
    bool ExportCsv(const std::string& path);

    // Starts a step test toward the typed target; gives back why it did not start, or nothing.
    std::function<std::string(const std::string& typed)> StepRequested;
    // Where to export, for a filter such as "CSV (*.csv)" and the export's extension (".csv"):
    // the name the file will be written under, empty for cancel. By default the widget set's save
    // dialog, which gives a typed name the extension (ExportFileName) before it asks whether to
    // replace a file of that name; tests answer it themselves.
    std::function<std::string(const std::string& filter, const std::string& extension)> ExportPath;

protected:
    explicit TPlotWindow(const PositionHistory& history) : FHistory(history) {}

    // The widget set's buttons call these.
    void Step(const std::string& typed);
    void ExportCsvAsked();
    void ExportPngAsked();
    // Replaces the file whole with `bytes`, or leaves it as it was; says how it went under the
    // plot, naming the file and, on a failure, why.
    bool WriteExport(const std::string& path, const std::string& bytes);
    // An export that failed before anything was written.
    bool ExportFailed(const std::string& path, const std::string& reason);

    const PositionHistory& FHistory;

private:
    std::string AskPath(const std::string& filter, const std::string& extension) const;
};
