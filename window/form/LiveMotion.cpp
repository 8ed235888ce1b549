// TForm1: the MOVE panel, which acts on the device at once — the output's position, raw or as an
// angle, stretch and speed live — and free mode, in which the 100 ms timer polls the position.
#include "varnello/angles/Angles.h"
#include "varnello/servo/ServoOperations.h"
#include "window/controls/WidgetSet.h"
#include "window/form/OnExit.h"
#include "window/form/TypedNumber.h"
#include "window/form/Varnello15_u.h"

#include <algorithm>
#include <string>

using namespace varnello;

namespace {
// What the position command can carry.
constexpr std::int64_t kPositionMin = qlx::kMinPosition;
constexpr std::int64_t kPositionMax = qlx::kMaxPosition;
} // namespace

// ---- Move

void TForm1::MoveChange() {
    const int m = Move->Position();
    Move_E->SetText(std::to_string(PositionFromMove(m)));
    AGL_E->SetText(AngleText(MoveAngle(m)));
}

void TForm1::MoveScrollScroll(TScrollBar* /*Sender*/, int ScrollCode, int& ScrollPos) {
    if (!IdSelected()) {
        ScrollPos = Move->Position();
        return;
    }
    UntickFree();
    if (ScrollCode == TScrollBar::EndScroll)
        return;
    LiveScroll(Move, ScrollPos, [this] {
        std::int32_t reported = 0; // what the device reports is not used here
        FServo->Move(SelectedAddress(), PositionFromMove(Move->Position()), reported);
    });
}

void TForm1::LiveScroll(TScrollBar* bar, int& ScrollPos, const std::function<void()>& write) {
    // The first event wins: one that arrives while its write is in progress holds the bar and
    // is dropped; later drag events carry the thumb's then position, so the bar catches up.
    // During another handler's exchange the bar holds as well: its write could not go out, and
    // the bar would no longer show where the output is.
    if (FBusy || FServo->Busy()) {
        ScrollPos = bar->Position();
        Widgets().ProcessMessages();
        return;
    }
    FBusy = true;
    const OnExit clear{[this] { FBusy = false; }};
    Widgets().ProcessMessages(); // events already queued are seen, and dropped, now
    bar->SetPosition(ScrollPos);
    write(); // each write sets the line to the chosen rate itself
}

void TForm1::SendTypedPosition(std::int64_t position) {
    std::int32_t reported = 0;
    FServo->Move(SelectedAddress(), static_cast<std::int32_t>(position), reported);
}

void TForm1::Move_EKeyDown(int Key, TShiftState /*Shift*/) {
    if (Key != VK_RETURN || !IdSelected())
        return;
    UntickFree();
    // Set before the bar moves: a rate the port refuses ends the handler with the bar in place.
    ApplyBitRate(CommRate->ItemIndex());
    const std::int32_t typed = TypedNumber(Move_E->Text(), PositionFromMove(Move->Position()));
    // The command carries 0 to 16383. A position beyond it is refused whole: the bar stays, the
    // box shows it again, and nothing moves the output somewhere the operator did not ask for.
    if (typed < kPositionMin || typed > kPositionMax) {
        Move_EExit();
        return;
    }
    Move->SetPosition(MoveFromPosition(typed));
    SendTypedPosition(typed); // as typed, also beyond the bar's range
}

void TForm1::Move_EExit() {
    Move_E->SetText(std::to_string(PositionFromMove(Move->Position())));
}

void TForm1::AGL_EEnter() {
    AGL_E->SetText(std::to_string(MoveAngle(Move->Position())));
}

void TForm1::AGL_EExit() {
    AGL_E->SetText(AngleText(MoveAngle(Move->Position())));
}

void TForm1::AGL_EKeyDown(int Key, TShiftState /*Shift*/) {
    if (Key != VK_RETURN || !IdSelected())
        return;
    UntickFree();
    ApplyBitRate(CommRate->ItemIndex()); // before the bar moves, as for Move_E
    const std::int32_t m = MoveFromAngle(TypedNumber(AGL_E->Text(), MoveAngle(Move->Position())));
    const std::int32_t position = PositionFromMove(m);
    if (position < kPositionMin || position > kPositionMax) {
        AGL_EExit(); // refused as a typed position beyond the command's range is
        return;
    }
    Move->SetPosition(m);
    SendTypedPosition(position);
}

// ---- Stretch and speed

void TForm1::StretchChange() {
    Stretch_E->SetText(std::to_string(Stretch->Position()));
}

void TForm1::SpeedChange() {
    Speed_E->SetText(std::to_string(Speed->Position()));
}

void TForm1::StretchScroll(TScrollBar* /*Sender*/, int ScrollCode, int& ScrollPos) {
    UntickFree();
    if (!IdSelected()) {
        ScrollPos = Stretch->Position();
        return;
    }
    // Arrows, track clicks and the release move the bar and its box; only a drag writes.
    if (ScrollCode != TScrollBar::ThumbTrack)
        return;
    LiveScroll(Stretch, ScrollPos,
               [this] { FServo->WriteStretch(SelectedAddress(), Stretch->Position()); });
}

void TForm1::SpeedScroll(TScrollBar* /*Sender*/, int ScrollCode, int& ScrollPos) {
    UntickFree();
    if (!IdSelected()) {
        ScrollPos = Speed->Position();
        return;
    }
    if (ScrollCode != TScrollBar::ThumbTrack)
        return;
    LiveScroll(Speed, ScrollPos,
               [this] { FServo->WriteSpeed(SelectedAddress(), Speed->Position()); });
}

void TForm1::LiveValueKeyDown(TEdit* box, TScrollBar* bar, int Key, ValueRange range,
                              ServoStatus (ServoOperations::*write)(ServoAddress, std::int32_t)) {
    if (Key != VK_RETURN || !IdSelected())
        return;
    const std::int32_t value = range.Clamp(TypedNumber(box->Text(), bar->Position()));
    bar->SetPosition(value);
    ((*FServo).*write)(SelectedAddress(), value);
}

void TForm1::Stretch_EKeyDown(int Key, TShiftState /*Shift*/) {
    LiveValueKeyDown(Stretch_E, Stretch, Key, ranges::kStretch, &ServoOperations::WriteStretch);
}

void TForm1::Speed_EKeyDown(int Key, TShiftState /*Shift*/) {
    LiveValueKeyDown(Speed_E, Speed, Key, ranges::kSpeed, &ServoOperations::WriteSpeed);
}

// ---- Free mode

void TForm1::FreeClick() {
    // Free mode needs a device to poll: without an ID the box unticks itself, and that second
    // change shows the prompt once more.
    if (!IdSelected())
        SetChecked(Free, false);
    if (Free->Checked()) {
        Tch->Start();
        ApplyBitRate(CommRate->ItemIndex()); // the poll runs at the line's rate and sets none
    } else {
        Tch->Stop();
    }
}

void TForm1::TchTimer() {
    // A tick that comes while another exchange waits is refused and changes nothing; the next
    // tick polls again. It polls at the rate set when free mode began.
    std::int32_t position = 0;
    if (FServo->PollPosition(IdNumber->ItemIndex() - 1, position) == ServoStatus::Ok) {
        Move->SetPosition(MoveFromPosition(position));
        RecordPosition(position); // what the plot shows of FREE
    }
}
