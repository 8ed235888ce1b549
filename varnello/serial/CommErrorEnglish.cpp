/*
 * Gives an English text for an error of the serial component by searching a fixed table for its
 * message. The first equal entry wins, and the result is a string of its own, independent of the
 * error object.
 */
#include "varnello/serial/CommErrorEnglish.h"

#include <utility>

namespace varnello {

std::string CommErrorEnglish(const ECommError& error) {
    static const std::pair<const char*, const char*> texts[] = {
        {comm_errors::kAlreadyOpen, "the port is open already"},
        {comm_errors::kOpenFailed, "the port cannot be opened"},
        {comm_errors::kTransThread, "the transmit thread cannot be started"},
        {comm_errors::kReceiveThread, "the receive thread cannot be started"},
        {comm_errors::kBitRate, "the port refuses the bit rate"},
        {comm_errors::kCharSize, "the port refuses 8 data bits"},
        {comm_errors::kParityBit, "the port refuses even parity"},
        {comm_errors::kStopBit, "the port refuses 2 stop bits"},
        {comm_errors::kFlowCtrl, "the port refuses to work without flow control"},
        {comm_errors::kTimeOuts, "the port refuses the time-outs"},
        {comm_errors::kXonChar, "the port refuses the Xon character"},
        {comm_errors::kXoffChar, "the port refuses the Xoff character"},
        {comm_errors::kBuffers, "the port's buffers cannot be prepared"},
    };
    // The whole message has to equal a key: one with anything added to it finds no row.
    for (const auto& [component, english] : texts)
        if (error.Message() == component)
            return english;
    // Messages without a row end here, so the caller still gets a usable sentence.
    return "the port refuses a setting";
}

} // namespace varnello
