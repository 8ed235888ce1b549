// The parts of the extension module `varnello._varnello`, one binding function each, called in
// this order by the module's initialisation: a later part uses the types of the earlier ones.
#pragma once

#include <pybind11/pybind11.h>

namespace varnello::python {

// ServoStatus, ServoExchange and PortErrorKind as Python enums.
void BindStatus(pybind11::module_& module);
// Parameters, the fourteen values of a servo's memory.
void BindParameters(pybind11::module_& module);
// Bus and its calls by ID.
void BindBus(pybind11::module_& module);
// SimulatedBus: the simulated line, its servos and its adapter.
void BindSimulatedBus(pybind11::module_& module);
// backup, read_backup, check and restore, and RestoreOutcome.
void BindBackup(pybind11::module_& module);

} // namespace varnello::python
