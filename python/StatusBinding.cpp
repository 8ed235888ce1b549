/*
 * Gives Python three C++ enums through pybind11: how a servo call ended, at which exchange it
 * ended, and why a port did not open. Building a py::enum_ enters its C++ type in pybind11's type
 * registry, and values cross between the languages through that entry. So the registration has to
 * run before such a value is converted, or is used as a default argument of a bound function.
 * Nothing is kept here between calls.
 */
#include "python/Bindings.h"
#include "varnello/bus/Bus.h"
#include "varnello/protocol/ServoStatus.h"

#include <string>

namespace py = pybind11;

namespace varnello::python {

// Run this once per module: pybind11 throws when a type is registered a second time. No enum calls
// export_values(), so members are reached through their type, as in ServoStatus.BUSY. Exported
// into the module, the BUSY of ServoStatus and that of PortErrorKind would take the same name, and
// the later would replace the earlier.
void BindStatus(py::module_& m) {
    // A new enumerator needs its own .value line, or Python gets no named member for it. The third
    // argument is only documentation; `text` asks ServoStatusText on each access, so the two
    // wordings have to be kept in step by hand.
    py::enum_<ServoStatus>(m, "ServoStatus",
                           "How a call to a servo ended. ServoError.status holds one of these; "
                           "`text` is its English name.")
        .value("OK", ServoStatus::Ok, "done")
        .value("BUSY", ServoStatus::Busy,
               "another exchange was waiting for its reply; nothing sent")
        .value("OUT_OF_RANGE", ServoStatus::OutOfRange,
               "an ID, rate or value the command cannot carry; nothing sent")
        .value("PORT_CLOSED", ServoStatus::PortClosed, "the port is not open")
        .value("PORT_HUNG_UP", ServoStatus::PortHungUp,
               "the line failed while the reply was awaited (an unplugged adapter)")
        .value("NO_REPLY", ServoStatus::NoReply, "nothing but the echo came back in time")
        .value("SHORT_REPLY", ServoStatus::ShortReply, "the servo's answer was cut short")
        .value("BAD_REPLY", ServoStatus::BadReply,
               "the echo was not the frame sent, or the answer held a byte the command cannot "
               "carry")
        .value("WRONG_ANSWER", ServoStatus::WrongAnswer,
               "the servo answered, but not as the command expects")
        .value("GUARD_TEST_FAILED", ServoStatus::GuardTestFailed,
               "the memory read fails the plausibility test; nothing was written")
        .value("READ_BACK_DIFFERS", ServoStatus::ReadBackDiffers,
               "the memory read back after the write differs from what was written")
        .def_property_readonly(
            "text", [](ServoStatus status) { return std::string(ServoStatusText(status)); },
            "The status in English, e.g. 'no reply'.");

    // The read after a write has its own member, READ_BACK, so that an error there can be told
    // from one at MEMORY_READ.
    py::enum_<ServoExchange>(m, "ServoExchange",
                             "The exchange with the servo a call ended at (ServoError.exchange).")
        .value("NONE", ServoExchange::None, "no exchange: the call ended before sending")
        .value("ID_READ", ServoExchange::IdRead, "the ID read")
        .value("ID_WRITE", ServoExchange::IdWrite, "the ID write")
        .value("POSITION", ServoExchange::Position, "the position command")
        .value("STRETCH_READ", ServoExchange::StretchRead, "the live stretch read")
        .value("STRETCH_WRITE", ServoExchange::StretchWrite, "the live stretch write")
        .value("SPEED_READ", ServoExchange::SpeedRead, "the live speed read")
        .value("SPEED_WRITE", ServoExchange::SpeedWrite, "the live speed write")
        .value("MEMORY_READ", ServoExchange::MemoryRead, "the memory read")
        .value("MEMORY_WRITE", ServoExchange::MemoryWrite, "the memory write")
        .value("READ_BACK", ServoExchange::ReadBack, "the memory read after a write")
        .def_property_readonly(
            "text", [](ServoExchange exchange) { return std::string(ServoExchangeText(exchange)); },
            "The exchange in English, e.g. 'the memory read' ('' for NONE).");

    // There is no `text` property here: the explanations below reach Python only as member
    // documentation. FAILED takes the causes the other kinds do not name.
    py::enum_<PortErrorKind>(m, "PortErrorKind", "Why a port did not open (PortError.kind).")
        .value("NO_SUCH_PORT", PortErrorKind::NoSuchPort, "no port of that name or path")
        .value("ACCESS_DENIED", PortErrorKind::AccessDenied, "the user may not open it")
        .value("BUSY", PortErrorKind::Busy, "another program holds it")
        .value("NOT_A_SERIAL_PORT", PortErrorKind::NotASerialPort, "the path is no serial port")
        .value("REFUSED", PortErrorKind::Refused, "the port refused the line's settings")
        .value("FAILED", PortErrorKind::Failed, "the system failed otherwise");
}

} // namespace varnello::python
