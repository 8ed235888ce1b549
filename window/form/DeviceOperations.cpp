// TForm1: the operations that talk to the device — detection, ID and rate writes, version,
// offset, and the parameter read and write — and the steps they share.
#include "varnello/servo/ServoOperations.h"
#include "window/dialogs/keikoku_u.h"
#include "window/form/ErrorReport.h"
#include "window/form/PlainMessage.h"
#include "window/form/StatusLine.h"
#include "window/form/TypedNumber.h"
#include "window/form/Varnello15_u.h"

#include <QApplication>
#include <QPointer>
#include <QScopeGuard>

using namespace varnello;

namespace {
constexpr int kOffsetFailurePauseMs = 200;
} // namespace

// ---- Shared steps

bool TForm1::IdSelected() {
    if (IdNumber->currentIndex() >= 1)
        return true;
    SetStatus(tr("ＩＤを選択してください"));
    return false;
}

ServoAddress TForm1::SelectedAddress() const {
    return {IdNumber->currentIndex() - 1, RateOfRow(CommRate->currentIndex())};
}

void TForm1::ShowWriteRefusal() {
    ExecWriteRefusal(); // the operator only acknowledges it; the result is not looked at
}

void TForm1::UntickFree() {
    SetChecked(Free, false); // runs FreeClick, which stops the poll, only when it was ticked
}

void TForm1::CommitTyping() {
    // The box that has the focus loses it, and its leave handler commits or restores its text.
    Panel1->setFocus(Qt::OtherFocusReason);
}

bool TForm1::HeldBack(std::function<void()> operation) {
    if (!FServo->Busy())
        return false;
    QTimer::singleShot(10, this, [this, operation = std::move(operation)] {
        RunHandler([&] {
            if (!HeldBack(operation))
                operation();
        });
    });
    return true;
}

int TForm1::DetectDevice() {
    DetectedServo found;
    const ServoStatus status = FServo->Detect(RateOfRow(CommRate->currentIndex()), found);
    // What was found is shown even when a later read failed.
    if (found.address) {
        CommRate->setCurrentIndex(RateIndexOf(found.address->bitRate));
        IdNumber->setCurrentIndex(found.address->id + 1);
    }
    if (!found.image.empty()) {
        VER_E->setText(QString::number(found.version));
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
        Move->SetPosition(*live.position / 10);
    if (live.stretch)
        Stretch->SetPosition(*live.stretch);
    if (live.speed)
        Speed->SetPosition(*live.speed);
}

// ---- Handlers

void TForm1::IdNumberCloseUp() {
    if (HeldBack([this] { IdNumberCloseUp(); }))
        return;
    UntickFree();
    if (IdNumber->currentIndex() != 0)
        return;
    const int result = DetectDevice();
    if (result == kDetectFailed) {
        SetStatus(QStringLiteral("ID>READ NG"));
        return;
    }
    SetStatus(QStringLiteral("ID>READ OK"));
    if (result == kDetectSlave)
        ShowPlainMessage(
            tr("スレーブなので、ストレッチ・スピード・ポジションは読み取っていません"));
}

void TForm1::WRID_BTNClick() {
    if (HeldBack([this] { WRID_BTNClick(); }))
        return;
    UntickFree();
    if (!IdSelected())
        return;
    if (FServo->WriteId(SelectedAddress()) == ServoStatus::Ok) {
        SetStatus(QStringLiteral("ID>WRITE OK"));
        return;
    }
    IdNumber->setCurrentIndex(0); // a selection by code starts no detection
    SetStatus(QStringLiteral("ID>WRITE NG"));
}

void TForm1::RATE_BTNClick() {
    if (HeldBack([this] { RATE_BTNClick(); }))
        return;
    UntickFree();
    const std::int32_t chosen = RateOfRow(CommRate->currentIndex());
    ServoAddress found;
    if (FServo->FindServo(chosen, found) != ServoStatus::Ok)
        return; // no device at any rate: the caption stays at the base title
    IdNumber->setCurrentIndex(found.id + 1);
    // The device is reached at the rate it has now; the rate chosen in the list is written.
    SetStatus(FServo->WriteRate(found, chosen) == ServoStatus::Ok
                  ? QStringLiteral("RATE>WRITE OK")
                  : QStringLiteral("RATE>WRITE NG"));
}

void TForm1::VER_BTNClick() {
    if (HeldBack([this] { VER_BTNClick(); }))
        return;
    if (!IdSelected())
        return;
    std::int32_t version = 0;
    if (FServo->ReadVersion(SelectedAddress(), version) == ServoStatus::Ok) {
        VER_E->setText(QString::number(version));
        SetStatus(QStringLiteral("VER>READ OK"));
    } else {
        VER_E->clear();
        SetStatus(QStringLiteral("VER>READ NG"));
    }
}

void TForm1::OFFSET_BTNClick(QObject* Sender) {
    if (HeldBack([this, Sender] { OFFSET_BTNClick(Sender); }))
        return;
    if (!IdSelected())
        return;
    // No input until the step is done; the window comes back on every way out, with the focus
    // where it was (an edit box keeps what is being typed in it).
    const QPointer<QWidget> focused = QApplication::focusWidget();
    setEnabled(false);
    const auto enable = qScopeGuard([this, focused] {
        setEnabled(true);
        if (focused)
            focused->setFocus(Qt::OtherFocusReason);
    });
    const int direction = Sender == OFFSET_INC ? +1 : Sender == OFFSET_DEC ? -1 : 0;
    std::optional<std::int32_t> written;
    const ServoStatus status =
        FServo->StepOffset(SelectedAddress(), OFFSET_E->Tag, direction, written);
    if (written) { // the read succeeded: the box shows the step even when the write failed
        OFFSET_E->Tag = *written;
        OFFSET_E->setText(QString::number(*written));
    }
    if (status == ServoStatus::Ok) {
        SetStatus(QStringLiteral("OFFSET>WRITE OK"));
        return;
    }
    WaitMs(kOffsetFailurePauseMs);
    SetStatus(QStringLiteral("OFFSET>WRITE NG"));
}

void TForm1::OFFSET_EKeyPress(int Key) {
    if (Key == 13 && HeldBack([this, typed = OFFSET_E->text()] {
            OFFSET_E->setText(typed);
            OFFSET_EKeyPress(13);
        }))
        return;
    if (!IdSelected())
        return;
    ApplyBitRate(CommRate->currentIndex());
    if (Key != 13)
        return;
    std::int32_t written = 0;
    if (FServo->SetOffset(SelectedAddress(), TypedNumber(OFFSET_E->text(), OFFSET_E->Tag),
                          written) != ServoStatus::Ok) {
        SetStatus(QStringLiteral("NG"));
        return;
    }
    OFFSET_E->Tag = written;
    OFFSET_E->setText(QString::number(written));
    SetStatus(QStringLiteral("OK"));
}

void TForm1::OFFSET_EExit() {
    OFFSET_E->setText(QString::number(OFFSET_E->Tag));
}

bool TForm1::StartParameterExchange() {
    CommitTyping();
    UntickFree();
    return IdSelected();
}

void TForm1::READ_BTNClick() {
    if (HeldBack([this] { READ_BTNClick(); }) || !StartParameterExchange())
        return;
    const ServoAddress at = SelectedAddress();
    std::string image;
    if (FServo->ReadParameters(at, image) != ServoStatus::Ok) {
        SetStatus(QStringLiteral("QLX>READ NG"));
        return;
    }
    ImageToControls(image);
    // A slave's live values are not read; what was set before a failing read stays.
    if (!SLAVE_OFF->isChecked()) {
        SetStatus(QStringLiteral("QLX>READ OK"));
        return;
    }
    LiveValues live;
    const ServoStatus status = FServo->ReadLive(at, live);
    ShowLiveValues(live);
    SetStatus(status == ServoStatus::Ok ? QStringLiteral("QLX>READ OK")
                                        : QStringLiteral("QLX>READ NG"));
}

void TForm1::PROGRAM_BTNClick() {
    if (HeldBack([this] { PROGRAM_BTNClick(); }) || !StartParameterExchange())
        return;
    const ServoStatus status = FServo->Program(SelectedAddress(), ControlValues(), false);
    if (status == ServoStatus::GuardTestFailed)
        ShowWriteRefusal();
    SetStatus(status == ServoStatus::Ok ? QStringLiteral("QLX>WRITE OK")
                                        : QStringLiteral("QLX>WRITE NG"));
}
