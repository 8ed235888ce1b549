// The file dialogs as the operator meets them: Qt's dialog shown for real, with the window's
// filter and options, the remembered name proposed, and the prompts the options ask for.
#include "window/form/FileDialog.h"
#include "tests/support/ModalDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr TOpenOptions kWindowOptions = ofOverwritePrompt | ofHideReadOnly | ofNoChangeDir |
                                        ofPathMustExist | ofFileMustExist | ofCreatePrompt |
                                        ofEnableSizing;

// Plays the operator on a real dialog: notes what it proposes, types a name, picks a filter and
// presses OK once; answers each prompt that comes up; cancels if the dialog is still up after.
class Operator {
public:
    Operator(QString name, int filter, QMessageBox::StandardButton answer)
        : FName(std::move(name)), FFilter(filter), FAnswer(answer) {}

    QStringList shownFilters, prompts;
    QString shownFilter, shownName;
    bool confirmsOverwrite = false;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;

    bool Step(QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (!dialog)
            return false;
        QWidget* top = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(top)) {
            prompts << box->text();
            QAbstractButton* button = box->button(FAnswer);
            (button ? button : box->buttons().first())->click();
        } else if (top == dialog && !FPressed) {
            shownFilters = dialog->nameFilters();
            shownFilter = dialog->selectedNameFilter();
            shownName = dialog->selectedFiles().value(0);
            confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            mode = dialog->acceptMode();
            dialog->selectNameFilter(shownFilters.value(FFilter - 1));
            // Typed, as the operator does: selectFile() leaves a focused name box alone.
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(FName);
            FPressed = true;
            // From the event loop, not from inside this poll: a prompt runs a loop of its own.
            QTimer::singleShot(0, dialog, [this, dialog] {
                static_cast<QDialog*>(dialog)->accept(); // public there
                FAnswered = true;
            });
        } else if (top == dialog && FAnswered) {
            dialog->reject();
            return false;
        }
        return true;
    }

private:
    QString FName;
    int FFilter;
    QMessageBox::StandardButton FAnswer;
    bool FPressed = false;
    bool FAnswered = false;
};

} // namespace

class FileDialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void showsTheFiltersAndProposesTheLastChoice_data();
    void showsTheFiltersAndProposesTheLastChoice();
    void promptsBeforeTakingAName_data();
    void promptsBeforeTakingAName();

private:
    QTemporaryDir FDir;
};

void FileDialogTest::initTestCase() {
    QVERIFY(FDir.isValid());
    QFile file(FDir.filePath("old.VXR"));
    QVERIFY(file.open(QIODevice::WriteOnly));
}

void FileDialogTest::showsTheFiltersAndProposesTheLastChoice_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<int>("filter");
    QTest::newRow("save, *.*") << true << 2;
    QTest::newRow("open, *.VXR") << false << 1;
}

void FileDialogTest::showsTheFiltersAndProposesTheLastChoice() {
    QFETCH(bool, save);
    QFETCH(int, filter);
    TFileDialog dialog(save ? TFileDialog::Kind::Save : TFileDialog::Kind::Open, nullptr);
    dialog.Filter = QStringLiteral("*.VXR|*.VXR|*.*|*.*");
    dialog.Options = kWindowOptions;
    dialog.FileName = FDir.filePath("old.VXR");
    dialog.FilterIndex = 3 - filter; // the other one, proposed and then changed
    Operator person(FDir.filePath("old.VXR"), filter, QMessageBox::Yes);
    ModalDriver driver([&](QWidget* window) { return person.Step(window); });

    QVERIFY(dialog.Execute(nullptr));
    QVERIFY(!driver.timedOut());
    QCOMPARE(person.shownFilters, (QStringList{"*.VXR (*.VXR)", "*.* (*)"}));
    // The patterns stay hidden: the list shows "*.VXR" and "*.*" as the filter's texts are.
    QCOMPARE(person.shownFilter, (QStringList{"*.VXR", "*.*"})[2 - filter]);
    QCOMPARE(person.shownName, FDir.filePath("old.VXR"));
    QCOMPARE(person.mode, save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    QCOMPARE(person.confirmsOverwrite, true);
    QCOMPARE(person.prompts.size(), save ? 1 : 0); // replacing is asked in a save only
    QCOMPARE(dialog.FileName, FDir.filePath("old.VXR"));
    QCOMPARE(dialog.FilterIndex, filter);
}

void FileDialogTest::promptsBeforeTakingAName_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<bool>("taken");
    QTest::newRow("save over a file: yes")
        << true << "old.VXR" << int(QMessageBox::Yes) << "already exists" << true;
    QTest::newRow("save over a file: no")
        << true << "old.VXR" << int(QMessageBox::No) << "already exists" << false;
    QTest::newRow("save a new file: yes")
        << true << "new.VXR" << int(QMessageBox::Yes) << "Create the file?" << true;
    QTest::newRow("open a missing file: no")
        << false << "new.VXR" << int(QMessageBox::No) << "Create the file?" << false;
    QTest::newRow("open a missing file: yes")
        << false << "new.VXR" << int(QMessageBox::Yes) << "Create the file?" << true;
    QTest::newRow("missing folder") << true << "nowhere/new.VXR" << int(QMessageBox::Ok)
                                    << "The folder does not exist." << false;
}

void FileDialogTest::promptsBeforeTakingAName() {
    QFETCH(bool, save);
    QFETCH(QString, name);
    QFETCH(int, answer);
    QFETCH(QString, prompt);
    QFETCH(bool, taken);
    TFileDialog dialog(save ? TFileDialog::Kind::Save : TFileDialog::Kind::Open, nullptr);
    dialog.Filter = QStringLiteral("*.VXR|*.VXR|*.*|*.*");
    dialog.Options = kWindowOptions;
    dialog.FileName = QStringLiteral("/before");
    Operator person(FDir.filePath(name), 1, QMessageBox::StandardButton(answer));
    ModalDriver driver([&](QWidget* window) { return person.Step(window); });

    QCOMPARE(dialog.Execute(nullptr), taken);
    QVERIFY(!driver.timedOut());
    QCOMPARE(person.prompts.size(), 1);
    QVERIFY2(person.prompts[0].contains(prompt), qPrintable(person.prompts[0]));
    QCOMPARE(dialog.FileName, taken ? FDir.filePath(name) : QStringLiteral("/before"));
    QVERIFY(!QFileInfo::exists(FDir.filePath("new.VXR"))); // the dialog itself creates nothing
}

int main(int argc, char** argv) {
    // Qt's dialog remembers folders in its settings: keep them out of the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    FileDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "file_dialog_test.moc"
