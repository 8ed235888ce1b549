// The position plot: a window of its own that draws the position, and the same samples as an
// angle on a second scale, against time. It shows what FREE polls and what a step test reads,
// starts a step test toward a typed target, and exports the samples as CSV and the picture as
// PNG. It sends nothing itself: the main window runs the step test through its one exchange at
// a time and feeds the samples in.
#pragma once

#include "window/plot/PositionHistory.h"

#include <QWidget>
#include <functional>

class QChartView;
class QLabel;
class QLineEdit;
class QLineSeries;
class QPushButton;
class QValueAxis;

class PlotWindow : public QWidget {
    Q_OBJECT
public:
    explicit PlotWindow(const PositionHistory& history, QWidget* parent = nullptr);

    // Draws the history again; cheap while the window is hidden.
    void Refresh();
    // One line under the plot: how a step test or an export went.
    void ShowOutcome(const QString& text);
    QString Outcome() const;

    // Starts a step test toward the typed target; gives back why it did not start, or nothing.
    std::function<QString(const QString& typed)> StepRequested;
    // Where to export, for a filter such as "CSV (*.csv)"; empty for cancel. By default a save
    // dialog; tests answer it themselves.
    std::function<QString(const QString& filter)> ExportPath;

    bool ExportCsv(const QString& path);
    bool ExportPng(const QString& path);

    QLineEdit* Target = nullptr;
    QPushButton* StepButton = nullptr;
    QPushButton* CsvButton = nullptr;
    QPushButton* PngButton = nullptr;
    QChartView* View = nullptr;
    QLineSeries* PositionSeries = nullptr;
    QLineSeries* AngleSeries = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Step();
    void Export(const QString& filter, bool (PlotWindow::*write)(const QString&));

    const PositionHistory& FHistory;
    QValueAxis* FTime = nullptr;
    QValueAxis* FPositionAxis = nullptr;
    QValueAxis* FAngleAxis = nullptr;
    QLabel* FOutcome = nullptr;
};
