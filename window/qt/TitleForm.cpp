// The write-refusal warning: fixed layout in pixels, drawn in the window font.
#include "window/qt/TitleForm.h"

#include "window/dialogs/keikoku_u.h"
#include "window/qt/QtDialogs.h"
#include "window/qt/WindowFont.h"

#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <memory>

TTitleForm::TTitleForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    const WriteRefusalDialog description = DescribeWriteRefusal();
    setObjectName(QString::fromStdString(description.name));
    setWindowTitle(QString::fromStdString(description.caption));
    setFont(WindowFont());
    setFixedSize(description.width, description.height);

    for (const WriteRefusalDialog::Line& line : description.lines) {
        auto* label = new QLabel(QString::fromStdString(line.text), this);
        label->setObjectName(QString::fromStdString(line.name));
        label->move(line.x, line.y);
        label->adjustSize();
        if (line.black) {
            QPalette headline = label->palette();
            headline.setColor(QPalette::WindowText, Qt::black);
            label->setPalette(headline);
        }
    }

    Button1 = new QPushButton(QString::fromStdString(description.buttonCaption), this);
    Button1->setObjectName(QString::fromStdString(description.buttonName));
    const TRect& place = description.button;
    Button1->setGeometry(place.left, place.top, place.width, place.height);
    Button1->setDefault(true);
    Button1->setFocus();
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}

void TTitleForm::showEvent(QShowEvent* event) {
    // Centred on the screen, frame included as far as the platform knows it yet; left alone,
    // QDialog would put a parentless dialog over whichever window was active.
    if (!event->spontaneous()) {
        if (const QScreen* where = screen()) {
            const QRect frame = frameGeometry();
            move(where->availableGeometry().center() - (frame.center() - frame.topLeft()));
        }
    }
    QDialog::showEvent(event);
}

int QtShowWriteRefusal() {
    // No parent: it blocks every window of the program, not only the main one.
    auto form = std::make_unique<TTitleForm>();
    form->setWindowModality(Qt::ApplicationModal);
    return form->exec();
}
