// The main window's description: the five raised panels and every control at its place, with the
// captions, ranges and values the window has before the start-up sequence runs.
#include "window/form/Icons.h"
#include "window/form/Varnello15_u.h"

#include <QHBoxLayout>

namespace {

// Returns the pointer it was given with its concrete type, so creation and naming fit in one
// expression. The widget belongs to the parent passed to its constructor, and no caller deletes
// it.
template <class Widget> Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Children are placed relative to the panel's own top left corner, so moving a panel takes its
// controls along.
QFrame* RaisedPanel(QWidget* parent, const char* name, const QRect& place) {
    auto* panel = Named(new QFrame(parent), name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setGeometry(place);
    return panel;
}

// No layout manages the label, so adjustSize has to fit it to its text; otherwise it would keep
// Qt's default size and could cut the text off or cover its neighbours. The fit is made once, with
// the font in force at this moment.
QLabel* Caption(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* label = Named(new QLabel(text, parent), name);
    label->move(x, y);
    label->adjustSize();
    return label;
}

TEdit* Edit(QWidget* parent, const char* name, const QString& text, const QRect& place) {
    auto* edit = Named(new TEdit(parent), name);
    edit->setText(text);
    edit->setGeometry(place);
    return edit;
}

// The range and position go in through the constructor, before any handler is connected, so
// building a bar does not run its change handler.
TScrollBar* Bar(QWidget* parent, const char* name, int min, int max, int position,
                const QRect& place) {
    auto* bar = Named(new TScrollBar(min, max, position, parent), name);
    bar->setGeometry(place);
    return bar;
}

// The list starts empty. The rows argument limits how many entries the open list shows at once,
// not how many it can hold.
TComboBox* DropDownList(QWidget* parent, const char* name, int rows, const QRect& place) {
    auto* list = Named(new TComboBox(parent), name);
    list->setMaxVisibleItems(rows);
    list->setGeometry(place);
    return list;
}

// Keeps Qt's default focus policy, unlike FlatButton, so a click may take the focus away from the
// box being edited.
QPushButton* PushButton(QWidget* parent, const char* name, const QString& text,
                        const QRect& place) {
    auto* button = Named(new QPushButton(text, parent), name);
    button->setGeometry(place);
    return button;
}

// Flat buttons never take the keyboard focus, so a typed value stays in its box until the
// handler commits it.
QToolButton* FlatButton(QWidget* parent, const char* name, const QRect& place) {
    auto* button = Named(new QToolButton(parent), name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(place);
    return button;
}

// Every picture button shares one line at y 158, and only x varies. The bottom edge is 158 + 30 =
// 188, just inside the 192 high panel.
QToolButton* PictureButton(QWidget* parent, const char* name, const char* icon, int x) {
    auto* button = FlatButton(parent, name, QRect(x, 158, 38, 30));
    button->setIcon(ProjectIcon(QLatin1String(icon)));
    button->setIconSize(QSize(24, 24));
    // The button has no text, so the accessible name is what a screen reader can announce.
    button->setAccessibleName(QLatin1String(name));
    return button;
}

// A pair of radio buttons on a borderless panel of its own, so each pair is exclusive.
void OnOffPair(QWidget* parent, const char* panelName, int y, const char* onName,
               const char* offName, QRadioButton*& on, QRadioButton*& off) {
    // Starts at 96, the same x as the edit boxes, so switches and boxes line up. The buttons
    // inside use coordinates relative to this small panel.
    auto* pair = Named(new QFrame(parent), panelName);
    pair->setFrameStyle(QFrame::NoFrame);
    pair->setGeometry(96, y, 140, 20);
    on = Named(new QRadioButton(QStringLiteral("ON"), pair), onName);
    on->setGeometry(0, 0, 56, 20);
    off = Named(new QRadioButton(QStringLiteral("OFF"), pair), offName);
    off->setGeometry(64, 0, 60, 20);
    // Makes the pair start with exactly one button checked; without it neither would be.
    off->setChecked(true);
}

// Parameter rows: caption at the left, then the edit box, then the bar.
constexpr int kEditX = 96;
constexpr int kEditW = 48;
// The box ends at 96 + 48 = 144, which leaves a gap of 4 before the bar. The bar ends at 148 + 96
// = 244, inside the 249 wide panel; widening either one needs both sums checked again.
constexpr int kBarX = 148;
constexpr int kBarW = 96;
constexpr int kRowH = 20;

QRect EditPlace(int y) {
    return {kEditX, y, kEditW, kRowH};
}
// The bar is 16 high in a row of 20, so the offset of 2 centres it beside its box: for y = 4 the
// box covers 4 to 24 and the bar 6 to 22.
QRect BarPlace(int y) {
    return {kBarX, y + 2, kBarW, 16};
}

} // namespace

// Fills the form's control pointers, so it must run before anything that uses or connects them.
// All places are fixed pixels without layouts: the left column stacks heights 97 + 24 + 192 and
// the right one 121 + 192, both ending at 313, and two widths of 249 make 498. Changing a panel's
// height means moving those below it.
void TForm1::CreateControls() {
    // ---- Port, ID, rate and version
    CommPanel = RaisedPanel(this, "CommPanel", QRect(0, 0, 249, 97));
    Caption(CommPanel, "CommLabel", tr("ＣＯＭＭ"), 6, 8);
    CommPort = DropDownList(CommPanel, "CommPort", 30, QRect(64, 4, 180, 21));
    Caption(CommPanel, "IdLabel", tr("ＩＤ"), 6, 31);
    WRID_BTN = PushButton(CommPanel, "WRID_BTN", QStringLiteral("WRITE"), QRect(64, 27, 56, 21));
    IdNumber = DropDownList(CommPanel, "IdNumber", 33, QRect(124, 27, 120, 21));
    Caption(CommPanel, "RateLabel", tr("ＲＡＴＥ"), 6, 54);
    RATE_BTN = PushButton(CommPanel, "RATE_BTN", QStringLiteral("WRITE"), QRect(64, 50, 56, 21));
    CommRate = DropDownList(CommPanel, "CommRate", 30, QRect(124, 50, 120, 21));
    Caption(CommPanel, "VersionLabel", tr("バージョン"), 6, 77);
    VER_BTN = PushButton(CommPanel, "VER_BTN", QStringLiteral("READ"), QRect(64, 73, 56, 21));
    VER_E = Edit(CommPanel, "VER_E", QString(), QRect(124, 73, 120, 21));
    // Blocks typing only; code can still set the text, and the operator can select and copy it.
    VER_E->setReadOnly(true);

    // ---- Offset
    Panel3 = RaisedPanel(this, "Panel3", QRect(0, 97, 249, 24));
    Caption(Panel3, "OffsetLabel", tr("オフセット"), 6, 5);
    OFFSET_DEC = FlatButton(Panel3, "OFFSET_DEC", QRect(120, 2, 24, 20));
    OFFSET_DEC->setText(tr("＜"));
    OFFSET_E = Edit(Panel3, "OFFSET_E", QStringLiteral("220"), QRect(146, 2, 66, 20));
    // Tag starts with the same number as the text, so change the two together.
    OFFSET_E->Tag = 220;
    OFFSET_INC = FlatButton(Panel3, "OFFSET_INC", QRect(214, 2, 24, 20));
    OFFSET_INC->setText(tr("＞"));

    // ---- The eight parameter rows
    QLXPanel = RaisedPanel(this, "QLXPanel", QRect(0, 121, 249, 192));
    // The last two members point at the form's own pointer fields, which lets the loop store each
    // new control in its field. The box text is separate from the bar position because the two
    // need not agree at this stage: PUNCH has its bar at 5 and its box at "0".
    struct Row {
        const char *label, *edit, *bar;
        QString text;
        int min, max, position;
        QString box;
        TEdit** editField;
        TScrollBar** barField;
    };
    // The order here is the order on screen. Each position must lie within its row's range, since
    // Qt would clamp it: SAF starts at 10 because its minimum is 10.
    const Row rows[] = {
        {"StrLabel", "STR1_E", "STR1", tr("ストレッチ"), 1, 127, 1, QStringLiteral("1"), &STR1_E,
         &STR1},
        {"SpdLabel", "SPD1_E", "SPD1", tr("スピード"), 1, 127, 1, QStringLiteral("0"), &SPD1_E,
         &SPD1},
        {"TmpLabel", "TMP_E", "TMP", tr("最高温度"), 0, 255, 1, QStringLiteral("0"), &TMP_E, &TMP},
        {"CurLabel", "CUR_E", "CUR", tr("最高電流"), 0, 255, 1, QStringLiteral("0"), &CUR_E, &CUR},
        {"PunchLabel", "PUNCH_E", "PUNCH", tr("パンチ"), 1, 10, 5, QStringLiteral("0"), &PUNCH_E,
         &PUNCH},
        {"DbandLabel", "DBAND_E", "DBAND", tr("デッドバンド"), 1, 5, 1, QStringLiteral("0"),
         &DBAND_E, &DBAND},
        {"DumpLabel", "DUMP_E", "DUMP", tr("ダンピング"), 1, 255, 1, QStringLiteral("0"), &DUMP_E,
         &DUMP},
        {"SafLabel", "SAF_E", "SAF", tr("プロテククション"), 10, 255, 10, QStringLiteral("0"),
         &SAF_E, &SAF},
    };
    // Rows start at 4, 27, 50 and so on; the eighth starts at 165 and ends at 185, inside the
    // panel's 192. A ninth would end at 208 and be cut off.
    int y = 4;
    for (const Row& row : rows) {
        Caption(QLXPanel, row.label, row.text, 6, y + 4);
        *row.editField = Edit(QLXPanel, row.edit, row.box, EditPlace(y));
        *row.barField = Bar(QLXPanel, row.bar, row.min, row.max, row.position, BarPlace(y));
        y += 23;
    }

    // ---- Live motion
    MovePanel = RaisedPanel(this, "MovePanel", QRect(249, 0, 249, 121));
    Caption(MovePanel, "MoveLabel", tr("ＭＯＶＥ"), 6, 10);
    Move_E = Edit(MovePanel, "Move_E", QStringLiteral("7500"), EditPlace(6));
    // The starting position is a tenth of the text in the box, 750 against "7500".
    Move = Bar(MovePanel, "Move", 350, 1150, 750, BarPlace(6));
    AGL_E = Edit(MovePanel, "AGL_E", QStringLiteral("0"), EditPlace(34));
    Free = Named(new QCheckBox(QStringLiteral("FREE"), MovePanel), "Free");
    // The check box takes the place a bar has in the other rows.
    Free->setGeometry(kBarX, 34, kBarW, kRowH);
    Caption(MovePanel, "StretchLabel", tr("ストレッチ"), 6, 66);
    Stretch_E = Edit(MovePanel, "Stretch_E", QStringLiteral("127"), EditPlace(62));
    Stretch = Bar(MovePanel, "Stretch", 1, 127, 127, BarPlace(62));
    Caption(MovePanel, "SpeedLabel", tr("スピード"), 6, 94);
    Speed_E = Edit(MovePanel, "Speed_E", QStringLiteral("127"), EditPlace(90));
    Speed = Bar(MovePanel, "Speed", 1, 127, 127, BarPlace(90));
    Tch = Named(new QTimer(this), "Tch");
    // Sets only the period, ten timeouts a second; the timer stays idle until it is started.
    Tch->setInterval(100);

    // ---- Switches, limits and the picture buttons
    Panel1 = RaisedPanel(this, "Panel1", QRect(249, 121, 249, 192));
    Caption(Panel1, "ReverseLabel", tr("リバース"), 6, 8);
    OnOffPair(Panel1, "RCVPanel", 4, "RCV_ON", "RCV_OFF", RCV_ON, RCV_OFF);
    Caption(Panel1, "RotationLabel", tr("回転モード"), 6, 30);
    OnOffPair(Panel1, "KRKRPanel", 26, "KRKR_ON", "KRKR_OFF", KRKR_ON, KRKR_OFF);
    Caption(Panel1, "SlaveLabel", tr("スレーブ"), 6, 52);
    OnOffPair(Panel1, "SLAVEPanel", 48, "SLAVE_ON", "SLAVE_OFF", SLAVE_ON, SLAVE_OFF);
    Caption(Panel1, "UplimLabel", tr("リミッタ(正転)"), 6, 76);
    UPLIM_E = Edit(Panel1, "UPLIM_E", QStringLiteral("0"), EditPlace(72));
    UPLIM = Bar(Panel1, "UPLIM", 8000, 12000, 8000, BarPlace(72));
    UPLIM_A = Edit(Panel1, "UPLIM_A", QStringLiteral("0"), EditPlace(93));
    Caption(Panel1, "LwlimLabel", tr("リミッタ(逆転)"), 6, 118);
    LWLIM_E = Edit(Panel1, "LWLIM_E", QStringLiteral("0"), EditPlace(114));
    // This range ends at 7000 and the one of UPLIM begins at 8000, so the two bars can never
    // cross.
    LWLIM = Bar(Panel1, "LWLIM", 3000, 7000, 4000, BarPlace(114));
    LWLIM_A = Edit(Panel1, "LWLIM_A", QStringLiteral("0"), EditPlace(135));
    // Steps of 40 leave 2 between neighbouring buttons, and the jump from 48 to 122 separates the
    // two groups.
    PROGRAM_BTN = PictureButton(Panel1, "PROGRAM_BTN", "program", 8);
    READ_BTN = PictureButton(Panel1, "READ_BTN", "read", 48);
    OpenBtn = PictureButton(Panel1, "OpenBtn", "open", 122);
    SaveBtn = PictureButton(Panel1, "SaveBtn", "save", 162);
    EXIT_BTN = PictureButton(Panel1, "EXIT_BTN", "exit", 202);
}
