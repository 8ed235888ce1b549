// The general error report: an error that no handler catches ends that handler, is shown in a
// modal box, and the program goes on running.
//
// Handlers call each other: a handler that sets a scroll bar runs the bar's change handler at
// once. An error in such an inner handler must end the outer one too, as if it had been thrown
// there, but it may not unwind through the toolkit's frames (no toolkit is exception-safe). So the
// inner handler parks the error, and the outer one picks it up where the control call returns
// (`RethrowPendingHandlerError`, done by `TScrollBar::SetPosition` and `SetChecked`). Events
// dispatched by an event loop start afresh: their errors are reported on the spot.
#pragma once

#include <exception>
#include <string>
#include <utility>

// The message as the report shows it: "." is appended when the last byte sorts after "." (so a
// sentence that ends in a letter or a Japanese character gets one, "x." or "x!" do not).
std::string ErrorReportText(const std::string& message);

// Shows the report: error icon, one OK button, the application title as caption.
void ShowErrorReport(const std::string& message);

// Rethrows the error an inner handler parked while this code had it run; call it right after a
// control call that runs handlers synchronously.
void RethrowPendingHandlerError();

// Everything between an event loop and the handlers it dispatches: inside, handlers are
// outermost again, and nothing parked outside leaks in or out.
class HandlerErrorBoundary {
public:
    HandlerErrorBoundary();
    ~HandlerErrorBoundary();
    HandlerErrorBoundary(const HandlerErrorBoundary&) = delete;
    HandlerErrorBoundary& operator=(const HandlerErrorBoundary&) = delete;

private:
    int FDepth;
    std::exception_ptr FPending;
};

namespace handler_errors {
// Enters one handler level; Leave returns true when the level was the outermost.
void Enter();
bool Leave();
// An outermost handler reports the error; an inner one parks it for the caller.
void Dispose(std::exception_ptr error, bool outermost);
} // namespace handler_errors

// Runs one handler. Whatever it throws ends it here and never propagates into the toolkit.
template <class Handler> void RunHandler(Handler&& handler) {
    std::exception_ptr error;
    handler_errors::Enter();
    try {
        std::forward<Handler>(handler)();
        RethrowPendingHandlerError(); // an inner failure the handler did not pick up itself
    } catch (...) {
        error = std::current_exception();
    }
    const bool outermost = handler_errors::Leave();
    if (error)
        handler_errors::Dispose(error, outermost);
}
