// The Qt widget set's position plot: a chart (Qt Charts) with the position on the left scale and
// the angle on the right, the step test's box and button, and the export buttons.
#pragma once

#include "window/plot/PlotWindow.h"

#include <QWidget>

class QChartView;
class QLabel;
class QLineEdit;
class QLineSeries;
class QPushButton;
class QValueAxis;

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
    QLineSeries* AngleSeries = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QValueAxis* FTime = nullptr;
    QValueAxis* FPositionAxis = nullptr;
    QValueAxis* FAngleAxis = nullptr;
    QLabel* FOutcome = nullptr;
};
