// The Qt widget set's write-refusal warning, built from its description (window/dialogs).
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TTitleForm : public QDialog {
    Q_OBJECT

public:
    explicit TTitleForm(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* Button1;
};
