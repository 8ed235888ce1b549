// ShowMessageBox on real widgets (the Qt widget set's box): what the box shows, and which code each
// way of ending it returns (buttons, Enter, Escape, the close box, Help).
#include "tests/support/ModalDriver.h"
#include "window/dialogs/MessageDialog_u.h"
#include "window/qt/WindowFont.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRawFont>
#include <QStringList>
#include <QTest>

namespace {

// What the box showed when it came up.
struct Shown {
    QString title;
    QString text;
    // The starting values of format, modality and hasParent are the opposite of what the test
    // expects, so a snapshot that was never taken cannot pass for a correct box.
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    Qt::WindowModality modality = Qt::NonModal;
    bool hasParent = true;
    QFont font;
};

// Takes one operator step on the box; returns an empty string or what went wrong.
QString TakeStep(QMessageBox* box, const QString& step) {
    // Step names for the buttons, spelled as in the data rows. Escape, Enter and Close are handled
    // before this list is searched.
    static const QList<QPair<QString, QMessageBox::StandardButton>> named = {
        {QStringLiteral("Ok"), QMessageBox::Ok},
        {QStringLiteral("Cancel"), QMessageBox::Cancel},
        {QStringLiteral("Abort"), QMessageBox::Abort},
        {QStringLiteral("Retry"), QMessageBox::Retry},
        {QStringLiteral("Ignore"), QMessageBox::Ignore},
        {QStringLiteral("Yes"), QMessageBox::Yes},
        {QStringLiteral("No"), QMessageBox::No},
        {QStringLiteral("Help"), QMessageBox::Help},
    };
    if (step == QLatin1String("Escape") || step == QLatin1String("Enter")) {
        // Keys go where the operator's keys go: to the focused button, if the box has one.
        QWidget* target = box->focusWidget() != nullptr ? box->focusWidget() : box;
        // Any step other than Escape that reaches this line is Enter, sent as the Return key.
        QTest::keyClick(target, step == QLatin1String("Escape") ? Qt::Key_Escape : Qt::Key_Return);
        return {};
    }
    if (step == QLatin1String("Close")) {
        // Goes through the close event, as the window's close box does, so the box may refuse it.
        // A refusal is not reported here; it shows when the next step still finds the box up.
        box->close();
        return {};
    }
    for (const auto& [name, standard] : named) {
        if (name != step)
            continue;
        // Null when the box does not have this button, which is reported as a problem instead of
        // clicking on nothing.
        QAbstractButton* button = box->button(standard);
        if (button == nullptr)
            return QStringLiteral("no %1 button").arg(step);
        QTest::mouseClick(button, Qt::LeftButton);
        return {};
    }
    // Catches a misspelt step in a data row, which would otherwise pass as a step that did
    // nothing.
    return QStringLiteral("unknown step %1").arg(step);
}

} // namespace

// QtTest runs the private slots as tests and pairs a slot with its _data function by name, so the
// two must be renamed together.
class ShowMessageBoxTest : public QObject {
    Q_OBJECT

private slots:
    void showsAndAnswersPressedButton_data();
    void showsAndAnswersPressedButton();
    void boxTextsHaveGlyphsInWindowFont();
};

// The first six columns are the arguments and the operator's steps, the last six what the box must
// show and return. Each row streams its values in exactly this order and with these types.
void ShowMessageBoxTest::showsAndAnswersPressedButton_data() {
    // Kind and buttons are plain ints here and are narrowed to std::uint8_t only at the call, so
    // rows must stay within 0 to 255.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("msgIndex");
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QMessageBox::Icon>("icon");
    // The column holds the flags type, so a lone button has to be wrapped as
    // MB::StandardButtons(MB::Ok), while MB::Ok | MB::Cancel already has that type.
    QTest::addColumn<QMessageBox::StandardButtons>("shownButtons");
    QTest::addColumn<QMessageBox::StandardButton>("defaultButton");
    QTest::addColumn<QString>("message");
    // The program's own button codes (OK 1 to No 7), not the values of
    // QMessageBox::StandardButton.
    QTest::addColumn<int>("result");

    using MB = QMessageBox;
    const QString own = QStringLiteral("ID 3 に書き込みました");
    // Shown by rows with message index 1, in place of the text they pass.
    const QString stored = QStringLiteral("DATA NAMEの変更ができます");
    const QString info = QStringLiteral("情報");
    const QString error = QStringLiteral("エラー");
    const MB::StandardButtons ari = MB::Abort | MB::Retry | MB::Ignore;
    const MB::StandardButtons ync = MB::Yes | MB::No | MB::Cancel;
    // Splits at commas without trimming, so a list must hold no spaces: "Escape,Close,Retry" gives
    // three steps.
    const auto steps = [](const char* list) {
        return QString::fromLatin1(list).split(QLatin1Char(','));
    };

    // Buttons.
    QTest::newRow("ok: OK -> 1") << 1 << 2 << 0 << 0 << own << steps("Ok") << info
                                 << MB::Information << MB::StandardButtons(MB::Ok) << MB::Ok << own
                                 << 1;
    // Read as kind 2, buttons 3, index 0, language 1: the English caption "Question" with OK and
    // Cancel. OK is the default as the first button, though Cancel is the one pressed.
    QTest::newRow("ok/cancel: Cancel -> 2")
        << 2 << 3 << 0 << 1 << own << steps("Cancel") << QStringLiteral("Question") << MB::Question
        << (MB::Ok | MB::Cancel) << MB::Ok << own << 2;
    QTest::newRow("ok/cancel: OK -> 1")
        << 2 << 3 << 0 << 0 << own << steps("Ok") << QStringLiteral("確認") << MB::Question
        << (MB::Ok | MB::Cancel) << MB::Ok << own << 1;
    QTest::newRow("abort/retry/ignore: Abort -> 3")
        << 3 << 0 << 0 << 0 << own << steps("Abort") << error << MB::Critical << ari << MB::Abort
        << own << 3;
    QTest::newRow("abort/retry/ignore: Retry -> 4")
        << 3 << 0 << 0 << 0 << own << steps("Retry") << error << MB::Critical << ari << MB::Abort
        << own << 4;
    QTest::newRow("abort/retry/ignore: Ignore -> 5")
        << 3 << 0 << 0 << 0 << own << steps("Ignore") << error << MB::Critical << ari << MB::Abort
        << own << 5;
    QTest::newRow("retry/cancel: Cancel -> 2")
        << 0 << 4 << 0 << 0 << own << steps("Cancel") << QStringLiteral("警告") << MB::Warning
        << (MB::Retry | MB::Cancel) << MB::Retry << own << 2;
    // Message index 1 makes the box show the stored text although the row passes its own.
    QTest::newRow("yes/no: No -> 7, stored text")
        << 2 << 5 << 1 << 0 << own << steps("No") << QStringLiteral("確認") << MB::Question
        << (MB::Yes | MB::No) << MB::Yes << stored << 7;
    QTest::newRow("yes/no/cancel: Yes -> 6")
        << 0 << 6 << 0 << 1 << own << steps("Yes") << QStringLiteral("Warning") << MB::Warning
        << ync << MB::Yes << own << 6;
    QTest::newRow("yes/no/cancel: No -> 7")
        << 0 << 6 << 0 << 1 << own << steps("No") << QStringLiteral("Warning") << MB::Warning << ync
        << MB::Yes << own << 7;
    QTest::newRow("yes/no/cancel: Cancel -> 2")
        << 0 << 6 << 0 << 1 << own << steps("Cancel") << QStringLiteral("Warning") << MB::Warning
        << ync << MB::Yes << own << 2;
    // Kind 200 and buttons 99 are both unknown, yet the box still comes up and can be answered
    // with OK.
    QTest::newRow("unknown kind and buttons: no icon, no caption, OK -> 1")
        << 200 << 99 << 0 << 0 << own << steps("Ok") << QString() << MB::NoIcon
        << MB::StandardButtons(MB::Ok) << MB::Ok << own << 1;
    // The tags must come back as literal characters; the check for Qt::PlainText in the test body
    // covers the same rule from the format's side.
    QTest::newRow("caller markup shown as written")
        << 1 << 2 << 0 << 0 << QStringLiteral("<b>ID</b> 1") << steps("Ok") << info
        << MB::Information << MB::StandardButtons(MB::Ok) << MB::Ok << QStringLiteral("<b>ID</b> 1")
        << 1;

    // Enter presses the first button.
    QTest::newRow("retry/cancel: Enter -> Retry 4")
        << 0 << 4 << 0 << 0 << own << steps("Enter") << QStringLiteral("警告") << MB::Warning
        << (MB::Retry | MB::Cancel) << MB::Retry << own << 4;
    QTest::newRow("yes/no/cancel: Enter -> Yes 6")
        << 0 << 6 << 0 << 1 << own << steps("Enter") << QStringLiteral("Warning") << MB::Warning
        << ync << MB::Yes << own << 6;

    // Escape and the close box: Cancel where there is one, else OK, else nothing.
    QTest::newRow("ok: Escape -> 1")
        << 0 << 2 << 0 << 0 << own << steps("Escape") << QStringLiteral("警告") << MB::Warning
        << MB::StandardButtons(MB::Ok) << MB::Ok << own << 1;
    QTest::newRow("ok: close box -> 1")
        << 1 << 2 << 0 << 0 << own << steps("Close") << info << MB::Information
        << MB::StandardButtons(MB::Ok) << MB::Ok << own << 1;
    QTest::newRow("ok/cancel: Escape -> 2")
        << 2 << 3 << 0 << 0 << own << steps("Escape") << QStringLiteral("確認") << MB::Question
        << (MB::Ok | MB::Cancel) << MB::Ok << own << 2;
    QTest::newRow("ok/cancel: close box -> 2")
        << 2 << 3 << 0 << 0 << own << steps("Close") << QStringLiteral("確認") << MB::Question
        << (MB::Ok | MB::Cancel) << MB::Ok << own << 2;
    QTest::newRow("yes/no/cancel: close box -> 2")
        << 0 << 6 << 0 << 1 << own << steps("Close") << QStringLiteral("Warning") << MB::Warning
        << ync << MB::Yes << own << 2;
    // This box has neither Cancel nor OK, so there is no answer that Escape or the close box could
    // stand for. Retry as the last step proves that it was still up after both.
    QTest::newRow("abort/retry/ignore: Escape and close box ignored, Retry -> 4")
        << 3 << 0 << 0 << 0 << own << steps("Escape,Close,Retry") << error << MB::Critical << ari
        << MB::Abort << own << 4;
    // No is not taken as a substitute for Cancel: the box stays up until Yes is pressed.
    QTest::newRow("yes/no: Escape and close box ignored, Yes -> 6")
        << 2 << 5 << 0 << 1 << own << steps("Escape,Close,Yes") << QStringLiteral("Question")
        << MB::Question << (MB::Yes | MB::No) << MB::Yes << own << 6;

    // Help asks for help and leaves the box up.
    QTest::newRow("ok/help: Help keeps the box, OK -> 1")
        << 1 << 1 << 0 << 0 << own << steps("Help,Help,Ok") << info << MB::Information
        << (MB::Ok | MB::Help) << MB::Ok << own << 1;
    // Help must not change what Escape means afterwards: with no Cancel in the box it still
    // answers OK.
    QTest::newRow("ok/help: Help, then Escape -> 1")
        << 1 << 1 << 0 << 1 << own << steps("Help,Escape") << QStringLiteral("Information")
        << MB::Information << (MB::Ok | MB::Help) << MB::Ok << own << 1;
    QTest::newRow("ok/help: Help, then close box -> 1")
        << 1 << 1 << 0 << 0 << own << steps("Help,Close") << info << MB::Information
        << (MB::Ok | MB::Help) << MB::Ok << own << 1;
}

// ShowMessageBox blocks until the box ends, so the steps are taken by a callback that runs while
// the box is up. The callback only records; the checks follow once the call has returned.
void ShowMessageBoxTest::showsAndAnswersPressedButton() {
    QFETCH(int, kind);
    QFETCH(int, buttons);
    QFETCH(int, msgIndex);
    QFETCH(int, lang);
    QFETCH(QString, text);
    QFETCH(QStringList, steps);

    Shown shown;
    // Collected instead of checked on the spot: QVERIFY returns from the enclosing function
    // without a value, which the callback cannot do as it must return a bool.
    QStringList problems;
    // The first box seen, to tell a box that stayed up from a new one opened in its place.
    QMessageBox* seenBox = nullptr;
    // Must exist before ShowMessageBox is called, as nothing after that call runs until the box
    // has ended. The callback returns true while it has more steps to take.
    ModalDriver driver([&](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (box == nullptr) {
            problems << QStringLiteral("active modal widget is not a QMessageBox");
            return false;
        }
        if (seenBox == nullptr) {
            seenBox = box;
            // Taken once, before the first step, so no key or click has altered the box yet. The
            // values follow the order of the fields in Shown.
            shown = {box->windowTitle(),
                     box->text(),
                     box->textFormat(),
                     box->icon(),
                     box->standardButtons(),
                     box->standardButton(box->defaultButton()),
                     box->windowModality(),
                     box->parentWidget() != nullptr,
                     box->font()};
        } else if (box != seenBox) {
            problems << QStringLiteral("a second box came up");
        }
        // Removes the step from the list that the test checks afterwards. Each row has at least
        // one step, so the first call finds one.
        const QString step = steps.takeFirst();
        const QString problem = TakeStep(box, step);
        if (!problem.isEmpty())
            problems << problem;
        return !steps.isEmpty();
    });

    // Returns only when a step has ended the box.
    const int answer =
        ShowMessageBox(static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(buttons),
                       msgIndex, lang, text.toStdString());

    // Checked first, because after a timeout the snapshot and the answer say nothing about the
    // box.
    QVERIFY2(!driver.timedOut(), "the box did not come up, or did not end after the last step");
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    // Steps left over mean the box ended too early, e.g. on Escape where it must stay up.
    QVERIFY2(steps.isEmpty(),
             qPrintable(QStringLiteral("box ended before: ") + steps.join(QLatin1Char(','))));
    // QTEST compares with the current row's column of that name, so these names must match the
    // addColumn calls.
    QTEST(shown.title, "title");
    QTEST(shown.icon, "icon");
    QTEST(shown.buttons, "shownButtons");
    QTEST(shown.defaultButton, "defaultButton");
    QTEST(shown.text, "message");
    QCOMPARE(shown.format, Qt::PlainText);
    QCOMPARE(shown.modality, Qt::ApplicationModal);
    QVERIFY(!shown.hasParent);
    QCOMPARE(shown.font, WindowFont());
    QTEST(answer, "result");
    // The call must not leave a modal box behind, which would block the windows of the program and
    // disturb the next row.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

// Covers the Japanese captions and the stored text; text from callers is not covered.
void ShowMessageBoxTest::boxTextsHaveGlyphsInWindowFont() {
    // A QRawFont is one physical font without fallback. On screen Qt would quietly borrow a
    // missing character from another font; here it is found missing.
    const QRawFont font = QRawFont::fromFont(WindowFont());
    QVERIFY(font.isValid());
    const QString texts =
        QStringLiteral("警告情報確認エラー") + QStringLiteral("DATA NAMEの変更ができます");
    // A QChar is one UTF-16 unit. That is enough here, as none of these characters needs a
    // surrogate pair.
    for (const QChar ch : texts)
        QVERIFY2(
            font.supportsCharacter(ch),
            qPrintable(QStringLiteral("no glyph for %1 in %2").arg(ch).arg(font.familyName())));
}

// Creates the QApplication that widgets need and runs the slots. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(ShowMessageBoxTest)
#include "show_message_box_test.moc"
