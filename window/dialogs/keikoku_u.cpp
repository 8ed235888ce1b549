// The write-refusal warning's texts and places.
#include "window/dialogs/keikoku_u.h"

#include "window/controls/WidgetSet.h"
#include "window/translations/Translation.h"

WriteRefusalDialog DescribeWriteRefusal() {
    WriteRefusalDialog dialog;
    dialog.caption = Tr("TTitleForm", "注意：書き込こみ不可");
    dialog.lines = {
        {"Label2", 4, 8, Tr("TTitleForm", "機器の接続が正しくない可能性があります。"), true},
        {"Label3", 8, 32, Tr("TTitleForm", "・同じＩＤの機器が複数接続されていませんか？"), false},
        {"Label7", 8, 48, Tr("TTitleForm", "・対象外の機器が接続されていませんか？"), false},
    };
    return dialog;
}

int ExecWriteRefusal() {
    return Widgets().ShowWriteRefusal();
}
