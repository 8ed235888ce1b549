// TForm1: the parameter fields, each a scroll bar holding the value and an edit box showing it,
// and the copies between the controls and the device's parameter image.
#include "varnello/angles/Angles.h"
#include "window/form/TypedNumber.h"
#include "window/form/Varnello15_u.h"

#include <string>
#include <utility>

using namespace varnello;

// RefreshEdits at the end rewrites the boxes even where a bar already stood at its default and did
// not change. The offset is not among the defaults: its Tag keeps its value.
void TForm1::SetDefaults() {
    STR1->SetPosition(60);
    SPD1->SetPosition(127);
    TMP->SetPosition(128);
    CUR->SetPosition(128);
    PUNCH->SetPosition(1);
    DBAND->SetPosition(2);
    DUMP->SetPosition(128);
    SetChecked(KRKR_OFF, true);
    SetChecked(SLAVE_OFF, true);
    SAF->SetPosition(250);
    SetChecked(RCV_OFF, true);
    UPLIM->SetPosition(11500);
    LWLIM->SetPosition(3500);
    RefreshEdits();
}

void TForm1::RefreshEdits() {
    const std::pair<TEdit*, TScrollBar*> boxes[] = {
        {STR1_E, STR1},   {SPD1_E, SPD1}, {TMP_E, TMP}, {CUR_E, CUR},     {PUNCH_E, PUNCH},
        {DBAND_E, DBAND}, {DUMP_E, DUMP}, {SAF_E, SAF}, {UPLIM_E, UPLIM}, {LWLIM_E, LWLIM}};
    for (const auto& [box, bar] : boxes)
        box->SetText(std::to_string(bar->Position()));
    OFFSET_E->SetText(std::to_string(OFFSET_E->Tag));
}

void TForm1::ScrollBarChange(TScrollBar* Sender) {
    if (Sender->Link)
        Sender->Link->SetText(std::to_string(Sender->Position()));
}

void TForm1::ScrollBarChange2(TScrollBar* Sender) {
    const int position = Sender->Position();
    TEdit* number = Sender == UPLIM ? UPLIM_E : LWLIM_E;
    TEdit* angle = Sender == UPLIM ? UPLIM_A : LWLIM_A;
    number->SetText(std::to_string(position));
    angle->SetText(AngleText(LimitAngle(position)));
}

void TForm1::QLXKeyDown(TEdit* Sender, int Key, TShiftState /*Shift*/) {
    if (Key == 13)
        QLXExit(Sender);
}

void TForm1::QLXExit(TEdit* Sender) {
    TScrollBar* bar = Sender->Link;
    if (bar == nullptr)
        return;
    bar->SetPosition(TypedNumber(Sender->Text(), bar->Position()));
    // The box shows the bar's position also when it did not change: a value out of range, a
    // text that is no number, or the same value typed again.
    if (Sender == UPLIM_E || Sender == LWLIM_E)
        ScrollBarChange2(bar);
    else
        ScrollBarChange(bar);
}

void TForm1::QLXKeyDown2(TEdit* Sender, int Key, TShiftState /*Shift*/) {
    if (Key == 13)
        QLXExit2(Sender);
}

void TForm1::QLXExit2(TEdit* Sender) {
    TScrollBar* bar = Sender->Link;
    if (bar == nullptr)
        return;
    const int32_t degrees = TypedNumber(Sender->Text(), LimitAngle(bar->Position()));
    bar->SetPosition(LimitFromAngle(degrees));
    ScrollBarChange2(bar);
}

void TForm1::QLXEnter2(TEdit* Sender) {
    if (Sender->Link)
        Sender->SetText(std::to_string(LimitAngle(Sender->Link->Position())));
}

ParameterSet TForm1::ControlValues() const {
    ParameterSet set;
    set.stretch = STR1->Position();
    set.speed = SPD1->Position();
    set.temperature = TMP->Position();
    set.current = CUR->Position();
    set.punch = PUNCH->Position();
    set.deadBand = DBAND->Position();
    set.damping = DUMP->Position();
    set.protection = SAF->Position();
    set.reverse = RCV_ON->Checked();
    set.rotationMode = KRKR_ON->Checked();
    set.slave = SLAVE_ON->Checked();
    set.forwardLimit = UPLIM->Position();
    set.reverseLimit = LWLIM->Position();
    set.offset = OFFSET_E->Tag;
    return set;
}

// Applies everything except set.offset; a caller with a new offset must store it in the Tag
// itself, as ImageToControls does.
void TForm1::SetControlValues(const ParameterSet& set) {
    // The bars clamp, and their change handling brings the boxes up to date.
    STR1->SetPosition(set.stretch);
    SPD1->SetPosition(set.speed);
    TMP->SetPosition(set.temperature);
    CUR->SetPosition(set.current);
    PUNCH->SetPosition(set.punch);
    DBAND->SetPosition(set.deadBand);
    DUMP->SetPosition(set.damping);
    SAF->SetPosition(set.protection);
    SetChecked(set.reverse ? RCV_ON : RCV_OFF, true);
    SetChecked(set.rotationMode ? KRKR_ON : KRKR_OFF, true);
    SetChecked(set.slave ? SLAVE_ON : SLAVE_OFF, true);
    UPLIM->SetPosition(set.forwardLimit);
    LWLIM->SetPosition(set.reverseLimit);
}

void TForm1::ImageToControls(const std::string& image) {
    // Starting from the controls' values keeps the present value of any field the conversion
    // leaves alone. The call below needs its leading colons, since this member hides the free
    // function of the same name.
    ParameterSet set = ControlValues();
    ::ImageToControls(image, set);
    SetControlValues(set);
    // The Tag must be set before RefreshEdits, which copies it into the box; the other way round
    // the box would show the old offset.
    OFFSET_E->Tag = set.offset;
    RefreshEdits();
}
