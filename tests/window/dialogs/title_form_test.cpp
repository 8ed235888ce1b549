// TTitleForm (the Qt widget set's warning) and ExecWriteRefusal on real widgets: the fixed layout,
// its texts and font, and that every way of closing it returns to the caller and leaves no dialog
// behind.
#include "tests/support/ModalDriver.h"
#include "window/dialogs/keikoku_u.h"
#include "window/qt/TitleForm.h"
#include "window/qt/WindowFont.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QTest>
#include <QWindow>

namespace {

// These texts are compared whole, so they must equal the form's character for character, including
// the full-width letters in Line3.
const QString Title = QStringLiteral("注意：書き込こみ不可");
const QString Line2 = QStringLiteral("機器の接続が正しくない可能性があります。");
const QString Line3 = QStringLiteral("・同じＩＤの機器が複数接続されていませんか？");
const QString Line7 = QStringLiteral("・対象外の機器が接続されていませんか？");

// topLevelWidgets also lists hidden widgets, so a dialog that was closed but not destroyed is
// still counted.
int CountTitleForms() {
    int count = 0;
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("TitleForm"))
            ++count;
    return count;
}

// The operator's two ways out: the OK button, or the window's close box.
void CloseTheDialog(QWidget* window, bool pressOk) {
    if (!pressOk) {
        window->close();
        return;
    }
    // Without a Button1 nothing is clicked and the dialog stays up.
    if (auto* button = window->findChild<QPushButton*>(QStringLiteral("Button1")))
        QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

class TitleFormTest : public QObject {
    Q_OBJECT

private slots:
    void isFixedSizeDialogWithTitle();
    void labelsSitAtTheirPoints_data();
    void labelsSitAtTheirPoints();
    void holdsOnlyItsFourControls();
    void okButtonIsDefaultAndFirst();
    void isCentredOnScreenWhenShown();
    void closingReturnsResult_data();
    void closingReturnsResult();
    void execWriteRefusalReturnsAndDestroysDialog_data();
    void execWriteRefusalReturnsAndDestroysDialog();
    void textsHaveGlyphsInWindowFont();
};

void TitleFormTest::isFixedSizeDialogWithTitle() {
    // The form is not shown here: size, title, font and flags must be set by construction alone.
    TTitleForm form;
    QCOMPARE(form.objectName(), QStringLiteral("TitleForm"));
    QCOMPARE(form.windowTitle(), Title);
    QCOMPARE(form.size(), QSize(251, 101));
    // Minimum and maximum both equal the size, which is what keeps the operator from resizing the
    // form.
    QCOMPARE(form.minimumSize(), QSize(251, 101));
    QCOMPARE(form.maximumSize(), QSize(251, 101));
    QCOMPARE(form.font(), WindowFont());

    const Qt::WindowFlags flags = form.windowFlags();
    // The mask strips the hint bits and leaves the window type alone to compare.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    // Turns off the default title bar hints, so the title and the close button must be asked for
    // explicitly, as the next checks require.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
}

void TitleFormTest::labelsSitAtTheirPoints_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("topLeft");
    // Positions are in pixels from the top left corner of the form's client area.
    QTest::newRow("Label2") << QStringLiteral("Label2") << Line2 << QPoint(4, 8);
    QTest::newRow("Label3") << QStringLiteral("Label3") << Line3 << QPoint(8, 32);
    QTest::newRow("Label7") << QStringLiteral("Label7") << Line7 << QPoint(8, 48);
}

void TitleFormTest::labelsSitAtTheirPoints() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QPoint, topLeft);

    TTitleForm form;
    const auto* label = form.findChild<QLabel*>(name);
    QVERIFY(label != nullptr);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->pos(), topLeft);
    QCOMPARE(label->font(), WindowFont());
    // Sized to the text, so nothing of it is cut off.
    QCOMPARE(label->size(), label->sizeHint());
    // Checks the text's width separately, as a size equal to sizeHint alone does not show that the
    // whole line fits.
    QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(text));
}

void TitleFormTest::holdsOnlyItsFourControls() {
    TTitleForm form;
    QStringList names;
    // Direct children only, so widgets that a control might create inside itself do not count.
    for (const QWidget* child : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        names << child->objectName();
    // Sorted because only the set of names matters here; the tab order has its own test.
    names.sort();
    QCOMPARE(names, QStringList({"Button1", "Label2", "Label3", "Label7"}));

    // The headline is black; the other lines keep the desktop's text colour.
    const auto* label2 = form.findChild<QLabel*>(QStringLiteral("Label2"));
    QVERIFY(label2 != nullptr);
    QCOMPARE(label2->palette().color(QPalette::WindowText), QColor(Qt::black));
}

void TitleFormTest::okButtonIsDefaultAndFirst() {
    TTitleForm form;
    auto* button = form.findChild<QPushButton*>(QStringLiteral("Button1"));
    QVERIFY(button != nullptr);
    QCOMPARE(button->text(), QStringLiteral("OK"));
    // The button ends at 72 + 25 = 97, which leaves 4 pixels to the form's lower edge at 101.
    QCOMPARE(button->geometry(), QRect(84, 72, 75, 25));
    QVERIFY(button->isDefault());

    // First in tab order: the first control after the dialog that Tab can reach.
    QWidget* first = form.nextInFocusChain();
    while (first != &form && !(first->focusPolicy() & Qt::TabFocus))
        first = first->nextInFocusChain();
    QCOMPARE(first, button);

    form.show();
    // A widget gets the keyboard focus only in an active window, so the form has to be shown and
    // activated first.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Focus arrives through events, so the comparison is retried for a while.
    QTRY_COMPARE(QApplication::focusWidget(), button);
}

void TitleFormTest::isCentredOnScreenWhenShown() {
    // The main window sits in a corner and is the dialog's transient parent, as window
    // systems make it for a dialog opened from it: the dialog must still open mid-screen.
    QWidget mainWindow;
    // Far from the middle, so a dialog centred on its parent would clearly miss the centre of the
    // screen.
    mainWindow.setGeometry(10, 10, 200, 120);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));

    TTitleForm form;
    // Forces the native window into being; before that windowHandle() is null. The transient
    // parent is then set before show(), so that it can take part in the placing.
    form.winId();
    form.windowHandle()->setTransientParent(mainWindow.windowHandle());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Uses the frame, title bar included, and the screen area left free by taskbars and the like.
    const QPoint offset =
        form.frameGeometry().center() - form.screen()->availableGeometry().center();
    // The sum of both distances may be 2, which allows for rounding: an offset of 1,1 passes, 2,1
    // does not.
    QVERIFY2(offset.manhattanLength() <= 2,
             qPrintable(QStringLiteral("off centre by %1,%2").arg(offset.x()).arg(offset.y())));
}

void TitleFormTest::closingReturnsResult_data() {
    QTest::addColumn<bool>("pressOk");
    QTest::addColumn<int>("result");
    QTest::newRow("OK -> Accepted") << true << int(QDialog::Accepted);
    QTest::newRow("close box -> Rejected") << false << int(QDialog::Rejected);
}

void TitleFormTest::closingReturnsResult() {
    QFETCH(bool, pressOk);

    TTitleForm form;
    // Set up before exec(), which blocks until the dialog closes. One step is enough, so the
    // callback returns false.
    ModalDriver driver([&](QWidget* window) {
        CloseTheDialog(window, pressOk);
        return false;
    });
    const int result = form.exec();

    QVERIFY(!driver.timedOut());
    // The driver must have closed this very form, not some other modal window.
    QCOMPARE(driver.window(), &form);
    QTEST(result, "result");
    // The form lives on the stack and outlives exec(), so here it can only be hidden, not
    // destroyed.
    QVERIFY(!form.isVisible());
}

void TitleFormTest::execWriteRefusalReturnsAndDestroysDialog_data() {
    // The same rows serve both tests: ExecWriteRefusal must pass on the result of the dialog it
    // runs.
    closingReturnsResult_data();
}

void TitleFormTest::execWriteRefusalReturnsAndDestroysDialog() {
    QFETCH(bool, pressOk);

    // Read while the dialog is up, since it no longer exists once the call returns. modality and
    // hadParent start at the values that must not be found, so a callback that never ran cannot
    // pass.
    QString shownTitle;
    Qt::WindowModality modality = Qt::NonModal;
    bool hadParent = true;
    ModalDriver driver([&](QWidget* window) {
        shownTitle = window->windowTitle();
        modality = window->windowModality();
        hadParent = window->parentWidget() != nullptr;
        CloseTheDialog(window, pressOk);
        return false;
    });
    const int result = ExecWriteRefusal();

    QVERIFY(!driver.timedOut());
    QCOMPARE(shownTitle, Title);
    QCOMPARE(modality, Qt::ApplicationModal);
    QVERIFY(!hadParent);
    QTEST(result, "result");
    // Counts hidden forms too, so it fails if the dialog was merely closed.
    QCOMPARE(CountTitleForms(), 0);
    QCOMPARE(driver.window(), nullptr); // destroyed, not merely hidden
}

void TitleFormTest::textsHaveGlyphsInWindowFont() {
    const QRawFont font = QRawFont::fromFont(WindowFont());
    QVERIFY(font.isValid());
    // Looks in the window font itself, without Qt's fallback to other fonts, for the full-width
    // forms and punctuation as well as the kanji and kana.
    for (const QString& text : {Title, Line2, Line3, Line7, QStringLiteral("OK")})
        for (const QChar ch : text)
            QVERIFY2(
                font.supportsCharacter(ch),
                qPrintable(QStringLiteral("no glyph for %1 in %2").arg(ch).arg(font.familyName())));
}

QTEST_MAIN(TitleFormTest)
#include "title_form_test.moc"
