// The plain message box, with no icon, captioned with the application title.
#include "window/form/PlainMessage.h"

#include "window/dialogs/WindowFont.h"
#include "window/form/ApplicationTitle.h"

#include <QMessageBox>

void ShowPlainMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("PlainMessage"));
    box.setTextFormat(Qt::PlainText);
    box.setFont(WindowFont());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
