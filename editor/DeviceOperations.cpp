// TForm1: the shared steps of the operations that talk to the device.
#include "app/StatusLine.h"
#include "app/Varnello15_u.h"
#include "dialogs/keikoku_u.h"

bool TForm1::IdSelected() {
    if (IdNumber->currentIndex() >= 1)
        return true;
    SetStatus(QStringLiteral("ＩＤを選択してください"));
    return false;
}

void TForm1::ShowWriteRefusal() {
    ExecWriteRefusal(); // the operator only acknowledges it; the result is not looked at
}
