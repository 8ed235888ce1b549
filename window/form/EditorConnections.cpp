// TForm1: binds the editor's controls to their handlers. Each handler runs through RunHandler, so
// an error it does not catch ends it and is shown by the general error report.
#include "window/form/ErrorReport.h"
#include "window/form/Varnello15_u.h"

// Connects signals of the editor's edit boxes, bars, buttons, check box and timer to the form's
// handler methods, each call going through RunHandler. The controls must already exist, so
// CreateControls has to come first. Call it once: a second call would add a second set of
// connections and run each handler twice per event. Passing the form as context object ends the
// connections when the form is destroyed.
void TForm1::ConnectEditorHandlers() {
    // Captures nothing, so each slot can hold its own copy that outlives this function. The inner
    // lambdas may capture by reference because RunHandler calls them before it returns.
    const auto run = [](auto&& handler) { RunHandler(handler); };

    for (TEdit* box :
         {STR1_E, SPD1_E, TMP_E, CUR_E, PUNCH_E, DBAND_E, DUMP_E, SAF_E, UPLIM_E, LWLIM_E}) {
        // The box is captured by value: the loop variable is gone by the time a key arrives, and
        // the shared handler needs it to tell the ten boxes apart.
        connect(box, &TEdit::KeyDown, this, [this, box, run](int key, Qt::KeyboardModifiers shift) {
            run([&] { QLXKeyDown(box, key, shift); });
        });
        connect(box, &TEdit::Exit, this, [this, box, run] { run([&] { QLXExit(box); }); });
    }
    for (TEdit* box : {UPLIM_A, LWLIM_A}) {
        connect(box, &TEdit::KeyDown, this, [this, box, run](int key, Qt::KeyboardModifiers shift) {
            run([&] { QLXKeyDown2(box, key, shift); });
        });
        connect(box, &TEdit::Exit, this, [this, box, run] { run([&] { QLXExit2(box); }); });
        connect(box, &TEdit::Enter, this, [this, box, run] { run([&] { QLXEnter2(box); }); });
    }

    connect(IdNumber, &TComboBox::CloseUp, this, [this, run] { run([&] { IdNumberCloseUp(); }); });
    connect(WRID_BTN, &QPushButton::clicked, this, [this, run] { run([&] { WRID_BTNClick(); }); });
    connect(RATE_BTN, &QPushButton::clicked, this, [this, run] { run([&] { RATE_BTNClick(); }); });
    connect(VER_BTN, &QPushButton::clicked, this, [this, run] { run([&] { VER_BTNClick(); }); });
    // One handler serves both buttons and learns the direction from the button it is given.
    for (QToolButton* button : {OFFSET_DEC, OFFSET_INC})
        connect(button, &QToolButton::clicked, this,
                [this, button, run] { run([&] { OFFSET_BTNClick(button); }); });
    connect(OFFSET_E, &TEdit::KeyPress, this,
            [this, run](int key) { run([&] { OFFSET_EKeyPress(key); }); });
    connect(OFFSET_E, &TEdit::Exit, this, [this, run] { run([&] { OFFSET_EExit(); }); });
    connect(READ_BTN, &QToolButton::clicked, this, [this, run] { run([&] { READ_BTNClick(); }); });
    connect(PROGRAM_BTN, &QToolButton::clicked, this,
            [this, run] { run([&] { PROGRAM_BTNClick(); }); });

    // valueChanged also fires when code moves the bar, so MoveChange can run nested inside another
    // handler; RunHandler then parks its error for the outer one.
    connect(Move, &QScrollBar::valueChanged, this, [this, run] { run([&] { MoveChange(); }); });
    // The position is taken by reference, so the handler works on the signal's own variable. This
    // needs a direct call, which Qt makes while sender and form share a thread.
    connect(Move, &TScrollBar::Scroll, this, [this, run](int code, int& position) {
        run([&] { MoveScrollScroll(Move, code, position); });
    });
    connect(Move_E, &TEdit::KeyDown, this, [this, run](int key, Qt::KeyboardModifiers shift) {
        run([&] { Move_EKeyDown(key, shift); });
    });
    connect(Move_E, &TEdit::Exit, this, [this, run] { run([&] { Move_EExit(); }); });
    connect(AGL_E, &TEdit::Enter, this, [this, run] { run([&] { AGL_EEnter(); }); });
    connect(AGL_E, &TEdit::Exit, this, [this, run] { run([&] { AGL_EExit(); }); });
    connect(AGL_E, &TEdit::KeyDown, this, [this, run](int key, Qt::KeyboardModifiers shift) {
        run([&] { AGL_EKeyDown(key, shift); });
    });
    connect(Stretch, &QScrollBar::valueChanged, this,
            [this, run] { run([&] { StretchChange(); }); });
    connect(Stretch, &TScrollBar::Scroll, this, [this, run](int code, int& position) {
        run([&] { StretchScroll(Stretch, code, position); });
    });
    connect(Stretch_E, &TEdit::KeyDown, this, [this, run](int key, Qt::KeyboardModifiers shift) {
        run([&] { Stretch_EKeyDown(key, shift); });
    });
    connect(Speed, &QScrollBar::valueChanged, this, [this, run] { run([&] { SpeedChange(); }); });
    connect(Speed, &TScrollBar::Scroll, this, [this, run](int code, int& position) {
        run([&] { SpeedScroll(Speed, code, position); });
    });
    connect(Speed_E, &TEdit::KeyDown, this, [this, run](int key, Qt::KeyboardModifiers shift) {
        run([&] { Speed_EKeyDown(key, shift); });
    });
    // toggled, unlike clicked, also reports a state set by code.
    connect(Free, &QCheckBox::toggled, this, [this, run] { run([&] { FreeClick(); }); });
    connect(Tch, &QTimer::timeout, this, [this, run] { run([&] { TchTimer(); }); });
}
