// The position plot end to end: the real window and its plot, the real varnello-sim program on a
// pseudo-terminal, and what the simulated servo received read back from its log.
#include "tests/support/EventLoopWait.h"
#include "tests/support/FileDialogOperator.h"
#include "tests/support/ModalDriver.h"
#include "tests/window/form/SimWindow.h"
#include "window/qt/QtPlotWindow.h"

#include <QCategoryAxis>
#include <QChartView>
#include <QContextMenuEvent>
#include <QDir>
#include <QImage>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

constexpr int kId = 5;
constexpr std::uint8_t kPosition = 0x80 | kId;
constexpr int kTarget = 9500;

#define START(w) START_SIM_WINDOW(w, kId)

// Opens the plot as the operator does: a right-click on the MOVE panel, then the menu's entry.
QtPlotWindow* OpenPlot(TForm1& form) {
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(4, 4));
    QApplication::sendEvent(Q(form.MovePanel), &click);
    if (!Q(form.MoveMenu)->isVisible())
        return nullptr;
    Q(form.PlotAction)->trigger();
    Q(form.MoveMenu)->hide();
    return Q(form.PositionPlot);
}

// Runs a step test to the end from the plot's box and button; the outcome it showed.
QString RunStep(QtPlotWindow& plot, TForm1& form, const QString& target) {
    int ended = 0;
    form.OnStepTestEnded = [&ended](const std::string&) { ++ended; };
    plot.Target->setText(target);
    plot.StepButton->click();
    const bool finished =
        !form.StepTestRunning() || RunEventsUntil([&] { return ended > 0; }, 10000);
    form.OnStepTestEnded = nullptr;
    if (!finished)
        return QStringLiteral("<did not end>");
    return QString::fromStdString(plot.Outcome());
}

// The plot opened and a step test run to its end, so that there are samples to export; null when
// either failed.
QtPlotWindow* PlotAfterAStep(TForm1& form) {
    QtPlotWindow* plot = OpenPlot(form);
    if (!plot || !RunStep(*plot, form, QString::number(kTarget)).startsWith("ステップ応答"))
        return nullptr;
    return plot;
}

// The position frames that carried `target`, with the time the servo took each in.
std::vector<SimProcess::LogLine> StepFrames(const SimWindow& w, int target) {
    std::vector<SimProcess::LogLine> frames;
    for (auto& line : w.Lines("pc"))
        if (line.bytes.size() == 3 && line.bytes[0] == kPosition &&
            FramePosition(AsBytes(line.bytes)) == target)
            frames.push_back(std::move(line));
    return frames;
}

// Each frame the PC sent was answered before the next one went out: no exchange interleaved.
bool OneExchangeAtATime(const SimWindow& w, QString* where) {
    std::string previous;
    for (const auto& line : w.sim.LogLines()) {
        if (line.kind == "pc" && previous == "pc") {
            *where = QString::fromStdString(line.text);
            return false;
        }
        if (line.kind == "pc" || line.kind == "dev")
            previous = line.kind;
    }
    return true;
}

// Why the scale's ticks are not round: each label is its tick's exact value, a whole multiple of
// one step of 1, 2 or 5 times a power of ten, the ticks within the scale; empty when they are.
QString NotRound(QCategoryAxis& axis) {
    const QStringList labels = axis.categoriesLabels();
    if (labels.size() < 2)
        return QStringLiteral("%1 ticks").arg(labels.size());
    const double step = axis.endValue(labels[1]) - axis.endValue(labels[0]);
    const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double mantissa = step / power;
    if (std::abs(mantissa - 1) > 1e-6 && std::abs(mantissa - 2) > 1e-6 &&
        std::abs(mantissa - 5) > 1e-6)
        return QStringLiteral("step %1").arg(step);
    for (const QString& label : labels) {
        const double value = axis.endValue(label);
        if (label.toDouble() != value || (label.startsWith(QStringLiteral("-0")) && value == 0))
            return QStringLiteral("label %1 at %2").arg(label).arg(value, 0, 'g', 17);
        const double steps = value / step;
        if (std::abs(steps - std::round(steps)) > 1e-6)
            return QStringLiteral("%1 is no multiple of %2").arg(label).arg(step);
        if (value < axis.min() - step * 1e-6 || value > axis.max() + step * 1e-6)
            return QStringLiteral("%1 outside %2..%3").arg(label).arg(axis.min()).arg(axis.max());
    }
    return {};
}

} // namespace

class PositionPlotTest : public QObject {
    Q_OBJECT
private slots:
    void rightClickOnTheMovePanelOpensThePlot();
    void stepTestReadsEvery10msUntilTheOutputStands();
    void oneLineOnRoundScales();
    void stepTestWaitsForAnotherExchange();
    void refusedTargetsSendNothing_data();
    void refusedTargetsSendNothing();
    void freeModeFeedsThePlot();
    void exportsCsvAndPng();
    void eachExportGetsItsExtensionInTheDialog();
};

void PositionPlotTest::rightClickOnTheMovePanelOpensThePlot() {
    SimWindow w({"--id", "5"});
    START(w);
    QtPlotWindow* plot = OpenPlot(w.form);
    QVERIFY(plot);
    QVERIFY(plot->isVisible());
    QVERIFY(plot->isWindow());
    QCOMPARE(plot->windowTitle(), QStringLiteral("位置のグラフ"));
    QCOMPARE(OpenPlot(w.form), plot); // one plot window, shown again
    Q(w.form)->close();
    QVERIFY(!plot->isVisible()); // it does not outlive the main window
}

void PositionPlotTest::stepTestReadsEvery10msUntilTheOutputStands() {
    SimWindow w({"--id", "5"});
    START(w);
    QtPlotWindow* plot = OpenPlot(w.form);
    QVERIFY(plot);
    const QString outcome = RunStep(*plot, w.form, QString::number(kTarget));

    const auto frames = StepFrames(w, kTarget);
    const auto& samples = w.form.History().Samples();
    QVERIFY2(outcome.startsWith(QStringLiteral("ステップ応答: %1 点").arg(frames.size())),
             qPrintable(outcome));
    // One reading a frame, the first one sending the target; each answered, in order.
    QCOMPARE(samples.size(), frames.size());
    QVERIFY(frames.size() >= 12); // moving, then ten readings that find it standing
    QCOMPARE(samples.back().position, kTarget);
    QVERIFY(samples.front().position < kTarget);
    for (std::size_t i = 1; i < samples.size(); ++i) {
        QVERIFY(samples[i].position >= samples[i - 1].position);
        QVERIFY(samples[i].seconds > samples[i - 1].seconds);
    }
    // Read on a 10 ms timer, not as fast as the line allows: on average no more than one frame
    // every 10 ms (one tick may come early after a late one).
    const double span = frames.back().seconds - frames.front().seconds;
    QVERIFY2(double(frames.size() - 1) <= span / 0.010 + 1,
             qPrintable(QStringLiteral("%1 frames in %2 s").arg(frames.size()).arg(span)));
    QCOMPARE(Q(w.form.Move)->value(), kTarget / 10);
    QCOMPARE(plot->PositionSeries->count(), int(samples.size()));
    QCOMPARE(plot->PositionSeries->at(int(samples.size()) - 1).y(), double(kTarget));
    QString where;
    QVERIFY2(OneExchangeAtATime(w, &where), qPrintable(where));
}

// One line, the position, on round ticks; the angle scale on the right is the same line read in
// degrees: its ends are the position scale's ends converted.
void PositionPlotTest::oneLineOnRoundScales() {
    SimWindow w({"--id", "5"});
    START(w);
    QtPlotWindow* plot = OpenPlot(w.form);
    QVERIFY(plot);
    QVERIFY(RunStep(*plot, w.form, QString::number(kTarget)).startsWith("ステップ応答"));
    const auto& samples = w.form.History().Samples();
    QChart* chart = plot->View->chart();
    QCOMPARE(chart->series().size(), 1);
    QCOMPARE(chart->series().front(), plot->PositionSeries);
    const auto markers = chart->legend()->markers();
    QCOMPARE(markers.size(), 1);
    QCOMPARE(markers.front()->label(), QStringLiteral("位置"));
    QCOMPARE(chart->axes(Qt::Vertical, plot->PositionSeries), {plot->PositionAxis});
    QCOMPARE(plot->AngleAxis->alignment(), Qt::AlignRight);

    for (QCategoryAxis* axis : {plot->TimeAxis, plot->PositionAxis, plot->AngleAxis}) {
        const QString why = NotRound(*axis);
        QVERIFY2(why.isEmpty(), qPrintable(axis->titleText() + ": " + why));
    }
    // Time and position start and end on a tick, and hold every sample, off the frame.
    for (QCategoryAxis* axis : {plot->TimeAxis, plot->PositionAxis}) {
        const QStringList labels = axis->categoriesLabels();
        QCOMPARE(axis->endValue(labels.front()), axis->min());
        QCOMPARE(axis->endValue(labels.back()), axis->max());
    }
    for (const PositionSample& sample : samples) {
        QVERIFY(plot->PositionAxis->min() < sample.position);
        QVERIFY(sample.position < plot->PositionAxis->max());
        QVERIFY(plot->TimeAxis->min() <= sample.seconds);
        QVERIFY(sample.seconds <= plot->TimeAxis->max());
    }
    QCOMPARE(plot->AngleAxis->min(), (plot->PositionAxis->min() - 7500) * 0.03375);
    QCOMPARE(plot->AngleAxis->max(), (plot->PositionAxis->max() - 7500) * 0.03375);

    // Another test sets the scales anew, with none of the old ticks left over.
    const QStringList before = plot->PositionAxis->categoriesLabels();
    QVERIFY(RunStep(*plot, w.form, QStringLiteral("4000")).startsWith("ステップ応答"));
    const QStringList after = plot->PositionAxis->categoriesLabels();
    QVERIFY(after != before);
    QVERIFY2(NotRound(*plot->PositionAxis).isEmpty(), qPrintable(NotRound(*plot->PositionAxis)));
    QCOMPARE(plot->PositionAxis->endValue(after.front()), plot->PositionAxis->min());
    QVERIFY(plot->PositionAxis->min() < 4000);
}

// READ clicked in the middle of a step test runs between two readings; readings that fall into
// its exchanges are skipped. Nothing is ever sent while another exchange waits.
void PositionPlotTest::stepTestWaitsForAnotherExchange() {
    SimWindow w({"--id", "5"});
    START(w);
    // A slow output under the speed in force, so READ falls well inside the test.
    TypeInto(w.form.Speed_E, QStringLiteral("20"));
    QTest::keyClick(Q(w.form.Speed_E), Qt::Key_Return);
    QtPlotWindow* plot = OpenPlot(w.form);
    QVERIFY(plot);
    QTimer::singleShot(40, Q(w.form), [&] { Q(w.form.READ_BTN)->click(); });
    const QString outcome = RunStep(*plot, w.form, QStringLiteral("11000"));
    QVERIFY2(outcome.startsWith(QStringLiteral("ステップ応答")), qPrintable(outcome));
    // The memory read went out between two readings of the test.
    const auto read = w.Frames(0xA0 | kId, 0x00);
    const auto frames = StepFrames(w, 11000);
    QCOMPARE(int(read.size()), 1);
    double readAt = -1;
    for (const auto& line : w.Lines("pc"))
        if (line.bytes.size() == 2 && line.bytes[0] == (0xA0 | kId) && line.bytes[1] == 0)
            readAt = line.seconds;
    QVERIFY(frames.front().seconds < readAt && readAt < frames.back().seconds);
    QString where;
    QVERIFY2(OneExchangeAtATime(w, &where), qPrintable(where));
}

void PositionPlotTest::refusedTargetsSendNothing_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("outcome");
    const QString range = QStringLiteral("目標は 0〜16383 の数で入力してください");
    QTest::newRow("not a number") << "abc" << kId << range;
    QTest::newRow("empty") << "" << kId << range;
    QTest::newRow("below the command") << "-1" << kId << range;
    QTest::newRow("beyond the command") << "16384" << kId << range;
    QTest::newRow("no ID") << "9000" << -1 << QStringLiteral("IDを選択してください");
}

void PositionPlotTest::refusedTargetsSendNothing() {
    QFETCH(QString, target);
    QFETCH(int, id);
    QFETCH(QString, outcome);
    SimWindow w({"--id", "5"});
    START(w);
    w.ChooseId(id);
    QtPlotWindow* plot = OpenPlot(w.form);
    QVERIFY(plot);
    const std::size_t sent = w.SentLineCount();
    QCOMPARE(RunStep(*plot, w.form, target), outcome);
    QVERIFY(!w.form.StepTestRunning());
    QTest::qWait(50);
    QCOMPARE(w.SentLineCount(), sent);
    if (id < 0)
        QCOMPARE(Q(w.form)->windowTitle(), Caption(QStringLiteral("ＩＤを選択してください")));
}

void PositionPlotTest::freeModeFeedsThePlot() {
    SimWindow w({"--id", "5"});
    START(w);
    QtPlotWindow* plot = OpenPlot(w.form);
    QVERIFY(plot);
    Q(w.form.Free)->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.form.History().Samples().size() >= 3, 5000);
    Q(w.form.Free)->click();
    const auto& samples = w.form.History().Samples();
    QCOMPARE(Q(w.form.Move)->value(), samples.back().position / 10);
    QCOMPARE(plot->PositionSeries->count(), int(samples.size()));
    // Each sample is one FREE poll the servo answered: a position frame carrying 0.
    QCOMPARE(int(w.Frames(kPosition, 0).size()), int(samples.size()));
}

void PositionPlotTest::exportsCsvAndPng() {
    SimWindow w({"--id", "5"});
    START(w);
    QtPlotWindow* plot = PlotAfterAStep(w.form);
    QVERIFY(plot);
    QTemporaryDir dir;
    QString asked;
    const auto answer = [&](const QString& name) {
        plot->ExportPath = [&asked, name](const std::string& filter, const std::string& extension) {
            asked = QString::fromStdString(filter + " " + extension);
            return name.toStdString();
        };
    };

    answer(dir.filePath("step.csv"));
    plot->CsvButton->click();
    QCOMPARE(asked, QStringLiteral("CSV (*.csv) .csv"));
    QFile csv(dir.filePath("step.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = csv.readAll().split('\n');
    QCOMPARE(rows.first(), QByteArray("time_s,position,angle_deg"));
    QCOMPARE(rows.size(), int(w.form.History().Samples().size()) + 2); // header, rows, "" after LF
    const QList<QByteArray> last = rows[rows.size() - 2].split(',');
    QCOMPARE(last.size(), 3);
    QCOMPARE(last[1].toInt(), kTarget);
    QCOMPARE(last[2], QByteArray::number((kTarget - 7500) * 0.03375, 'f', 4));
    QVERIFY(QString::fromStdString(plot->Outcome()).contains("step.csv"));

    answer(dir.filePath("step.png"));
    plot->PngButton->click();
    QCOMPARE(asked, QStringLiteral("PNG (*.png) .png"));
    const QImage picture(dir.filePath("step.png"));
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), plot->View->size());

    // A place that cannot be written: said under the plot, no file.
    answer(dir.filePath("missing/step.csv"));
    plot->CsvButton->click();
    const QString failed = QString::fromStdString(plot->Outcome());
    // The file is named once, and the reason follows it.
    QCOMPARE(failed, dir.filePath("missing/step.csv") +
                         QStringLiteral(" に保存できません: no such file or directory"));
    QVERIFY(!QFile::exists(dir.filePath("missing/step.csv")));
    answer(dir.filePath("missing/step.png"));
    plot->PngButton->click();
    QCOMPARE(QString::fromStdString(plot->Outcome()),
             dir.filePath("missing/step.png") +
                 QStringLiteral(" に保存できません: no such file or directory"));
    QVERIFY(!QFile::exists(dir.filePath("missing")));
    // Only the two exports are in the folder: no temporary left beside them.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
             QStringList({"step.csv", "step.png"}));
}

// The real save dialog: a name typed without an extension is written with the export's, and the
// replace question is about that file. Saving the CSV and then the PNG as "step1" asks nothing.
void PositionPlotTest::eachExportGetsItsExtensionInTheDialog() {
    SimWindow w({"--id", "5"});
    START(w);
    QtPlotWindow* plot = PlotAfterAStep(w.form);
    QVERIFY(plot);
    QTemporaryDir dir;
    const struct {
        QPushButton* button;
        QMessageBox::StandardButton answer;
        QString prompt; // empty: none
        QString outcome;
    } steps[] = {
        {plot->CsvButton, QMessageBox::Yes, {}, dir.filePath("step1.csv") + " に保存しました"},
        {plot->PngButton, QMessageBox::Yes, {}, dir.filePath("step1.png") + " に保存しました"},
        // Again: now the file of that extension exists, and the question names it.
        {plot->CsvButton, QMessageBox::No, "step1.csv already exists", {}},
        {plot->PngButton, QMessageBox::No, "step1.png already exists", {}},
    };
    for (const auto& step : steps) {
        plot->ShowOutcome({});
        FileDialogOperator person(dir.filePath("step1"), 1, step.answer);
        ModalDriver driver([&](QWidget* window) { return person.Step(window); });
        step.button->click();
        QVERIFY(!driver.timedOut());
        QCOMPARE(person.shownFilters, QStringList{step.button == plot->CsvButton
                                                      ? QStringLiteral("CSV (*.csv) (*.csv)")
                                                      : QStringLiteral("PNG (*.png) (*.png)")});
        QCOMPARE(person.prompts.size(), step.prompt.isEmpty() ? 0 : 1);
        if (!step.prompt.isEmpty())
            QVERIFY2(person.prompts[0].contains(step.prompt), qPrintable(person.prompts[0]));
        QCOMPARE(QString::fromStdString(plot->Outcome()), step.outcome);
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
             QStringList({"step1.csv", "step1.png"}));
    QVERIFY(!QImage(dir.filePath("step1.png")).isNull());
}

int main(int argc, char** argv) {
    // Qt's dialog remembers folders in its settings: keep them out of the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    PositionPlotTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "position_plot_test.moc"
