// The general error report box, and the bookkeeping of nested handlers.
#include "window/form/ErrorReport.h"

#include "varnello/serial/CommX.h"
#include "window/dialogs/WindowFont.h"
#include "window/form/ApplicationTitle.h"
#include "window/form/CommErrorText.h"

#include <QMessageBox>

using namespace varnello;

namespace {
// Handlers run on the UI thread only; the state is per thread all the same.
thread_local int tDepth = 0;
thread_local std::exception_ptr tPending;

QString MessageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ECommError& e) {
        return CommErrorText(e.Message());
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unexpected error");
    }
}
} // namespace

QString ErrorReportText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void ShowErrorReport(const QString& message) {
    // Owned by the application, not by a window: the report must show even when the window that
    // failed is half torn down. The message is shown as written, never read as markup.
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), ErrorReportText(message),
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ErrorReport"));
    box.setTextFormat(Qt::PlainText);
    box.setFont(WindowFont());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void RethrowPendingHandlerError() {
    if (tPending)
        std::rethrow_exception(std::exchange(tPending, nullptr));
}

HandlerErrorBoundary::HandlerErrorBoundary()
    : FDepth(std::exchange(tDepth, 0)), FPending(std::exchange(tPending, nullptr)) {}

HandlerErrorBoundary::~HandlerErrorBoundary() {
    tDepth = FDepth;
    tPending = FPending;
}

namespace handler_errors {
void Enter() {
    ++tDepth;
}

bool Leave() {
    return --tDepth == 0;
}

void Dispose(std::exception_ptr error, bool outermost) {
    if (!outermost) {
        if (!tPending) // the first error is the one that ended the chain
            tPending = error;
        return;
    }
    ShowErrorReport(MessageOf(error));
}
} // namespace handler_errors
