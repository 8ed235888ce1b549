// The window's SAVE and OPEN buttons against real files: what lands on disk, what the panels show
// after a load, and which box (if any) the operator sees when something goes wrong. The file
// dialogs are answered through their test seam; the boxes are real and answered by ModalDriver.
#include "tests/support/FileDialogOperator.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/QtForm.h"
#include "window/controls/FileDialog.h"
#include "window/form/Varnello15_u.h"
#include "window/qt/VarnelloApplication.h"
#include "window/translations/Translation.h"

#include <QMessageBox>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::vector<std::string> kCommandLine = {"varnello"};

// Compared byte for byte, so the key order, the CRLF line ends and the blank line at the end all
// count. Some keys differ from the control names: REVERSE holds the RCV switch, LIM_L the UPLIM
// bar and LIM_R the LWLIM bar.
const QByteArray kStartUpFile =
    "[Varnello]\r\nSTR=60\r\nSPD=127\r\nTMP=128\r\nCUR=128\r\nPUNCH=1\r\n"
    "DBAND=2\r\nDUMP=128\r\nSAF=250\r\nREVERSE=0\r\nKRKR=0\r\nSLAVE=0\r\n"
    "LIM_L=11500\r\nLIM_R=3500\r\n\r\n";

const QString kLoadDefaults = "STR1=100 SPD1=100 TMP=128 CUR=128 PUNCH=5 DBAND=3 DUMP=128 SAF=100 "
                              "RCV=OFF KRKR=OFF SLAVE=OFF UPLIM=11500 LWLIM=3500";

// Two buttons in the same state, both checked or both clear, give a text that no expected string
// contains, so a broken pair fails the comparison instead of passing for ON or OFF.
QString OnOff(const QRadioButton* on, const QRadioButton* off) {
    if (on->isChecked() == off->isChecked())
        return QStringLiteral("BOTH?");
    return on->isChecked() ? QStringLiteral("ON") : QStringLiteral("OFF");
}

// The thirteen values as the panels hold them, in file order.
QString Values(const TForm1& form) {
    QStringList values;
    // The object names serve as labels, so a failed comparison shows which control differs. The
    // expected strings in the data rows follow this same order, with the switches between the
    // eight bars and the two limits.
    for (TScrollBar* bar :
         {form.STR1, form.SPD1, form.TMP, form.CUR, form.PUNCH, form.DBAND, form.DUMP, form.SAF})
        values << Q(bar)->objectName() + '=' + QString::number(Q(bar)->value());
    values << "RCV=" + OnOff(Q(form.RCV_ON), Q(form.RCV_OFF))
           << "KRKR=" + OnOff(Q(form.KRKR_ON), Q(form.KRKR_OFF))
           << "SLAVE=" + OnOff(Q(form.SLAVE_ON), Q(form.SLAVE_OFF));
    for (TScrollBar* bar : {form.UPLIM, form.LWLIM})
        values << Q(bar)->objectName() + '=' + QString::number(Q(bar)->value());
    return values.join(' ');
}

// Every box of the panels, so that a load's change handling shows up too.
QString Boxes(const TForm1& form) {
    QStringList texts;
    // Each limit gives two texts, number and then angle, as in "11500 135° 3500 -135°".
    for (TEdit* box :
         {form.STR1_E, form.SPD1_E, form.TMP_E, form.CUR_E, form.PUNCH_E, form.DBAND_E, form.DUMP_E,
          form.SAF_E, form.UPLIM_E, form.UPLIM_A, form.LWLIM_E, form.LWLIM_A})
        texts << Q(box)->text();
    return texts.join(' ');
}

// A file that cannot be opened gives a marker text, which keeps it apart from a file that exists
// but is empty.
QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The file is closed when the function returns, so the whole text is on disk before the window
// looks at it. A failed check returns from Write alone and marks the test as failed; the calling
// test carries on.
void Write(const QString& path, const QByteArray& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), text.size());
}

// Answers a dialog with this name and filter, or with cancel for an empty name.
void Choose(TFileDialog* dialog, const QString& fileName, int filterIndex = 1) {
    // The lambda captures name and index by value because it is called later, from inside the
    // button's click, when Choose has long returned. Filter indexes count from 1, so the default
    // stands for the *.VXR filter.
    dialog->Chooser = [=](const TFileDialog&) -> std::optional<TFileDialog::Choice> {
        if (fileName.isEmpty())
            return std::nullopt;
        return TFileDialog::Choice{fileName.toStdString(), filterIndex};
    };
}

// One row a dialog, named as the window names it: "save" tells which.
void AddDialogRows() {
    QTest::addColumn<bool>("save");
    // The row names are more than labels: dialogsAreSetUpAlike compares them with the dialogs'
    // object names, so they have to change together.
    QTest::newRow("SaveDialog1") << true;
    QTest::newRow("OpenDialog1") << false;
}

// Every message box that opens while it lives: what it showed, then OK.
struct ShownBoxes {
    struct Seen {
        QString name, caption, text;
        QMessageBox::Icon icon;
        qsizetype buttons;
    };
    QList<Seen> seen;
    ModalDriver driver{[this](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // Everything is read before the click on OK, while the box is still open.
            seen.append({box->objectName(), box->windowTitle(), box->text(), box->icon(),
                         box->buttons().size()});
            box->button(QMessageBox::Ok)->click();
        } else {
            // Any other modal window is closed without being recorded, so that the click under
            // test can return.
            modal->close();
        }
        return false;
    }};
};

} // namespace

// Drives the window through its own buttons: Choose prepares a dialog's answer, ShownBoxes waits
// for message boxes, the click runs the whole save or load, and the checks then look at the disk
// and the panels. Because click() returns only when the operation has ended, the tests need no
// waiting of their own. Each test or data row gets a new form and an empty folder from init. Most
// tests check three things: what was written, what the panels hold, and whether a box appeared, as
// a success must stay silent.
class ParameterFileWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void dialogsAreSetUpAlike_data();
    void dialogsAreSetUpAlike();
    void saveUnderEachFilter_data();
    void saveUnderEachFilter();
    void saveOverAnotherFileKeepsOnlyTheSection();
    void saveAsksAboutTheNameItWrites_data();
    void saveAsksAboutTheNameItWrites();
    void savedPanelsLoadBack();
    void loadAppliesTheFileThroughTheBars_data();
    void loadAppliesTheFileThroughTheBars();
    void fileWithoutParameterValuesLoadsNothing_data();
    void fileWithoutParameterValuesLoadsNothing();
    void cancellingEitherDialogDoesNothing_data();
    void cancellingEitherDialogDoesNothing();
    void readOnlyTargetShowsTheBoxAndStaysAsItWas();
    void saveFailuresReachTheErrorReport_data();
    void saveFailuresReachTheErrorReport();
    void unreadableFileIsReportedBeforeAnyControlChanges_data();
    void unreadableFileIsReportedBeforeAnyControlChanges();

private:
    QString Path(const QString& name) const { return FDir->filePath(name); }
    // Lists hidden files and folders too, so that a leftover temporary file beside the expected
    // one would make a comparison fail.
    QStringList Entries() const {
        return QDir(FDir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    std::unique_ptr<IsolatedEnvironment> FEnvironment;
    std::unique_ptr<TForm1> FForm;
    std::unique_ptr<QTemporaryDir> FDir;
};

// The window is never shown here: the buttons are clicked by code and need no focus. The
// environment comes before the form that is built on it.
void ParameterFileWindowTest::init() {
    FEnvironment = std::make_unique<IsolatedEnvironment>();
    FForm = std::make_unique<TForm1>(kCommandLine, TForm1::StartUp::Run, FEnvironment->Get());
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

// The form is destroyed ahead of the environment it was built on and of the folder its dialogs
// point into.
void ParameterFileWindowTest::cleanup() {
    FForm.reset();
    FEnvironment.reset();
    FDir.reset();
}

// Both dialogs as the window sets them up, seen the first time each is shown.
void ParameterFileWindowTest::dialogsAreSetUpAlike_data() {
    AddDialogRows();
}

void ParameterFileWindowTest::dialogsAreSetUpAlike() {
    QFETCH(bool, save);
    TFileDialog* dialog = save ? FForm->SaveDialog1 : FForm->OpenDialog1;
    struct Shown {
        bool save;
        std::string filter;
        TOpenOptions options;
        int filterIndex;
        std::string fileName;
    };
    std::optional<Shown> first;
    // Copies the settings at the moment the dialog would open and then cancels, so no file is
    // touched. Only the first call is kept, before any answer could have changed the file name or
    // filter.
    dialog->Chooser = [&](const TFileDialog& shown) -> std::optional<TFileDialog::Choice> {
        if (!first)
            first = Shown{shown.DialogKind() == TFileDialog::Kind::Save, shown.Filter,
                          shown.Options, shown.FilterIndex, shown.FileName};
        return std::nullopt;
    };
    Q(save ? FForm->SaveBtn : FForm->OpenBtn)->click();

    // Ensures that the click really reached this dialog; reading first without a value would be
    // undefined.
    QVERIFY(first.has_value());
    QCOMPARE(Q(dialog)->objectName(), QString::fromLatin1(QTest::currentDataTag()));
    QCOMPARE(first->save, save);
    QCOMPARE(QString::fromStdString(first->filter), QStringLiteral("*.VXR|*.VXR|*.*|*.*"));
    // The same flags are expected from both dialogs, so the open dialog carries the overwrite
    // prompt as well.
    QCOMPARE(first->options,
             TOpenOptions(ofOverwritePrompt | ofHideReadOnly | ofNoChangeDir | ofPathMustExist |
                          ofFileMustExist | ofCreatePrompt | ofEnableSizing));
    QCOMPARE(first->filterIndex, 1);
    QCOMPARE(QString::fromStdString(first->fileName), QString());
}

// The start-up values saved under each filter: ".VXR" is forced under the first one only, and the
// name saved is the one the dialog remembers.
void ParameterFileWindowTest::saveUnderEachFilter_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("saved");
    QTest::newRow("abc") << "abc" << 1 << "abc.VXR";
    // An extension that was typed is replaced, not added to: the result is abc.VXR and not
    // abc.txt.VXR. The next row shows that even a lower-case .vxr is rewritten.
    QTest::newRow("abc.txt") << "abc.txt" << 1 << "abc.VXR";
    QTest::newRow("abc.vxr") << "abc.vxr" << 1 << "abc.VXR";
    // The dot belongs to the folder. Taking everything after the last dot of the path as the
    // extension would turn this into dir.VXR.
    QTest::newRow("folder with a dot") << "dir.v1/abc" << 1 << "dir.v1/abc.VXR";
    QTest::newRow("*.*: abc") << "abc" << 2 << "abc";
    QTest::newRow("*.*: abc.txt") << "abc.txt" << 2 << "abc.txt";
    QTest::newRow("*.*: folder with a dot") << "dir.v1/abc" << 2 << "dir.v1/abc";
}

void ParameterFileWindowTest::saveUnderEachFilter() {
    QFETCH(QString, typed);
    QFETCH(int, filter);
    QFETCH(QString, saved);
    // Made for every row, also those that do not use it, so that the file count below can cover
    // both folders.
    QVERIFY(QDir(FDir->path()).mkdir("dir.v1"));
    const QString caption = Q(*FForm)->windowTitle();
    Choose(FForm->SaveDialog1, Path(typed), filter);
    ShownBoxes boxes;
    Q(FForm->SaveBtn)->click();

    QCOMPARE(Contents(Path(saved)), kStartUpFile);
    QCOMPARE(QString::fromStdString(FForm->SaveDialog1->FileName), Path(saved));
    // Exactly one file in both folders together: a second one under the typed name, such as abc
    // beside abc.VXR, would be counted here.
    QCOMPARE(QDir(FDir->path()).entryList(QDir::Files).size() +
                 QDir(Path("dir.v1")).entryList(QDir::Files).size(),
             1);
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(Q(*FForm)->windowTitle(), caption);
}

void ParameterFileWindowTest::saveOverAnotherFileKeepsOnlyTheSection() {
    // The old file holds a foreign section, an old STR and an unknown key NOTE. None of them may
    // survive, so saving replaces the file and does not merge into it.
    Write(Path("old.VXR"), "[Zepmor]\r\nCommPort=2\r\n\r\n[Varnello]\r\nSTR=9\r\nNOTE=x\r\n");
    Choose(FForm->SaveDialog1, Path("old.VXR"));
    Q(FForm->SaveBtn)->click();
    QCOMPARE(Contents(Path("old.VXR")), kStartUpFile);
}

// In the real dialog, typing "abc" under the first filter writes abc.VXR: the overwrite question
// names abc.VXR, and a "no" leaves it as it was.
void ParameterFileWindowTest::saveAsksAboutTheNameItWrites_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("no") << int(QMessageBox::No) << false;
}

void ParameterFileWindowTest::saveAsksAboutTheNameItWrites() {
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    const QByteArray old = "[Varnello]\r\nSTR=9\r\n";
    Write(Path("abc.VXR"), old);
    // No Chooser is set in this test, so the real dialog opens. The driver passes its windows to
    // person, who enters "abc", picks the first filter and gives the row's answer to the question.
    FileDialogOperator person(Path("abc"), 1, QMessageBox::StandardButton(answer));
    ModalDriver driver([&](QWidget* window) { return person.Step(window); });
    Q(FForm->SaveBtn)->click();

    QVERIFY(!driver.timedOut());
    // The whole list is compared, so the question has to come exactly once and must name abc.VXR,
    // not the typed abc.
    QCOMPARE(person.prompts, QStringList{"abc.VXR already exists.\nDo you want to replace it?"});
    QCOMPARE(Contents(Path("abc.VXR")), replaced ? kStartUpFile : old);
    QCOMPARE(Entries(), QStringList{"abc.VXR"});
}

void ParameterFileWindowTest::savedPanelsLoadBack() {
    TForm1& form = *FForm;
    // Each value differs both from the start-up value and from the one SetDefaults gives, so a bar
    // that is not saved or not loaded shows up. Many sit at an end of their range, such as TMP at
    // 0 and CUR at 255, where a wrong clamp would be noticed.
    for (const auto& [bar, value] : {std::pair{form.STR1, 1},
                                     {form.SPD1, 2},
                                     {form.TMP, 0},
                                     {form.CUR, 255},
                                     {form.PUNCH, 10},
                                     {form.DBAND, 5},
                                     {form.DUMP, 1},
                                     {form.SAF, 10},
                                     {form.UPLIM, 8000},
                                     {form.LWLIM, 7000}})
        bar->SetPosition(value);
    SetChecked(form.RCV_ON, true);
    SetChecked(form.SLAVE_ON, true);
    const QString values = Values(form);
    const QString boxes = Boxes(form);

    Choose(form.SaveDialog1, Path("set"));
    Q(form.SaveBtn)->click();
    // Moves the panels away from what was saved. The check after it makes sure they really differ,
    // as otherwise a load that did nothing would pass.
    form.SetDefaults();
    QVERIFY(Values(form) != values);
    // Saved as "set", but opened as "set.VXR", since the first filter forced the extension.
    Choose(form.OpenDialog1, Path("set.VXR"));
    Q(form.OpenBtn)->click();

    QCOMPARE(Values(form), values);
    QCOMPARE(Boxes(form), boxes);
    QCOMPARE(QString::fromStdString(form.OpenDialog1->FileName), Path("set.VXR"));
}

void ParameterFileWindowTest::loadAppliesTheFileThroughTheBars_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("boxes");
    const QString defaultBoxes = "100 100 128 128 5 3 128 100 11500 135° 3500 -135°";
    // A key the file lacks takes the load default and not the value on the panel: STR1 becomes 100
    // although the window started with 60.
    QTest::newRow("one key, the rest by default")
        << QByteArray("[Varnello]\r\nPUNCH=9\r\n")
        << "STR1=100 SPD1=100 TMP=128 CUR=128 PUNCH=9 DBAND=3 DUMP=128 SAF=100 RCV=OFF KRKR=OFF "
           "SLAVE=OFF UPLIM=11500 LWLIM=3500"
        << "100 100 128 128 9 3 128 100 11500 135° 3500 -135°";
    // Each bar clamps on its own: 500 to 127, LIM_L=0 up to 8000, LIM_R=99999 down to 7000 and
    // SAF=-3 up to 10. The angle boxes follow, as 500 * 135 / 4000 = 16.875 shows as 17°.
    QTest::newRow("out of range is clamped")
        << QByteArray("[Varnello]\r\nSTR=500\r\nLIM_L=0\r\nLIM_R=99999\r\nSAF=-3\r\n")
        << "STR1=127 SPD1=100 TMP=128 CUR=128 PUNCH=5 DBAND=3 DUMP=128 SAF=10 RCV=OFF KRKR=OFF "
           "SLAVE=OFF UPLIM=8000 LWLIM=7000"
        << "127 100 128 128 5 3 128 10 8000 17° 7000 -17°";
    // Any number but 0 would not be enough to say "on" for a word: REVERSE=2 switches on, while
    // KRKR=on has no number and falls back to the default OFF.
    QTest::newRow("switch stored as 2 or as a word")
        << QByteArray("[Varnello]\r\nREVERSE=2\r\nKRKR=on\r\nSLAVE=1\r\n")
        << "STR1=100 SPD1=100 TMP=128 CUR=128 PUNCH=5 DBAND=3 DUMP=128 SAF=100 RCV=ON KRKR=OFF "
           "SLAVE=ON UPLIM=11500 LWLIM=3500"
        << defaultBoxes;
    // Covers the section name in lower case and bare LF line ends along with the keys.
    QTest::newRow("keys in any letter case")
        << QByteArray("[varnello]\nstr=1\nSpD=2\ntmp=0\ncur=255\npunch=10\ndband=5\ndump=1\n"
                      "saf=10\nreverse=1\nkrkr=1\nslave=0\nlim_l=12000\nlim_r=3000\n")
        << "STR1=1 SPD1=2 TMP=0 CUR=255 PUNCH=10 DBAND=5 DUMP=1 SAF=10 RCV=ON KRKR=ON SLAVE=OFF "
           "UPLIM=12000 LWLIM=3000"
        << "1 2 0 255 10 5 1 10 12000 152° 3000 -152°";
    // As a Windows editor saves it: a UTF-8 byte-order mark ahead of the section line.
    QTest::newRow("byte-order mark")
        << QByteArray("\xEF\xBB\xBF[Varnello]\r\nSTR=1\r\nSPD=2\r\nTMP=0\r\nCUR=255\r\n"
                      "PUNCH=10\r\nDBAND=5\r\nDUMP=1\r\nSAF=10\r\nREVERSE=1\r\nKRKR=1\r\n"
                      "SLAVE=0\r\nLIM_L=12000\r\nLIM_R=3000\r\n")
        << "STR1=1 SPD1=2 TMP=0 CUR=255 PUNCH=10 DBAND=5 DUMP=1 SAF=10 RCV=ON KRKR=ON SLAVE=OFF "
           "UPLIM=12000 LWLIM=3000"
        << "1 2 0 255 10 5 1 10 12000 152° 3000 -152°";
}

void ParameterFileWindowTest::loadAppliesTheFileThroughTheBars() {
    QFETCH(QByteArray, text);
    QFETCH(QString, values);
    QFETCH(QString, boxes);
    // Switches ON first, so that loading OFF is seen to check the OFF buttons.
    for (TRadioButton* on : {FForm->RCV_ON, FForm->KRKR_ON, FForm->SLAVE_ON})
        SetChecked(on, true);
    if (!text.isNull())
        Write(Path("in.VXR"), text);
    const QString caption = Q(*FForm)->windowTitle();
    Choose(FForm->OpenDialog1, Path("in.VXR"));
    ShownBoxes shown;
    Q(FForm->OpenBtn)->click();

    // Values and Boxes are compared separately because a bar could take its position without its
    // change handling having updated the boxes.
    QCOMPARE(Values(*FForm), values);
    QCOMPARE(Boxes(*FForm), boxes);
    QCOMPARE(Q(*FForm)->windowTitle(), caption);
    QVERIFY(shown.seen.isEmpty());
    QCOMPARE(Entries(), QStringList{"in.VXR"});
}

// A file that holds none of the keys with a number is no parameter file: it loads nothing, and a
// box in the window's language names it.
void ParameterFileWindowTest::fileWithoutParameterValuesLoadsNothing_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("english");
    // Full of digits and colons but without a section line or a single key, so numbers alone must
    // not make it pass for a parameter file.
    const QByteArray passwords = "root:x:0:0:root:/root:/bin/bash\n"
                                 "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n";
    QTest::newRow("system text file, ja") << passwords << false;
    QTest::newRow("system text file, en") << passwords << true;
    // A default-constructed QByteArray is null, which the test takes as "write no file"; an empty
    // but non-null text would create an empty one.
    QTest::newRow("no file") << QByteArray() << false;
    // STR is a right key with a number but stands under a foreign section, so it must not count.
    QTest::newRow("keys of another section")
        << QByteArray("[Zepmor]\r\nSTR=5\r\nCommPort=2\r\n") << false;
    // STRETCH begins with STR, so a comparison of the first letters only would wrongly find a
    // value.
    QTest::newRow("other keys of the section")
        << QByteArray("[Varnello]\r\nSTRETCH=5\r\nOFFSET=220\r\n") << true;
    QTest::newRow("the keys without numbers")
        << QByteArray("[Varnello]\r\nSTR=high\r\nREVERSE=on\r\nLIM_L=\r\n") << false;
}

void ParameterFileWindowTest::fileWithoutParameterValuesLoadsNothing() {
    QFETCH(QByteArray, text);
    QFETCH(bool, english);
    // The language is shared by the whole program and not held by the form. The guard sets it back
    // even when a failed check leaves the function early, because other tests expect Japanese
    // texts.
    SetLanguage(english ? UiLanguage::English : UiLanguage::Japanese);
    const auto japanese = qScopeGuard([] { SetLanguage(UiLanguage::Japanese); });
    // Away from the defaults, so that a load of defaults would show.
    SetChecked(FForm->RCV_ON, true);
    FForm->PUNCH->SetPosition(9);
    FForm->UPLIM->SetPosition(10000);
    if (!text.isNull())
        Write(Path("in.VXR"), text);
    const QString values = Values(*FForm);
    const QString boxes = Boxes(*FForm);
    const QString caption = Q(*FForm)->windowTitle();
    Choose(FForm->OpenDialog1, Path("in.VXR"));
    ShownBoxes shown;
    Q(FForm->OpenBtn)->click();

    QVERIFY(!shown.driver.timedOut());
    // Checked before seen[0] is read, since indexing an empty list is not allowed.
    QCOMPARE(shown.seen.size(), 1);
    const QString name = Path("in.VXR");
    QCOMPARE(shown.seen[0].caption, english ? QStringLiteral("Warning") : QStringLiteral("警告"));
    QCOMPARE(shown.seen[0].text,
             english ? QStringLiteral("The file \"%1\" holds no parameter values; nothing was "
                                      "loaded")
                           .arg(name)
                     : QStringLiteral("ファイル「%1」にはパラメータの値がありません。何も読み込み"
                                      "ませんでした")
                           .arg(name));
    QCOMPARE(shown.seen[0].icon, QMessageBox::Warning);
    QCOMPARE(shown.seen[0].buttons, 1);
    QCOMPARE(Values(*FForm), values);
    QCOMPARE(Boxes(*FForm), boxes);
    QCOMPARE(Q(*FForm)->windowTitle(), caption);
    // Loading must not change the file, nor create one where none existed.
    QCOMPARE(Contents(name), text.isNull() ? QByteArray("<missing>") : text);
}

void ParameterFileWindowTest::cancellingEitherDialogDoesNothing_data() {
    AddDialogRows();
}

void ParameterFileWindowTest::cancellingEitherDialogDoesNothing() {
    QFETCH(bool, save);
    TFileDialog* dialog = save ? FForm->SaveDialog1 : FForm->OpenDialog1;
    // Values the dialog would not have by itself, so that a cancel which clears or overwrites them
    // is seen.
    dialog->FileName = Path("before.VXR").toStdString();
    dialog->FilterIndex = 2;
    int asked = 0;
    dialog->Chooser = [&](const TFileDialog&) -> std::optional<TFileDialog::Choice> {
        ++asked;
        return std::nullopt;
    };
    const QString values = Values(*FForm);
    const QString caption = Q(*FForm)->windowTitle();
    ShownBoxes shown;
    Q(save ? FForm->SaveBtn : FForm->OpenBtn)->click();

    // Without this count, a button that opened no dialog at all would pass the checks below as
    // well.
    QCOMPARE(asked, 1);
    QVERIFY(shown.seen.isEmpty());
    QVERIFY(Entries().isEmpty());
    QCOMPARE(Values(*FForm), values);
    QCOMPARE(Q(*FForm)->windowTitle(), caption);
    QCOMPARE(QString::fromStdString(dialog->FileName), Path("before.VXR"));
    QCOMPARE(dialog->FilterIndex, 2);
}

// A file without any write permission is refused as a read-only file is, also when the test runs
// as root (who could open it for writing all the same).
void ParameterFileWindowTest::readOnlyTargetShowsTheBoxAndStaysAsItWas() {
    const QByteArray old = "[Varnello]\r\nSTR=7\r\n; the operator's own note\r\n";
    Write(Path("locked.VXR"), old);
    // The mode is set after the text is written, as an ordinary user could no longer open the file
    // for writing.
    QCOMPARE(::chmod(QFile::encodeName(Path("locked.VXR")).constData(), 0444), 0);
    const QString values = Values(*FForm);
    Choose(FForm->SaveDialog1, Path("locked.vxr"), 1); // forced to "locked.VXR"
    ShownBoxes shown;
    Q(FForm->SaveBtn)->click();

    QVERIFY(!shown.driver.timedOut());
    QCOMPARE(shown.seen.size(), 1);
    QCOMPARE(shown.seen[0].caption, QStringLiteral("エラー"));
    QCOMPARE(shown.seen[0].text, QStringLiteral("指定の場所には保存できません"));
    QCOMPARE(shown.seen[0].icon, QMessageBox::Critical);
    QCOMPARE(shown.seen[0].buttons, 1);
    // The refusal has its own box; the general report would mean that the failure had slipped past
    // the write test.
    QVERIFY(shown.seen[0].name != QStringLiteral("ErrorReport"));
    QCOMPARE(Contents(Path("locked.VXR")), old);
    QCOMPARE(Entries(), QStringList{"locked.VXR"});
    QCOMPARE(Values(*FForm), values);
}

// Failures that are not the write test's go to the general error report, not to the "cannot save"
// box, and leave the disk as it was.
void ParameterFileWindowTest::saveFailuresReachTheErrorReport_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("filter");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("reason");
    QTest::newRow("fault after the write test")
        << "kept.VXR" << 1 << false << "No space left on device";
    // The second filter keeps the name as it is. Under the first one, "folder" would become
    // "folder.VXR" and the folder would not be hit.
    QTest::newRow("a folder chosen under *.*") << "folder" << 2 << true << "cannot read";
}

void ParameterFileWindowTest::saveFailuresReachTheErrorReport() {
    QFETCH(QString, name);
    QFETCH(int, filter);
    QFETCH(bool, folder);
    QFETCH(QString, reason);
    const QByteArray old = "[Varnello]\r\nSTR=7\r\n";
    if (folder) {
        QVERIFY(QDir(FDir->path()).mkdir(name));
    } else {
        Write(Path(name), old);
        // The hook's text stands in for a system error in the middle of a save, which a test could
        // hardly bring about for real. The same text has to appear in the report.
        FForm->SaveFaultHook = [] { return std::string("No space left on device"); };
    }
    Choose(FForm->SaveDialog1, Path(name), filter);
    ShownBoxes shown;
    Q(FForm->SaveBtn)->click();

    QVERIFY(!shown.driver.timedOut());
    QCOMPARE(shown.seen.size(), 1);
    QCOMPARE(shown.seen[0].name, QStringLiteral("ErrorReport"));
    QVERIFY2(shown.seen[0].text.contains(name) && shown.seen[0].text.contains(reason),
             qPrintable(shown.seen[0].text));
    // Only the original entry may remain, so a half-written temporary file would be noticed.
    QCOMPARE(Entries(), QStringList{name});
    if (folder)
        QVERIFY(QFileInfo(Path(name)).isDir() && QDir(Path(name)).isEmpty());
    else
        QCOMPARE(Contents(Path(name)), old);
}

void ParameterFileWindowTest::unreadableFileIsReportedBeforeAnyControlChanges_data() {
    QTest::addColumn<bool>("folder");
    QTest::newRow("a folder chosen as the file") << true;
    QTest::newRow("a file of mode 000") << false;
}

void ParameterFileWindowTest::unreadableFileIsReportedBeforeAnyControlChanges() {
    QFETCH(bool, folder);
    const QString path = Path("in.VXR");
    if (folder) {
        QVERIFY(QDir(FDir->path()).mkdir("in.VXR"));
    } else {
        // Root is not bound by file permissions, so the load would succeed. Only this row is
        // skipped; the folder row runs for every user.
        if (::geteuid() == 0)
            QSKIP("root reads a file of mode 000 all the same");
        Write(path, "[Varnello]\r\nSTR=1\r\n");
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0), 0);
    }
    // The counters are connected after start-up, so they see only what the load does.
    int changes = 0;
    for (QScrollBar* bar : Q(*FForm)->findChildren<QScrollBar*>())
        connect(bar, &QScrollBar::valueChanged, [&] { ++changes; });
    for (QRadioButton* button : Q(*FForm)->findChildren<QRadioButton*>())
        connect(button, &QRadioButton::toggled, [&] { ++changes; });
    const QString values = Values(*FForm);
    Choose(FForm->OpenDialog1, path);
    ShownBoxes shown;
    Q(FForm->OpenBtn)->click();

    QVERIFY(!shown.driver.timedOut());
    QCOMPARE(shown.seen.size(), 1);
    QCOMPARE(shown.seen[0].name, QStringLiteral("ErrorReport"));
    QVERIFY2(shown.seen[0].text.contains("in.VXR"), qPrintable(shown.seen[0].text));
    // Stricter than comparing the values: a control that was changed and then put back would leave
    // Values the same but would be counted here.
    QCOMPARE(changes, 0);
    QCOMPARE(Values(*FForm), values);
}

int main(int argc, char** argv) {
    // The program's own application object, so that its error handling is what is tested.
    VarnelloApplication application(argc, argv);
    // Declared after the application, so the test object and any form it still holds are destroyed
    // while the application exists, as Qt widgets need.
    ParameterFileWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "parameter_file_window_test.moc"
