// The write-refusal warning: fixed layout in pixels, drawn in the window font.
#include "window/dialogs/keikoku_u.h"

#include "window/dialogs/WindowFont.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <memory>

namespace {

QLabel* PlaceLabel(QWidget* parent, const char* name, int x, int y, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(x, y);
    label->adjustSize();
    return label;
}

} // namespace

TTitleForm::TTitleForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("TitleForm"));
    setWindowTitle(QCoreApplication::translate("TTitleForm", "注意：書き込こみ不可"));
    setFont(WindowFont());
    setFixedSize(251, 101);

    Label2 = PlaceLabel(
        this, "Label2", 4, 8,
        QCoreApplication::translate("TTitleForm", "機器の接続が正しくない可能性があります。"));
    // The headline stays black whatever the desktop's text colour is.
    QPalette headline = Label2->palette();
    headline.setColor(QPalette::WindowText, Qt::black);
    Label2->setPalette(headline);
    Label3 = PlaceLabel(
        this, "Label3", 8, 32,
        QCoreApplication::translate("TTitleForm", "・同じＩＤの機器が複数接続されていませんか？"));
    Label7 = PlaceLabel(
        this, "Label7", 8, 48,
        QCoreApplication::translate("TTitleForm", "・対象外の機器が接続されていませんか？"));

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(84, 72, 75, 25);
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

int ExecWriteRefusal() {
    // No parent: it blocks every window of the program, not only the main one.
    auto form = std::make_unique<TTitleForm>();
    form->setWindowModality(Qt::ApplicationModal);
    return form->exec();
}
