// TForm1: the position plot. The MOVE panel's right-click menu opens it; FREE's poll feeds it,
// and its step test runs here, through the window's one exchange at a time: a reading that falls
// into another exchange's wait is skipped, never sent in between.
#include "varnello/protocol/QlxProtocol.h"
#include "varnello/protocol/ServoStatus.h"
#include "window/form/ErrorReport.h"
#include "window/form/TypedNumber.h"
#include "window/form/Varnello15_u.h"
#include "window/plot/PlotWindow.h"

#include <QMenu>

using namespace varnello;

namespace {
constexpr int kStepIntervalMs = 10;
// The output has arrived when ten readings in a row (100 ms) find it at the same place; a test
// that never settles ends after three seconds.
constexpr int kStillReadings = 10;
constexpr qint64 kStepLimitMs = 3000;

QString StatusText(ServoStatus status) {
    const std::string_view text = ServoStatusText(status);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
} // namespace

void TForm1::ConnectPlotHandlers() {
    MoveMenu = new QMenu(this);
    MoveMenu->setObjectName(QStringLiteral("MoveMenu"));
    PlotAction = MoveMenu->addAction(tr("位置のグラフ..."));
    PlotAction->setObjectName(QStringLiteral("PlotAction"));
    MovePanel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(MovePanel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { MoveMenu->popup(MovePanel->mapToGlobal(at)); });
    connect(PlotAction, &QAction::triggered, this,
            [this] { RunHandler([this] { OpenPositionPlot(); }); });

    FStepTimer = new QTimer(this);
    FStepTimer->setTimerType(Qt::PreciseTimer);
    FStepTimer->setInterval(kStepIntervalMs);
    connect(FStepTimer, &QTimer::timeout, this, [this] { RunHandler([this] { StepTestTick(); }); });
}

void TForm1::OpenPositionPlot() {
    if (!PositionPlot) {
        PositionPlot = new PlotWindow(FHistory, this);
        PositionPlot->StepRequested = [this](const QString& typed) {
            QString refused;
            RunHandler([&] { refused = StepTest(typed); });
            return refused;
        };
    }
    PositionPlot->show();
    PositionPlot->raise();
    PositionPlot->activateWindow();
}

void TForm1::RecordPosition(std::int32_t position) {
    if (!FRunClock.isValid())
        FRunClock.start();
    FHistory.Add({static_cast<double>(FRunClock.nsecsElapsed()) / 1e9, position});
    if (PositionPlot)
        PositionPlot->Refresh();
}

QString TForm1::StepTest(const QString& typed) {
    if (FStep)
        return tr("ステップ応答の測定中です");
    const std::int32_t target = TypedNumber(typed, -1);
    if (target < qlx::kMinPosition || target > qlx::kMaxPosition)
        return tr("目標は 0〜16383 の数で入力してください");
    if (!IdSelected())
        return tr("IDを選択してください");
    if (HeldBack([this, typed] { StepTest(typed); }))
        return {};
    UntickFree(); // a FREE poll would free the output in the middle of the test
    ApplyBitRate(CommRate->currentIndex());
    FStep = StepRun{SelectedAddress(), target};
    FHistory.Clear();
    FRunClock.start();
    Move->SetPosition(target / 10);
    if (PositionPlot)
        PositionPlot->ShowOutcome(tr("測定中..."));
    StepTestTick(); // sends the target now; each reading sends it again and reports the position
    if (FStep)
        FStepTimer->start();
    return {};
}

void TForm1::StepTestTick() {
    if (!FStep || FServo->Busy())
        return;
    std::int32_t reported = 0;
    const ServoStatus status = FServo->Move(FStep->at, FStep->target, reported);
    if (status == ServoStatus::Busy)
        return;
    if (status != ServoStatus::Ok)
        return EndStepTest(tr("ステップ応答が途中で止まりました: %1").arg(StatusText(status)));
    RecordPosition(reported);
    StepRun& run = *FStep;
    run.still = reported == run.last ? run.still + 1 : 0;
    run.last = reported;
    ++run.samples;
    if (run.still >= kStillReadings || FRunClock.elapsed() >= kStepLimitMs)
        EndStepTest(tr("ステップ応答: %1 点、%2 秒")
                        .arg(run.samples)
                        .arg(FHistory.Samples().back().seconds, 0, 'f', 2));
}

void TForm1::EndStepTest(const QString& outcome) {
    FStepTimer->stop();
    FStep.reset();
    if (PositionPlot)
        PositionPlot->ShowOutcome(outcome);
    emit StepTestEnded(outcome);
}
