// read_parameters: reads the memory of a servo on a serial port through the Varnello core and
// prints its parameter set, one `name=value` line each.
//
// Usage: read_parameters PORT [ID [RATE]]   (ID 0 to 31, default 1; RATE 115200, 625000 or
// 1250000 bit/s, default 115200)
#include "varnello/platform/PollEventHost.h"
#include "varnello/platform/SystemPortDriver.h"
#include "varnello/protocol/CommXLink.h"
#include "varnello/serial/CommX.h"
#include "varnello/serial/ServoLine.h"
#include "varnello/servo/ServoOperations.h"

#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

using namespace varnello;

namespace {

std::optional<int> WholeNumber(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2 || argc > 4) {
        std::cerr << "usage: read_parameters PORT [ID [RATE]]\n";
        return 2;
    }
    const std::string port = argv[1];
    const auto id = argc > 2 ? WholeNumber(argv[2]) : 1;
    const auto rate = argc > 3 ? WholeNumber(argv[3]) : 115200;
    if (!id || *id < qlx::kMinId || *id > qlx::kMaxId) {
        std::cerr << "read_parameters: the ID is a whole number from 0 to 31\n";
        return 2;
    }
    if (!rate || !RateRowFor(*rate)) {
        std::cerr << "read_parameters: the rate is 115200, 625000 or 1250000\n";
        return 2;
    }

    PollEventHost host;
    TCommX comm(host, SystemPortDriver());
    ConfigureServoLine(comm, *rate);
    comm.SetPortResolver([port](std::int32_t) { return port; });
    try {
        comm.Open();
        PrepareOpenedServoLine(comm);
    } catch (const ECommError& error) {
        std::cerr << "read_parameters: cannot open " << port << ": " << error.what() << "\n";
        return 1;
    }

    CommXLink link(comm);
    NoStatus status;
    QlxProtocol protocol(link, status);
    ServoOperations servo(protocol);
    std::string image;
    const ServoStatus read = servo.ReadParameters({*id, *rate}, image);
    if (read != ServoStatus::Ok) {
        std::cerr << "read_parameters: the memory read of ID " << *id
                  << " failed: " << ServoStatusText(read) << "\n";
        return 3;
    }
    ParameterSet set;
    ImageToControls(image, set);
    std::cout << "stretch=" << set.stretch << "\nspeed=" << set.speed
              << "\ntemperature=" << set.temperature << "\ncurrent=" << set.current
              << "\npunch=" << set.punch << "\ndead_band=" << set.deadBand
              << "\ndamping=" << set.damping << "\nprotection=" << set.protection
              << "\nreverse=" << set.reverse << "\nrotation_mode=" << set.rotationMode
              << "\nslave=" << set.slave << "\nforward_limit=" << set.forwardLimit
              << "\nreverse_limit=" << set.reverseLimit << "\noffset=" << set.offset << "\n";
    return 0;
}
