/*
 * Draws a borrowed sample history as two curves over one time axis and offers a step test and two
 * exports. The constructor builds the chart and wires the buttons; Refresh then copies the history
 * into the series, both on request and when the window is shown. Starting a step and choosing a
 * path go through replaceable callbacks, so the window itself knows neither how a step runs nor
 * where a path comes from. Refusals and export results end up in the label under the plot.
 */
#include "window/plot/PlotWindow.h"

#include <QChart>
#include <QChartView>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPen>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

namespace {
// Hands back the pointer with its own type, so a widget can be created, named and assigned in one
// expression.
template <class Widget> Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}
} // namespace

// The history is kept by reference and must outlive the window. Qt::Window makes this a top-level
// window even when it has a parent.
PlotWindow::PlotWindow(const PositionHistory& history, QWidget* parent)
    : QWidget(parent, Qt::Window), FHistory(history) {
    setObjectName(QStringLiteral("PositionPlot"));
    setWindowTitle(tr("位置のグラフ"));
    resize(640, 420);

    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignBottom);
    PositionSeries = new QLineSeries;
    PositionSeries->setName(tr("位置"));
    AngleSeries = new QLineSeries;
    AngleSeries->setName(tr("角度 [°]"));
    chart->addSeries(PositionSeries);
    chart->addSeries(AngleSeries);
    // The angle lies on the position (below): dashed, so both show.
    QPen dashed = AngleSeries->pen();
    dashed.setStyle(Qt::DashLine);
    AngleSeries->setPen(dashed);
    FTime = new QValueAxis;
    FTime->setTitleText(tr("時間 [s]"));
    FPositionAxis = new QValueAxis;
    FPositionAxis->setTitleText(tr("位置"));
    FPositionAxis->setLabelFormat(QStringLiteral("%d"));
    FAngleAxis = new QValueAxis;
    FAngleAxis->setTitleText(tr("角度 [°]"));
    chart->addAxis(FTime, Qt::AlignBottom);
    chart->addAxis(FPositionAxis, Qt::AlignLeft);
    chart->addAxis(FAngleAxis, Qt::AlignRight);
    // A series can attach only to an axis its chart already holds, so this follows the addAxis
    // calls.
    for (QLineSeries* series : {PositionSeries, AngleSeries})
        series->attachAxis(FTime);
    PositionSeries->attachAxis(FPositionAxis);
    AngleSeries->attachAxis(FAngleAxis);
    View = Named(new QChartView(chart, this), "PlotView");
    View->setRenderHint(QPainter::Antialiasing);

    Target = Named(new QLineEdit(this), "StepTarget");
    Target->setMaximumWidth(80);
    StepButton = Named(new QPushButton(tr("ステップ"), this), "StepButton");
    CsvButton = Named(new QPushButton(tr("CSV保存..."), this), "CsvButton");
    PngButton = Named(new QPushButton(tr("PNG保存..."), this), "PngButton");
    FOutcome = Named(new QLabel(this), "PlotOutcome");

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(tr("目標"), this));
    controls->addWidget(Target);
    controls->addWidget(StepButton);
    controls->addStretch();
    controls->addWidget(CsvButton);
    controls->addWidget(PngButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(View, 1);
    layout->addWidget(FOutcome);

    connect(StepButton, &QPushButton::clicked, this, &PlotWindow::Step);
    connect(Target, &QLineEdit::returnPressed, this, &PlotWindow::Step);
    connect(CsvButton, &QPushButton::clicked, this,
            [this] { Export(tr("CSV (*.csv)"), &PlotWindow::ExportCsv); });
    connect(PngButton, &QPushButton::clicked, this,
            [this] { Export(tr("PNG (*.png)"), &PlotWindow::ExportPng); });
    ExportPath = [this](const QString& filter) {
        return QFileDialog::getSaveFileName(this, windowTitle(), QString(), filter, nullptr,
                                            QFileDialog::DontUseNativeDialog);
    };
}

void PlotWindow::Refresh() {
    // Nothing is lost by skipping: showEvent calls this again, and isVisible() is already true by
    // then.
    if (!isVisible())
        return;
    const auto& samples = FHistory.Samples();
    QList<QPointF> positions, angles;
    positions.reserve(static_cast<qsizetype>(samples.size()));
    angles.reserve(static_cast<qsizetype>(samples.size()));
    // Starting both at 7500 keeps the zero angle in view: samples from 8000 to 9000 still give
    // 7500 to 9000.
    std::int32_t low = 7500, high = 7500;
    for (const PositionSample& sample : samples) {
        positions.append({sample.seconds, double(sample.position)});
        angles.append({sample.seconds, PositionDegrees(sample.position)});
        low = std::min(low, sample.position);
        high = std::max(high, sample.position);
    }
    // Replacing the whole list redraws once instead of once per point.
    PositionSeries->replace(positions);
    AngleSeries->replace(angles);
    const double first = samples.empty() ? 0 : samples.front().seconds;
    const double last = samples.empty() ? 0 : samples.back().seconds;
    // At least 0.1 s wide, so an empty history shows 0 to 0.1 and a lone sample at 2 s shows 2 to
    // 2.1. Taking front and back relies on samples being in time order.
    FTime->setRange(first, std::max(last, first + 0.1));
    // Both scales span the same positions, so the two curves lie on each other: one line that
    // reads in units on the left and in degrees on the right.
    const std::int32_t margin = std::max(50, (high - low) / 10);
    // For 7500 to 9000 the margin is 150, giving 7350 to 9150 here and -5.0625 to 55.6875 degrees
    // below. The minimum of 50 keeps a flat line off the edges.
    FPositionAxis->setRange(low - margin, high + margin);
    FAngleAxis->setRange(PositionDegrees(low - margin), PositionDegrees(high + margin));
}

void PlotWindow::ShowOutcome(const QString& text) {
    FOutcome->setText(text);
}

QString PlotWindow::Outcome() const {
    return FOutcome->text();
}

void PlotWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Refresh();
}

void PlotWindow::Step() {
    // Calling an empty std::function would throw.
    if (!StepRequested)
        return;
    const QString refused = StepRequested(Target->text());
    if (!refused.isEmpty())
        ShowOutcome(refused);
}

void PlotWindow::Export(const QString& filter, bool (PlotWindow::*write)(const QString&)) {
    // An unset callback counts as a cancel. The writer's result can be dropped because it reports
    // its own outcome.
    const QString path = ExportPath ? ExportPath(filter) : QString();
    if (!path.isEmpty())
        (this->*write)(path);
}

bool PlotWindow::ExportCsv(const QString& path) {
    // QSaveFile replaces the target only on commit, so a failed export leaves an existing file as
    // it was.
    QSaveFile file(path);
    const std::string csv = FHistory.Csv();
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(csv.data(), static_cast<qint64>(csv.size())) != qint64(csv.size()) ||
        !file.commit()) {
        ShowOutcome(tr("%1 に保存できません: %2").arg(path, file.errorString()));
        return false;
    }
    ShowOutcome(tr("%1 に保存しました").arg(path));
    return true;
}

bool PlotWindow::ExportPng(const QString& path) {
    // Grabs just the chart view, at its current on-screen size, without the controls. The explicit
    // format makes the path's extension irrelevant.
    if (!View->grab().save(path, "PNG")) {
        ShowOutcome(tr("%1 に保存できません").arg(path));
        return false;
    }
    ShowOutcome(tr("%1 に保存しました").arg(path));
    return true;
}
