/*
 * Converts Python arguments into the forms the bus takes and looks up record classes by name.
 * PathText and Record call into Python, so they need the GIL and must run outside Released.
 */
#include "python/Support.h"

#include <cmath>
#include <sstream>

namespace py = pybind11;

namespace varnello::python {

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
                            const std::optional<std::vector<std::int32_t>>& rates, double timeout) {
    if ((ids && ids->empty()) || (rates && rates->empty()))
        throw py::value_error(std::string(ids && ids->empty() ? "ids" : "rates") +
                              " is empty: give None to scan them all");
    ScanOptions options;
    // None becomes an empty list, which stands for all.
    options.ids = ids.value_or(std::vector<int>{});
    options.rates = rates.value_or(std::vector<std::int32_t>{});
    options.timeout = Milliseconds(timeout);
    return options;
}

py::object Record(const char* name) {
    return py::module_::import("varnello._records").attr(name);
}

} // namespace varnello::python
