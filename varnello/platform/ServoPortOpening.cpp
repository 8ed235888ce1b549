/*
 * Opens a device path and prepares its line, returning none on success, or the cause once the port
 * is closed again.
 */
#include "varnello/platform/ServoPortOpening.h"

#include "varnello/platform/PortOpenFailureText.h"
#include "varnello/serial/CommErrorEnglish.h"
#include "varnello/serial/ServoLine.h"

namespace varnello {

std::optional<std::string> OpenServoPort(TCustomCommX& comm, const std::string& devicePath) {
    // The resolver ignores the port number and gives this path for each.
    comm.SetPortResolver([devicePath](std::int32_t) { return devicePath; });
    try {
        comm.Open();
        PrepareOpenedServoLine(comm);
        return std::nullopt;
    } catch (const ECommError& error) {
        const std::string cause = PortOpenFailureText(comm.LastOpenFailure(), devicePath);
        comm.Close();
        // The cause is empty for PortOpenError::None; the exception then supplies the text.
        return cause.empty() ? CommErrorEnglish(error) : cause;
    }
}

} // namespace varnello
