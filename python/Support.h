// What the bindings share: calls without the GIL, Python's paths and seconds, and the result
// records of varnello/_records.py.
#pragma once

#include "varnello/bus/Bus.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <pybind11/pybind11.h>
#include <string>
#include <utility>
#include <vector>

namespace varnello::python {

// How often a call that waits on the line without the GIL takes it for a moment to run Python's
// signal handlers. A signal that lands on the waiting thread wakes its wait at once; this bounds
// the rest (a signal taken by another thread, or one that came between two waits).
inline constexpr std::chrono::milliseconds kSignalCheckEvery{100};

// The bus's wait check for Python: takes the GIL, runs the signal handlers that are due (on the
// main thread only, as Python does), and when one raised (KeyboardInterrupt), keeps the exception
// for the calling thread and answers true, which closes the bus and ends the call.
bool PythonSignalRaised();
// Raises the exception a signal handler raised while the calling thread's call waited, if any.
// With the GIL.
void RaisePendingSignalError();

// Runs a call on the line without the GIL, so that other Python threads go on while it waits for
// the servo; everything it touches is C++. A signal handler's exception raised meanwhile wins
// over the call's own result: the call ended because of it.
template <class Call> auto Released(Call&& call) {
    try {
        auto result = [&] {
            pybind11::gil_scoped_release release;
            return std::forward<Call>(call)();
        }();
        RaisePendingSignalError();
        return result;
    } catch (const pybind11::error_already_set&) {
        throw;
    } catch (...) {
        RaisePendingSignalError();
        throw;
    }
}

// A str, bytes or os.PathLike as the bytes the system takes.
std::string PathText(const pybind11::handle& path);

// Python counts time in seconds; the bus in whole milliseconds, 1 to 60000. ValueError otherwise.
std::chrono::milliseconds Milliseconds(double seconds);

// The scan's IDs and rates (None: all) and its time-out per ID and rate in seconds (None: the
// wait the echo tells). An empty list is refused: the bus would read it as "all".
ScanOptions ScanOptionsFrom(const std::optional<std::vector<int>>& ids,
                            const std::optional<std::vector<std::int32_t>>& rates,
                            std::optional<double> timeout);

// A record class of varnello/_records.py, e.g. Record("FoundServo").
pybind11::object Record(const char* name);

} // namespace varnello::python
