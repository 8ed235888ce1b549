// The parameter fields: typed values committed by Enter or by leaving the box, the limit angle
// boxes, the start-up texts, and the scroll codes the bars report. No device is needed: nothing
// here talks to one.
#include "window/form/Varnello15_u.h"
#include "tests/window/form/ThumbCentre.h"
#include "tests/support/IsolatedEnvironment.h"

#include <QTest>

// Drives the window's edit boxes and scroll bars with synthetic key and mouse events, then
// compares the bars' positions with the texts shown. A fresh window is built before each test and
// each data row, so the expected numbers start from the start-up state and no row sees what
// another one typed. A typed text goes from its box to the bar in the box's Link and comes back,
// clamped or restored, as the text of the number box and, for the two limits, of the angle box.
// The meta-type declaration lets the key modifiers be a column of the data table.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

class ParameterFieldsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startUpTexts();
    void typedValues_data();
    void typedValues();
    void enterCommitsWithoutMovingTheFocus();
    void limitAngleBoxes();
    void anglesRoundHalvesAwayFromZero();
    void settingABarToItsValueRunsNoChangeHandler();
    void scrollCodes();
    void aDragReportsThumbTrackThenReleaseThenEnd();

private:
    // The window is built from this environment, so it is declared first: members are destroyed in
    // reverse order, and the window then goes before the environment, as it does in cleanup.
    std::unique_ptr<IsolatedEnvironment> FEnv;
    std::unique_ptr<TForm1> FForm;
    // Looks a box up by its exact object name. findChild returns null when no child matches and
    // the callers use the result unchecked, so a name in a table must be that of a real box.
    TEdit* Box(const QString& name) { return FForm->findChild<TEdit*>(name); }
};

void ParameterFieldsTest::init() {
    // A port list with one entry that is never opened: the window starts with "OFF".
    FEnv = std::make_unique<IsolatedEnvironment>(QStringLiteral("COM98=/nonexistent/tty"));
    FForm = std::make_unique<TForm1>(QStringList{QStringLiteral("varnello")}, TForm1::StartUp::Run,
                                     FEnv->Get());
    FForm->show();
    FForm->activateWindow();
    // Qt delivers focus changes only to the active window. Without this wait, the tests that
    // commit by leaving a box could run before the window gets any focus event.
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
}

void ParameterFieldsTest::cleanup() {
    FForm.reset();
    FEnv.reset();
}

void ParameterFieldsTest::startUpTexts() {
    // The texts go through fromUtf8 because of the degree sign. The limits show how the two units
    // belong together: 11500 is 135° and 3500 is -135°, so 0° lies halfway, at 7500.
    const QList<std::pair<const char*, const char*>> texts = {
        {"STR1_E", "60"},     {"SPD1_E", "127"},   {"TMP_E", "128"},    {"CUR_E", "128"},
        {"PUNCH_E", "1"},     {"DBAND_E", "2"},    {"DUMP_E", "128"},   {"SAF_E", "250"},
        {"UPLIM_E", "11500"}, {"LWLIM_E", "3500"}, {"UPLIM_A", "135°"}, {"LWLIM_A", "-135°"},
        {"OFFSET_E", "220"},  {"AGL_E", "0"},      {"Move_E", "7500"}};
    for (const auto& [name, text] : texts)
        QVERIFY2(Box(QLatin1String(name))->text() == QString::fromUtf8(text), name);
}

void ParameterFieldsTest::typedValues_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enter"); // else the box is left
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("shown");
    const Qt::KeyboardModifiers none;
    QTest::newRow("above the range clamps") << "STR1_E"
                                            << "500" << true << none << 127 << "127";
    QTest::newRow("below the range clamps") << "TMP_E"
                                            << "-5" << true << none << 0 << "0";
    QTest::newRow("letters restore") << "PUNCH_E"
                                     << "abc" << false << none << 1 << "1";
    QTest::newRow("empty restores") << "DUMP_E"
                                    << "" << false << none << 128 << "128";
    // Blanks are treated differently at the two ends: "12 " is refused and the old 127 returns,
    // while the leading blanks of the next row are accepted.
    QTest::newRow("trailing blank restores") << "SPD1_E"
                                             << "12 " << true << none << 127 << "127";
    QTest::newRow("leading blanks are read") << "SAF_E"
                                             << "  250" << true << none << 250 << "250";
    // The box starts at 128, so 127 can only come from reading $7F as hexadecimal. The next row
    // does the same for 0x10, which is 16.
    QTest::newRow("hexadecimal with $") << "CUR_E"
                                        << "$7F" << true << none << 127 << "127";
    QTest::newRow("hexadecimal with 0x") << "CUR_E"
                                         << "0x10" << false << none << 16 << "16";
    // 4294967296 is 2 to the power of 32. Cut down to 32 bits it would be 0, a valid position for
    // this bar, so the unchanged 128 shows that the text was refused and not wrapped.
    QTest::newRow("beyond 32 bits restores") << "TMP_E"
                                             << "4294967296" << true << none << 128 << "128";
    QTest::newRow("Shift+Enter commits")
        << "DBAND_E"
        << "4" << true << Qt::KeyboardModifiers(Qt::ShiftModifier) << 4 << "4";
    QTest::newRow("Ctrl+Enter commits")
        << "DBAND_E"
        << "3" << true << Qt::KeyboardModifiers(Qt::ControlModifier) << 3 << "3";
    QTest::newRow("a limit box") << "UPLIM_E"
                                 << "99999" << true << none << 12000 << "12000";
}

void ParameterFieldsTest::typedValues() {
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(bool, enter);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, position);
    QFETCH(QString, shown);
    TEdit* edit = Box(box);
    edit->setFocus(Qt::MouseFocusReason);
    // A line edit does not select its text when the focus comes by mouse, so the old text is
    // selected here for the typed one to replace it.
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    // Both ways of committing share the checks below. Leaving is done by giving the focus to
    // Panel1, which makes the box lose it.
    if (enter)
        QTest::keyClick(edit, Qt::Key_Return, modifiers);
    else
        FForm->Panel1->setFocus(Qt::OtherFocusReason);
    QCOMPARE(edit->Link->value(), position);
    QCOMPARE(edit->text(), shown);
    // A limit has a second box that must follow the same bar: 12000 is 4500 above the centre, and
    // 4500 * 135 / 4000 = 151.875, shown as 152°.
    if (box == QLatin1String("UPLIM_E"))
        QCOMPARE(FForm->UPLIM_A->text(), QStringLiteral("152°"));
}

// Uses the keypad's Enter, which Qt reports as Key_Enter and not as the Key_Return sent by
// typedValues. The focus check tells a commit by key from one caused by leaving the box.
void ParameterFieldsTest::enterCommitsWithoutMovingTheFocus() {
    FForm->STR1_E->setFocus(Qt::MouseFocusReason);
    FForm->STR1_E->selectAll();
    QTest::keyClicks(FForm->STR1_E, QStringLiteral("77"));
    QTest::keyClick(FForm->STR1_E, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(FForm->STR1->value(), 77);
    QVERIFY(FForm->STR1_E->hasFocus());
}

void ParameterFieldsTest::limitAngleBoxes() {
    // Entering shows the bare angle; leaving unchanged puts the degree sign back.
    FForm->UPLIM_A->setFocus(Qt::MouseFocusReason);
    QCOMPARE(FForm->UPLIM_A->text(), QStringLiteral("135"));
    FForm->Panel1->setFocus(Qt::OtherFocusReason);
    QCOMPARE(FForm->UPLIM_A->text(), QStringLiteral("135°"));
    QCOMPARE(FForm->UPLIM->value(), 11500);

    // 11501 shows as 135°: entering and leaving moves the bar to that whole angle's position.
    FForm->UPLIM->SetPosition(11501);
    FForm->UPLIM_A->setFocus(Qt::MouseFocusReason);
    FForm->Panel1->setFocus(Qt::OtherFocusReason);
    QCOMPARE(FForm->UPLIM->value(), 11500);
    QCOMPARE(FForm->UPLIM_E->text(), QStringLiteral("11500"));

    // The expected pairs fit 4000 positions for 135° around 7500. 16° would be 7974, below the
    // upper bar's minimum of 8000, and 8000 reads back as 16.875, so 17°. 140° gives 7500 +
    // 4148.1, so 11648. 17° gives 8003.7, so 8004. In the last row the letters are dropped and the
    // box's own -17° is converted: 7500 - 503.7 gives 6996, not the bar's end at 7000.
    const struct {
        TEdit* box;
        const char* typed;
        int position;
        const char* number;
        const char* angle;
    } cases[] = {{FForm->UPLIM_A, "16", 8000, "8000", "17°"},
                 {FForm->LWLIM_A, "200", 7000, "7000", "-17°"},
                 {FForm->UPLIM_A, "140", 11648, "11648", "140°"},
                 {FForm->UPLIM_A, "17", 8004, "8004", "17°"},
                 {FForm->LWLIM_A, "abc", 6996, "6996", "-17°"}};
    // The rows run in one window, one after the other, so their order counts: the last one relies
    // on the lower limit showing -17° from the second.
    for (const auto& c : cases) {
        c.box->setFocus(Qt::MouseFocusReason);
        c.box->selectAll();
        QTest::keyClicks(c.box, QString::fromUtf8(c.typed));
        QTest::keyClick(c.box, Qt::Key_Return);
        QCOMPARE(c.box->Link->value(), c.position);
        // The number box of the same limit must agree with the angle box after the commit,
        // although nothing was typed into it.
        TEdit* number = c.box == FForm->UPLIM_A ? FForm->UPLIM_E : FForm->LWLIM_E;
        QCOMPARE(number->text(), QString::fromUtf8(c.number));
        QCOMPARE(c.box->text(), QString::fromUtf8(c.angle));
    }
}

// The positions are picked to fall exactly on a half: 1200 * 135 / 4000 = 40.5 becomes 41, and
// 6300 mirrors it as -40.5 and -41. 3100 gives -148.5 and so -149. Rounding halves upwards would
// show -40 and -148.
void ParameterFieldsTest::anglesRoundHalvesAwayFromZero() {
    FForm->UPLIM->SetPosition(8700);
    QCOMPARE(FForm->UPLIM_A->text(), QStringLiteral("41°"));
    FForm->LWLIM->SetPosition(6300);
    QCOMPARE(FForm->LWLIM_A->text(), QStringLiteral("-41°"));
    FForm->LWLIM->SetPosition(3100);
    QCOMPARE(FForm->LWLIM_A->text(), QStringLiteral("-149°"));
}

void ParameterFieldsTest::settingABarToItsValueRunsNoChangeHandler() {
    // The text serves as a marker: a change handler would overwrite it with the bar's number.
    // RefreshEdits then does overwrite it, which shows that the bar kept its 60 throughout.
    FForm->STR1_E->setText(QStringLiteral("typed"));
    FForm->STR1->SetPosition(FForm->STR1->value());
    QCOMPARE(FForm->STR1_E->text(), QStringLiteral("typed"));
    FForm->RefreshEdits();
    QCOMPARE(FForm->STR1_E->text(), QStringLiteral("60"));
}

void ParameterFieldsTest::scrollCodes() {
    TScrollBar* bar = FForm->STR1;
    bar->SetPosition(60);
    QList<std::pair<int, int>> seen;
    // The position comes by reference and is the proposed one, reported before the bar takes it.
    // This handler only records it, so the bar goes where it was heading.
    connect(bar, &TScrollBar::Scroll, this, [&](int code, int& position) {
        seen.append({code, position});
    });
    // Each row starts where the one before left the bar: 60 - 1 = 59, then back to 60. A page is
    // one position here too, so 59 and 60 follow again, and the last two rows go to the ends of
    // the range, 1 and 127. Reordering the rows changes the expected numbers.
    const struct {
        QAbstractSlider::SliderAction action;
        int code;
        int proposed;
    } cases[] = {{QAbstractSlider::SliderSingleStepSub, TScrollBar::LineDown, 59},
                 {QAbstractSlider::SliderSingleStepAdd, TScrollBar::LineUp, 60},
                 {QAbstractSlider::SliderPageStepSub, TScrollBar::PageDown, 59},
                 {QAbstractSlider::SliderPageStepAdd, TScrollBar::PageUp, 60},
                 {QAbstractSlider::SliderToMinimum, TScrollBar::Top, 1},
                 {QAbstractSlider::SliderToMaximum, TScrollBar::Bottom, 127}};
    for (const auto& c : cases) {
        seen.clear();
        bar->triggerAction(c.action);
        // Comparing the whole list also shows that a triggered action reports one code and no
        // EndScroll, unlike the real click further down.
        QCOMPARE(seen, (QList<std::pair<int, int>>{{c.code, c.proposed}}));
        QCOMPARE(bar->value(), c.proposed);
    }

    // A handler that puts the current position back holds the bar.
    auto hold = connect(bar, &TScrollBar::Scroll, this,
                        [bar](int, int& position) { position = bar->value(); });
    // The bar stands at 127 from the last row and the step proposes 126, which the handler
    // replaces by the current value.
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QCOMPARE(bar->value(), 127);
    disconnect(hold);

    // A real click on the left arrow: one step, then the end of the scroll.
    seen.clear();
    // The point must lie on the arrow, 3 pixels from the left edge at half height. The bar is
    // still at 127, so one step reports 126, and EndScroll repeats that position.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(3, bar->height() / 2));
    QCOMPARE(seen, (QList<std::pair<int, int>>{{TScrollBar::LineDown, 126},
                                               {TScrollBar::EndScroll, 126}}));
    // A position set by code reports no scroll.
    seen.clear();
    bar->SetPosition(10);
    QVERIFY(seen.isEmpty());
}

void ParameterFieldsTest::aDragReportsThumbTrackThenReleaseThenEnd() {
    TScrollBar* bar = FForm->DUMP;
    bar->SetPosition(128);
    QList<int> codes;
    connect(bar, &TScrollBar::Scroll, this, [&](int code, int&) { codes << code; });
    const QPoint start = ThumbCentre(bar);
    QTest::mousePress(bar, Qt::LeftButton, {}, start);
    // Two moves are sent so that tracking is reported more than once; each one is measured from
    // the thumb's centre, where the button went down.
    QTest::mouseMove(bar, start + QPoint(5, 0));
    QTest::mouseMove(bar, start + QPoint(10, 0));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, start + QPoint(10, 0));
    // Two ThumbTrack codes and the two closing codes make four at least. The check also comes
    // before the slices below, which count back from the end of the list.
    QVERIFY2(codes.size() >= 4, qPrintable(QString::number(codes.size())));
    QCOMPARE(codes.mid(codes.size() - 2),
             (QList<int>{TScrollBar::ThumbPosition, TScrollBar::EndScroll}));
    for (int code : codes.mid(0, codes.size() - 2))
        QCOMPARE(code, int(TScrollBar::ThumbTrack));
    // The exact position depends on the bar's width in pixels, so only the direction is checked,
    // and the box is compared with whatever value the bar reached.
    QVERIFY(bar->value() > 128);
    QCOMPARE(FForm->DUMP_E->text(), QString::number(bar->value()));
}

QTEST_MAIN(ParameterFieldsTest)
#include "parameter_fields_test.moc"
