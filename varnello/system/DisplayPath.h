// A path as messages show it: with the separator of the system the program runs on, as the
// operator types paths there.
#pragma once

#include <algorithm>
#include <string>

namespace varnello {

inline std::string DisplayPath(std::string path) {
#ifdef _WIN32
    std::replace(path.begin(), path.end(), '/', '\\');
#endif
    return path;
}

} // namespace varnello
