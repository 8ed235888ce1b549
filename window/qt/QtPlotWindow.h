// The Qt widget set's position plot: a chart (Qt Charts) of one line, the position against time,
// read in device units on the left scale and in degrees on the right; the step test's box and
// button, and the export buttons.
#pragma once

#include "window/plot/PlotWindow.h"

#include <QWidget>

class QChartView;
class QLabel;
class QLineEdit;
class QCategoryAxis;
class QLineSeries;
class QPushButton;

class QtPlotWindow final : public QWidget, public TPlotWindow {
public:
    QtPlotWindow(const PositionHistory& history, QWidget* owner);

    void Show() override;
    void Close() override { close(); }
    bool Visible() const override { return isVisible(); }
    void Refresh() override;
    void ShowOutcome(const std::string& text) override;
    std::string Outcome() const override;
    bool ExportPng(const std::string& path) override;

    QLineEdit* Target = nullptr;
    QPushButton* StepButton = nullptr;
    QPushButton* CsvButton = nullptr;
    QPushButton* PngButton = nullptr;
    QChartView* View = nullptr;
    QLineSeries* PositionSeries = nullptr;
    // Each tick a category boundary labelled with its round value (PlotAxes), so the chart shows
    // exactly those ticks; the angle scale carries no series of its own.
    QCategoryAxis* TimeAxis = nullptr;
    QCategoryAxis* PositionAxis = nullptr;
    QCategoryAxis* AngleAxis = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* FOutcome = nullptr;
};
