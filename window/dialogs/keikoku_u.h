// The warning shown when a write to the servo is refused: the bus wiring is probably wrong.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// A fixed 251 x 101 dialog with three lines of text and an OK button; nothing else.
class TTitleForm : public QDialog {
    Q_OBJECT

public:
    explicit TTitleForm(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label7;
    QPushButton* Button1;
};

// Shows the warning application-modal until the operator closes it, then destroys it.
// Returns exec()'s result; callers carry on the same way whichever way it was closed.
int ExecWriteRefusal();
