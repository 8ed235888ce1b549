// TForm1: binds the editor's controls to their handlers. Each handler runs through RunHandler, so
// an error it does not catch ends it and is shown by the general error report.
#include "window/controls/ErrorReport.h"
#include "window/form/Varnello15_u.h"

void TForm1::ConnectEditorHandlers() {
    // The handler a control event runs, by member: `(this->*handler)(arguments...)`.
    const auto bind = [this](auto handler) {
        return [this, handler](auto&&... arguments) {
            RunHandler([&] { (this->*handler)(arguments...); });
        };
    };

    for (TEdit* box :
         {STR1_E, SPD1_E, TMP_E, CUR_E, PUNCH_E, DBAND_E, DUMP_E, SAF_E, UPLIM_E, LWLIM_E}) {
        box->OnKeyDown = [this, box](int key, TShiftState shift) {
            RunHandler([&] { QLXKeyDown(box, key, shift); });
        };
        box->OnExit = [this, box] { RunHandler([&] { QLXExit(box); }); };
    }
    for (TEdit* box : {UPLIM_A, LWLIM_A}) {
        box->OnKeyDown = [this, box](int key, TShiftState shift) {
            RunHandler([&] { QLXKeyDown2(box, key, shift); });
        };
        box->OnExit = [this, box] { RunHandler([&] { QLXExit2(box); }); };
        box->OnEnter = [this, box] { RunHandler([&] { QLXEnter2(box); }); };
    }

    IdNumber->OnCloseUp = bind(&TForm1::IdNumberCloseUp);
    WRID_BTN->OnClick = bind(&TForm1::WRID_BTNClick);
    RATE_BTN->OnClick = bind(&TForm1::RATE_BTNClick);
    VER_BTN->OnClick = bind(&TForm1::VER_BTNClick);
    for (TSpeedButton* button : {OFFSET_DEC, OFFSET_INC})
        button->OnClick = [this, button] { RunHandler([&] { OFFSET_BTNClick(button); }); };
    OFFSET_E->OnKeyPress = bind(&TForm1::OFFSET_EKeyPress);
    OFFSET_E->OnExit = bind(&TForm1::OFFSET_EExit);
    READ_BTN->OnClick = bind(&TForm1::READ_BTNClick);
    PROGRAM_BTN->OnClick = bind(&TForm1::PROGRAM_BTNClick);

    Move->OnChange = bind(&TForm1::MoveChange);
    Move->OnScroll = [this](int code, int& position) {
        RunHandler([&] { MoveScrollScroll(Move, code, position); });
    };
    Move_E->OnKeyDown = bind(&TForm1::Move_EKeyDown);
    Move_E->OnExit = bind(&TForm1::Move_EExit);
    AGL_E->OnEnter = bind(&TForm1::AGL_EEnter);
    AGL_E->OnExit = bind(&TForm1::AGL_EExit);
    AGL_E->OnKeyDown = bind(&TForm1::AGL_EKeyDown);
    Stretch->OnChange = bind(&TForm1::StretchChange);
    Stretch->OnScroll = [this](int code, int& position) {
        RunHandler([&] { StretchScroll(Stretch, code, position); });
    };
    Stretch_E->OnKeyDown = bind(&TForm1::Stretch_EKeyDown);
    Speed->OnChange = bind(&TForm1::SpeedChange);
    Speed->OnScroll = [this](int code, int& position) {
        RunHandler([&] { SpeedScroll(Speed, code, position); });
    };
    Speed_E->OnKeyDown = bind(&TForm1::Speed_EKeyDown);
    Free->OnClick = bind(&TForm1::FreeClick);
    Tch->OnTimer = bind(&TForm1::TchTimer);
}
