// Test helper: plays the operator on a real file dialog (Qt's own, as TFileDialog shows it).
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

// Plays the operator on a real dialog: notes what it proposes, types a name, picks a filter and
// presses OK once; answers each prompt that comes up; cancels if the dialog is still up after.
class FileDialogOperator {
public:
    FileDialogOperator(QString name, int filter, QMessageBox::StandardButton answer)
        : FName(std::move(name)), FFilter(filter), FAnswer(answer) {}

    QStringList shownFilters, prompts;
    QString shownFilter, shownName;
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
