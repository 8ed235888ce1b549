// The file dialogs as the operator meets them: Qt's dialog shown for real (the Qt widget set's
// TFileDialog), with the window's filter and options, the remembered name proposed, and the
// prompts the options ask for.
#include "tests/support/FileDialogOperator.h"
#include "tests/support/ModalDriver.h"
#include "window/qt/QtFileDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs QtFileDialog modally while a ModalDriver passes windows to a FileDialogOperator, which
// plays the user and records what it saw. One test checks what the dialog proposes and returns;
// the other checks the single question asked before a name is taken or refused. Both use these
// options and one temporary folder holding an empty old.VXR. No row may create new.VXR, so rows do
// not depend on each other's results. The driver has to exist before Execute, which does not
// return until the dialog is finished.
constexpr TOpenOptions kWindowOptions = ofOverwritePrompt | ofHideReadOnly | ofNoChangeDir |
                                        ofPathMustExist | ofFileMustExist | ofCreatePrompt |
                                        ofEnableSizing;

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

// Qt Test runs this once before the rows. Opening for writing creates old.VXR with no bytes, and
// the size check in promptsBeforeTakingAName relies on that to notice a dialog that writes to it.
// The QFile closes the file when it goes out of scope.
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
    QtFileDialog dialog(nullptr, "dialog",
                        save ? TFileDialog::Kind::Save : TFileDialog::Kind::Open);
    dialog.Filter = "*.VXR|*.VXR|*.*|*.*";
    dialog.Options = kWindowOptions;
    dialog.FileName = FDir.filePath("old.VXR").toStdString();
    // Filter indexes count from 1, so 3 - 2 proposes 1 and 3 - 1 proposes 2. The list must first
    // show that other text: for filter 2 the expected entry is [2 - 2], "*.VXR".
    dialog.FilterIndex = 3 - filter; // the other one, proposed and then changed
    FileDialogOperator person(FDir.filePath("old.VXR"), filter, QMessageBox::Yes);
    ModalDriver driver([&](QWidget* window) { return person.Step(window); });

    QVERIFY(dialog.Execute());
    QVERIFY(!driver.timedOut());
    QCOMPARE(person.shownFilters, (QStringList{"*.VXR (*.VXR)", "*.* (*)"}));
    // The patterns stay hidden: the list shows "*.VXR" and "*.*" as the filter's texts are.
    QCOMPARE(person.shownFilter, (QStringList{"*.VXR", "*.*"})[2 - filter]);
    QCOMPARE(person.shownName, FDir.filePath("old.VXR"));
    QCOMPARE(person.mode, save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    QCOMPARE(person.prompts.size(), save ? 1 : 0); // replacing is asked in a save only
    QCOMPARE(QString::fromStdString(dialog.FileName), FDir.filePath("old.VXR"));
    // The index must come back as the operator's choice; the proposal differs from it in both
    // rows, so an index left unchanged fails here.
    QCOMPARE(dialog.FilterIndex, filter);
}

void FileDialogTest::promptsBeforeTakingAName_data() {
    // "vxr": the dialog writes the typed name with ".VXR" added, as the window's save does; the
    // questions must name that file, and "written" is the name it gives back.
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("vxr");
    QTest::addColumn<QString>("name");
    // The button travels through the table as an int and is cast back to StandardButton when the
    // operator is built.
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("written");
    QTest::newRow("save over a file: yes") << true << false << "old.VXR" << int(QMessageBox::Yes)
                                           << "old.VXR already exists" << true << "old.VXR";
    QTest::newRow("save over a file: no") << true << false << "old.VXR" << int(QMessageBox::No)
                                          << "old.VXR already exists" << false << "";
    QTest::newRow("save a new file: yes") << true << false << "new.VXR" << int(QMessageBox::Yes)
                                          << "Create the file?" << true << "new.VXR";
    QTest::newRow("typed old, old.VXR exists: no")
        << true << true << "old" << int(QMessageBox::No) << "old.VXR already exists" << false << "";
    QTest::newRow("typed old, old.VXR exists: yes")
        << true << true << "old" << int(QMessageBox::Yes) << "old.VXR already exists" << true
        << "old.VXR";
    // The question carries the completed name: typed new is asked about as new.VXR, so the suffix
    // has to be added before the check for an existing file.
    QTest::newRow("typed new, new.VXR is new")
        << true << true << "new" << int(QMessageBox::Yes) << "new.VXR\nThis file does not exist."
        << true << "new.VXR";
    QTest::newRow("open a missing file: no")
        << false << false << "new.VXR" << int(QMessageBox::No) << "Create the file?" << false << "";
    QTest::newRow("open a missing file: yes")
        << false << false << "new.VXR" << int(QMessageBox::Yes) << "Create the file?" << true
        << "new.VXR";
    // Here Ok acknowledges the message and does not accept the name: Execute must still return
    // false, and the single-prompt check rules out a further question about creating the file.
    QTest::newRow("missing folder") << true << false << "nowhere/new.VXR" << int(QMessageBox::Ok)
                                    << "The folder does not exist." << false << "";
}

void FileDialogTest::promptsBeforeTakingAName() {
    QFETCH(bool, save);
    QFETCH(bool, vxr);
    QFETCH(QString, name);
    QFETCH(int, answer);
    QFETCH(QString, prompt);
    QFETCH(bool, taken);
    QFETCH(QString, written);
    QtFileDialog dialog(nullptr, "dialog",
                        save ? TFileDialog::Kind::Save : TFileDialog::Kind::Open);
    dialog.Filter = "*.VXR|*.VXR|*.*|*.*";
    dialog.Options = kWindowOptions;
    // A marker that no row's name can produce, so a refusal can be recognised by FileName being
    // left untouched.
    dialog.FileName = "/before";
    if (vxr)
        dialog.NameToWrite = [](const std::string& typed, int filterIndex) {
            // The operator picks filter 1, so old becomes old.VXR; under another filter the typed
            // name would pass unchanged.
            return filterIndex == 1 ? typed + ".VXR" : typed;
        };
    FileDialogOperator person(FDir.filePath(name), 1, QMessageBox::StandardButton(answer));
    ModalDriver driver([&](QWidget* window) { return person.Step(window); });

    QCOMPARE(dialog.Execute(), taken);
    QVERIFY(!driver.timedOut());
    QCOMPARE(person.prompts.size(), 1);
    QVERIFY2(person.prompts[0].contains(prompt), qPrintable(person.prompts[0]));
    QCOMPARE(QString::fromStdString(dialog.FileName),
             taken ? FDir.filePath(written) : QStringLiteral("/before"));
    QVERIFY(!QFileInfo::exists(FDir.filePath("new.VXR"))); // the dialog itself creates nothing
    QCOMPARE(QFileInfo(FDir.filePath("old.VXR")).size(), 0);
}

int main(int argc, char** argv) {
    // Qt's dialog remembers folders in its settings: keep them out of the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    FileDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "file_dialog_test.moc"
