// The parameter fields: typed values committed by Enter or by leaving the box, the limit angle
// boxes, the start-up texts, and the scroll codes the bars report. No device is needed: nothing
// here talks to one.
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/QtForm.h"
#include "tests/window/form/ThumbCentre.h"
#include "window/form/Varnello15_u.h"

#include <QTest>

// Types into the edit boxes of a real TForm1 and moves its scroll bars, then checks that box and
// bar agree. A value goes from the keyboard into the box, is committed to the bar behind Link by
// Enter or loss of focus, and comes back clamped as the box's text; the limit bars feed an angle
// box as well. QTest calls init before and cleanup after every test function and data row, so each
// starts with a new form at its start-up values. Inside one function the steps share that form,
// and later expectations build on earlier ones.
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
    std::unique_ptr<IsolatedEnvironment> FEnv;
    std::unique_ptr<TForm1> FForm;
    // Looks the box up by its Qt object name, then casts across from QLineEdit to TEdit. The
    // result is null when there is no such child or it is not a TEdit; typedValues checks for that
    // before it goes on.
    TEdit* Box(const QString& name) {
        return dynamic_cast<TEdit*>(Q(*FForm)->findChild<QLineEdit*>(name));
    }
};

// The form is built on the environment FEnv hands out, so FEnv has to exist first. The wait at the
// end matters because Qt gives keyboard focus only within the active window, and these tests
// depend on boxes gaining and losing it.
void ParameterFieldsTest::init() {
    // A port list with one entry that is never opened: the window starts with "OFF".
    FEnv = std::make_unique<IsolatedEnvironment>(QStringLiteral("COM98=/nonexistent/tty"));
    FForm = std::make_unique<TForm1>(std::vector<std::string>{"varnello"}, TForm1::StartUp::Run,
                                     FEnv->Get());
    Q(*FForm)->show();
    Q(*FForm)->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Q(*FForm)));
}

// The form goes first because it was built on FEnv's environment.
void ParameterFieldsTest::cleanup() {
    FForm.reset();
    FEnv.reset();
}

void ParameterFieldsTest::startUpTexts() {
    // The limits 11500 and 3500 lie 4000 on either side of 7500, hence the mirrored 135° and
    // -135°. The expected texts are decoded as UTF-8 because the degree sign takes two bytes
    // there.
    const QList<std::pair<const char*, const char*>> texts = {
        {"STR1_E", "60"},     {"SPD1_E", "127"},   {"TMP_E", "128"},    {"CUR_E", "128"},
        {"PUNCH_E", "1"},     {"DBAND_E", "2"},    {"DUMP_E", "128"},   {"SAF_E", "250"},
        {"UPLIM_E", "11500"}, {"LWLIM_E", "3500"}, {"UPLIM_A", "135°"}, {"LWLIM_A", "-135°"},
        {"OFFSET_E", "220"},  {"AGL_E", "0"},      {"Move_E", "7500"}};
    for (const auto& [name, text] : texts)
        QVERIFY2(Q(Box(QLatin1String(name)))->text() == QString::fromUtf8(text), name);
}

void ParameterFieldsTest::typedValues_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enter"); // else the box is left
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("shown");
    const Qt::KeyboardModifiers none;
    // STR1 ends at 127, so 500 stops there. Position and text are both compared, since the box
    // must show the clamped value and not what was typed.
    QTest::newRow("above the range clamps") << "STR1_E"
                                            << "500" << true << none << 127 << "127";
    QTest::newRow("below the range clamps") << "TMP_E"
                                            << "-5" << true << none << 0 << "0";
    QTest::newRow("letters restore") << "PUNCH_E"
                                     << "abc" << false << none << 1 << "1";
    QTest::newRow("empty restores") << "DUMP_E"
                                    << "" << false << none << 128 << "128";
    // A blank behind the number makes the text unreadable: it is not taken as 12, and the box
    // returns to the bar's 127.
    QTest::newRow("trailing blank restores") << "SPD1_E"
                                             << "12 " << true << none << 127 << "127";
    QTest::newRow("leading blanks are read") << "SAF_E"
                                             << "  250" << true << none << 250 << "250";
    // $7F is 7 * 16 + 15 = 127, one below the 128 CUR starts with, so a restored value could not
    // pass for a correct read.
    QTest::newRow("hexadecimal with $") << "CUR_E"
                                        << "$7F" << true << none << 127 << "127";
    QTest::newRow("hexadecimal with 0x") << "CUR_E"
                                         << "0x10" << false << none << 16 << "16";
    // This is 2 to the power 32. Cut down to 32 bits it would be 0, a valid TMP position, so the
    // expected 128 shows that the text was refused and not wrapped.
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
    QVERIFY(edit);
    Q(edit)->setFocus(Qt::MouseFocusReason);
    Q(edit)->selectAll();
    QTest::keyClicks(Q(edit), typed);
    // The two ways to commit: Return with the row's modifiers while the box keeps the focus, or
    // giving the focus to Panel1 without any key.
    if (enter)
        QTest::keyClick(Q(edit), Qt::Key_Return, modifiers);
    else
        Q(FForm->Panel1)->setFocus(Qt::OtherFocusReason);
    QCOMPARE(Q(edit->Link)->value(), position);
    QCOMPARE(Q(edit)->text(), shown);
    // The angle follows the clamped position: (12000 - 7500) * 135 / 4000 = 151.875, shown as
    // 152°.
    if (box == QLatin1String("UPLIM_E"))
        QCOMPARE(Q(FForm->UPLIM_A)->text(), QStringLiteral("152°"));
}

void ParameterFieldsTest::enterCommitsWithoutMovingTheFocus() {
    Q(FForm->STR1_E)->setFocus(Qt::MouseFocusReason);
    Q(FForm->STR1_E)->selectAll();
    QTest::keyClicks(Q(FForm->STR1_E), QStringLiteral("77"));
    // The keypad's Enter has its own key code, apart from the Key_Return that typedValues sends,
    // so it needs its own check.
    QTest::keyClick(Q(FForm->STR1_E), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(Q(FForm->STR1)->value(), 77);
    // As the focus never left the box, the 77 was committed by the key and not by leaving.
    QVERIFY(Q(FForm->STR1_E)->hasFocus());
}

void ParameterFieldsTest::limitAngleBoxes() {
    // Entering shows the bare angle; leaving unchanged puts the degree sign back.
    Q(FForm->UPLIM_A)->setFocus(Qt::MouseFocusReason);
    QCOMPARE(Q(FForm->UPLIM_A)->text(), QStringLiteral("135"));
    Q(FForm->Panel1)->setFocus(Qt::OtherFocusReason);
    QCOMPARE(Q(FForm->UPLIM_A)->text(), QStringLiteral("135°"));
    QCOMPARE(Q(FForm->UPLIM)->value(), 11500);

    // 11501 shows as 135°: entering and leaving moves the bar to that whole angle's position.
    FForm->UPLIM->SetPosition(11501);
    // 11501 is 4001 * 135 / 4000 = 135.03°, so the box holds 135 on entry. Leaving turns that back
    // into 7500 + 4000 = 11500, and the odd unit is lost although nothing was typed.
    Q(FForm->UPLIM_A)->setFocus(Qt::MouseFocusReason);
    Q(FForm->Panel1)->setFocus(Qt::OtherFocusReason);
    QCOMPARE(Q(FForm->UPLIM)->value(), 11500);
    QCOMPARE(Q(FForm->UPLIM_E)->text(), QStringLiteral("11500"));

    // The rows run in order on one form. 16° would be 7974, below UPLIM's lowest 8000, which
    // itself is 16.875° and shows as 17°. 200 lies beyond LWLIM's highest 7000. 140° is 7500 +
    // 4148.1, rounded to 11648. The last row finds LWLIM at 7000, shown as -17°: the unreadable
    // text falls back to that shown angle, and -17° is 6996, so the bar still moves by four.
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
    for (const auto& c : cases) {
        Q(c.box)->setFocus(Qt::MouseFocusReason);
        Q(c.box)->selectAll();
        QTest::keyClicks(Q(c.box), QString::fromUtf8(c.typed));
        QTest::keyClick(Q(c.box), Qt::Key_Return);
        QCOMPARE(Q(c.box->Link)->value(), c.position);
        TEdit* number = c.box == FForm->UPLIM_A ? FForm->UPLIM_E : FForm->LWLIM_E;
        QCOMPARE(Q(number)->text(), QString::fromUtf8(c.number));
        QCOMPARE(Q(c.box)->text(), QString::fromUtf8(c.angle));
    }
}

void ParameterFieldsTest::anglesRoundHalvesAwayFromZero() {
    // 1200 * 135 / 4000 = 40.5 is an exact half. Away from zero gives 41 and, for the mirrored
    // 6300, -41; rounding halves upwards would give -40 there.
    FForm->UPLIM->SetPosition(8700);
    QCOMPARE(Q(FForm->UPLIM_A)->text(), QStringLiteral("41°"));
    FForm->LWLIM->SetPosition(6300);
    QCOMPARE(Q(FForm->LWLIM_A)->text(), QStringLiteral("-41°"));
    // -4400 * 135 / 4000 = -148.5, where rounding halves to even would give -148.
    FForm->LWLIM->SetPosition(3100);
    QCOMPARE(Q(FForm->LWLIM_A)->text(), QStringLiteral("-149°"));
}

void ParameterFieldsTest::settingABarToItsValueRunsNoChangeHandler() {
    // setText presses no key and moves no focus, so nothing is committed and the word stays as a
    // marker that a change handler would overwrite.
    Q(FForm->STR1_E)->setText(QStringLiteral("typed"));
    FForm->STR1->SetPosition(Q(FForm->STR1)->value());
    QCOMPARE(Q(FForm->STR1_E)->text(), QStringLiteral("typed"));
    FForm->RefreshEdits();
    QCOMPARE(Q(FForm->STR1_E)->text(), QStringLiteral("60"));
}

void ParameterFieldsTest::scrollCodes() {
    TScrollBar* bar = FForm->STR1;
    bar->SetPosition(60);
    QList<std::pair<int, int>> seen;
    // After the window's own scroll handler, where the bar has one.
    const auto record = [&, own = bar->OnScroll](int code, int& position) {
        if (own)
            own(code, position);
        seen.append({code, position});
    };
    bar->OnScroll = record;
    // Each row goes on from where the one before left the bar: from 60 to 59, 60, 59, 60, 1 and
    // 127. Page steps move by one, just as single steps do, so only the code tells them apart.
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
        Q(bar)->triggerAction(c.action);
        QCOMPARE(seen, (QList<std::pair<int, int>>{{c.code, c.proposed}}));
        QCOMPARE(Q(bar)->value(), c.proposed);
    }

    // A handler that puts the current position back holds the bar.
    bar->OnScroll = [record, bar](int code, int& position) {
        // While the handler runs, the bar's value is still 127 and position holds the proposed
        // 126. Assigning value() therefore cancels the step.
        record(code, position);
        position = Q(bar)->value();
    };
    Q(bar)->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QCOMPARE(Q(bar)->value(), 127);
    bar->OnScroll = record;

    // A real click on the left arrow: one step, then the end of the scroll.
    seen.clear();
    // The press moves the bar from the held 127 to 126, and the release adds EndScroll at the same
    // position. The x of 3 has to fall inside the arrow.
    QTest::mouseClick(Q(bar), Qt::LeftButton, {}, QPoint(3, Q(bar)->height() / 2));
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
    bar->OnScroll = [&, own = bar->OnScroll](int code, int& position) {
        if (own)
            own(code, position);
        codes << code;
    };
    const QPoint start = ThumbCentre(Q(bar));
    QTest::mousePress(Q(bar), Qt::LeftButton, {}, start);
    QTest::mouseMove(Q(bar), start + QPoint(5, 0));
    QTest::mouseMove(Q(bar), start + QPoint(10, 0));
    QTest::mouseRelease(Q(bar), Qt::LeftButton, {}, start + QPoint(10, 0));
    // Two moves give at least two ThumbTrack codes and the release adds two more. The exact number
    // of tracks is left open.
    QVERIFY2(codes.size() >= 4, qPrintable(QString::number(codes.size())));
    QCOMPARE(codes.mid(codes.size() - 2),
             (QList<int>{TScrollBar::ThumbPosition, TScrollBar::EndScroll}));
    for (int code : codes.mid(0, codes.size() - 2))
        QCOMPARE(code, int(TScrollBar::ThumbTrack));
    QVERIFY(Q(bar)->value() > 128);
    // How far ten pixels carry the thumb depends on the bar's width, so the box is compared with
    // the bar and not with a fixed number.
    QCOMPARE(Q(FForm->DUMP_E)->text(), QString::number(Q(bar)->value()));
}

QTEST_MAIN(ParameterFieldsTest)
#include "parameter_fields_test.moc"
