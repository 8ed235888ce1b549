// TForm1: the operations that talk to the device — detection, ID and rate writes, version,
// offset, and the parameter read and write — and the steps they share.
#include "varnello/angles/Angles.h"
#include "varnello/servo/ServoOperations.h"
#include "window/controls/ErrorReport.h"
#include "window/controls/WidgetSet.h"
#include "window/dialogs/PlainMessage.h"
#include "window/dialogs/keikoku_u.h"
#include "window/form/OnExit.h"
#include "window/form/TypedNumber.h"
#include "window/form/Varnello15_u.h"
#include "window/translations/Translation.h"

using namespace varnello;

namespace {
constexpr int kOffsetFailurePauseMs = 200;
// How often an operation held back behind an exchange looks again.
constexpr int kHeldBackRetryMs = 10;

} // namespace

// ---- Shared steps

bool TForm1::IdSelected() {
    if (IdNumber->ItemIndex() >= 1)
        return true;
    SetStatus(Tr("TForm1", "ＩＤを選択してください"));
    return false;
}

ServoAddress TForm1::SelectedAddress() const {
    return {IdNumber->ItemIndex() - 1, RateOfRow(CommRate->ItemIndex())};
}

void TForm1::ShowWriteRefusal() {
    ExecWriteRefusal(); // the operator only acknowledges it; the result is not looked at
}

void TForm1::UntickFree() {
    SetChecked(Free, false); // runs FreeClick, which stops the poll, only when it was ticked
}

void TForm1::CommitTyping() {
    // The box that has the focus loses it, and its leave handler commits or restores its text.
    Panel1->SetFocus();
}

bool TForm1::HeldBack(std::function<void()> operation) {
    if (!FServo->Busy())
        return false;
    Widgets().CallLater(kHeldBackRetryMs, FAlive, [this, operation = std::move(operation)] {
        RunHandler([&] {
            if (!HeldBack(operation))
                operation();
        });
    });
    return true;
}

int TForm1::DetectDevice() {
    DetectedServo found;
    const ServoStatus status = FServo->Detect(RateOfRow(CommRate->ItemIndex()), found);
    // What was found is shown even when a later read failed.
    if (found.address) {
        CommRate->SetItemIndex(RateIndexOf(found.address->bitRate));
        IdNumber->SetItemIndex(found.address->id + 1);
    }
    if (!found.image.empty()) {
        VER_E->SetText(std::to_string(found.version));
        ImageToControls(found.image);
    }
    ShowLiveValues(found.live);
    if (status != ServoStatus::Ok)
        return kDetectFailed;
    return found.slave ? kDetectSlave : kDetectComplete;
}

void TForm1::ApplyBitRate(int rateIndex) {
    FServo->ApplyRate(RateOfRow(rateIndex)); // left alone while an exchange waits
}

void TForm1::ShowLiveValues(const LiveValues& live) {
    if (live.position)
        Move->SetPosition(MoveFromPosition(*live.position));
    if (live.stretch)
        Stretch->SetPosition(*live.stretch);
    if (live.speed)
        Speed->SetPosition(*live.speed);
}

// ---- Handlers

void TForm1::IdNumberCloseUp() {
    UntickFree();
    if (IdNumber->ItemIndex() != 0)
        return;
    const int result = DetectDevice();
    if (result == kDetectFailed) {
        SetStatus("ID>READ NG");
        return;
    }
    SetStatus("ID>READ OK");
    if (result == kDetectSlave)
        ShowPlainMessage(
            Tr("TForm1", "スレーブなので、ストレッチ・スピード・ポジションは読み取っていません"));
}

void TForm1::WRID_BTNClick() {
    UntickFree();
    if (!IdSelected())
        return;
    if (FServo->WriteId(SelectedAddress()) == ServoStatus::Ok) {
        SetStatus("ID>WRITE OK");
        return;
    }
    IdNumber->SetItemIndex(0); // a selection by code starts no detection
    SetStatus("ID>WRITE NG");
}

void TForm1::RATE_BTNClick() {
    UntickFree();
    const std::int32_t chosen = RateOfRow(CommRate->ItemIndex());
    ServoAddress found;
    if (FServo->FindServo(chosen, found) != ServoStatus::Ok)
        return; // no device at any rate: the caption stays at the base title
    IdNumber->SetItemIndex(found.id + 1);
    // The device is reached at the rate it has now; the rate chosen in the list is written.
    SetStatus(FServo->WriteRate(found, chosen) == ServoStatus::Ok ? "RATE>WRITE OK"
                                                                  : "RATE>WRITE NG");
}

void TForm1::VER_BTNClick() {
    if (!IdSelected())
        return;
    std::int32_t version = 0;
    if (FServo->ReadVersion(SelectedAddress(), version) == ServoStatus::Ok) {
        VER_E->SetText(std::to_string(version));
        SetStatus("VER>READ OK");
    } else {
        VER_E->Clear();
        SetStatus("VER>READ NG");
    }
}

void TForm1::OFFSET_BTNClick(TSpeedButton* Sender) {
    if (!IdSelected())
        return;
    // No input until the step is done; the window comes back on every way out, with the focus
    // where it was (an edit box keeps what is being typed in it).
    TControl* focused = Window->ActiveControl();
    Window->SetEnabled(false);
    const OnExit enable{[this, focused] {
        Window->SetEnabled(true);
        if (focused)
            focused->SetFocus();
    }};
    const int direction = Sender == OFFSET_INC ? +1 : Sender == OFFSET_DEC ? -1 : 0;
    std::optional<std::int32_t> written;
    const ServoStatus status =
        FServo->StepOffset(SelectedAddress(), OFFSET_E->Tag, direction, written);
    if (written) { // the read succeeded: the box shows the step even when the write failed
        OFFSET_E->Tag = *written;
        OFFSET_E->SetText(std::to_string(*written));
    }
    if (status == ServoStatus::Ok) {
        SetStatus("OFFSET>WRITE OK");
        return;
    }
    WaitMs(kOffsetFailurePauseMs);
    SetStatus("OFFSET>WRITE NG");
}

void TForm1::OFFSET_EKeyPress(int Key) {
    if (!IdSelected())
        return;
    // Each character sets the line: a FREE poll goes on at that rate, a refused rate is reported.
    ApplyBitRate(CommRate->ItemIndex());
    if (Key != VK_RETURN)
        return;
    std::int32_t written = 0;
    if (FServo->SetOffset(SelectedAddress(), TypedNumber(OFFSET_E->Text(), OFFSET_E->Tag),
                          written) != ServoStatus::Ok) {
        SetStatus("NG");
        return;
    }
    OFFSET_E->Tag = written;
    OFFSET_E->SetText(std::to_string(written));
    SetStatus("OK");
}

void TForm1::OFFSET_EExit() {
    OFFSET_E->SetText(std::to_string(OFFSET_E->Tag));
}

bool TForm1::StartParameterExchange() {
    CommitTyping();
    UntickFree();
    return IdSelected();
}

void TForm1::READ_BTNClick() {
    if (!StartParameterExchange())
        return;
    const ServoAddress at = SelectedAddress();
    std::string image;
    if (FServo->ReadParameters(at, image) != ServoStatus::Ok) {
        SetStatus("QLX>READ NG");
        return;
    }
    ImageToControls(image);
    // A slave's live values are not read; what was set before a failing read stays.
    if (!SLAVE_OFF->Checked()) {
        SetStatus("QLX>READ OK");
        return;
    }
    LiveValues live;
    const ServoStatus status = FServo->ReadLive(at, live);
    ShowLiveValues(live);
    SetStatus(status == ServoStatus::Ok ? "QLX>READ OK" : "QLX>READ NG");
}

void TForm1::PROGRAM_BTNClick() {
    if (!StartParameterExchange())
        return;
    const ServoStatus status = FServo->Program(SelectedAddress(), ControlValues(), false);
    if (status == ServoStatus::GuardTestFailed)
        ShowWriteRefusal();
    SetStatus(status == ServoStatus::Ok ? "QLX>WRITE OK" : "QLX>WRITE NG");
}
