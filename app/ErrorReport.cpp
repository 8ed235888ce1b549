// The general error report box.
#include "app/ErrorReport.h"

#include "app/ApplicationTitle.h"
#include "dialogs/WindowFont.h"

#include <QMessageBox>

QString ErrorReportText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void ShowErrorReport(const QString& message) {
    // Owned by the application, not by a window: the report must show even when the window that
    // failed is half torn down.
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), ErrorReportText(message),
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ErrorReport"));
    box.setFont(WindowFont());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

QString ExceptionMessage(const std::exception& error) {
    return QString::fromUtf8(error.what());
}
