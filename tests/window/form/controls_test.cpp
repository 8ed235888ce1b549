// The Qt widget set's control kinds the handlers are written against: when a drop-down list
// reports closing up, how many rows it shows, and when an edit box reports key-down, enter and
// leave.
#include "window/qt/QtControls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QTest>

namespace {
// A window with a list and two edit boxes, shown and active.
struct Window {
    // Declared before the three controls because members are built in this order and each control
    // is given its address. As their Qt parent it also deletes them, hence the raw pointers.
    QWidget widget;
    QtComboBox* list = new QtComboBox(&widget, "list");
    QtEdit* first = new QtEdit(&widget, "first");
    QtEdit* second = new QtEdit(&widget, "second");

    explicit Window(int entries) {
        auto* layout = new QHBoxLayout(&widget);
        layout->addWidget(list);
        layout->addWidget(first);
        layout->addWidget(second);
        // Each entry's text is its own index. The first entry added becomes the current one, so a
        // filled list starts at index 0, and with no entries the index stays -1.
        for (int i = 0; i < entries; ++i)
            list->addItem(QString::number(i));
        list->setMaxVisibleItems(30);
        widget.show();
        widget.activateWindow();
    }
};
} // namespace

// Each test builds its own Window, so nothing carries over between tests. A slot ending in _data
// runs before the test of the same name, which then runs once per row.
class ControlsTest : public QObject {
    Q_OBJECT
private slots:
    void closeUpComesAfterTheChoiceIsSelected_data();
    void closeUpComesAfterTheChoiceIsSelected();
    void keyboardChangeWhileClosedAppliesNothing();
    void emptyListStillClosesUp();
    void hidingTheWindowClosesNothingUp();
    void dropDownShowsTheGivenNumberOfRows();
    void editReportsEnterKeyWithAnyModifiers_data();
    void editReportsEnterKeyWithAnyModifiers();
    void editEnterAndExitComeInPairs();
};

void ControlsTest::closeUpComesAfterTheChoiceIsSelected_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("seen");
    // The list starts at 0, so two Down presses and Return give 2.
    QTest::newRow("arrow keys and Return") << "keys" << 2;
    QTest::newRow("mouse click on a row") << "mouse" << 5;
    // Escape leaves the starting entry 0 current, yet one close-up is still expected.
    QTest::newRow("Escape keeps the entry") << "escape" << 0;
}

void ControlsTest::closeUpComesAfterTheChoiceIsSelected() {
    QFETCH(QString, how);
    QFETCH(int, seen);
    Window window(10);
    QVERIFY(QTest::qWaitForWindowActive(&window.widget));
    QList<int> indexAtCloseUp;
    int dropDowns = 0;
    window.list->OnDropDown = [&] { ++dropDowns; };
    // The index is taken inside the callback, not afterwards: a close-up reported ahead of the
    // selection would record 0 instead of 2 or 5.
    window.list->OnCloseUp = [&] { indexAtCloseUp << window.list->currentIndex(); };

    QTest::mouseClick(window.list, Qt::LeftButton);
    QAbstractItemView* view = window.list->view();
    QTRY_VERIFY(view->isVisible());
    if (how == "keys") {
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Return);
    } else if (how == "mouse") {
        // The list ignores a release that comes too soon after it opened (the opening click's).
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        // visualRect gives viewport coordinates, so the click goes to the viewport and not to the
        // view around it.
        const QPoint row = view->visualRect(view->model()->index(5, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row);
    } else {
        QTest::keyClick(view, Qt::Key_Escape);
    }
    QTRY_COMPARE(indexAtCloseUp.size(), 1);
    QCOMPARE(indexAtCloseUp.first(), seen);
    QCOMPARE(dropDowns, 1);
    // Lets the event loop run a little longer, so that a second, late close-up would be counted by
    // the next check.
    QTest::qWait(50);
    QCOMPARE(indexAtCloseUp.size(), 1);
}

void ControlsTest::keyboardChangeWhileClosedAppliesNothing() {
    Window window(10);
    QVERIFY(QTest::qWaitForWindowActive(&window.widget));
    int closeUps = 0;
    window.list->OnCloseUp = [&] { ++closeUps; };
    window.list->setFocus();
    // With the list closed, Down moves the selection from 0 to 1 without opening the popup.
    QTest::keyClick(window.list, Qt::Key_Down);
    QCOMPARE(window.list->currentIndex(), 1);
    // A count of zero proves little until pending events have run, hence the wait before the
    // check.
    QTest::qWait(50);
    QCOMPARE(closeUps, 0);
}

void ControlsTest::emptyListStillClosesUp() {
    Window window(0);
    QVERIFY(QTest::qWaitForWindowActive(&window.widget));
    int dropDowns = 0;
    int closeUps = 0;
    window.list->OnDropDown = [&] { ++dropDowns; };
    window.list->OnCloseUp = [&] { ++closeUps; };
    // Qt opens no popup for a list without entries, so this close-up can't come from a popup being
    // hidden. The drop-down is checked at once, while the close-up may arrive later.
    QTest::mouseClick(window.list, Qt::LeftButton);
    QCOMPARE(dropDowns, 1);
    QTRY_COMPARE(closeUps, 1);
    window.widget.close(); // nothing left over to apply later
    QTest::qWait(50);
    QCOMPARE(closeUps, 1);
}

void ControlsTest::hidingTheWindowClosesNothingUp() {
    Window window(10);
    QVERIFY(QTest::qWaitForWindowActive(&window.widget));
    int closeUps = 0;
    window.list->OnCloseUp = [&] { ++closeUps; };
    window.list->showPopup();
    QTRY_VERIFY(window.list->view()->isVisible());
    // The popup is still open here, so it goes away with its window and without a choice being
    // made.
    window.widget.close();
    QTest::qWait(50);
    QCOMPARE(closeUps, 0);
}

void ControlsTest::dropDownShowsTheGivenNumberOfRows() {
    // 43 entries exceed the limit of 30, so the limit and not the entry count decides the height.
    Window window(43);
    QVERIFY(QTest::qWaitForWindowActive(&window.widget));
    window.list->showPopup();
    QAbstractItemView* view = window.list->view();
    QTRY_VERIFY(view->isVisible());
    const int rowHeight = view->visualRect(view->model()->index(0, 0)).height();
    QVERIFY(rowHeight > 0);
    // Whole-number division drops any leftover smaller than a row: with 17-pixel rows, a 515-pixel
    // viewport still gives 30.
    QCOMPARE(view->viewport()->height() / rowHeight, 30);
    window.list->hidePopup();
}

void ControlsTest::editReportsEnterKeyWithAnyModifiers_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("reported");
    QTest::addColumn<TShiftState>("shift");
    // The key is cast to int because a value's type must match its column's type exactly.
    QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << VK_RETURN
                            << TShiftState(0);
    // The keypad flag is expected to leave no trace in the shift state.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                  << VK_RETURN << TShiftState(0);
    QTest::newRow("Shift+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                  << VK_RETURN << TShiftState(ssShift);
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return)
                                 << Qt::KeyboardModifiers(Qt::ControlModifier) << VK_RETURN
                                 << TShiftState(ssCtrl);
    QTest::newRow("Alt+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::AltModifier)
                                << VK_RETURN << TShiftState(ssAlt);
    // Keys other than the two Enter keys are expected to keep their Qt code.
    QTest::newRow("a letter") << int(Qt::Key_A) << Qt::KeyboardModifiers() << int(Qt::Key_A)
                              << TShiftState(0);
}

void ControlsTest::editReportsEnterKeyWithAnyModifiers() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, reported);
    QFETCH(TShiftState, shift);
    Window window(0);
    QVERIFY(QTest::qWaitForWindowActive(&window.widget));
    window.first->setFocus();
    QList<std::pair<int, TShiftState>> keys;
    // The starting text differs from an empty box, so a callback that never ran can't pass the
    // last check. The letter row is the telling one: reported too late, the text would already
    // hold the typed character.
    QString textAtKeyDown = QStringLiteral("unset");
    window.first->OnKeyDown = [&](int k, TShiftState m) {
        if (k == Qt::Key_Shift || k == Qt::Key_Control || k == Qt::Key_Alt)
            return; // the modifier keys arrive as keys of their own
        keys << std::make_pair(k, m);
        textAtKeyDown = window.first->text();
    };
    QTest::keyClick(window.first, Qt::Key(key), modifiers);
    QCOMPARE(keys.size(), 1);
    QCOMPARE(keys.first().first, reported);
    QCOMPARE(keys.first().second, shift);
    QCOMPARE(textAtKeyDown, QString()); // reported before the box acts on the key
}

void ControlsTest::editEnterAndExitComeInPairs() {
    Window window(0);
    QVERIFY(QTest::qWaitForWindowActive(&window.widget));
    QStringList events;
    window.first->OnEnter = [&] { events << "enter first"; };
    window.first->OnExit = [&] { events << "exit first"; };
    window.second->OnEnter = [&] { events << "enter second"; };

    window.first->setFocus();
    QTRY_COMPARE(events, QStringList{"enter first"});

    // Another window takes the focus and gives it back: the box was never left.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    window.widget.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window.widget));
    // Waits until the focus is back, so a wrongly reported exit or second enter would already be
    // in the list when it is compared.
    QTRY_VERIFY(window.first->hasFocus());
    QCOMPARE(events, QStringList{"enter first"});

    // Code moves the focus: the box is left.
    window.second->setFocus();
    // Comparing the whole list also fixes the order: the first box is left before the second is
    // entered. The extra parentheses keep the macro from splitting the list at its commas.
    QTRY_COMPARE(events, (QStringList{"enter first", "exit first", "enter second"}));
}

// Supplies main with a QApplication, which widgets need. The .moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ControlsTest)
#include "controls_test.moc"
