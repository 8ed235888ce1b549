// The MOVE panel and free mode, end to end: the real window, its port open to the real
// varnello-sim program, and the position, stretch and speed frames the simulated servo received.
#include "tests/support/EventLoopWait.h"
#include "tests/support/ModalDriver.h"
#include "tests/window/form/SimWindow.h"
#include "tests/window/form/ThumbCentre.h"
#include "varnello/simulated/SimulatedServo.h"

#include <QMouseEvent>
#include <QTest>

using namespace varnello;

namespace {

// A macro because QVERIFY2 returns from the function it is written in: inside a helper function, a
// failed start would leave just the helper and the test would run on. The do-while makes it one
// statement and keeps "why" out of the caller's scope.
#define START(w)                                                                                   \
    do {                                                                                           \
        QString why;                                                                               \
        QVERIFY2((w).Start(&why), qPrintable(why));                                                \
        (w).ChooseId(kId);                                                                         \
    } while (false)

// Must equal the number after "--id" in each test's simulator arguments. The command bytes below
// carry it in their low bits: 0x80 | 5 is 0x85 and 0xC0 | 5 is 0xC5.
constexpr int kId = 5;
constexpr std::uint8_t kPosition = 0x80 | kId;
constexpr std::uint8_t kWrite = 0xC0 | kId;

// The positions the servo was sent, in order.
QList<int> SentPositions(const SimWindow& w) {
    QList<int> positions;
    // Free-mode polls go out under the same command byte and appear here as position 0. A test
    // that ticks FREE has to separate them from the real moves.
    for (const QByteArray& frame : w.Frames(kPosition))
        positions << FramePosition(frame);
    return positions;
}

void TypeAndEnter(TEdit* box, const QString& text) {
    TypeInto(box, text);
    QTest::keyClick(Q(box), Qt::Key_Return);
}

} // namespace

class LiveMotionTest : public QObject {
    Q_OBJECT
private slots:
    void moveBarTexts();
    void typedPositionsAndAngles();
    void typedPositionsBeyondTheCommandAreRefused();
    void stretchAndSpeedTyped();
    void arrowClicks();
    void aDragWritesOnEveryDragEventAndOnRelease();
    void aThumbPressedAndLetGoInPlaceMovesNothing();
    void dragEventsAreDroppedWhileAWriteIsInProgress();
    void aStretchOrSpeedDragWritesEachDragEvent();
    void anErrorEndsTheWriteAndClearsTheFlag();
    void freeModeFollowsTheServo();
    void freeModeStopsOnPortChoiceAndClose();
    void aPollWithoutAnswerChangesNothing();
    void aScrollDuringAnotherExchangeHoldsTheBar();
};

void LiveMotionTest::moveBarTexts() {
    SimWindow w({"--id", "5"});
    START(w);
    const struct {
        int m;
        const char* position;
        const char* angle;
    } cases[] = {{790, "7900", "14°"}, {710, "7100", "-14°"}, {350, "3500", "-135°"}};
    for (const auto& c : cases) {
        w.form.Move->SetPosition(c.m);
        QCOMPARE(Q(w.form.Move_E)->text(), QString::fromUtf8(c.position));
        QCOMPARE(Q(w.form.AGL_E)->text(), QString::fromUtf8(c.angle));
    }
    // Entering the angle box shows the bare number, ready to be edited; leaving restores "°".
    Q(w.form.AGL_E)->setFocus(Qt::MouseFocusReason);
    QCOMPARE(Q(w.form.AGL_E)->text(), QStringLiteral("-135"));
    Q(w.form.Panel1)->setFocus(Qt::OtherFocusReason);
    QCOMPARE(Q(w.form.AGL_E)->text(), QStringLiteral("-135°"));
    QVERIFY(SentPositions(w).isEmpty()); // setting the bar by code sends nothing
}

void LiveMotionTest::typedPositionsAndAngles() {
    SimWindow w({"--id", "5"});
    START(w);
    const struct {
        bool angle;
        const char* typed;
        int bar;
        const char* position;
        const char* shownAngle;
        int sent;
    } cases[] = {
        {true, "90", 1017, "10170", "90°", 10170},
        {true, "200", 1150, "11500", "135°", 13430}, // beyond the bar: sent as computed
        {false, "12345", 1150, "11500", "135°", 12345},
        {false, "0", 350, "3500", "-135°", 0},
        {false, "abc", 350, "3500", "-135°", 3500}, // the current position again
        {true, "-253", 350, "3500", "-135°", 0},
        {false, "$2000", 819, "8190", "23°", 8192},
    };
    for (const auto& c : cases) {
        TypeAndEnter(c.angle ? w.form.AGL_E : w.form.Move_E, QString::fromUtf8(c.typed));
        QCOMPARE(Q(w.form.Move)->value(), c.bar);
        QCOMPARE(SentPositions(w).back(), c.sent);
        Q(w.form.Panel1)->setFocus(Qt::OtherFocusReason); // leaving shows the bar's values again
        QCOMPARE(Q(w.form.Move_E)->text(), QString::fromUtf8(c.position));
        QCOMPARE(Q(w.form.AGL_E)->text(), QString::fromUtf8(c.shownAngle));
    }
    QCOMPARE(SentPositions(w).size(), qsizetype(std::size(cases)));
}

void LiveMotionTest::typedPositionsBeyondTheCommandAreRefused() {
    SimWindow w({"--id", "5"});
    START(w);
    w.form.Move->SetPosition(800);
    for (const auto& [box, typed] :
         {std::pair{w.form.Move_E, "16384"}, std::pair{w.form.Move_E, "-1"},
          std::pair{w.form.AGL_E, "300"}, std::pair{w.form.AGL_E, "-254"},
          std::pair{w.form.AGL_E, "2147483647"}}) {
        TypeAndEnter(box, QString::fromUtf8(typed));
        QCOMPARE(Q(w.form.Move)->value(), 800);
    }
    QCOMPARE(Q(w.form.Move_E)->text(), QStringLiteral("8000"));
    QVERIFY(SentPositions(w).isEmpty());
    // The edge of the command's range still goes out as typed.
    TypeAndEnter(w.form.Move_E, QStringLiteral("16383"));
    QCOMPARE(SentPositions(w), QList<int>{16383});
}

void LiveMotionTest::stretchAndSpeedTyped() {
    SimWindow w({"--id", "5"});
    START(w);
    Q(w.form.Free)->setChecked(true);
    const struct {
        TEdit* box;
        TScrollBar* bar;
        const char* typed;
        int value;
        int subCommand;
    } cases[] = {{w.form.Stretch_E, w.form.Stretch, "0", 1, 1},
                 {w.form.Stretch_E, w.form.Stretch, "200", 127, 1},
                 {w.form.Speed_E, w.form.Speed, "64", 64, 2},
                 {w.form.Speed_E, w.form.Speed, "x", 64, 2}};
    for (const auto& c : cases) {
        TypeAndEnter(c.box, QString::fromUtf8(c.typed));
        QCOMPARE(Q(c.bar)->value(), c.value);
        const auto writes = w.Frames(kWrite, c.subCommand);
        QVERIFY(!writes.empty());
        QCOMPARE(int(static_cast<unsigned char>(writes.back()[2])), c.value);
    }
    QCOMPARE(w.Frames(kWrite, 1).size(), std::size_t(2));
    QCOMPARE(w.Frames(kWrite, 2).size(), std::size_t(2));
    QVERIFY(Q(w.form.Free)->isChecked()); // Enter in these boxes leaves free mode running
    Q(w.form.Free)->setChecked(false);
}

void LiveMotionTest::arrowClicks() {
    SimWindow w({"--id", "5"});
    START(w);
    // Stretch: the bar and its box move by one, nothing is written.
    w.form.Stretch->SetPosition(60);
    QTest::mouseClick(Q(w.form.Stretch), Qt::LeftButton, {},
                      QPoint(Q(w.form.Stretch)->width() - 3, Q(w.form.Stretch)->height() / 2));
    QCOMPARE(Q(w.form.Stretch)->value(), 61);
    QCOMPARE(Q(w.form.Stretch_E)->text(), QStringLiteral("61"));
    QVERIFY(w.Frames(kWrite).empty());
    // Move: a position 10 units away is written.
    w.form.Move->SetPosition(750);
    QTest::mouseClick(Q(w.form.Move), Qt::LeftButton, {},
                      QPoint(Q(w.form.Move)->width() - 3, Q(w.form.Move)->height() / 2));
    QCOMPARE(Q(w.form.Move)->value(), 751);
    QCOMPARE(SentPositions(w), QList<int>{7510});
}

void LiveMotionTest::aDragWritesOnEveryDragEventAndOnRelease() {
    SimWindow w({"--id", "5"});
    START(w);
    Q(w.form.Free)->setChecked(true);
    QVERIFY(RunEventsUntil([&] { return !w.Frames(kPosition).empty(); }));
    const std::size_t polls = w.Frames(kPosition).size();
    // FREE is unticked by the first drag event, before the first position is sent.
    QList<bool> freeWhenSent;
    connect(Q(w.form), &QWidget::windowTitleChanged, Q(w.form), [&](const QString& title) {
        if (title == Caption("com"))
            freeWhenSent << Q(w.form.Free)->isChecked();
    });

    const QPoint start = ThumbCentre(Q(w.form.Move));
    QTest::mousePress(Q(w.form.Move), Qt::LeftButton, {}, start);
    QList<int> dragged;
    for (int dx : {6, 12, 18}) {
        QTest::mouseMove(Q(w.form.Move), start + QPoint(dx, 0));
        dragged << Q(w.form.Move)->value();
    }
    QTest::mouseRelease(Q(w.form.Move), Qt::LeftButton, {}, start + QPoint(18, 0));
    QVERIFY(!Q(w.form.Free)->isChecked());
    QVERIFY(!Q(w.form.Tch)->isActive());

    // One write per drag event, then the release writes the final position once more.
    QList<int> expected;
    for (int m : dragged)
        expected << 10 * m;
    expected << 10 * Q(w.form.Move)->value();
    const QList<int> sent = SentPositions(w).mid(static_cast<qsizetype>(polls));
    QCOMPARE(sent, expected);
    QCOMPARE(freeWhenSent, QList<bool>(expected.size(), false));
    QCOMPARE(Q(w.form.Move_E)->text(), QString::number(10 * Q(w.form.Move)->value()));
    QVERIFY(!w.form.LiveWriteRunning());
}

// The Win32 set's counterpart is the move_thumb scenario under Wine (tests/windows/window).
void LiveMotionTest::aThumbPressedAndLetGoInPlaceMovesNothing() {
    SimWindow w({"--id", "5"});
    START(w);
    const int before = Q(w.form.Move)->value();
    const QPoint start = ThumbCentre(Q(w.form.Move));
    QTest::mousePress(Q(w.form.Move), Qt::LeftButton, {}, start);
    QTest::qWait(200);
    QCOMPARE(SentPositions(w), QList<int>{});
    QTest::mouseRelease(Q(w.form.Move), Qt::LeftButton, {}, start);
    // The release writes the position the thumb stands at, which is where it was.
    QCOMPARE(SentPositions(w), QList<int>{10 * before});
    QCOMPARE(Q(w.form.Move)->value(), before);
    QCOMPARE(Q(w.form.Move_E)->text(), QString::number(10 * before));
}

void LiveMotionTest::dragEventsAreDroppedWhileAWriteIsInProgress() {
    SimWindow w({"--id", "5"});
    START(w);
    const int before = Q(w.form.Move)->value();
    const QPoint start = ThumbCentre(Q(w.form.Move));
    QTest::mousePress(Q(w.form.Move), Qt::LeftButton, {}, start);
    // Two drag events wait in the queue when the third arrives: the write it starts lets them
    // run first, and they find the flag set.
    for (int dx : {4, 8}) {
        const QPoint at = start + QPoint(dx, 0);
        QCoreApplication::postEvent(
            Q(w.form.Move), new QMouseEvent(QEvent::MouseMove, at, Q(w.form.Move)->mapToGlobal(at),
                                            Qt::NoButton, Qt::LeftButton, Qt::NoModifier));
    }
    QList<int> heldAt;
    // After the window's own scroll handler, as a second receiver of the event.
    w.form.Move->OnScroll = [&, own = w.form.Move->OnScroll](int code, int& position) {
        own(code, position);
        if (w.form.LiveWriteRunning())
            heldAt << position;
    };
    QTest::mouseMove(Q(w.form.Move), start + QPoint(12, 0));
    const int written = Q(w.form.Move)->value();
    QCOMPARE(heldAt.size(), 2);
    QCOMPARE(SentPositions(w), QList<int>{10 * written});
    // The dropped events held the bar where it was when the write began.
    QCOMPARE(heldAt, (QList<int>{before, before}));
    QVERIFY(written != before);
    QTest::mouseRelease(Q(w.form.Move), Qt::LeftButton, {}, start + QPoint(12, 0));
    QVERIFY(!w.form.LiveWriteRunning());
}

void LiveMotionTest::aStretchOrSpeedDragWritesEachDragEvent() {
    SimWindow w({"--id", "5"});
    START(w);
    for (const auto& [bar, box, subCommand] : {std::tuple{w.form.Stretch, w.form.Stretch_E, 1},
                                               std::tuple{w.form.Speed, w.form.Speed_E, 2}}) {
        bar->SetPosition(40);
        const QPoint start = ThumbCentre(Q(bar));
        QTest::mousePress(Q(bar), Qt::LeftButton, {}, start);
        QList<int> dragged;
        for (int dx : {5, 10}) {
            QTest::mouseMove(Q(bar), start + QPoint(dx, 0));
            dragged << Q(bar)->value();
        }
        QTest::mouseRelease(Q(bar), Qt::LeftButton, {}, start + QPoint(10, 0));
        QList<int> written;
        for (const QByteArray& frame : w.Frames(kWrite, subCommand))
            written << static_cast<unsigned char>(frame[2]);
        QCOMPARE(written, dragged); // the release writes nothing
        QCOMPARE(Q(box)->text(), QString::number(Q(bar)->value()));
    }
}

void LiveMotionTest::anErrorEndsTheWriteAndClearsTheFlag() {
    SimWindow w({"--id", "5"});
    START(w);
    w.form.Stretch->SetPosition(60);
    Q(w.form.CommRate)->setCurrentIndex(-1); // no rate row: setting the rate fails
    QString report;
    ModalDriver driver([&](QWidget* window) {
        report = window->objectName();
        window->close();
        return false;
    });
    const QPoint start = ThumbCentre(Q(w.form.Stretch));
    QTest::mousePress(Q(w.form.Stretch), Qt::LeftButton, {}, start);
    QTest::mouseMove(Q(w.form.Stretch), start + QPoint(5, 0));
    QVERIFY(!driver.timedOut());
    QCOMPARE(report, QStringLiteral("ErrorReport"));
    QVERIFY(!w.form.LiveWriteRunning());
    QTest::mouseRelease(Q(w.form.Stretch), Qt::LeftButton, {}, start + QPoint(5, 0));
    QVERIFY(w.Frames(kWrite).empty());
}

void LiveMotionTest::freeModeFollowsTheServo() {
    SimWindow w({"--id", "5"});
    START(w);
    // The servo is sent to 9000 and reaches it; the bar is then put elsewhere.
    TypeAndEnter(w.form.Move_E, QStringLiteral("9000"));
    QTest::qWait(400);
    w.form.Move->SetPosition(400);

    Q(w.form.Free)->setChecked(true);
    QVERIFY(Q(w.form.Tch)->isActive());
    QCOMPARE(Q(w.form.Tch)->interval(), 100);
    const auto polls = [&] {
        int n = 0;
        for (int position : SentPositions(w))
            n += position == 0 ? 1 : 0;
        return n;
    };
    QVERIFY(RunEventsUntil([&] { return polls() >= 3; }, 3000));
    QCOMPARE(Q(w.form.Move)->value(), 900);
    QCOMPARE(Q(w.form.Move_E)->text(), QStringLiteral("9000"));
    QCOMPARE(Q(w.form.AGL_E)->text(), QStringLiteral("51°"));

    // Unticked, it polls no more.
    Q(w.form.Free)->setChecked(false);
    QVERIFY(!Q(w.form.Tch)->isActive());
    const int stopped = polls();
    QTest::qWait(350);
    QCOMPARE(polls(), stopped);
}

void LiveMotionTest::freeModeStopsOnPortChoiceAndClose() {
    SimWindow w({"--id", "5"});
    START(w);
    Q(w.form.Free)->setChecked(true);
    QVERIFY(Q(w.form.Tch)->isActive());
    w.form.CommPortCloseUp(); // choosing a port, the same one again
    QVERIFY(!Q(w.form.Free)->isChecked());
    QVERIFY(!Q(w.form.Tch)->isActive());

    Q(w.form.Free)->setChecked(true);
    QVERIFY(Q(w.form.Tch)->isActive());
    Q(w.form)->close();
    QVERIFY(!Q(w.form.Free)->isChecked());
    QVERIFY(!Q(w.form.Tch)->isActive());
}

void LiveMotionTest::aPollWithoutAnswerChangesNothing() {
    SimWindow w({"--id", "5", "--fault", "silent"});
    START(w);
    w.form.Move->SetPosition(400);
    Q(w.form.Free)->setChecked(true);
    QVERIFY(RunEventsUntil([&] { return w.Frames(kPosition).size() >= 2; }, 5000));
    QCOMPARE(Q(w.form.Move)->value(), 400);
    QVERIFY(Q(w.form.Free)->isChecked()); // the poll goes on
    Q(w.form.Free)->setChecked(false);
}

void LiveMotionTest::aScrollDuringAnotherExchangeHoldsTheBar() {
    SimWindow w({"--id", "5"});
    START(w);
    w.form.Move->SetPosition(750);
    // A Move arrow is clicked while VER READ waits for its reply: its write could not go out,
    // so the bar stays where the output is.
    bool clicked = false;
    connect(Q(w.form), &QWidget::windowTitleChanged, Q(w.form), [&](const QString& title) {
        if (title == Caption("com") && !std::exchange(clicked, true))
            Q(w.form.Move)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    });
    QTest::mouseClick(Q(w.form.VER_BTN), Qt::LeftButton);
    QVERIFY(clicked);
    QCOMPARE(Q(w.form)->windowTitle(), Caption("VER>READ OK"));
    QCOMPARE(Q(w.form.Move)->value(), 750);
    QVERIFY(SentPositions(w).isEmpty());
}

QTEST_MAIN(LiveMotionTest)
#include "live_motion_test.moc"
