#include "varnello/ini/IniStore.h"

#include "varnello/ini/WholeNumber.h"
#include "varnello/system/DisplayPath.h"
#include "varnello/system/FileAccess.h"

#include <algorithm>
#include <utility>

namespace varnello {

namespace {

bool IsBlankOrControl(char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and Shift-JIS
    // characters would be trimmed away.
    return static_cast<unsigned char>(c) <= 0x20;
}

// The result is a view into the caller's text, so it must be copied before that text goes away, as
// ParseText does. Text of blanks alone gives an empty view.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlankOrControl(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlankOrControl(text.back()))
        text.remove_suffix(1);
    return text;
}

// The gap from 0xA0 to 0xDF holds the single-byte katakana, which have no second byte.
bool IsShiftJisLead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// No locale takes part, so bytes above 0x7F come back unchanged.
unsigned char FoldAscii(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

// ASCII letters match in either case; the second byte of a Shift-JIS character may fall in the
// ASCII letter range, and folding it would make two different characters equal.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    bool trailByte = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (trailByte ? x != y : FoldAscii(x) != FoldAscii(y))
            return false;
        // Looking at x alone is enough: folding leaves lead bytes as they are, so y was equal. A
        // second byte that itself lies in the lead range does not start another character. Thus
        // 0x83 0x41 and 0x83 0x61 stay different names, while "A" and "a" match.
        trailByte = !trailByte && IsShiftJisLead(x);
    }
    return true;
}

std::string Describe(const char* what, const std::string& fileName, const std::string& reason) {
    return std::string(what) + " \"" + DisplayPath(fileName) + "\": " + reason;
}

} // namespace

IniStore::IniStore(std::string fileName) : fileName_(std::move(fileName)) {
    std::string text;
    std::string reason;
    switch (ReadWholeFile(fileName_, kMaxFileSize + 1, &text, &reason)) {
    case WholeFileRead::Missing:
        return;
    case WholeFileRead::Failed:
        throw IniFileError(Describe("cannot read", fileName_, reason));
    case WholeFileRead::Read:
        break;
    }
    fileExisted_ = true;
    if (text.size() > kMaxFileSize)
        throw IniFileError(Describe("cannot read", fileName_,
                                    "longer than " + std::to_string(kMaxFileSize) + " bytes"));
    Take(ParseText(text));
}

IniStore IniStore::FromText(std::string_view text) {
    IniStore store;
    store.Take(ParseText(text));
    return store;
}

void IniStore::Take(Parsed parsed) {
    preamble_ = std::move(parsed.preamble);
    sections_ = std::move(parsed.sections);
}

IniStore::Parsed IniStore::ParseText(std::string_view text) {
    if (const auto nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);
    // A Windows editor may put a UTF-8 byte-order mark in front; it is no part of the first line,
    // and the text is written back without one.
    static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    while (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());

    Parsed parsed;
    std::vector<Section>& sections = parsed.sections;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        const std::string_view raw = text.substr(0, end);
        const std::string_view line = Trim(raw);
        std::size_t next = end + 1;
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n')
            ++next;
        text.remove_prefix(std::min(next, text.size()));

        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections.push_back(Section{std::string(Trim(line.substr(1, line.size() - 2))), {}});
            continue;
        }
        // What comes before the first section belongs to nothing but is the user's text (a
        // header, or a file that was never one of ours): it is kept as it stands.
        if (sections.empty()) {
            parsed.preamble.emplace_back(raw);
            continue;
        }
        if (line.empty())
            continue; // the writer puts its own empty line after each section
        if (line.front() == ';') {
            sections.back().lines.push_back(Line{std::string(raw), {}, false});
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            sections.back().lines.push_back(Line{std::string(line), {}, false});
        } else {
            sections.back().lines.push_back(Line{std::string(Trim(line.substr(0, equals))),
                                                 std::string(Trim(line.substr(equals + 1))), true});
        }
    }
    return parsed;
}

std::optional<std::size_t> IniStore::FindSection(std::string_view name) const {
    // Counting down with the test before the decrement lets the unsigned index stop at 0 without
    // wrapping, and an empty list is never entered.
    for (std::size_t i = sections_.size(); i-- > 0;) {
        if (SameName(sections_[i].name, name))
            return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> IniStore::FindKey(const Section& section, std::string_view key) {
    for (std::size_t i = section.lines.size(); i-- > 0;) {
        if (section.lines[i].isKey && SameName(section.lines[i].key, key))
            return i;
    }
    return std::nullopt;
}

std::int32_t IniStore::ReadInteger(std::string_view section, std::string_view key,
                                   std::int32_t def) const {
    const auto s = FindSection(section);
    if (!s)
        return def;
    // Only the last section of the name is searched; a key that stands just in an earlier one
    // yields the default.
    const auto k = FindKey(sections_[*s], key);
    if (!k)
        return def;
    return ParseInteger(sections_[*s].lines[*k].value).value_or(def);
}

bool IniStore::ReadBool(std::string_view section, std::string_view key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniStore::WriteValue(std::string_view section, std::string_view key, std::string value) {
    auto s = FindSection(section);
    if (!s) {
        sections_.push_back(Section{std::string(section), {}});
        s = sections_.size() - 1;
    }
    // Taken only after a new section has been added, since push_back may move the sections and
    // leave an earlier reference dangling.
    auto& lines = sections_[*s].lines;
    Line line{std::string(key), std::move(value), true};
    // Earlier duplicates of the key stay in the list and are written out again.
    if (const auto k = FindKey(sections_[*s], key))
        lines[*k] = std::move(line);
    else
        lines.push_back(std::move(line));
}

void IniStore::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    WriteValue(section, key, std::to_string(value));
}

void IniStore::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteValue(section, key, value ? "1" : "0");
}

void IniStore::Clear() {
    preamble_.clear();
    sections_.clear();
}

std::string IniStore::Text() const {
    std::string text;
    for (const std::string& line : preamble_)
        text.append(line).append("\r\n");
    for (const Section& section : sections_) {
        text.append(1, '[').append(section.name).append("]\r\n");
        for (const Line& line : section.lines) {
            text.append(line.key);
            if (line.isKey)
                text.append(1, '=').append(line.value);
            text.append("\r\n");
        }
        text.append("\r\n");
    }
    return text;
}

// "$3C" gives 3 * 16 + 12 = 60. Empty text passes the check below and is refused by
// ReadWholeNumber.
std::optional<std::int32_t> IniStore::ParseInteger(std::string_view text) {
    // Stored values are trimmed, so the blanks the reader skips never come first.
    if (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        return std::nullopt;
    return ReadWholeNumber(text);
}

} // namespace varnello
