// The position plot drawn with Qt Charts.
#include "window/qt/QtPlotWindow.h"

#include "window/plot/PlotAxes.h"
#include "window/qt/QtFileDialog.h"
#include "window/translations/Translation.h"

#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
template <class Widget> Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}

QCategoryAxis* NewScale(const std::string& title) {
    auto* axis = new QCategoryAxis;
    axis->setTitleText(ToQt(title));
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // The chart would cut a category scale's labels to "..." when they stand closer than their
    // width; round ticks always leave them room.
    axis->setTruncateLabels(false);
    return axis;
}

void SetScale(QCategoryAxis& axis, const AxisScale& scale) {
    for (const QString& label : axis.categoriesLabels())
        axis.remove(label);
    axis.setRange(scale.low, scale.high);
    axis.setStartValue(scale.low);
    for (const AxisTick& tick : scale.ticks)
        axis.append(ToQt(tick.label), tick.value);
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
    chart->addSeries(PositionSeries);
    TimeAxis = NewScale(Tr("PlotWindow", "時間 [s]"));
    PositionAxis = NewScale(Tr("PlotWindow", "位置"));
    AngleAxis = NewScale(Tr("PlotWindow", "角度 [°]"));
    chart->addAxis(TimeAxis, Qt::AlignBottom);
    chart->addAxis(PositionAxis, Qt::AlignLeft);
    chart->addAxis(AngleAxis, Qt::AlignRight);
    // Its ticks fall between the position's: one grid is enough to read by.
    AngleAxis->setGridLineVisible(false);
    PositionSeries->attachAxis(TimeAxis);
    PositionSeries->attachAxis(PositionAxis);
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
    ExportPath = [this](const std::string& filter, const std::string& extension) {
        QtFileDialog dialog(this, "PlotExport", TFileDialog::Kind::Save);
        dialog.Filter = filter + "|*" + extension;
        dialog.Options = ofOverwritePrompt | ofPathMustExist | ofHideReadOnly | ofNoChangeDir;
        // The replace question names the file that will be written, extension and all.
        dialog.NameToWrite = [extension](const std::string& typed, int) {
            return ExportFileName(typed, extension);
        };
        return dialog.Execute() ? dialog.FileName : std::string();
    };
}

void QtPlotWindow::Refresh() {
    if (!isVisible())
        return;
    const auto& samples = FHistory.Samples();
    QList<QPointF> positions;
    positions.reserve(static_cast<qsizetype>(samples.size()));
    for (const PositionSample& sample : samples)
        positions.append({sample.seconds, double(sample.position)});
    PositionSeries->replace(positions);
    const PlotAxes axes = AxesFor(FHistory);
    SetScale(*TimeAxis, axes.time);
    SetScale(*PositionAxis, axes.position);
    SetScale(*AngleAxis, axes.angle);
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
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !View->grab().save(&buffer, "PNG"))
        return ExportFailed(path, "the picture could not be encoded as PNG");
    return WriteExport(path, png.toStdString());
}
