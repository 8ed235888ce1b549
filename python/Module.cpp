// The extension module varnello._varnello; the package varnello around it gives the public names.
#include "python/Bindings.h"
#include "python/Errors.h"
#include "varnello/bus/Bus.h"

#include <pybind11/stl.h>

namespace py = pybind11;

PYBIND11_MODULE(_varnello, m) {
    m.doc() = "The compiled part of the module varnello: import varnello instead.";
    varnello::python::BindStatus(m);
    varnello::python::BindParameters(m);
    varnello::python::BindBus(m);
    varnello::python::BindSimulatedBus(m);
    varnello::python::BindBackup(m);
    varnello::python::RegisterErrorTranslation();
    m.attr("SUPPORTED_RATES") = py::tuple(py::cast(varnello::SupportedRates()));
    m.attr("__version__") = VARNELLO_VERSION;
}
