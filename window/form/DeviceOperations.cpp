// TForm1: the operations that talk to the device — detection, ID and rate writes, version,
// offset, and the parameter read and write — and the steps they share.
#include "window/form/ErrorReport.h"
#include "window/form/PlainMessage.h"
#include "window/form/StatusLine.h"
#include "window/form/Varnello15_u.h"
#include "window/dialogs/keikoku_u.h"
#include "window/form/TypedNumber.h"
#include "core/protocol/QlxProtocol.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QScopeGuard>
#include <algorithm>

namespace {
// The offset steps and typed offsets keep the value within this range; a value read from the
// device is taken as it comes.
constexpr int kOffsetMin = 190;
constexpr int kOffsetMax = 250;

constexpr int kOffsetFailurePauseMs = 200;

void WaitMs(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
} // namespace

// ---- Shared steps

bool TForm1::IdSelected() {
    if (IdNumber->currentIndex() >= 1)
        return true;
    SetStatus(QStringLiteral("ＩＤを選択してください"));
    return false;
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
    if (!FProtocol->Busy())
        return false;
    QTimer::singleShot(10, this, [this, operation = std::move(operation)] {
        RunHandler([&] {
            if (!HeldBack(operation))
                operation();
        });
    });
    return true;
}

bool TForm1::ReadMemory(QByteArray& image) {
    return FProtocol->ReadMemory(image);
}

bool TForm1::WriteMemory(QByteArray& image) {
    return FProtocol->WriteMemory(image);
}

int TForm1::DetectDevice() {
    return ::DetectDevice(*FProtocol, *this);
}

void TForm1::ApplyBitRate(int rateIndex) {
    ::ApplyBitRate(*FProtocol, rateIndex);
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
            QStringLiteral("スレーブなので、ストレッチ・スピード・ポジションは読み取っていません"));
}

void TForm1::WRID_BTNClick() {
    if (HeldBack([this] { WRID_BTNClick(); }))
        return;
    UntickFree();
    if (!IdSelected())
        return;
    ApplyBitRate(CommRate->currentIndex());
    QByteArray reply;
    // The device answers with the command byte it was sent when it took the new ID.
    if (FProtocol->WriteId(reply) && reply.at(4) == reply.at(0)) {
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
    QByteArray idReply;
    if (DetectBitRate(*FProtocol, idReply) < 0)
        return; // no device at any rate: the caption stays at the base title
    IdNumber->setCurrentIndex((static_cast<unsigned char>(idReply.at(4)) & 0x1F) + 1);
    QByteArray image;
    if (!ReadMemory(image)) {
        SetStatus(QStringLiteral("RATE>WRITE NG"));
        return;
    }
    // The device is reached at the rate it has now; the rate chosen in the list is written.
    const int code = kRateTable.at(static_cast<std::size_t>(CommRate->currentIndex())).code;
    SetImageByte(image, image_pos::kRateCode, code);
    SetStatus(WriteMemory(image) ? QStringLiteral("RATE>WRITE OK")
                                 : QStringLiteral("RATE>WRITE NG"));
}

void TForm1::VER_BTNClick() {
    if (HeldBack([this] { VER_BTNClick(); }))
        return;
    if (!IdSelected())
        return;
    ApplyBitRate(CommRate->currentIndex());
    QByteArray image;
    if (ReadMemory(image)) {
        VER_E->setText(QString::number(ImageByte(image, image_pos::kVersion)));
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
    ApplyBitRate(CommRate->currentIndex());
    // No input until the step is done; the window comes back on every way out, with the focus
    // where it was (an edit box keeps what is being typed in it).
    const QPointer<QWidget> focused = QApplication::focusWidget();
    setEnabled(false);
    const auto enable = qScopeGuard([this, focused] {
        setEnabled(true);
        if (focused)
            focused->setFocus(Qt::OtherFocusReason);
    });
    QByteArray image;
    if (ReadMemory(image)) {
        int& offset = OFFSET_E->Tag;
        if (Sender == OFFSET_INC && offset < kOffsetMax)
            ++offset;
        else if (Sender == OFFSET_DEC && offset > kOffsetMin)
            --offset;
        OFFSET_E->setText(QString::number(offset));
        SetImageByte(image, image_pos::kOffset, offset);
        if (WriteMemory(image)) {
            SetStatus(QStringLiteral("OFFSET>WRITE OK"));
            return;
        }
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
    const int offset =
        std::clamp(TypedNumber(OFFSET_E->text(), OFFSET_E->Tag), kOffsetMin, kOffsetMax);
    QByteArray image;
    if (!ReadMemory(image)) {
        SetStatus(QStringLiteral("NG"));
        return;
    }
    SetImageByte(image, image_pos::kOffset, offset);
    if (!WriteMemory(image)) {
        SetStatus(QStringLiteral("NG"));
        return;
    }
    OFFSET_E->Tag = offset;
    OFFSET_E->setText(QString::number(offset));
    SetStatus(QStringLiteral("OK"));
}

void TForm1::OFFSET_EExit() {
    OFFSET_E->setText(QString::number(OFFSET_E->Tag));
}

bool TForm1::StartParameterExchange() {
    CommitTyping();
    UntickFree();
    if (!IdSelected())
        return false;
    ApplyBitRate(CommRate->currentIndex());
    return true;
}

bool TForm1::ReadLiveValues() {
    std::int32_t position = 0;
    if (!FProtocol->SendPosition(position)) // 0: the same request as the free-mode poll
        return false;
    Move->SetPosition(position / 10);
    std::int32_t stretch = 0;
    if (!FProtocol->ReadStretch(stretch))
        return false;
    Stretch->SetPosition(stretch);
    std::int32_t speed = 0;
    if (!FProtocol->ReadSpeed(speed))
        return false;
    Speed->SetPosition(speed);
    return true;
}

void TForm1::READ_BTNClick() {
    if (HeldBack([this] { READ_BTNClick(); }) || !StartParameterExchange())
        return;
    QByteArray image;
    if (!ReadMemory(image)) {
        SetStatus(QStringLiteral("QLX>READ NG"));
        return;
    }
    ImageToControls(image);
    // A slave's live values are not read; what was set before a failing read stays.
    const bool read = !SLAVE_OFF->isChecked() || ReadLiveValues();
    SetStatus(read ? QStringLiteral("QLX>READ OK") : QStringLiteral("QLX>READ NG"));
}

void TForm1::PROGRAM_BTNClick() {
    if (HeldBack([this] { PROGRAM_BTNClick(); }) || !StartParameterExchange())
        return;
    QByteArray image;
    if (!ReadMemory(image)) {
        SetStatus(QStringLiteral("QLX>WRITE NG"));
        return;
    }
    if (!CheckImageGuards(image)) {
        ShowWriteRefusal();
        SetStatus(QStringLiteral("QLX>WRITE NG"));
        return;
    }
    // Everything the editor does not set goes back as the device sent it, the offset included.
    ControlsToImage(image);
    SetStatus(WriteMemory(image) ? QStringLiteral("QLX>WRITE OK") : QStringLiteral("QLX>WRITE NG"));
}

// ---- What device detection fills

int TForm1::IdIndex() const {
    return IdNumber->currentIndex();
}

void TForm1::SetIdIndex(int index) {
    IdNumber->setCurrentIndex(index);
}

int TForm1::RateIndex() const {
    return CommRate->currentIndex();
}

void TForm1::SetRateIndex(int index) {
    CommRate->setCurrentIndex(index);
}

void TForm1::SetVersionText(const QString& text) {
    VER_E->setText(text);
}

bool TForm1::SlaveOffChecked() const {
    return SLAVE_OFF->isChecked();
}

void TForm1::SetMovePosition(std::int32_t position) {
    Move->SetPosition(position);
}

void TForm1::SetStretchPosition(std::int32_t value) {
    Stretch->SetPosition(value);
}

void TForm1::SetSpeedPosition(std::int32_t value) {
    Speed->SetPosition(value);
}
