// What the bindings share: calls without the GIL, Python's paths and seconds, and the result
// records of varnello/_records.py.
#pragma once

#include "varnello/bus/Bus.h"

#include <cstdint>
#include <optional>
#include <pybind11/pybind11.h>
#include <string>
#include <utility>
#include <vector>

namespace varnello::python {

// Runs a call on the line without the GIL, so that other Python threads go on while it waits for
// the servo; everything it touches is C++.
template <class Call> auto Released(Call&& call) {
    pybind11::gil_scoped_release release;
    return std::forward<Call>(call)();
}

// A str, bytes or os.PathLike as the bytes the system takes.
std::string PathText(const pybind11::handle& path);

// Python counts time in seconds; the bus in whole milliseconds, 1 to 60000. ValueError otherwise.
std::chrono::milliseconds Milliseconds(double seconds);

// The scan's IDs and rates (None: all) and its time-out per ID and rate in seconds. An empty list
// is refused: the bus would read it as "all".
ScanOptions ScanOptionsFrom(const std::optional<std::vector<int>>& ids,
                            const std::optional<std::vector<std::int32_t>>& rates, double timeout);

// A record class of varnello/_records.py, e.g. Record("FoundServo").
pybind11::object Record(const char* name);

} // namespace varnello::python
