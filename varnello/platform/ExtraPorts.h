// The text both port registers share: the extra ports of VARNELLO_PORTS ("COM<n>=<path>;...",
// described in PortRegister.h), the blanks trimmed around them, and the one-line complaints about
// entries that cannot be used.
#pragma once

#include "varnello/platform/ProgramArguments.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnello {

namespace port_list {

struct NumberedPort {
    std::int32_t number;
    std::string devicePath;
};

// The register is read again each time the port list drops down: a complaint about the same
// entry or device is worth one line per run, not one per drop-down. The line names the program
// that complains, which is not always Varnello's own.
inline void ReportOnce(const std::string& line) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    const std::lock_guard lock(mutex);
    if (reported.insert(line).second)
        std::fprintf(stderr, "%s: %s\n", ProgramName().c_str(), line.c_str());
}

inline bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// White space at either end of a UTF-8 text: the ASCII blanks and line ends, and the Unicode
// space characters, which a text pasted into VARNELLO_PORTS may well carry.
inline constexpr std::string_view kWideBlanks[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

inline bool IsAsciiBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The length of the blank that the text starts with (or, atBack, ends with); 0 when none.
inline std::size_t BlankAt(std::string_view text, bool atBack) {
    if (!text.empty() && IsAsciiBlank(atBack ? text.back() : text.front()))
        return 1;
    for (const std::string_view blank : kWideBlanks)
        if (atBack ? text.ends_with(blank) : text.starts_with(blank))
            return blank.size();
    return 0;
}

inline std::string_view Trimmed(std::string_view text) {
    while (const std::size_t n = BlankAt(text, false))
        text.remove_prefix(n);
    while (const std::size_t n = BlankAt(text, true))
        text.remove_suffix(n);
    return text;
}

// Decimal digits only, no sign or blanks; values beyond 32 bits saturate (callers check range).
inline std::optional<std::int64_t> ParseDigits(std::string_view digits) {
    if (digits.empty())
        return std::nullopt;
    constexpr std::int64_t kSaturated = std::int64_t{1} << 32;
    std::int64_t value = 0;
    for (const char c : digits) {
        if (!IsAsciiDigit(c))
            return std::nullopt;
        value = std::min(value * 10 + (c - '0'), kSaturated);
    }
    return value;
}

inline void ReportEntry(std::string_view entry, const std::string& reason) {
    ReportOnce("VARNELLO_PORTS: ignoring \"" + std::string(entry) + "\": " + reason);
}

inline bool StartsWithCom(std::string_view name) {
    if (name.size() < 3)
        return false;
    for (std::size_t i = 0; i < 3; ++i)
        if ((name[i] & ~0x20) != "COM"[i]) // ASCII letters in either case
            return false;
    return true;
}

inline std::optional<NumberedPort> ParseExtraPort(std::string_view entry) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
        ReportEntry(entry, "no \"=\" in it");
        return std::nullopt;
    }
    const std::string_view name = Trimmed(entry.substr(0, equals));
    const std::string_view path = Trimmed(entry.substr(equals + 1));
    if (!StartsWithCom(name)) {
        ReportEntry(entry, "the name does not start with COM");
        return std::nullopt;
    }
    const auto number = ParseDigits(name.substr(3));
    if (!number) {
        ReportEntry(entry, "no port number after COM");
        return std::nullopt;
    }
    if (*number < 1 || *number > std::numeric_limits<std::int32_t>::max()) {
        ReportEntry(entry, *number < 1 ? "port number must be 1 or more" : "port number too large");
        return std::nullopt;
    }
    if (path.empty()) {
        ReportEntry(entry, "no device path after \"=\"");
        return std::nullopt;
    }
    return NumberedPort{static_cast<std::int32_t>(*number), std::string(path)};
}

// The ports the text names, in the order given; of two entries with the same number only the
// later one counts.
inline std::vector<NumberedPort> ExtraPorts(std::string_view text) {
    std::vector<std::pair<std::string_view, NumberedPort>> entries;
    while (true) {
        const std::size_t semicolon = text.find(';');
        const std::string_view entry = Trimmed(text.substr(0, semicolon));
        if (!entry.empty())
            if (auto port = ParseExtraPort(entry))
                entries.emplace_back(entry, std::move(*port));
        if (semicolon == std::string_view::npos)
            break;
        text.remove_prefix(semicolon + 1);
    }
    std::vector<NumberedPort> ports;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const std::int32_t number = it->second.number;
        const bool givenAgain = std::any_of(it + 1, entries.end(), [number](const auto& later) {
            return later.second.number == number;
        });
        if (givenAgain)
            ReportEntry(it->first, "COM" + std::to_string(number) + " is given again later");
        else
            ports.push_back(std::move(it->second));
    }
    return ports;
}

} // namespace port_list

} // namespace varnello
