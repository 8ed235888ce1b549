// The general error report: an error that no handler catches ends that handler, is shown in a
// modal box, and the program goes on running.
#pragma once

#include <QString>
#include <exception>
#include <utility>

// The message as the report shows it: "." is appended when the last character sorts after "."
// (so a sentence that ends in a letter or a Japanese character gets one, "x." or "x!" do not).
QString ErrorReportText(const QString& message);

// Shows the report: error icon, one OK button, the application title as caption.
void ShowErrorReport(const QString& message);

// The message an escaped exception carries, UTF-8 decoded.
QString ExceptionMessage(const std::exception& error);

// Runs one handler; whatever it throws ends the handler here and is reported, never propagated
// into Qt's event dispatch (which is not exception-safe).
template <class Handler> void RunHandler(Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        ShowErrorReport(ExceptionMessage(error));
    } catch (...) {
        ShowErrorReport(QStringLiteral("Unexpected error"));
    }
}
