// TForm1: the parameter fields, each a scroll bar holding the value and an edit box showing it.
#include "app/Varnello15_u.h"
#include "editor/Angles.h"

#include <utility>

void TForm1::SetDefaults() {
    STR1->setValue(60);
    SPD1->setValue(127);
    TMP->setValue(128);
    CUR->setValue(128);
    PUNCH->setValue(1);
    DBAND->setValue(2);
    DUMP->setValue(128);
    KRKR_OFF->setChecked(true);
    SLAVE_OFF->setChecked(true);
    SAF->setValue(250);
    RCV_OFF->setChecked(true);
    UPLIM->setValue(11500);
    LWLIM->setValue(3500);
    RefreshEdits();
}

void TForm1::RefreshEdits() {
    const std::pair<TEdit*, TScrollBar*> boxes[] = {
        {STR1_E, STR1},   {SPD1_E, SPD1}, {TMP_E, TMP}, {CUR_E, CUR},     {PUNCH_E, PUNCH},
        {DBAND_E, DBAND}, {DUMP_E, DUMP}, {SAF_E, SAF}, {UPLIM_E, UPLIM}, {LWLIM_E, LWLIM}};
    for (const auto& [box, bar] : boxes)
        box->setText(QString::number(bar->value()));
    OFFSET_E->setText(QString::number(OFFSET_E->Tag));
}

void TForm1::ScrollBarChange(TScrollBar* Sender) {
    if (Sender->Link)
        Sender->Link->setText(QString::number(Sender->value()));
}

void TForm1::ScrollBarChange2(TScrollBar* Sender) {
    const int position = Sender->value();
    TEdit* number = Sender == UPLIM ? UPLIM_E : LWLIM_E;
    TEdit* angle = Sender == UPLIM ? UPLIM_A : LWLIM_A;
    number->setText(QString::number(position));
    angle->setText(AngleText(LimitAngle(position)));
}
