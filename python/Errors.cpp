/*
 * Raises the package's Python exceptions from C++. A class is looked up in varnello._errors,
 * called to make an instance, and that instance is set as the pending Python error. The two Raise
 * functions then throw error_already_set to carry it out through pybind11, while the translator
 * just sets it and returns.
 */
#include "python/Errors.h"

#include "varnello/bus/Backup.h"
#include "varnello/bus/Bus.h"

namespace py = pybind11;

namespace varnello::python {

namespace {

py::object ErrorClass(const char* name) {
    return py::module_::import("varnello._errors").attr(name);
}

const char* ErrorClassFor(ServoStatus status) {
    switch (status) {
    case ServoStatus::PortClosed:
    case ServoStatus::PortHungUp:
        return "LineError";
    case ServoStatus::OutOfRange:
        return "OutOfRangeError";
    default:
        return "ServoError";
    }
}

// Takes the type from the instance itself, so the type and value given to Python cannot disagree.
void SetError(const py::object& error) {
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
}

} // namespace

void RaiseFailure(const ResultStatus& failure) {
    SetError(ErrorClass(ErrorClassFor(failure.Status()))(failure.Text(), failure.Status(),
                                                         failure.Exchange()));
    throw py::error_already_set();
}

void RaiseParameterError(const std::string& text) {
    SetError(ErrorClass("ParameterError")(text));
    throw py::error_already_set();
}

void RegisterErrorTranslation() {
    py::register_exception_translator([](std::exception_ptr thrown) {
        // An exception that matches neither handler leaves the translator again, and pybind11
        // offers it to the next one.
        try {
            if (thrown)
                std::rethrow_exception(thrown);
        } catch (const PortError& error) {
            SetError(ErrorClass("PortError")(error.what(), error.Kind()));
        } catch (const BackupError& error) {
            SetError(ErrorClass("BackupError")(error.what()));
        }
    });
}

} // namespace varnello::python
