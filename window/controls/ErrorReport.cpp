// The general error report box, and the bookkeeping of nested handlers.
#include "window/controls/ErrorReport.h"

#include "window/controls/ApplicationTitle.h"
#include "window/controls/WidgetSet.h"
#include "window/translations/CommErrorText.h"

namespace {
// Handlers run on the UI thread only; the state is per thread all the same.
thread_local int tDepth = 0;
thread_local std::exception_ptr tPending;

std::string MessageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // The serial component's own failures are shown in the window's language.
        return CommErrorText(e.what());
    } catch (...) {
        return "Unexpected error";
    }
}
} // namespace

std::string ErrorReportText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + '.';
    return message;
}

void ShowErrorReport(const std::string& message) {
    Widgets().ShowErrorReport(ApplicationTitle(), ErrorReportText(message));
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
