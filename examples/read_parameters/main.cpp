// read_parameters: reads the memory of a servo on a serial port through the Varnello library and
// prints its parameter set as varnello-cli's read does: one KEY=value line each, the parameter
// file's thirteen keys, then OFFSET and VERSION.
//
// Usage: read_parameters PORT [ID [RATE]]   (PORT a device path or COM<n>; ID 0 to 31, default 1;
// RATE 115200, 625000 or 1250000 bit/s, default 115200)
// Exit status as varnello-cli's: 0 done, 1 the servo did not answer, 2 usage, 3 the port cannot
// be opened.
#include <charconv>
#include <iostream>
#include <optional>
#include <string_view>
#include <varnello/files/StrictParameterFile.h>
#include <varnello/varnello.h>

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
    const auto id = argc > 2 ? WholeNumber(argv[2]) : 1;
    const auto rate = argc > 3 ? WholeNumber(argv[3]) : 115200;
    if (!id || *id < 0 || *id > 31) {
        std::cerr << "read_parameters: the ID is a whole number from 0 to 31\n";
        return 2;
    }
    try {
        varnello::Bus bus(argv[1], rate.value_or(0));
        const auto image = bus.ReadImage(*id);
        if (!image) {
            std::cerr << "read_parameters: " << image.Text() << "\n";
            return 1;
        }
        varnello::ParameterSet set;
        varnello::ImageToControls(*image, set);
        for (const auto& [key, value] : varnello::ParameterKeys(set))
            std::cout << key << "=" << value << "\n";
        std::cout << "OFFSET=" << set.offset
                  << "\nVERSION=" << varnello::ImageByte(*image, varnello::image_pos::kVersion)
                  << "\n";
        return 0;
    } catch (const varnello::PortError& error) {
        std::cerr << "read_parameters: " << error.what() << "\n";
        return 3;
    } catch (const std::invalid_argument& error) {
        std::cerr << "read_parameters: " << error.what() << "\n";
        return 2;
    }
}
