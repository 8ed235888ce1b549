// The control kinds the handlers are written against: when a drop-down list reports closing up,
// how many rows it shows, and when an edit box reports key-down, enter and leave.
#include "window/form/Controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

namespace {
// A window with a list and two edit boxes, shown and active.
struct Window {
    // Built first, because the members below take it as their parent; it also deletes them, so the
    // raw pointers need no delete.
    QWidget widget;
    TComboBox* list = new TComboBox(&widget);
    TEdit* first = new TEdit(&widget);
    TEdit* second = new TEdit(&widget);

    // Fills the list with rows named after their index; 0 entries leaves it empty. It returns
    // before the window is surely active, so each test waits for that before sending keys, clicks
    // or focus changes.
    explicit Window(int entries) {
        auto* layout = new QHBoxLayout(&widget);
        layout->addWidget(list);
        layout->addWidget(first);
        layout->addWidget(second);
        for (int i = 0; i < entries; ++i)
            list->addItem(QString::number(i));
        // The row count test needs more entries than this, or the entry count would set the
        // height.
        list->setMaxVisibleItems(30);
        widget.show();
        widget.activateWindow();
    }
};
} // namespace

// Every test slot builds its own Window, so no selection or focus carries over. A slot whose name
// ends in _data supplies the rows for the slot it is named after.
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

// The column "seen" is the index that must already be current when CloseUp arrives. From row 0,
// two Down keys and Return give 2, the click goes to row 5, and Escape leaves 0.
void ControlsTest::closeUpComesAfterTheChoiceIsSelected_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("seen");
    QTest::newRow("arrow keys and Return") << "keys" << 2;
    QTest::newRow("mouse click on a row") << "mouse" << 5;
    QTest::newRow("Escape keeps the entry") << "escape" << 0;
}

void ControlsTest::closeUpComesAfterTheChoiceIsSelected() {
    QFETCH(QString, how);
    QFETCH(int, seen);
    Window window(10);
    QVERIFY(QTest::qWaitForWindowActive(&window.widget));
    QList<int> indexAtCloseUp;
    int dropDowns = 0;
    connect(window.list, &TComboBox::DropDown, [&] { ++dropDowns; });
    // The index is read inside the slot, at the moment of the signal. Reading it after the popup
    // has closed would also pass if CloseUp came before the selection.
    connect(window.list, &TComboBox::CloseUp,
            [&] { indexAtCloseUp << window.list->currentIndex(); });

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
        // visualRect gives viewport coordinates, so the click below goes to the viewport and not
        // to the view itself.
        const QPoint row = view->visualRect(view->model()->index(5, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row);
    } else {
        QTest::keyClick(view, Qt::Key_Escape);
    }
    QTRY_COMPARE(indexAtCloseUp.size(), 1);
    QCOMPARE(indexAtCloseUp.first(), seen);
    QCOMPARE(dropDowns, 1);
    // Leaves time for a second, late CloseUp, which the repeated count would catch.
    QTest::qWait(50);
    QCOMPARE(indexAtCloseUp.size(), 1);
}

// Down on a closed list moves the index from 0 to 1 without opening it. No CloseUp may follow, so
// a handler tied to that signal does not run for such a change.
void ControlsTest::keyboardChangeWhileClosedAppliesNothing() {
    Window window(10);
    QVERIFY(QTest::qWaitForWindowActive(&window.widget));
    QSignalSpy closeUps(window.list, &TComboBox::CloseUp);
    window.list->setFocus();
    QTest::keyClick(window.list, Qt::Key_Down);
    QCOMPARE(window.list->currentIndex(), 1);
    QTest::qWait(50);
    QCOMPARE(closeUps.size(), 0);
}

// With no rows to show, a click must still give one DropDown, checked at once, and one CloseUp,
// which may come later through the event loop.
void ControlsTest::emptyListStillClosesUp() {
    Window window(0);
    QVERIFY(QTest::qWaitForWindowActive(&window.widget));
    QSignalSpy dropDowns(window.list, &TComboBox::DropDown);
    QSignalSpy closeUps(window.list, &TComboBox::CloseUp);
    QTest::mouseClick(window.list, Qt::LeftButton);
    QCOMPARE(dropDowns.size(), 1);
    QTRY_COMPARE(closeUps.size(), 1);
    window.widget.close(); // nothing left over to apply later
    QTest::qWait(50);
    QCOMPARE(closeUps.size(), 1);
}

// The popup is open when its window closes. Its disappearance must not be reported as the user
// closing the list, even after a delay.
void ControlsTest::hidingTheWindowClosesNothingUp() {
    Window window(10);
    QVERIFY(QTest::qWaitForWindowActive(&window.widget));
    QSignalSpy closeUps(window.list, &TComboBox::CloseUp);
    window.list->showPopup();
    QTRY_VERIFY(window.list->view()->isVisible());
    window.widget.close();
    QTest::qWait(50);
    QCOMPARE(closeUps.size(), 0);
}

void ControlsTest::dropDownShowsTheGivenNumberOfRows() {
    // With 43 entries against a limit of 30, the limit decides the height.
    Window window(43);
    QVERIFY(QTest::qWaitForWindowActive(&window.widget));
    window.list->showPopup();
    QAbstractItemView* view = window.list->view();
    QTRY_VERIFY(view->isVisible());
    const int rowHeight = view->visualRect(view->model()->index(0, 0)).height();
    QVERIFY(rowHeight > 0);
    // Whole-number division drops a remainder smaller than one row: with rows 20 pixels high, 600
    // to 619 pixels all give 30.
    QCOMPARE(view->viewport()->height() / rowHeight, 30);
    window.list->hidePopup();
}

// Both Enter keys must be reported as 13 whatever the modifiers, while another key keeps its Qt
// code. The modifiers column is both what is sent and what must be reported.
void ControlsTest::editReportsEnterKeyWithAnyModifiers_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("reported");
    QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << 13;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                  << 13;
    QTest::newRow("Shift+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                  << 13;
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return)
                                 << Qt::KeyboardModifiers(Qt::ControlModifier) << 13;
    QTest::newRow("a letter") << int(Qt::Key_A) << Qt::KeyboardModifiers() << int(Qt::Key_A);
}

void ControlsTest::editReportsEnterKeyWithAnyModifiers() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, reported);
    Window window(0);
    QVERIFY(QTest::qWaitForWindowActive(&window.widget));
    window.first->setFocus();
    QList<std::pair<int, Qt::KeyboardModifiers>> keys;
    // Differs from the expected empty text, so the last check cannot pass unless the slot has
    // stored something.
    QString textAtKeyDown = QStringLiteral("unset");
    connect(window.first, &TEdit::KeyDown, [&](int k, Qt::KeyboardModifiers m) {
        if (k == Qt::Key_Shift || k == Qt::Key_Control)
            return; // the modifier keys arrive as keys of their own
        keys << std::make_pair(k, m);
        textAtKeyDown = window.first->text();
    });
    QTest::keyClick(window.first, Qt::Key(key), modifiers);
    QCOMPARE(keys.size(), 1);
    QCOMPARE(keys.first().first, reported);
    QCOMPARE(keys.first().second, modifiers);
    QCOMPARE(textAtKeyDown, QString()); // reported before the box acts on the key
}

// Enter and Exit follow moves between boxes, not every focus event: switching to another window
// and back adds nothing to the list.
void ControlsTest::editEnterAndExitComeInPairs() {
    Window window(0);
    QVERIFY(QTest::qWaitForWindowActive(&window.widget));
    QStringList events;
    connect(window.first, &TEdit::Enter, [&] { events << "enter first"; });
    connect(window.first, &TEdit::Exit, [&] { events << "exit first"; });
    connect(window.second, &TEdit::Enter, [&] { events << "enter second"; });

    window.first->setFocus();
    QTRY_COMPARE(events, QStringList{"enter first"});

    // Another window takes the focus and gives it back: the box was never left.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    window.widget.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window.widget));
    // Waits until the box has its focus back, so the unchanged list covers both the loss and the
    // return.
    QTRY_VERIFY(window.first->hasFocus());
    QCOMPARE(events, QStringList{"enter first"});

    // Code moves the focus: the box is left.
    window.second->setFocus();
    // Compares the whole list, so the order counts too: the first box must report Exit before the
    // second reports Enter.
    QTRY_COMPARE(events, (QStringList{"enter first", "exit first", "enter second"}));
}

// Supplies main with a QApplication and runs the slots in the order they are declared. The moc
// include after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(ControlsTest)
#include "controls_test.moc"
