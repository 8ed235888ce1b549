// The main window: its description (every control, its kind, range and starting value), the
// start-up sequence, the caption, the font, the close sequence and the general error report.
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/QtForm.h"
#include "window/controls/ApplicationTitle.h"
#include "window/controls/ErrorReport.h"
#include "window/form/Varnello15_u.h"
#include "window/qt/VarnelloApplication.h"

#include <QFontInfo>
#include <QMessageBox>
#include <QRawFont>
#include <QTest>
#include <functional>
#include <stdexcept>

namespace {

// Builds a fresh TForm1 in the tests that need one and inspects its real Qt widgets through Q().
// Several table-driven tests use the row's tag as the object name to look up, then compare that
// control's kind, place or StateOf text. Start-up runs against an IsolatedEnvironment; the
// description test skips it. Tests that expect a message box create a ModalDriver beforehand,
// whose callback records the box and closes it, because the code that shows it waits for an
// answer. The error tests also depend on main creating a VarnelloApplication.
const std::vector<std::string> kPlainCommandLine = {"varnello"};

// Turns a row's arguments into the UTF-8 strings that TForm1 takes; the program name comes first,
// as in a real argv.
std::vector<std::string> CommandLine(const QStringList& arguments) {
    std::vector<std::string> words;
    for (const QString& argument : arguments)
        words.push_back(argument.toStdString());
    return words;
}

// One line that says everything a test needs to know about a control's state.
QString StateOf(const QObject* object) {
    // The casts are tried in turn and the first that fits decides the format. A bar prints its
    // range and position, so "1..127 @60" fails a comparison if either limit or the value is off.
    if (auto* bar = qobject_cast<const QScrollBar*>(object))
        return QStringLiteral("%1..%2 @%3")
            .arg(bar->minimum())
            .arg(bar->maximum())
            .arg(bar->value());
    if (auto* edit = qobject_cast<const QLineEdit*>(object))
        return (edit->isReadOnly() ? QStringLiteral("readonly ") : QString()) + '"' + edit->text() +
               '"';
    if (auto* list = qobject_cast<const QComboBox*>(object)) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        // Long lists are cut to the first two items and the last: 33 entries read "what
        // number,0,...,31", while the three rates are listed in full. The count is printed
        // separately, so a missing middle entry is still noticed.
        const QString shown =
            items.size() > 4 ? items.mid(0, 2).join(',') + ",...," + items.last() : items.join(',');
        return QStringLiteral("rows=%1 n=%2 [%3] index=%4")
            .arg(list->maxVisibleItems())
            .arg(list->count())
            .arg(shown)
            .arg(list->currentIndex());
    }
    // One branch serves push buttons, tool buttons, check boxes and radio buttons, since they
    // share this base. The on or off part is added for checkable ones, so a plain button that
    // became checkable would fail its row.
    if (auto* button = qobject_cast<const QAbstractButton*>(object)) {
        QString state = '"' + button->text() + '"';
        if (button->isCheckable())
            state += button->isChecked() ? QStringLiteral(" on") : QStringLiteral(" off");
        return state;
    }
    if (auto* label = qobject_cast<const QLabel*>(object))
        return '"' + label->text() + '"';
    if (auto* timer = qobject_cast<const QTimer*>(object))
        return QStringLiteral("%1ms %2")
            .arg(timer->interval())
            .arg(timer->isActive() ? "on" : "off");
    // A kind not handled above gives a text that matches no row, so the comparison fails instead
    // of passing unnoticed.
    return QStringLiteral("?");
}

// Throws out of its event handler for one event type and treats others normally. It stands for a
// handler that is not wrapped in RunHandler, so the error has to be caught where the application
// delivers events.
struct Thrower : QObject {
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User)
            throw std::runtime_error("event handler failed");
        return QObject::event(event);
    }
};

} // namespace

// Qt Test runs each private slot as a test and pairs it with the slot of the same name ending in
// _data, which supplies its rows. Renaming one of a pair without the other detaches the table from
// its test.
class Form1Test : public QObject {
    Q_OBJECT
private slots:
    void windowDescription_data();
    void windowDescription();
    void startUpValues_data();
    void startUpValues();
    void panelPlaces_data();
    void panelPlaces();
    void controlsStayInsideTheirPanelWithoutOverlap();
    void fixedSizeDialogWindow();
    void captionAfterStartUpIsThePortOutcome_data();
    void captionAfterStartUpIsThePortOutcome();
    void japaneseTextRendersInIpaPGothicWithoutBoxes();
    void pictureButtonsCarryIconsAndTakeNoFocus();
    void freeWithoutIdUnticksItselfAndPrompts();
    void closeSequence_data();
    void closeSequence();
    void errorReportShowsTheBoxAndTheProgramGoesOn_data();
    void errorReportShowsTheBoxAndTheProgramGoesOn();
    void errorEscapingAnEventHandlerIsReported();
    void writeRefusalIsModalOverTheWholeApplication();
    void errorInAnInnerHandlerEndsTheOuterOne();
    void errorInAnEventDuringAHandlersWaitEndsOnlyThatEvent();
    void linksBetweenBarsAndBoxes();
};

// The window as its description creates it, before the start-up sequence.
void Form1Test::windowDescription_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("state");
    // The name becomes the row's tag, and the test searches for the control by that tag, so it
    // must equal the object name exactly. States are read as UTF-8 because many captions are
    // Japanese.
    const auto row = [](const char* name, const char* kind, const char* state) {
        QTest::newRow(name) << QString::fromLatin1(kind) << QString::fromUtf8(state);
    };
    row("CommPort", "QComboBox", "rows=30 n=0 [] index=-1");
    row("WRID_BTN", "QPushButton", "\"WRITE\"");
    row("IdNumber", "QComboBox", "rows=33 n=0 [] index=-1");
    row("RATE_BTN", "QPushButton", "\"WRITE\"");
    row("CommRate", "QComboBox", "rows=30 n=0 [] index=-1");
    row("VER_BTN", "QPushButton", "\"READ\"");
    row("VER_E", "QLineEdit", "readonly \"\"");
    row("OFFSET_DEC", "QToolButton", "\"＜\"");
    row("OFFSET_E", "QLineEdit", "\"220\"");
    row("OFFSET_INC", "QToolButton", "\"＞\"");
    row("STR1_E", "QLineEdit", "\"1\"");
    row("STR1", "QScrollBar", "1..127 @1");
    // Before start-up a box need not agree with its bar: this one reads 0 while SPD1 stands at 1.
    // The start-up table expects both at 127, so these rows also prove that start-up is what
    // brings them in line.
    row("SPD1_E", "QLineEdit", "\"0\"");
    row("SPD1", "QScrollBar", "1..127 @1");
    row("TMP_E", "QLineEdit", "\"0\"");
    row("TMP", "QScrollBar", "0..255 @1");
    row("CUR_E", "QLineEdit", "\"0\"");
    row("CUR", "QScrollBar", "0..255 @1");
    row("PUNCH_E", "QLineEdit", "\"0\"");
    row("PUNCH", "QScrollBar", "1..10 @5");
    row("DBAND_E", "QLineEdit", "\"0\"");
    row("DBAND", "QScrollBar", "1..5 @1");
    row("DUMP_E", "QLineEdit", "\"0\"");
    row("DUMP", "QScrollBar", "1..255 @1");
    row("SAF_E", "QLineEdit", "\"0\"");
    row("SAF", "QScrollBar", "10..255 @10");
    // Box and bar use different scales: 7500 here goes with bar position 750, and the bar's
    // 350..1150 is a tenth of the scale the box shows.
    row("Move_E", "QLineEdit", "\"7500\"");
    row("Move", "QScrollBar", "350..1150 @750");
    row("AGL_E", "QLineEdit", "\"0\"");
    row("Free", "QCheckBox", "\"FREE\" off");
    row("Stretch_E", "QLineEdit", "\"127\"");
    row("Stretch", "QScrollBar", "1..127 @127");
    row("Speed_E", "QLineEdit", "\"127\"");
    row("Speed", "QScrollBar", "1..127 @127");
    // The interval is part of the description, but the timer must not run yet;
    // freeWithoutIdUnticksItselfAndPrompts expects it to start once FREE is ticked with an ID
    // chosen.
    row("Tch", "QTimer", "100ms off");
    row("RCV_ON", "QRadioButton", "\"ON\" off");
    row("RCV_OFF", "QRadioButton", "\"OFF\" on");
    row("KRKR_ON", "QRadioButton", "\"ON\" off");
    row("KRKR_OFF", "QRadioButton", "\"OFF\" on");
    row("SLAVE_ON", "QRadioButton", "\"ON\" off");
    row("SLAVE_OFF", "QRadioButton", "\"OFF\" on");
    row("UPLIM_E", "QLineEdit", "\"0\"");
    row("UPLIM_A", "QLineEdit", "\"0\"");
    row("UPLIM", "QScrollBar", "8000..12000 @8000");
    row("LWLIM_E", "QLineEdit", "\"0\"");
    row("LWLIM_A", "QLineEdit", "\"0\"");
    row("LWLIM", "QScrollBar", "3000..7000 @4000");
    row("PROGRAM_BTN", "QToolButton", "\"\"");
    row("READ_BTN", "QToolButton", "\"\"");
    row("OpenBtn", "QToolButton", "\"\"");
    row("SaveBtn", "QToolButton", "\"\"");
    row("EXIT_BTN", "QToolButton", "\"\"");
    row("CommLabel", "QLabel", "\"ＣＯＭＭ\"");
    row("IdLabel", "QLabel", "\"ＩＤ\"");
    row("RateLabel", "QLabel", "\"ＲＡＴＥ\"");
    row("VersionLabel", "QLabel", "\"バージョン\"");
    row("OffsetLabel", "QLabel", "\"オフセット\"");
    row("StrLabel", "QLabel", "\"ストレッチ\"");
    row("SpdLabel", "QLabel", "\"スピード\"");
    row("TmpLabel", "QLabel", "\"最高温度\"");
    row("CurLabel", "QLabel", "\"最高電流\"");
    row("PunchLabel", "QLabel", "\"パンチ\"");
    row("DbandLabel", "QLabel", "\"デッドバンド\"");
    row("DumpLabel", "QLabel", "\"ダンピング\"");
    row("SafLabel", "QLabel", "\"プロテククション\"");
    row("MoveLabel", "QLabel", "\"ＭＯＶＥ\"");
    row("StretchLabel", "QLabel", "\"ストレッチ\"");
    row("SpeedLabel", "QLabel", "\"スピード\"");
    row("ReverseLabel", "QLabel", "\"リバース\"");
    row("RotationLabel", "QLabel", "\"回転モード\"");
    row("SlaveLabel", "QLabel", "\"スレーブ\"");
    row("UplimLabel", "QLabel", "\"リミッタ(正転)\"");
    row("LwlimLabel", "QLabel", "\"リミッタ(逆転)\"");
}

void Form1Test::windowDescription() {
    QFETCH(QString, kind);
    QFETCH(QString, state);
    // Skipping start-up leaves the controls as they were created, so the lists are still empty and
    // no environment has to be supplied.
    TForm1 form(kPlainCommandLine, TForm1::StartUp::Skip);
    const auto found =
        Q(form)->findChildren<QObject*>(QString::fromLatin1(QTest::currentDataTag()));
    // Guards first() below against an empty list, and also fails if two objects share a name,
    // which would make lookups by name ambiguous.
    QCOMPARE(found.size(), 1);
    // Compares the class name in the meta-object and not a cast, so a class with its own
    // meta-object derived from the expected one would fail.
    QCOMPARE(QString::fromLatin1(found.first()->metaObject()->className()), kind);
    QCOMPARE(StateOf(found.first()), state);
}

// What start-up leaves: the lists filled, the defaults set and every box in line with its bar.
void Form1Test::startUpValues_data() {
    QTest::addColumn<QString>("state");
    const auto row = [](const char* name, const char* state) {
        QTest::newRow(name) << QString::fromUtf8(state);
    };
    // The first entry is the prompt and stands for no ID, so ID n sits at index n + 1: 0 at index
    // 1 and 31 at index 32, which makes 33 entries.
    row("IdNumber", "rows=33 n=33 [what number,0,...,31] index=0");
    row("CommRate", "rows=30 n=3 [115200,625000,1250000] index=0");
    row("STR1", "1..127 @60");
    row("STR1_E", "\"60\"");
    row("SPD1", "1..127 @127");
    row("SPD1_E", "\"127\"");
    row("TMP", "0..255 @128");
    row("TMP_E", "\"128\"");
    row("CUR", "0..255 @128");
    row("CUR_E", "\"128\"");
    row("PUNCH", "1..10 @1");
    row("PUNCH_E", "\"1\"");
    row("DBAND", "1..5 @2");
    row("DBAND_E", "\"2\"");
    row("DUMP", "1..255 @128");
    row("DUMP_E", "\"128\"");
    row("SAF", "10..255 @250");
    row("SAF_E", "\"250\"");
    row("UPLIM", "8000..12000 @11500");
    row("UPLIM_E", "\"11500\"");
    // The angle is measured from 7500. The upper limit 11500 lies 4000 above it and reads 135°;
    // the lower limit 3500 lies 4000 below it and reads -135°.
    row("UPLIM_A", "\"135°\"");
    row("LWLIM", "3000..7000 @3500");
    row("LWLIM_E", "\"3500\"");
    row("LWLIM_A", "\"-135°\"");
    row("OFFSET_E", "\"220\"");
    row("RCV_OFF", "\"OFF\" on");
    row("KRKR_OFF", "\"OFF\" on");
    row("SLAVE_OFF", "\"OFF\" on");
    // The live controls keep their window values.
    row("Move", "350..1150 @750");
    row("Move_E", "\"7500\"");
    row("AGL_E", "\"0\"");
    row("Stretch_E", "\"127\"");
    row("Free", "\"FREE\" off");
    row("Tch", "100ms off");
}

void Form1Test::startUpValues() {
    QFETCH(QString, state);
    // Declared before the form, here and in the other tests, so that it is destroyed after the
    // form that was given its environment.
    const IsolatedEnvironment isolated;
    TForm1 form(kPlainCommandLine, TForm1::StartUp::Run, isolated.Get());
    auto* control = Q(form)->findChild<QObject*>(QString::fromLatin1(QTest::currentDataTag()));
    // A misspelt or missing name stops here, so it is not mistaken for a wrong state.
    QVERIFY(control);
    QCOMPARE(StateOf(control), state);
}

void Form1Test::panelPlaces_data() {
    QTest::addColumn<QRect>("place");
    // The five panels tile the window in two columns of 249. On the left 97 + 24 + 192 gives 313,
    // on the right 121 + 192 gives the same, and 249 + 249 gives the 498 that
    // fixedSizeDialogWindow expects. A change to one panel needs matching changes in its
    // neighbours.
    QTest::newRow("CommPanel") << QRect(0, 0, 249, 97);
    QTest::newRow("Panel3") << QRect(0, 97, 249, 24);
    QTest::newRow("QLXPanel") << QRect(0, 121, 249, 192);
    QTest::newRow("MovePanel") << QRect(249, 0, 249, 121);
    QTest::newRow("Panel1") << QRect(249, 121, 249, 192);
}

void Form1Test::panelPlaces() {
    QFETCH(QRect, place);
    const IsolatedEnvironment isolated;
    TForm1 form(kPlainCommandLine, TForm1::StartUp::Run, isolated.Get());
    auto* panel = Q(form)->findChild<QFrame*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(panel);
    // Geometry is relative to the parent, so the expected rectangles mean window coordinates only
    // while the panel sits directly on the form.
    QCOMPARE(panel->parentWidget(), Q(form));
    QCOMPARE(panel->geometry(), place);
    QCOMPARE(panel->frameShape(), QFrame::Panel);
    QCOMPARE(panel->frameShadow(), QFrame::Raised);
}

void Form1Test::controlsStayInsideTheirPanelWithoutOverlap() {
    const IsolatedEnvironment isolated;
    TForm1 form(kPlainCommandLine, TForm1::StartUp::Run, isolated.Get());
    // Showing the window lets pending layout and size work finish, so the geometries compared
    // below are the final ones.
    Q(form)->show();
    QVERIFY(QTest::qWaitForWindowExposed(Q(form)));
    for (QFrame* panel :
         {Q(form.CommPanel), Q(form.Panel3), Q(form.QLXPanel), Q(form.MovePanel), Q(form.Panel1)}) {
        // Deeper widgets, such as the inner parts of a combo box, are left out: their coordinates
        // are relative to their own parent and cannot be compared with the panel's.
        const auto children = panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        QVERIFY(!children.isEmpty());
        for (QWidget* child : children) {
            // The panel's rect() starts at 0,0 in its own coordinates, which are the ones its
            // children's geometry uses; its geometry() would be relative to the form and give
            // wrong results.
            QVERIFY2(panel->rect().contains(child->geometry()),
                     qPrintable(child->objectName() + " leaves " + panel->objectName()));
            // A widget intersects itself, hence the test for other. Children that merely touch
            // edge to edge pass, because QRect::intersects needs a shared pixel.
            for (QWidget* other : children)
                if (other != child)
                    QVERIFY2(!child->geometry().intersects(other->geometry()),
                             qPrintable(child->objectName() + " overlaps " + other->objectName()));
        }
    }
}

void Form1Test::fixedSizeDialogWindow() {
    const IsolatedEnvironment isolated;
    TForm1 form(kPlainCommandLine, TForm1::StartUp::Run, isolated.Get());
    QCOMPARE(Q(form)->size(), QSize(498, 313));
    // Equal minimum and maximum sizes are what stop the user from resizing the window.
    QCOMPARE(Q(form)->minimumSize(), QSize(498, 313));
    QCOMPARE(Q(form)->maximumSize(), QSize(498, 313));
    const Qt::WindowFlags flags = Q(form)->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // One pixel of difference is allowed because QRect::center() rounds to whole pixels: a width
    // of 498 starting at 0 has its middle between 248 and 249, and the screen's own middle may
    // round the other way.
    QVERIFY(qAbs(Q(form)->geometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(Q(form)->geometry().center().y() - screen.center().y()) <= 1);
}

void Form1Test::captionAfterStartUpIsThePortOutcome_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("applicationTitle");
    // The switch counts in either case but only as a whole word: -V and -v select the short title,
    // while -Vx leaves the usual one.
    QTest::newRow("none") << QStringList{"varnello"} << "Varnello for QLX3.0 V1.5";
    QTest::newRow("-V") << QStringList{"varnello", "-V"} << "090521";
    QTest::newRow("-v") << QStringList{"varnello", "-v"} << "090521";
    QTest::newRow("-Vx") << QStringList{"varnello", "-Vx"} << "Varnello for QLX3.0 V1.5";
}

void Form1Test::captionAfterStartUpIsThePortOutcome() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, applicationTitle);
    // Read before the form exists, so that the comparison at the end shows whether start-up
    // changed it.
    const QString displayName = QGuiApplication::applicationDisplayName();
    const IsolatedEnvironment isolated;
    TForm1 form(CommandLine(arguments), TForm1::StartUp::Run, isolated.Get());
    Q(form)->show();
    QVERIFY(QTest::qWaitForWindowExposed(Q(form)));
    // With no serial port known, applying the selection reports port 1 as NG: never the bare
    // base title, and never anything built from the application title.
    QCOMPARE(Q(form)->windowTitle(), QStringLiteral("Varnello for QLX3.0 V1.5 [COM1 NG]"));
    // The native window handle is available because the form has been shown. Comparing both titles
    // checks that the caption reached the window itself.
    QCOMPARE(Q(form)->windowHandle()->title(), Q(form)->windowTitle());
    QCOMPARE(QString::fromStdString(ApplicationTitle()), applicationTitle);
    // Qt appends the application display name to window titles once it is set: it must stay
    // untouched so the caption is exactly the status text.
    QCOMPARE(QGuiApplication::applicationDisplayName(), displayName);
    QVERIFY(displayName != applicationTitle);
}

void Form1Test::japaneseTextRendersInIpaPGothicWithoutBoxes() {
    const IsolatedEnvironment isolated;
    TForm1 form(kPlainCommandLine, TForm1::StartUp::Run, isolated.Get());
    // QFontInfo reports the font actually in use, whereas font() repeats the request. If the
    // family were not installed, Qt would substitute another and this line would show it.
    QCOMPARE(QFontInfo(Q(form)->font()).family(), QStringLiteral("IPAPGothic"));
    QCOMPARE(Q(form)->font().pixelSize(), 12);
    // A raw font stands for one physical font without the fallback fonts that Qt mixes in when
    // drawing, so a character borrowed from another font counts as missing below.
    const QRawFont raw = QRawFont::fromFont(Q(form)->font());
    QVERIFY(raw.isValid());
    QStringList texts;
    for (auto* label : Q(form)->findChildren<QLabel*>())
        texts << label->text();
    for (auto* button : Q(form)->findChildren<QAbstractButton*>())
        texts << button->text();
    for (auto* edit : Q(form)->findChildren<QLineEdit*>())
        texts << edit->text();
    // The ID prompt appears in the caption after a refused action and is not on screen now, so it
    // is added by hand along with the current caption.
    texts << Q(form)->windowTitle() << QStringLiteral("ＩＤを選択してください");
    int checked = 0;
    for (const QString& text : texts)
        for (const QChar ch : text) {
            // Checks one UTF-16 unit at a time. That suits these texts; a character outside the
            // basic plane would be split into two surrogate halves and would need a different
            // test.
            QVERIFY2(raw.supportsCharacter(ch), qPrintable(QStringLiteral("no glyph for ") + ch));
            ++checked;
        }
    // Keeps the test from passing on nothing: had the searches found no widgets, the two texts
    // added by hand would fall short of this count.
    QVERIFY(checked > 100);
}

void Form1Test::pictureButtonsCarryIconsAndTakeNoFocus() {
    const IsolatedEnvironment isolated;
    TForm1 form(kPlainCommandLine, TForm1::StartUp::Run, isolated.Get());
    // Starts below zero so that a first button at x = 0 still passes the comparison with its
    // predecessor.
    int lastX = -1;
    for (QToolButton* button : {Q(form.PROGRAM_BTN), Q(form.READ_BTN), Q(form.OpenBtn),
                                Q(form.SaveBtn), Q(form.EXIT_BTN)}) {
        QVERIFY2(!button->icon().isNull(), qPrintable(button->objectName()));
        QVERIFY(button->text().isEmpty());
        QVERIFY(button->autoRaise());
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        QCOMPARE(button->parentWidget(), Q(form.Panel1));
        // The x positions can be compared because the line above has confirmed that the buttons
        // share one parent.
        QVERIFY2(button->x() > lastX, "the buttons stand left to right in their order");
        lastX = button->x();
    }
    // The gap stands between READ and Open.
    QVERIFY(Q(form.OpenBtn)->x() - Q(form.READ_BTN)->geometry().right() >
            Q(form.READ_BTN)->x() - Q(form.PROGRAM_BTN)->geometry().right() + 20);
    for (QToolButton* button : {Q(form.OFFSET_DEC), Q(form.OFFSET_INC)})
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    // Tests a single bit, because policies such as StrongFocus contain ClickFocus together with
    // others; an equality test would reject them.
    for (QPushButton* button : {Q(form.WRID_BTN), Q(form.RATE_BTN), Q(form.VER_BTN)})
        QVERIFY(button->focusPolicy() & Qt::ClickFocus);
}

void Form1Test::freeWithoutIdUnticksItselfAndPrompts() {
    const IsolatedEnvironment isolated;
    TForm1 form(kPlainCommandLine, TForm1::StartUp::Run, isolated.Get());
    // The toggle handler runs inside setChecked. Start-up leaves index 0, the prompt, selected, so
    // by the time this call returns the handler has taken the tick back and set the caption.
    Q(form.Free)->setChecked(true);
    QVERIFY(!Q(form.Free)->isChecked());
    QVERIFY(!Q(form.Tch)->isActive());
    QCOMPARE(Q(form)->windowTitle(),
             QStringLiteral("Varnello for QLX3.0 V1.5 [ＩＤを選択してください]"));

    Q(form.IdNumber)->setCurrentIndex(13); // ID 12
    Q(form.Free)->setChecked(true);
    // With an ID selected the same tick is kept and starts the timer, which shows that the refusal
    // above came from the missing ID.
    QVERIFY(Q(form.Tch)->isActive());
    QCOMPARE(Q(form.Tch)->interval(), 100);
}

void Form1Test::closeSequence_data() {
    QTest::addColumn<bool>("freeTicked");
    QTest::addColumn<bool>("byExitButton");
    QTest::newRow("close box, FREE ticked") << true << false;
    QTest::newRow("close box, FREE unticked") << false << false;
    QTest::newRow("EXIT_BTN, FREE ticked") << true << true;
    QTest::newRow("EXIT_BTN, FREE unticked") << false << true;
}

void Form1Test::closeSequence() {
    QFETCH(bool, freeTicked);
    QFETCH(bool, byExitButton);
    const IsolatedEnvironment isolated;
    TForm1 form(kPlainCommandLine, TForm1::StartUp::Run, isolated.Get());
    Q(form)->show();
    QVERIFY(QTest::qWaitForWindowExposed(Q(form)));
    if (freeTicked) {
        // The ID has to be chosen before the tick, or FREE would untick itself and the row would
        // test the wrong case. Index 2 means ID 1.
        Q(form.IdNumber)->setCurrentIndex(2);
        Q(form.Free)->setChecked(true);
        QVERIFY(Q(form.Tch)->isActive());
    }
    // Taken after any ticking is done, so a later difference can come only from the close
    // sequence.
    const QString caption = Q(form)->windowTitle();
    int clickHandlings = 0;
    // Connected after the setup, so the tick above is not counted. One toggle is then expected
    // when FREE was ticked and none when it was not.
    connect(Q(form.Free), &QCheckBox::toggled, [&] { ++clickHandlings; });

    if (byExitButton)
        QTest::mouseClick(Q(form.EXIT_BTN), Qt::LeftButton);
    else
        QVERIFY(Q(form)->close());

    // Closing hides the form without destroying it; the form is a local object, so its controls
    // can still be read here.
    QVERIFY(!Q(form)->isVisible());
    QVERIFY(!Q(form.Free)->isChecked());
    QVERIFY(!Q(form.Tch)->isActive());
    // Unticking runs the free-mode handling exactly when the box was ticked. Had it run with no ID
    // chosen, it would have put the ID prompt into the caption.
    QCOMPARE(clickHandlings, freeTicked ? 1 : 0);
    QCOMPARE(Q(form)->windowTitle(), caption);
}

void Form1Test::errorReportShowsTheBoxAndTheProgramGoesOn_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shown");
    // The two rows differ in both respects: this one has the usual title and gains a full stop,
    // the next has the short title from -V and a text that already ends in one.
    QTest::newRow("japanese message")
        << QStringList{"varnello"} << QStringLiteral("ポートをオープンできませんでした")
        << "Varnello for QLX3.0 V1.5" << QStringLiteral("ポートをオープンできませんでした.");
    QTest::newRow("-V, ends in a full stop") << QStringList{"varnello", "-V"} << "Cannot read file."
                                             << "090521"
                                             << "Cannot read file.";
}

void Form1Test::errorReportShowsTheBoxAndTheProgramGoesOn() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    QFETCH(QString, shown);
    const IsolatedEnvironment isolated;
    TForm1 form(CommandLine(arguments), TForm1::StartUp::Run, isolated.Get());
    Q(form)->show();
    QVERIFY(QTest::qWaitForWindowExposed(Q(form)));
    // The box may be gone once the report returns, so its properties are copied while it is open.
    // Afterwards this pointer is tested for null and not dereferenced.
    QMessageBox* box = nullptr;
    QString boxCaption, boxText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QAbstractButton*> buttons;
    ModalDriver driver([&](QWidget* modal) {
        box = qobject_cast<QMessageBox*>(modal);
        if (box) {
            boxCaption = box->windowTitle();
            boxText = box->text();
            icon = box->icon();
            buttons = box->buttons();
            // Answers the report; without this click the box would stay open and RunHandler could
            // not return. It comes last because the values must be copied first.
            box->button(QMessageBox::Ok)->click();
        }
        return false;
    });
    bool after = false;
    // RunHandler has to absorb the exception after reporting it: if it let the error out, the
    // checks below would not be reached.
    RunHandler([&] {
        throw std::runtime_error(message.toStdString());
        after = true; // never reached: the error ends the handler
    });
    QVERIFY(!driver.timedOut());
    QVERIFY(box);
    QCOMPARE(boxCaption, caption);
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(boxText, shown);
    QCOMPARE(buttons.size(), 1);
    QVERIFY(!after);
    // The program goes on: the window is still there and the next handler runs.
    QVERIFY(Q(form)->isVisible());
    // Selects the prompt entry so that ticking FREE must give the ID message. That caption is the
    // visible proof that a handler still runs after the error.
    Q(form.IdNumber)->setCurrentIndex(0);
    Q(form.Free)->setChecked(true);
    QCOMPARE(Q(form)->windowTitle(),
             QStringLiteral("Varnello for QLX3.0 V1.5 [ＩＤを選択してください]"));
}

void Form1Test::errorEscapingAnEventHandlerIsReported() {
    // No form is created in this test, so no start-up sets the title; it is set here and does not
    // depend on what an earlier test left.
    SetApplicationTitle("Varnello for QLX3.0 V1.5");
    Thrower thrower;
    QString text;
    ModalDriver driver([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        }
        return false;
    });
    QEvent event(QEvent::User);
    // sendEvent delivers at once and does not take ownership, so an event on the stack is fine; a
    // posted event would have to live on the heap. Returning from this call at all shows that the
    // exception was stopped during delivery.
    QApplication::sendEvent(&thrower, &event);
    QVERIFY(!driver.timedOut());
    // The full stop is not in the thrown text, so the error went through the same formatting as
    // one reported by RunHandler.
    QCOMPARE(text, QStringLiteral("event handler failed."));
}

void Form1Test::writeRefusalIsModalOverTheWholeApplication() {
    const IsolatedEnvironment isolated;
    TForm1 form(kPlainCommandLine, TForm1::StartUp::Run, isolated.Get());
    Q(form)->show();
    QVERIFY(QTest::qWaitForWindowExposed(Q(form)));
    QString title;
    Qt::WindowModality modality = Qt::NonModal;
    ModalDriver driver([&](QWidget* modal) {
        // Title and modality are read before the window is closed, while it is still in use.
        title = modal->windowTitle();
        modality = modal->windowModality();
        modal->close(); // the close box, not OK
        return false;
    });
    // Returns once the box is closed, so the driver must already be in place. The later check for
    // an active modal widget makes sure that nothing keeps blocking the application.
    form.ShowWriteRefusal();
    QVERIFY(!driver.timedOut());
    QCOMPARE(title, QStringLiteral("注意：書き込こみ不可"));
    QCOMPARE(modality, Qt::ApplicationModal);
    QVERIFY(!QApplication::activeModalWidget());
}

namespace {
// Clicks OK on every error report that opens, and keeps their texts.
struct ReportCollector {
    // Declared before the driver because members are initialised in order, and the driver's
    // callback writes to this list.
    QStringList texts;
    // The callback holds this, so a collector must stay where it was created; a copy or move would
    // leave the callback pointing at the old object.
    ModalDriver driver{[this](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            texts << box->text();
            box->button(QMessageBox::Ok)->click();
        }
        return false;
    }};
};
} // namespace

// Setting a bar runs its change handler at once; when that handler fails, the handler that set
// the bar ends there too, and the error is reported once.
void Form1Test::errorInAnInnerHandlerEndsTheOuterOne() {
    const IsolatedEnvironment isolated;
    TForm1 form(kPlainCommandLine, TForm1::StartUp::Run, isolated.Get());
    Q(form)->show();
    QVERIFY(QTest::qWaitForWindowExposed(Q(form)));
    // Qt calls slots in the order they were connected. The form made its own connection during
    // construction, so that handler updates STR1_E first and this one fails afterwards.
    auto failing = connect(Q(form.STR1), &QScrollBar::valueChanged, Q(form),
                           [] { RunHandler([] { throw std::runtime_error("inner failed"); }); });
    ReportCollector reports;
    bool continued = false;
    RunHandler([&] {
        // Start-up leaves the bar at 60, so 99 is a real change; setting the value it already has
        // would emit no signal and the failing handler would not run.
        form.STR1->SetPosition(99);
        continued = true;
    });
    QVERIFY(!reports.driver.timedOut());
    // Two RunHandler calls are nested here, yet one report is expected: the inner error may end
    // the outer handler but must not be shown a second time.
    QCOMPARE(reports.texts, QStringList{"inner failed."});
    QVERIFY(!continued);
    QCOMPARE(Q(form.STR1_E)->text(), QStringLiteral("99")); // the bar's own handler still ran

    // Nothing stays parked: the next handler runs to its end.
    disconnect(failing);
    // Moves from 99 to 50, again a real change, so the form's own handler runs. An error still
    // held from before would end this handler early and leave continued false.
    RunHandler([&] {
        form.STR1->SetPosition(50);
        continued = true;
    });
    QVERIFY(continued);
    // The collector is still active, so a late second report of the first error would raise this
    // count to 2.
    QCOMPARE(reports.texts.size(), 1);
}

// A handler that waits lets the event loop run; an event handler failing meanwhile is reported at
// once and does not end the handler that waits.
void Form1Test::errorInAnEventDuringAHandlersWaitEndsOnlyThatEvent() {
    ReportCollector reports;
    bool continued = false;
    bool reportedDuringTheWait = false;
    RunHandler([&] {
        // The timer fires inside processEvents, below this handler on the call stack. The error
        // must be caught at that event's delivery, or it would climb through the loop and end the
        // waiting handler too.
        QTimer::singleShot(0, [] { throw std::runtime_error("tick failed"); });
        // Gives up after five seconds, so a report that does not come fails the test instead of
        // hanging it.
        QDeadlineTimer deadline(5000);
        while (reports.texts.isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Recorded inside the handler, because checking after RunHandler returns could not tell an
        // immediate report from one held back until the handler ended.
        reportedDuringTheWait = !reports.texts.isEmpty();
        continued = true;
    });
    QVERIFY(reportedDuringTheWait);
    QVERIFY(continued);
    QCOMPARE(reports.texts, QStringList{"tick failed."});
}

void Form1Test::linksBetweenBarsAndBoxes() {
    const IsolatedEnvironment isolated;
    TForm1 form(kPlainCommandLine, TForm1::StartUp::Run, isolated.Get());
    const std::pair<TScrollBar*, TEdit*> barToBox[] = {
        {form.STR1, form.STR1_E}, {form.SPD1, form.SPD1_E},   {form.TMP, form.TMP_E},
        {form.CUR, form.CUR_E},   {form.PUNCH, form.PUNCH_E}, {form.DBAND, form.DBAND_E},
        {form.SAF, form.SAF_E},   {form.DUMP, form.DUMP_E}};
    // The link has to be set on both sides: the bar needs its box to show a position, and the box
    // needs its bar to pass on a typed value. A pair linked one way would pass one comparison and
    // fail the other.
    for (const auto& [bar, box] : barToBox) {
        QCOMPARE(bar->Link, box);
        QCOMPARE(box->Link, bar);
    }
    // The limit bars have no box of their own; both of their boxes point at them.
    QVERIFY(!form.UPLIM->Link && !form.LWLIM->Link);
    // Two boxes share one bar here, so the bar's single Link could not name both; that is why
    // these links run from box to bar and not back.
    for (TEdit* box : {form.UPLIM_E, form.UPLIM_A})
        QCOMPARE(box->Link, form.UPLIM);
    for (TEdit* box : {form.LWLIM_E, form.LWLIM_A})
        QCOMPARE(box->Link, form.LWLIM);
    // Every bar of the window steps by one, by arrow and by page; the window's own bars, not
    // those inside the lists' drop-downs.
    int bars = 0;
    for (QScrollBar* bar : Q(form)->findChildren<QScrollBar*>()) {
        // The cast uses the C++ type, since the class name cannot tell the bars apart:
        // windowDescription expects plain QScrollBar as the meta-object name of the window's own
        // bars too.
        if (!dynamic_cast<TScrollBar*>(bar))
            continue;
        ++bars;
        QCOMPARE(bar->singleStep(), 1);
        QCOMPARE(bar->pageStep(), 1);
    }
    // Without this the loop would pass even if the cast had matched no bar at all.
    QVERIFY(bars > 0);
}

int main(int argc, char** argv) {
    // The program's own application object, so that its error handling is what is tested.
    VarnelloApplication application(argc, argv);
    Form1Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "form1_test.moc"
