// TForm1: the position plot. The MOVE panel's right-click menu opens it; FREE's poll feeds it,
// and its step test runs here, through the window's one exchange at a time: a reading that falls
// into another exchange's wait is skipped, never sent in between.
#include "varnello/angles/Angles.h"
#include "varnello/protocol/QlxProtocol.h"
#include "varnello/protocol/ServoStatus.h"
#include "window/controls/ErrorReport.h"
#include "window/controls/WidgetSet.h"
#include "window/form/TypedNumber.h"
#include "window/form/Varnello15_u.h"
#include "window/plot/PlotWindow.h"
#include "window/translations/Translation.h"

using namespace varnello;

namespace {
constexpr int kStepIntervalMs = 10;
// The output has arrived when ten readings in a row (100 ms) find it at the same place; a test
// that never settles ends after three seconds.
constexpr int kStillReadings = 10;
constexpr double kStepLimitSeconds = 3.0;

} // namespace

void TForm1::CreatePlotMenu() {
    MoveMenu = Widgets().CreatePopupMenu(*Window, "MoveMenu");
    PlotAction = MoveMenu->AddItem("PlotAction", Tr("TForm1", "位置のグラフ..."));
    MovePanel->PopupMenu = MoveMenu;
    PlotAction->OnClick = [this] { RunHandler([this] { OpenPositionPlot(); }); };

    FStepTimer = Widgets().CreateTimer(*Window, "StepTimer");
    FStepTimer->SetPrecise(true);
    FStepTimer->SetInterval(kStepIntervalMs);
    FStepTimer->OnTimer = [this] { RunHandler([this] { StepTestTick(); }); };
}

void TForm1::OpenPositionPlot() {
    if (!PositionPlot) {
        PositionPlot = Widgets().CreatePlotWindow(*Window, FHistory);
        PositionPlot->StepRequested = [this](const std::string& typed) {
            std::string refused;
            RunHandler([&] { refused = StepTest(typed); });
            return refused;
        };
    }
    PositionPlot->Show();
}

double TForm1::RunSeconds() const {
    return FRunClock ? std::chrono::duration<double>(std::chrono::steady_clock::now() - *FRunClock)
                           .count()
                     : 0.0;
}

void TForm1::RecordPosition(std::int32_t position) {
    if (!FRunClock)
        FRunClock = std::chrono::steady_clock::now();
    FHistory.Add({RunSeconds(), position});
    if (PositionPlot)
        PositionPlot->Refresh();
}

std::string TForm1::StepTest(const std::string& typed) {
    if (FStep)
        return Tr("TForm1", "ステップ応答の測定中です");
    const std::int32_t target = TypedNumber(typed, -1);
    if (target < qlx::kMinPosition || target > qlx::kMaxPosition)
        return Tr("TForm1", "目標は 0〜16383 の数で入力してください");
    if (!IdSelected())
        return Tr("TForm1", "IDを選択してください");
    if (HeldBack([this, typed] { StepTest(typed); }))
        return {};
    UntickFree(); // a FREE poll would free the output in the middle of the test
    // A rate the port refuses ends the request here, before the test has begun.
    ApplyBitRate(CommRate->ItemIndex());
    FStep = StepRun{SelectedAddress(), target};
    FHistory.Clear();
    FRunClock = std::chrono::steady_clock::now();
    Move->SetPosition(MoveFromPosition(target));
    if (PositionPlot)
        PositionPlot->ShowOutcome(Tr("TForm1", "測定中..."));
    StepTestTick(); // sends the target now; each reading sends it again and reports the position
    if (FStep)
        FStepTimer->Start();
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
        return EndStepTest(FormatText(Tr("TForm1", "ステップ応答が途中で止まりました: %1"),
                                      {std::string(ServoStatusText(status))}));
    RecordPosition(reported);
    StepRun& run = *FStep;
    run.still = reported == run.last ? run.still + 1 : 0;
    run.last = reported;
    ++run.samples;
    if (run.still >= kStillReadings || RunSeconds() >= kStepLimitSeconds)
        EndStepTest(FormatText(
            Tr("TForm1", "ステップ応答: %1 点、%2 秒"),
            {std::to_string(run.samples), FixedDecimals(FHistory.Samples().back().seconds, 2)}));
}

void TForm1::EndStepTest(const std::string& outcome) {
    FStepTimer->Stop();
    FStep.reset();
    if (PositionPlot)
        PositionPlot->ShowOutcome(outcome);
    if (OnStepTestEnded)
        OnStepTestEnded(outcome);
}
