#include "varnello/platform/Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace varnello {

std::optional<int> StandardErrorColumns() {
    if (::isatty(STDERR_FILENO) != 1)
        return std::nullopt;
    winsize size{};
    // A pseudo-terminal nobody has sized reports 0 columns.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return 80;
    return size.ws_col;
}

} // namespace varnello
