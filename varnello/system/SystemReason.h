// The operating system's reason for a failure, as the clause after a colon in every message of the
// system ("cannot open x.VXR: no such file or directory"): one style on every system, starting in
// lower case (an acronym such as "I/O error" keeps its capitals) and without a full stop.
#pragma once

#include <cctype>
#include <cstring>
#include <string>

namespace varnello {

inline std::string AsReasonClause(std::string text) {
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.'))
        text.pop_back();
    const auto lower = [](char c) { return std::islower(static_cast<unsigned char>(c)) != 0; };
    if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) && lower(text[1]))
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

#ifndef _WIN32
// errno's text.
inline std::string SystemReason(int code) {
    return AsReasonClause(std::strerror(code));
}
#endif

} // namespace varnello
