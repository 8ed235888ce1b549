// The main window's description: the five raised panels and every control at its place, with the
// captions, ranges and values the window has before the start-up sequence runs, the box each bar
// is paired with, and the handlers each control's events run.
#include "varnello/protocol/ParameterImage.h"
#include "window/controls/ErrorReport.h"
#include "window/controls/WidgetSet.h"
#include "window/form/Varnello15_u.h"
#include "window/translations/Translation.h"

using namespace varnello;

namespace {

TPanel* RaisedPanel(TWinControl& parent, const char* name, const TRect& place) {
    TPanel* panel = Widgets().CreatePanel(parent, name, TPanel::Bevel::Raised);
    panel->SetBounds(place);
    return panel;
}

TLabel* Caption(TWinControl& parent, const char* name, const std::string& text, int x, int y) {
    TLabel* label = Widgets().CreateLabel(parent, name);
    label->SetCaption(text);
    label->SetBounds({x, y, 0, 0}); // a label takes the size of its text
    return label;
}

TEdit* Edit(TWinControl& parent, const char* name, const std::string& text, const TRect& place) {
    TEdit* edit = Widgets().CreateEdit(parent, name);
    edit->SetText(text);
    edit->SetBounds(place);
    return edit;
}

TScrollBar* Bar(TWinControl& parent, const char* name, ValueRange range, int position,
                const TRect& place) {
    TScrollBar* bar = Widgets().CreateScrollBar(parent, name, range.min, range.max, position);
    bar->SetBounds(place);
    return bar;
}

TComboBox* DropDownList(TWinControl& parent, const char* name, int rows, const TRect& place) {
    TComboBox* list = Widgets().CreateComboBox(parent, name);
    list->SetDropDownCount(rows);
    list->SetBounds(place);
    return list;
}

TButton* PushButton(TWinControl& parent, const char* name, const std::string& text,
                    const TRect& place) {
    TButton* button = Widgets().CreateButton(parent, name);
    button->SetCaption(text);
    button->SetBounds(place);
    return button;
}

TSpeedButton* FlatButton(TWinControl& parent, const char* name, const TRect& place) {
    TSpeedButton* button = Widgets().CreateSpeedButton(parent, name);
    button->SetBounds(place);
    return button;
}

// An icon alone does not say what the button does: its tooltip does, in the window's language.
TSpeedButton* PictureButton(TWinControl& parent, const char* name, const char* icon, int x,
                            const std::string& hint) {
    TSpeedButton* button = FlatButton(parent, name, {x, 158, 38, 30});
    button->SetIcon(icon);
    button->SetHint(hint);
    return button;
}

// A pair of radio buttons on a borderless panel of its own, so each pair is exclusive.
void OnOffPair(TWinControl& parent, const char* panelName, int y, const char* onName,
               const char* offName, TRadioButton*& on, TRadioButton*& off) {
    TPanel* pair = Widgets().CreatePanel(parent, panelName, TPanel::Bevel::None);
    pair->SetBounds({96, y, 140, 20});
    on = Widgets().CreateRadioButton(*pair, onName);
    on->SetCaption("ON");
    on->SetBounds({0, 0, 56, 20});
    off = Widgets().CreateRadioButton(*pair, offName);
    off->SetCaption("OFF");
    off->SetBounds({64, 0, 60, 20});
    off->SetChecked(true);
}

// Parameter rows: caption at the left, then the edit box, then the bar.
constexpr int kEditX = 96;
constexpr int kEditW = 48;
// The box ends at 96 + 48 = 144, which leaves a gap of 4 before the bar. The bar ends at 148 + 96
// = 244, inside the 249 wide panel; widening either one needs both sums checked again.
constexpr int kBarX = 148;
constexpr int kBarW = 96;
constexpr int kRowH = 20;

TRect EditPlace(int y) {
    return {kEditX, y, kEditW, kRowH};
}
TRect BarPlace(int y) {
    return {kBarX, y + 2, kBarW, 16};
}

// One of the eight parameter rows: its caption, its box with the text it starts with, and the
// bar the box is paired with, over the value's range. The bar's first position is the control's
// own, not yet the value's default.
struct ParameterRow {
    const char* label;
    const char* caption;
    const char* box;
    const char* boxText;
    TEdit* TForm1::*boxField;
    const char* bar;
    ValueRange range;
    int position;
    TScrollBar* TForm1::*barField;
};
const ParameterRow kParameterRows[] = {
    {"StrLabel", TR_NOOP("TForm1", "ストレッチ"), "STR1_E", "1", &TForm1::STR1_E, "STR1",
     ranges::kStretch, 1, &TForm1::STR1},
    {"SpdLabel", TR_NOOP("TForm1", "スピード"), "SPD1_E", "0", &TForm1::SPD1_E, "SPD1",
     ranges::kSpeed, 1, &TForm1::SPD1},
    {"TmpLabel", TR_NOOP("TForm1", "最高温度"), "TMP_E", "0", &TForm1::TMP_E, "TMP",
     ranges::kTemperature, 1, &TForm1::TMP},
    {"CurLabel", TR_NOOP("TForm1", "最高電流"), "CUR_E", "0", &TForm1::CUR_E, "CUR",
     ranges::kCurrent, 1, &TForm1::CUR},
    {"PunchLabel", TR_NOOP("TForm1", "パンチ"), "PUNCH_E", "0", &TForm1::PUNCH_E, "PUNCH",
     ranges::kPunch, 5, &TForm1::PUNCH},
    {"DbandLabel", TR_NOOP("TForm1", "デッドバンド"), "DBAND_E", "0", &TForm1::DBAND_E, "DBAND",
     ranges::kDeadBand, 1, &TForm1::DBAND},
    {"DumpLabel", TR_NOOP("TForm1", "ダンピング"), "DUMP_E", "0", &TForm1::DUMP_E, "DUMP",
     ranges::kDamping, 1, &TForm1::DUMP},
    {"SafLabel", TR_NOOP("TForm1", "プロテククション"), "SAF_E", "0", &TForm1::SAF_E, "SAF",
     ranges::kProtection, 10, &TForm1::SAF},
};

// One of the two limit rows on Panel1: its caption, the box of the position and the bar, and
// under them the box of the angle; both boxes are paired with the bar.
struct LimitRow {
    const char* label;
    const char* caption;
    int y;
    const char* box;
    TEdit* TForm1::*boxField;
    const char* bar;
    ValueRange range;
    int position;
    TScrollBar* TForm1::*barField;
    const char* angle;
    TEdit* TForm1::*angleField;
};
const LimitRow kLimitRows[] = {
    {"UplimLabel", TR_NOOP("TForm1", "リミッタ(正転)"), 72, "UPLIM_E", &TForm1::UPLIM_E, "UPLIM",
     ranges::kForwardLimit, 8000, &TForm1::UPLIM, "UPLIM_A", &TForm1::UPLIM_A},
    {"LwlimLabel", TR_NOOP("TForm1", "リミッタ(逆転)"), 114, "LWLIM_E", &TForm1::LWLIM_E, "LWLIM",
     ranges::kReverseLimit, 4000, &TForm1::LWLIM, "LWLIM_A", &TForm1::LWLIM_A},
};

} // namespace

template <class Handler, class... Bound> auto TForm1::On(Handler handler, Bound... bound) {
    return [this, handler, bound...](auto&&... arguments) {
        RunHandler([&] { (this->*handler)(bound..., arguments...); });
    };
}

template <class Handler, class... Bound> auto TForm1::Held(Handler handler, Bound... bound) {
    return [this, handler, bound...] {
        RunHandler([&] {
            const auto run = [this, handler, bound...] { (this->*handler)(bound...); };
            if (!HeldBack(run))
                run();
        });
    };
}

template <class Handler> auto TForm1::HeldEnter(Handler handler, TEdit* box) {
    return [this, handler, box](int key, auto... rest) {
        RunHandler([&] {
            if (key == VK_RETURN && HeldBack([this, handler, box, typed = box->Text(), rest...] {
                    box->SetText(typed);
                    (this->*handler)(VK_RETURN, rest...);
                }))
                return;
            (this->*handler)(key, rest...);
        });
    };
}

void TForm1::CreateControls() {
    Window->OnClose = On(&TForm1::FormCloseQuery);

    // ---- Port, ID, rate and version
    CommPanel = RaisedPanel(*Window, "CommPanel", TRect{0, 0, 249, 97});
    Caption(*CommPanel, "CommLabel", Tr("TForm1", "ＣＯＭＭ"), 6, 8);
    CommPort = DropDownList(*CommPanel, "CommPort", 30, TRect{64, 4, 180, 21});
    CommPort->OnDropDown = On(&TForm1::CommPortDropDown);
    // Choosing a port closes the one in use: never under an exchange that waits for its reply.
    CommPort->OnCloseUp = Held(&TForm1::CommPortCloseUp);
    Caption(*CommPanel, "IdLabel", Tr("TForm1", "ＩＤ"), 6, 31);
    WRID_BTN = PushButton(*CommPanel, "WRID_BTN", "WRITE", TRect{64, 27, 56, 21});
    WRID_BTN->OnClick = Held(&TForm1::WRID_BTNClick);
    IdNumber = DropDownList(*CommPanel, "IdNumber", 33, TRect{124, 27, 120, 21});
    IdNumber->OnCloseUp = Held(&TForm1::IdNumberCloseUp);
    Caption(*CommPanel, "RateLabel", Tr("TForm1", "ＲＡＴＥ"), 6, 54);
    RATE_BTN = PushButton(*CommPanel, "RATE_BTN", "WRITE", TRect{64, 50, 56, 21});
    RATE_BTN->OnClick = Held(&TForm1::RATE_BTNClick);
    CommRate = DropDownList(*CommPanel, "CommRate", 30, TRect{124, 50, 120, 21});
    Caption(*CommPanel, "VersionLabel", Tr("TForm1", "バージョン"), 6, 77);
    VER_BTN = PushButton(*CommPanel, "VER_BTN", "READ", TRect{64, 73, 56, 21});
    VER_BTN->OnClick = Held(&TForm1::VER_BTNClick);
    VER_E = Edit(*CommPanel, "VER_E", std::string(), TRect{124, 73, 120, 21});
    VER_E->SetReadOnly(true);

    // ---- Offset
    Panel3 = RaisedPanel(*Window, "Panel3", TRect{0, 97, 249, 24});
    Caption(*Panel3, "OffsetLabel", Tr("TForm1", "オフセット"), 6, 5);
    OFFSET_DEC = FlatButton(*Panel3, "OFFSET_DEC", TRect{120, 2, 24, 20});
    OFFSET_DEC->SetCaption(Tr("TForm1", "＜"));
    OFFSET_DEC->OnClick = Held(&TForm1::OFFSET_BTNClick, OFFSET_DEC);
    OFFSET_E = Edit(*Panel3, "OFFSET_E", "220", TRect{146, 2, 66, 20});
    OFFSET_E->Tag = 220;
    OFFSET_E->OnKeyPress = HeldEnter(&TForm1::OFFSET_EKeyPress, OFFSET_E);
    OFFSET_E->OnExit = On(&TForm1::OFFSET_EExit);
    OFFSET_INC = FlatButton(*Panel3, "OFFSET_INC", TRect{214, 2, 24, 20});
    OFFSET_INC->SetCaption(Tr("TForm1", "＞"));
    OFFSET_INC->OnClick = Held(&TForm1::OFFSET_BTNClick, OFFSET_INC);

    // ---- The eight parameter rows
    QLXPanel = RaisedPanel(*Window, "QLXPanel", TRect{0, 121, 249, 192});
    int y = 4;
    for (const ParameterRow& row : kParameterRows) {
        Caption(*QLXPanel, row.label, Tr("TForm1", row.caption), 6, y + 4);
        TEdit* box = this->*row.boxField = Edit(*QLXPanel, row.box, row.boxText, EditPlace(y));
        box->OnKeyDown = On(&TForm1::QLXKeyDown, box);
        box->OnExit = On(&TForm1::QLXExit, box);
        TScrollBar* bar = this->*row.barField =
                              Bar(*QLXPanel, row.bar, row.range, row.position, BarPlace(y));
        bar->OnChange = On(&TForm1::ScrollBarChange, bar);
        y += 23;
    }

    // ---- Live motion
    MovePanel = RaisedPanel(*Window, "MovePanel", TRect{249, 0, 249, 121});
    Caption(*MovePanel, "MoveLabel", Tr("TForm1", "ＭＯＶＥ"), 6, 10);
    Move_E = Edit(*MovePanel, "Move_E", "7500", EditPlace(6));
    Move_E->OnKeyDown = HeldEnter(&TForm1::Move_EKeyDown, Move_E);
    Move_E->OnExit = On(&TForm1::Move_EExit);
    Move = Bar(*MovePanel, "Move", {350, 1150}, 750, BarPlace(6));
    Move->OnChange = On(&TForm1::MoveChange);
    Move->OnScroll = On(&TForm1::MoveScrollScroll, Move);
    AGL_E = Edit(*MovePanel, "AGL_E", "0", EditPlace(34));
    AGL_E->OnEnter = On(&TForm1::AGL_EEnter);
    AGL_E->OnExit = On(&TForm1::AGL_EExit);
    AGL_E->OnKeyDown = HeldEnter(&TForm1::AGL_EKeyDown, AGL_E);
    Free = Widgets().CreateCheckBox(*MovePanel, "Free");
    Free->SetCaption("FREE");
    Free->SetBounds({kBarX, 34, kBarW, kRowH});
    Free->OnClick = On(&TForm1::FreeClick);
    Caption(*MovePanel, "StretchLabel", Tr("TForm1", "ストレッチ"), 6, 66);
    Stretch_E = Edit(*MovePanel, "Stretch_E", "127", EditPlace(62));
    Stretch_E->OnKeyDown = HeldEnter(&TForm1::Stretch_EKeyDown, Stretch_E);
    Stretch = Bar(*MovePanel, "Stretch", ranges::kStretch, 127, BarPlace(62));
    Stretch->OnChange = On(&TForm1::StretchChange);
    Stretch->OnScroll = On(&TForm1::StretchScroll, Stretch);
    Caption(*MovePanel, "SpeedLabel", Tr("TForm1", "スピード"), 6, 94);
    Speed_E = Edit(*MovePanel, "Speed_E", "127", EditPlace(90));
    Speed_E->OnKeyDown = HeldEnter(&TForm1::Speed_EKeyDown, Speed_E);
    Speed = Bar(*MovePanel, "Speed", ranges::kSpeed, 127, BarPlace(90));
    Speed->OnChange = On(&TForm1::SpeedChange);
    Speed->OnScroll = On(&TForm1::SpeedScroll, Speed);
    Tch = Widgets().CreateTimer(*Window, "Tch");
    Tch->SetInterval(100);
    Tch->OnTimer = On(&TForm1::TchTimer);

    // ---- Switches, limits and the picture buttons
    Panel1 = RaisedPanel(*Window, "Panel1", TRect{249, 121, 249, 192});
    Caption(*Panel1, "ReverseLabel", Tr("TForm1", "リバース"), 6, 8);
    OnOffPair(*Panel1, "RCVPanel", 4, "RCV_ON", "RCV_OFF", RCV_ON, RCV_OFF);
    Caption(*Panel1, "RotationLabel", Tr("TForm1", "回転モード"), 6, 30);
    OnOffPair(*Panel1, "KRKRPanel", 26, "KRKR_ON", "KRKR_OFF", KRKR_ON, KRKR_OFF);
    Caption(*Panel1, "SlaveLabel", Tr("TForm1", "スレーブ"), 6, 52);
    OnOffPair(*Panel1, "SLAVEPanel", 48, "SLAVE_ON", "SLAVE_OFF", SLAVE_ON, SLAVE_OFF);
    for (const LimitRow& row : kLimitRows) {
        Caption(*Panel1, row.label, Tr("TForm1", row.caption), 6, row.y + 4);
        TEdit* box = this->*row.boxField = Edit(*Panel1, row.box, "0", EditPlace(row.y));
        box->OnKeyDown = On(&TForm1::QLXKeyDown, box);
        box->OnExit = On(&TForm1::QLXExit, box);
        TScrollBar* bar = this->*row.barField =
                              Bar(*Panel1, row.bar, row.range, row.position, BarPlace(row.y));
        bar->OnChange = On(&TForm1::ScrollBarChange2, bar);
        TEdit* angle = this->*row.angleField = Edit(*Panel1, row.angle, "0", EditPlace(row.y + 21));
        angle->OnKeyDown = On(&TForm1::QLXKeyDown2, angle);
        angle->OnExit = On(&TForm1::QLXExit2, angle);
        angle->OnEnter = On(&TForm1::QLXEnter2, angle);
    }
    PROGRAM_BTN = PictureButton(*Panel1, "PROGRAM_BTN", "program", 8,
                                Tr("TForm1", "パラメータをサーボに書き込む"));
    PROGRAM_BTN->OnClick = Held(&TForm1::PROGRAM_BTNClick);
    READ_BTN = PictureButton(*Panel1, "READ_BTN", "read", 48,
                             Tr("TForm1", "サーボからパラメータを読み出す"));
    READ_BTN->OnClick = Held(&TForm1::READ_BTNClick);
    OpenBtn =
        PictureButton(*Panel1, "OpenBtn", "open", 122, Tr("TForm1", "パラメータファイルを開く"));
    OpenBtn->OnClick = On(&TForm1::OpenBtnClick);
    SaveBtn = PictureButton(*Panel1, "SaveBtn", "save", 162,
                            Tr("TForm1", "パラメータをファイルに保存する"));
    SaveBtn->OnClick = On(&TForm1::SaveBtnClick);
    EXIT_BTN = PictureButton(*Panel1, "EXIT_BTN", "exit", 202, Tr("TForm1", "終了する"));
    EXIT_BTN->OnClick = On(&TForm1::EXIT_BTNClick);
}

void TForm1::LinkBoxes() {
    for (const ParameterRow& row : kParameterRows) {
        (this->*row.barField)->Link = this->*row.boxField;
        (this->*row.boxField)->Link = this->*row.barField;
    }
    // The limit bars carry no link: their handler names both of their boxes.
    for (const LimitRow& row : kLimitRows) {
        (this->*row.boxField)->Link = this->*row.barField;
        (this->*row.angleField)->Link = this->*row.barField;
    }
}
