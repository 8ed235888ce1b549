// The main window's description: the five raised panels and every control at its place, with the
// captions, ranges and values the window has before the start-up sequence runs.
#include "window/controls/WidgetSet.h"
#include "window/form/Varnello15_u.h"
#include "window/translations/Translation.h"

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

TScrollBar* Bar(TWinControl& parent, const char* name, int min, int max, int position,
                const TRect& place) {
    TScrollBar* bar = Widgets().CreateScrollBar(parent, name, min, max, position);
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
constexpr int kBarX = 148;
constexpr int kBarW = 96;
constexpr int kRowH = 20;

TRect EditPlace(int y) {
    return {kEditX, y, kEditW, kRowH};
}
TRect BarPlace(int y) {
    return {kBarX, y + 2, kBarW, 16};
}

} // namespace

void TForm1::CreateControls() {
    // ---- Port, ID, rate and version
    CommPanel = RaisedPanel(*Window, "CommPanel", TRect{0, 0, 249, 97});
    Caption(*CommPanel, "CommLabel", Tr("TForm1", "ＣＯＭＭ"), 6, 8);
    CommPort = DropDownList(*CommPanel, "CommPort", 30, TRect{64, 4, 180, 21});
    Caption(*CommPanel, "IdLabel", Tr("TForm1", "ＩＤ"), 6, 31);
    WRID_BTN = PushButton(*CommPanel, "WRID_BTN", "WRITE", TRect{64, 27, 56, 21});
    IdNumber = DropDownList(*CommPanel, "IdNumber", 33, TRect{124, 27, 120, 21});
    Caption(*CommPanel, "RateLabel", Tr("TForm1", "ＲＡＴＥ"), 6, 54);
    RATE_BTN = PushButton(*CommPanel, "RATE_BTN", "WRITE", TRect{64, 50, 56, 21});
    CommRate = DropDownList(*CommPanel, "CommRate", 30, TRect{124, 50, 120, 21});
    Caption(*CommPanel, "VersionLabel", Tr("TForm1", "バージョン"), 6, 77);
    VER_BTN = PushButton(*CommPanel, "VER_BTN", "READ", TRect{64, 73, 56, 21});
    VER_E = Edit(*CommPanel, "VER_E", std::string(), TRect{124, 73, 120, 21});
    VER_E->SetReadOnly(true);

    // ---- Offset
    Panel3 = RaisedPanel(*Window, "Panel3", TRect{0, 97, 249, 24});
    Caption(*Panel3, "OffsetLabel", Tr("TForm1", "オフセット"), 6, 5);
    OFFSET_DEC = FlatButton(*Panel3, "OFFSET_DEC", TRect{120, 2, 24, 20});
    OFFSET_DEC->SetCaption(Tr("TForm1", "＜"));
    OFFSET_E = Edit(*Panel3, "OFFSET_E", "220", TRect{146, 2, 66, 20});
    OFFSET_E->Tag = 220;
    OFFSET_INC = FlatButton(*Panel3, "OFFSET_INC", TRect{214, 2, 24, 20});
    OFFSET_INC->SetCaption(Tr("TForm1", "＞"));

    // ---- The eight parameter rows
    QLXPanel = RaisedPanel(*Window, "QLXPanel", TRect{0, 121, 249, 192});
    struct Row {
        const char *label, *edit, *bar;
        std::string text;
        int min, max, position;
        std::string box;
        TEdit** editField;
        TScrollBar** barField;
    };
    const Row rows[] = {
        {"StrLabel", "STR1_E", "STR1", Tr("TForm1", "ストレッチ"), 1, 127, 1, "1", &STR1_E, &STR1},
        {"SpdLabel", "SPD1_E", "SPD1", Tr("TForm1", "スピード"), 1, 127, 1, "0", &SPD1_E, &SPD1},
        {"TmpLabel", "TMP_E", "TMP", Tr("TForm1", "最高温度"), 0, 255, 1, "0", &TMP_E, &TMP},
        {"CurLabel", "CUR_E", "CUR", Tr("TForm1", "最高電流"), 0, 255, 1, "0", &CUR_E, &CUR},
        {"PunchLabel", "PUNCH_E", "PUNCH", Tr("TForm1", "パンチ"), 1, 10, 5, "0", &PUNCH_E, &PUNCH},
        {"DbandLabel", "DBAND_E", "DBAND", Tr("TForm1", "デッドバンド"), 1, 5, 1, "0", &DBAND_E,
         &DBAND},
        {"DumpLabel", "DUMP_E", "DUMP", Tr("TForm1", "ダンピング"), 1, 255, 1, "0", &DUMP_E, &DUMP},
        {"SafLabel", "SAF_E", "SAF", Tr("TForm1", "プロテククション"), 10, 255, 10, "0", &SAF_E,
         &SAF},
    };
    int y = 4;
    for (const Row& row : rows) {
        Caption(*QLXPanel, row.label, row.text, 6, y + 4);
        *row.editField = Edit(*QLXPanel, row.edit, row.box, EditPlace(y));
        *row.barField = Bar(*QLXPanel, row.bar, row.min, row.max, row.position, BarPlace(y));
        y += 23;
    }

    // ---- Live motion
    MovePanel = RaisedPanel(*Window, "MovePanel", TRect{249, 0, 249, 121});
    Caption(*MovePanel, "MoveLabel", Tr("TForm1", "ＭＯＶＥ"), 6, 10);
    Move_E = Edit(*MovePanel, "Move_E", "7500", EditPlace(6));
    Move = Bar(*MovePanel, "Move", 350, 1150, 750, BarPlace(6));
    AGL_E = Edit(*MovePanel, "AGL_E", "0", EditPlace(34));
    Free = Widgets().CreateCheckBox(*MovePanel, "Free");
    Free->SetCaption("FREE");
    Free->SetBounds({kBarX, 34, kBarW, kRowH});
    Caption(*MovePanel, "StretchLabel", Tr("TForm1", "ストレッチ"), 6, 66);
    Stretch_E = Edit(*MovePanel, "Stretch_E", "127", EditPlace(62));
    Stretch = Bar(*MovePanel, "Stretch", 1, 127, 127, BarPlace(62));
    Caption(*MovePanel, "SpeedLabel", Tr("TForm1", "スピード"), 6, 94);
    Speed_E = Edit(*MovePanel, "Speed_E", "127", EditPlace(90));
    Speed = Bar(*MovePanel, "Speed", 1, 127, 127, BarPlace(90));
    Tch = Widgets().CreateTimer(*Window, "Tch");
    Tch->SetInterval(100);

    // ---- Switches, limits and the picture buttons
    Panel1 = RaisedPanel(*Window, "Panel1", TRect{249, 121, 249, 192});
    Caption(*Panel1, "ReverseLabel", Tr("TForm1", "リバース"), 6, 8);
    OnOffPair(*Panel1, "RCVPanel", 4, "RCV_ON", "RCV_OFF", RCV_ON, RCV_OFF);
    Caption(*Panel1, "RotationLabel", Tr("TForm1", "回転モード"), 6, 30);
    OnOffPair(*Panel1, "KRKRPanel", 26, "KRKR_ON", "KRKR_OFF", KRKR_ON, KRKR_OFF);
    Caption(*Panel1, "SlaveLabel", Tr("TForm1", "スレーブ"), 6, 52);
    OnOffPair(*Panel1, "SLAVEPanel", 48, "SLAVE_ON", "SLAVE_OFF", SLAVE_ON, SLAVE_OFF);
    Caption(*Panel1, "UplimLabel", Tr("TForm1", "リミッタ(正転)"), 6, 76);
    UPLIM_E = Edit(*Panel1, "UPLIM_E", "0", EditPlace(72));
    UPLIM = Bar(*Panel1, "UPLIM", 8000, 12000, 8000, BarPlace(72));
    UPLIM_A = Edit(*Panel1, "UPLIM_A", "0", EditPlace(93));
    Caption(*Panel1, "LwlimLabel", Tr("TForm1", "リミッタ(逆転)"), 6, 118);
    LWLIM_E = Edit(*Panel1, "LWLIM_E", "0", EditPlace(114));
    LWLIM = Bar(*Panel1, "LWLIM", 3000, 7000, 4000, BarPlace(114));
    LWLIM_A = Edit(*Panel1, "LWLIM_A", "0", EditPlace(135));
    PROGRAM_BTN = PictureButton(*Panel1, "PROGRAM_BTN", "program", 8,
                                Tr("TForm1", "パラメータをサーボに書き込む"));
    READ_BTN = PictureButton(*Panel1, "READ_BTN", "read", 48,
                             Tr("TForm1", "サーボからパラメータを読み出す"));
    OpenBtn =
        PictureButton(*Panel1, "OpenBtn", "open", 122, Tr("TForm1", "パラメータファイルを開く"));
    SaveBtn = PictureButton(*Panel1, "SaveBtn", "save", 162,
                            Tr("TForm1", "パラメータをファイルに保存する"));
    EXIT_BTN = PictureButton(*Panel1, "EXIT_BTN", "exit", 202, Tr("TForm1", "終了する"));
}
