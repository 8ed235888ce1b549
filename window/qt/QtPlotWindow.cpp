// The position plot drawn with Qt Charts.
#include "window/qt/QtPlotWindow.h"

#include "window/translations/Translation.h"

#include <QChart>
#include <QChartView>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPen>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

namespace {
template <class Widget> Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}
} // namespace

QtPlotWindow::QtPlotWindow(const PositionHistory& history, QWidget* owner)
    : QWidget(owner, Qt::Window), TPlotWindow(history) {
    setObjectName(QStringLiteral("PositionPlot"));
    setWindowTitle(ToQt(Tr("PlotWindow", "位置のグラフ")));
    resize(640, 420);

    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignBottom);
    PositionSeries = new QLineSeries;
    PositionSeries->setName(ToQt(Tr("PlotWindow", "位置")));
    AngleSeries = new QLineSeries;
    AngleSeries->setName(ToQt(Tr("PlotWindow", "角度 [°]")));
    chart->addSeries(PositionSeries);
    chart->addSeries(AngleSeries);
    // The angle lies on the position (below): dashed, so both show.
    QPen dashed = AngleSeries->pen();
    dashed.setStyle(Qt::DashLine);
    AngleSeries->setPen(dashed);
    FTime = new QValueAxis;
    FTime->setTitleText(ToQt(Tr("PlotWindow", "時間 [s]")));
    FPositionAxis = new QValueAxis;
    FPositionAxis->setTitleText(ToQt(Tr("PlotWindow", "位置")));
    FPositionAxis->setLabelFormat(QStringLiteral("%d"));
    FAngleAxis = new QValueAxis;
    FAngleAxis->setTitleText(ToQt(Tr("PlotWindow", "角度 [°]")));
    chart->addAxis(FTime, Qt::AlignBottom);
    chart->addAxis(FPositionAxis, Qt::AlignLeft);
    chart->addAxis(FAngleAxis, Qt::AlignRight);
    for (QLineSeries* series : {PositionSeries, AngleSeries})
        series->attachAxis(FTime);
    PositionSeries->attachAxis(FPositionAxis);
    AngleSeries->attachAxis(FAngleAxis);
    View = Named(new QChartView(chart, this), "PlotView");
    View->setRenderHint(QPainter::Antialiasing);

    Target = Named(new QLineEdit(this), "StepTarget");
    Target->setMaximumWidth(80);
    StepButton = Named(new QPushButton(ToQt(Tr("PlotWindow", "ステップ")), this), "StepButton");
    CsvButton = Named(new QPushButton(ToQt(Tr("PlotWindow", "CSV保存...")), this), "CsvButton");
    PngButton = Named(new QPushButton(ToQt(Tr("PlotWindow", "PNG保存...")), this), "PngButton");
    FOutcome = Named(new QLabel(this), "PlotOutcome");

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(ToQt(Tr("PlotWindow", "目標")), this));
    controls->addWidget(Target);
    controls->addWidget(StepButton);
    controls->addStretch();
    controls->addWidget(CsvButton);
    controls->addWidget(PngButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(View, 1);
    layout->addWidget(FOutcome);

    const auto step = [this] { Step(Target->text().toStdString()); };
    connect(StepButton, &QPushButton::clicked, this, step);
    connect(Target, &QLineEdit::returnPressed, this, step);
    connect(CsvButton, &QPushButton::clicked, this, [this] { ExportCsvAsked(); });
    connect(PngButton, &QPushButton::clicked, this, [this] { ExportPngAsked(); });
    ExportPath = [this](const std::string& filter) {
        return QFileDialog::getSaveFileName(this, windowTitle(), QString(),
                                            QString::fromStdString(filter), nullptr,
                                            QFileDialog::DontUseNativeDialog)
            .toStdString();
    };
}

void QtPlotWindow::Refresh() {
    if (!isVisible())
        return;
    const auto& samples = FHistory.Samples();
    QList<QPointF> positions, angles;
    positions.reserve(static_cast<qsizetype>(samples.size()));
    angles.reserve(static_cast<qsizetype>(samples.size()));
    std::int32_t low = 7500, high = 7500;
    for (const PositionSample& sample : samples) {
        positions.append({sample.seconds, double(sample.position)});
        angles.append({sample.seconds, PositionDegrees(sample.position)});
        low = std::min(low, sample.position);
        high = std::max(high, sample.position);
    }
    PositionSeries->replace(positions);
    AngleSeries->replace(angles);
    const double first = samples.empty() ? 0 : samples.front().seconds;
    const double last = samples.empty() ? 0 : samples.back().seconds;
    FTime->setRange(first, std::max(last, first + 0.1));
    // Both scales span the same positions, so the two curves lie on each other: one line that
    // reads in units on the left and in degrees on the right.
    const std::int32_t margin = std::max(50, (high - low) / 10);
    FPositionAxis->setRange(low - margin, high + margin);
    FAngleAxis->setRange(PositionDegrees(low - margin), PositionDegrees(high + margin));
}

void QtPlotWindow::Show() {
    show();
    raise();
    activateWindow();
}

void QtPlotWindow::ShowOutcome(const std::string& text) {
    FOutcome->setText(QString::fromStdString(text));
}

std::string QtPlotWindow::Outcome() const {
    return FOutcome->text().toStdString();
}

void QtPlotWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Refresh();
}

bool QtPlotWindow::ExportPng(const std::string& path) {
    if (!View->grab().save(QString::fromStdString(path), "PNG")) {
        ShowOutcome(FormatText(Tr("PlotWindow", "%1 に保存できません"), {path}));
        return false;
    }
    ShowOutcome(FormatText(Tr("PlotWindow", "%1 に保存しました"), {path}));
    return true;
}
