#include "python/Support.h"

#include <cmath>
#include <sstream>

namespace py = pybind11;

namespace varnello::python {

namespace {
// The exception of a signal handler, between the wait check that caught it without the GIL held
// by the call and the end of that call. Per thread: the check runs on the calling thread.
struct SignalError {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* trace = nullptr;
};
thread_local SignalError tSignalError;
} // namespace

bool PythonSignalRaised() {
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() == 0)
        return false;
    if (tSignalError.type == nullptr)
        PyErr_Fetch(&tSignalError.type, &tSignalError.value, &tSignalError.trace);
    else
        PyErr_Clear(); // the first one ended the call
    return true;
}

void RaisePendingSignalError() {
    if (tSignalError.type == nullptr)
        return;
    PyErr_Restore(tSignalError.type, tSignalError.value, tSignalError.trace);
    tSignalError = {};
    throw py::error_already_set();
}

std::string PathText(const py::handle& path) {
    return py::module_::import("os").attr("fspath")(path).cast<std::string>();
}

std::chrono::milliseconds Milliseconds(double seconds) {
    const double ms = std::round(seconds * 1000.0);
    // The limits apply after rounding: 0.0006 becomes 1 ms and passes, 0.0004 becomes 0 and is
    // refused. NaN compares false with both limits, so it needs the isfinite test.
    if (!std::isfinite(seconds) || ms < 1 || ms > 60000) {
        std::ostringstream text;
        text << "the time-out is 0.001 to 60 seconds, not " << seconds;
        throw py::value_error(text.str());
    }
    return std::chrono::milliseconds(static_cast<long long>(ms));
}

ScanOptions ScanOptionsFrom(const std::optional<std::vector<int>>& ids,
                            const std::optional<std::vector<std::int32_t>>& rates,
                            std::optional<double> timeout) {
    if ((ids && ids->empty()) || (rates && rates->empty()))
        throw py::value_error(std::string(ids && ids->empty() ? "ids" : "rates") +
                              " is empty: give None to scan them all");
    ScanOptions options;
    options.ids = ids.value_or(std::vector<int>{});
    options.rates = rates.value_or(std::vector<std::int32_t>{});
    if (timeout)
        options.timeout = Milliseconds(*timeout);
    return options;
}

py::object Record(const char* name) {
    return py::module_::import("varnello._records").attr(name);
}

} // namespace varnello::python
