// TForm1: the parameter fields, each a scroll bar holding the value and an edit box showing it.
#include "app/Varnello15_u.h"
#include "editor/Angles.h"

#include <utility>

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
    // The limits lie 4000 units either side of 7500, which LimitAngle turns into 135 and -135
    // degrees.
    UPLIM->SetPosition(11500);
    LWLIM->SetPosition(3500);
    RefreshEdits();
}

// Copies bar values into the number boxes only; the angle boxes UPLIM_A and LWLIM_A are written in
// ScrollBarChange2.
void TForm1::RefreshEdits() {
    const std::pair<TEdit*, TScrollBar*> boxes[] = {
        {STR1_E, STR1},   {SPD1_E, SPD1}, {TMP_E, TMP}, {CUR_E, CUR},     {PUNCH_E, PUNCH},
        {DBAND_E, DBAND}, {DUMP_E, DUMP}, {SAF_E, SAF}, {UPLIM_E, UPLIM}, {LWLIM_E, LWLIM}};
    for (const auto& [box, bar] : boxes)
        box->setText(QString::number(bar->value()));
    // The offset is shown from its own box's Tag, not from a scroll bar.
    OFFSET_E->setText(QString::number(OFFSET_E->Tag));
}

void TForm1::ScrollBarChange(TScrollBar* Sender) {
    // A bar with no linked box is skipped.
    if (Sender->Link)
        Sender->Link->setText(QString::number(Sender->value()));
}

void TForm1::ScrollBarChange2(TScrollBar* Sender) {
    const int position = Sender->value();
    // Any sender other than UPLIM is treated as LWLIM, so only those two bars belong here.
    TEdit* number = Sender == UPLIM ? UPLIM_E : LWLIM_E;
    TEdit* angle = Sender == UPLIM ? UPLIM_A : LWLIM_A;
    number->setText(QString::number(position));
    angle->setText(AngleText(LimitAngle(position)));
}
