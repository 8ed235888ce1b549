// The plain message box, with no icon, captioned with the application title.
#include "app/PlainMessage.h"

#include "app/ApplicationTitle.h"
#include "dialogs/WindowFont.h"

#include <QMessageBox>

void ShowPlainMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("PlainMessage"));
    box.setTextFormat(Qt::PlainText);
    box.setFont(WindowFont());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
