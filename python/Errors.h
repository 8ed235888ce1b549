// How a failure reaches Python: the exceptions themselves are plain Python classes in
// varnello/_errors.py; this raises them.
#pragma once

#include "varnello/bus/Result.h"

#include <pybind11/pybind11.h>
#include <string>

namespace varnello::python {

// Raises the exception that stands for a failed Result: LineError for a closed port or a line that
// hung up, OutOfRangeError (also a ValueError) for a value the call refused before sending,
// ServoError for the rest; each with the status, the exchange and the English text.
[[noreturn]] void RaiseFailure(const ResultStatus& failure);

// Raises varnello.ParameterError (also a ValueError) with `text`.
[[noreturn]] void RaiseParameterError(const std::string& text);

// The value of a Result, or the exception that stands for its failure.
template <class T> T ValueOrRaise(Result<T>&& result) {
    if (!result)
        RaiseFailure(result);
    return std::move(result).Value();
}
inline void ValueOrRaise(Result<void>&& result) {
    if (!result)
        RaiseFailure(result);
}

// Turns the C++ PortError (a port that does not open) into varnello.PortError with its kind, and
// BackupError (a backup folder that cannot be used) into varnello.BackupError.
void RegisterErrorTranslation();

} // namespace varnello::python
