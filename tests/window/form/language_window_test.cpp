// The window in each language: every text fits its place in the fixed window and the warning
// dialog, English shows no Japanese, and the status texts keep the system's own words.
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/QtForm.h"
#include "window/dialogs/MessageDialog_u.h"
#include "window/form/Varnello15_u.h"
#include "window/qt/QtPlotWindow.h"
#include "window/qt/TitleForm.h"
#include "window/qt/VarnelloApplication.h"
#include "window/translations/Translation.h"

#include <QAbstractAxis>
#include <QAbstractButton>
#include <QChartView>
#include <QCheckBox>
#include <QLabel>
#include <QLineSeries>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>

using namespace varnello;

namespace {

QString TextOf(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    return {};
}

// The width a text widget needs to show its text whole.
int NeededWidth(const QWidget* widget) {
    const QString text = TextOf(widget);
    const int advance = widget->fontMetrics().horizontalAdvance(text);
    if (qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget))
        return widget->sizeHint().width();
    if (qobject_cast<const QAbstractButton*>(widget))
        return advance + 2 * widget->style()->pixelMetric(QStyle::PM_ButtonMargin);
    return advance;
}

// Each text that does not fit: cut by its own width, running past its parent, or running into a
// neighbour. Labels grow to the right, so the room they need starts at their left edge.
QStringList Clipped(const QWidget* top) {
    QStringList clipped;
    for (const QWidget* widget : top->findChildren<QWidget*>()) {
        if (TextOf(widget).isEmpty() || !widget->isVisibleTo(top))
            continue;
        const QWidget* parent = widget->parentWidget();
        const QRect needed(widget->pos(), QSize(NeededWidth(widget), widget->height()));
        const QString name = widget->objectName() + QStringLiteral(" \"") + TextOf(widget) + '"';
        if (!qobject_cast<const QLabel*>(widget) && needed.width() > widget->width())
            clipped << name + QStringLiteral(" needs %1 px, has %2")
                                  .arg(needed.width())
                                  .arg(widget->width());
        if (!parent->contentsRect().contains(needed))
            clipped << name + QStringLiteral(" runs past ") + parent->objectName();
        for (const QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (sibling != widget && sibling->isVisibleTo(top) &&
                needed.intersects(sibling->geometry()))
                clipped << name + QStringLiteral(" runs into ") + sibling->objectName();
    }
    return clipped;
}

// Every text the window shows: captions, buttons, list entries, the window title.
QStringList ShownTexts(const QWidget* top) {
    QStringList texts{top->windowTitle()};
    for (const QWidget* widget : top->findChildren<QWidget*>()) {
        texts << TextOf(widget) << widget->toolTip();
        if (const auto* list = qobject_cast<const QComboBox*>(widget))
            for (int i = 0; i < list->count(); ++i)
                texts << list->itemText(i);
    }
    texts.removeAll(QString());
    return texts;
}

QStringList Japanese(const QStringList& texts) {
    // Kana, kanji, CJK punctuation and the full-width forms.
    static const QRegularExpression japanese(
        QStringLiteral("[\\x{3000}-\\x{30ff}\\x{3400}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return texts.filter(japanese);
}

} // namespace

class LanguageWindowTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { SetLanguage(UiLanguage::Japanese); }
    void textsFitTheWindow_data();
    void textsFitTheWindow();
    void englishShowsNoJapanese();
    void captionsInEachLanguage_data();
    void captionsInEachLanguage();
    void pictureButtonTooltips_data();
    void pictureButtonTooltips();
};

void LanguageWindowTest::textsFitTheWindow_data() {
    QTest::addColumn<bool>("english");
    QTest::newRow("Japanese") << false;
    QTest::newRow("English") << true;
}

void LanguageWindowTest::textsFitTheWindow() {
    QFETCH(bool, english);
    SetLanguage(english ? UiLanguage::English : UiLanguage::Japanese);
    IsolatedEnvironment env(QStringLiteral("COM5=/nonexistent")); // starts with "OFF"
    TForm1 form({"varnello"}, TForm1::StartUp::Run, env.Get());
    TTitleForm warning;
    QCOMPARE(Q(form)->size(), QSize(498, 313));
    const QStringList clipped = Clipped(Q(form)) + Clipped(&warning);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
}

void LanguageWindowTest::englishShowsNoJapanese() {
    SetLanguage(UiLanguage::English);
    IsolatedEnvironment env(QStringLiteral("COM5=/nonexistent")); // starts with "OFF"
    TForm1 form({"varnello"}, TForm1::StartUp::Run, env.Get());
    TTitleForm warning;
    form.OpenPositionPlot(); // its widgets are the form's children
    QStringList texts = ShownTexts(Q(form)) + ShownTexts(&warning);
    QtPlotWindow* plot = Q(form.PositionPlot);
    QVERIFY(plot);
    texts << Q(form.PlotAction)->text() << plot->windowTitle() << plot->PositionSeries->name();
    for (const QAbstractAxis* axis : plot->View->chart()->axes())
        texts << axis->titleText();
    const QStringList japanese = Japanese(texts);
    QVERIFY2(japanese.isEmpty(), qPrintable(japanese.join(QStringLiteral("; "))));
    // The one stored message text and the save error's caption row.
    QCOMPARE(
        QString::fromStdString(DescribeMessageBox(3, 2, 1, MessageBoxLanguageRow(), {}).message),
        QStringLiteral("DATA NAME can be changed"));
    QCOMPARE(
        QString::fromStdString(DescribeMessageBox(3, 2, 0, MessageBoxLanguageRow(), {}).caption),
        QStringLiteral("Error"));
}

// Texts with the system's own words stay as they are; the one tag in Japanese is translated.
void LanguageWindowTest::captionsInEachLanguage_data() {
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("Japanese") << false << QStringLiteral("ストレッチ")
                              << QStringLiteral("ＩＤを選択してください");
    QTest::newRow("English") << true << QStringLiteral("Stretch")
                             << QStringLiteral("Please select an ID");
}

void LanguageWindowTest::captionsInEachLanguage() {
    QFETCH(bool, english);
    QFETCH(QString, label);
    QFETCH(QString, prompt);
    SetLanguage(english ? UiLanguage::English : UiLanguage::Japanese);
    IsolatedEnvironment env(QStringLiteral("COM5=/nonexistent")); // starts with "OFF"
    TForm1 form({"varnello"}, TForm1::StartUp::Run, env.Get());
    QCOMPARE(Q(form)->windowTitle(), QStringLiteral("Varnello for QLX3.0 V1.5 [COM OFF]"));
    QCOMPARE(Q(form)->findChild<QLabel*>(QStringLiteral("StrLabel"))->text(), label);
    QCOMPARE(Q(form.WRID_BTN)->text(), QStringLiteral("WRITE"));
    QCOMPARE(Q(form.IdNumber)->itemText(0), QStringLiteral("what number"));
    QVERIFY(!form.IdSelected());
    QCOMPARE(Q(form)->windowTitle(), QStringLiteral("Varnello for QLX3.0 V1.5 [%1]").arg(prompt));
}

// The picture buttons show an icon alone; each says what it does in its tooltip.
void LanguageWindowTest::pictureButtonTooltips_data() {
    QTest::addColumn<bool>("english");
    QTest::addColumn<QStringList>("tips"); // READ, PROGRAM, OPEN, SAVE, EXIT
    QTest::newRow("Japanese") << false
                              << QStringList{"サーボからパラメータを読み出す",
                                             "パラメータをサーボに書き込む",
                                             "パラメータファイルを開く",
                                             "パラメータをファイルに保存する", "終了する"};
    QTest::newRow("English") << true
                             << QStringList{"Read the parameters from the servo",
                                            "Write the parameters into the servo",
                                            "Open a parameter file",
                                            "Save the parameters to a file", "Exit"};
}

void LanguageWindowTest::pictureButtonTooltips() {
    QFETCH(bool, english);
    QFETCH(QStringList, tips);
    SetLanguage(english ? UiLanguage::English : UiLanguage::Japanese);
    IsolatedEnvironment env;
    TForm1 form({"varnello"}, TForm1::StartUp::Run, env.Get());
    QStringList shown;
    for (TSpeedButton* button :
         {form.READ_BTN, form.PROGRAM_BTN, form.OpenBtn, form.SaveBtn, form.EXIT_BTN}) {
        QVERIFY(Q(button)->text().isEmpty()); // an icon alone: the tooltip is all it says
        shown << Q(button)->toolTip();
    }
    QCOMPARE(shown, tips);
}

int main(int argc, char** argv) {
    VarnelloApplication application(argc, argv);
    LanguageWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "language_window_test.moc"
