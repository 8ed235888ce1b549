/*
 * Keeps an INI file in memory as an ordered list of sections and lines. A file and a given text
 * both go through ParseText; reads and writes then look entries up with FindSection and FindKey,
 * which search from the end. Changes stay in memory until UpdateFile writes Text() to the file.
 * Comment lines, blank lines and the spacing around names and values are dropped on parsing, so a
 * load and save rewrites the layout.
 */
#include "core/ini/IniStore.h"

#include "core/ini/DisplayPath.h"
#include "core/ini/WholeNumber.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

bool IsBlankOrControl(char c) {
    // Where char is signed, bytes from 0x80 up are negative; without the cast they would count as
    // blanks and Trim would eat the ends of Shift-JIS names.
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlankOrControl(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlankOrControl(text.back()))
        text.remove_suffix(1);
    return text;
}

// The gap between the two ranges is left out because the half-width katakana there are single
// bytes, with no second byte to follow.
bool IsShiftJisLead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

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
        // A second byte may itself lie in the lead range, so the flag drops after it. Example:
        // 0x83 0x61 and 0x83 0x41 differ, as the lead 0x83 makes the next pair compare exactly,
        // while a plain 0x61 and 0x41 match.
        trailByte = !trailByte && IsShiftJisLead(x);
    }
    return true;
}

std::string Describe(const char* what, const std::string& fileName, const std::string& reason) {
    return std::string(what) + " \"" + DisplayPath(fileName) + "\": " + reason;
}

std::string SystemReason(int code) {
    return std::strerror(code);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using ReadFile = std::unique_ptr<std::FILE, FileCloser>;

// Anything the name does not lead to (no such file, a dangling link, a folder on the way that
// cannot be searched) reads as a missing file.
bool Exists(const std::string& fileName) {
    std::error_code error;
    return std::filesystem::exists(fileName, error);
}

} // namespace

IniStore::IniStore(std::string fileName) : fileName_(std::move(fileName)) {
    // A missing file is no error: the store stays empty but keeps the name, so UpdateFile can
    // create the file later.
    if (!Exists(fileName_))
        return;
    const auto fail = [this](const std::string& reason) {
        return IniFileError(Describe("cannot read", fileName_, reason));
    };
    // Opened without waiting: a FIFO without a writer would hold the open (and the window) for
    // good. Only a regular file is a settings or parameter file; a FIFO or a device is refused.
    const int descriptor = ::open(fileName_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        throw fail(SystemReason(errno));
    struct stat status {};
    const int statCode = ::fstat(descriptor, &status) == 0 ? 0 : errno;
    if (statCode != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        if (statCode == 0 && S_ISDIR(status.st_mode))
            throw fail("file to open is a directory");
        throw fail(statCode != 0 ? SystemReason(statCode) : "not a regular file");
    }
    // On success the stream owns the descriptor and closes it with itself; on failure the
    // descriptor is still open and has to be closed by hand.
    const ReadFile file(::fdopen(descriptor, "rb"));
    if (!file) {
        const int code = errno;
        ::close(descriptor);
        throw fail(SystemReason(code));
    }
    // Read in pieces up to the cap: a device picked by mistake (/dev/zero) never ends.
    std::string text;
    char piece[64 * 1024];
    while (text.size() <= kMaxFileSize) {
        // One byte beyond the cap is asked for, which tells a file of exactly kMaxFileSize bytes
        // (accepted) from a longer one (refused).
        const std::size_t wanted = std::min(sizeof piece, kMaxFileSize + 1 - text.size());
        errno = 0;
        const std::size_t got = std::fread(piece, 1, wanted, file.get());
        if (std::ferror(file.get()))
            throw fail(SystemReason(errno));
        if (got == 0)
            break;
        text.append(piece, got);
    }
    if (text.size() > kMaxFileSize)
        throw fail("longer than " + std::to_string(kMaxFileSize) + " bytes");
    sections_ = ParseText(text);
}

IniStore IniStore::FromText(std::string_view text) {
    IniStore store;
    store.sections_ = ParseText(text);
    return store;
}

std::vector<IniStore::Section> IniStore::ParseText(std::string_view text) {
    // A NUL ends the text; whatever follows it is ignored.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);

    std::vector<Section> sections;
    while (!text.empty()) {
        // Without a line break the search gives npos, which min turns into the end of the text.
        // For "a=1\r\nb=2" end is 3 and next becomes 5, so CR LF counts as one break; a CR or LF
        // alone ends a line too.
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        const std::string_view line = Trim(text.substr(0, end));
        std::size_t next = end + 1;
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n')
            ++next;
        // On a last line without a break, next is one past the size, and remove_prefix must not go
        // beyond it.
        text.remove_prefix(std::min(next, text.size()));

        if (line.empty() || line.front() == ';')
            continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections.push_back(Section{std::string(Trim(line.substr(1, line.size() - 2))), {}});
            continue;
        }
        if (sections.empty())
            continue; // lines before the first section belong to nothing
        // The first "=" splits, so "a=b=c" has the key "a" and the value "b=c". A line without one
        // is kept with isKey false: Text() writes it back, FindKey passes over it.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            sections.back().lines.push_back(Line{std::string(line), {}, false});
        } else {
            sections.back().lines.push_back(Line{std::string(Trim(line.substr(0, equals))),
                                                 std::string(Trim(line.substr(equals + 1))), true});
        }
    }
    return sections;
}

// The last section of a name wins, and only that one is searched: a key present just in an earlier
// namesake is not found. Testing i before the decrement keeps the unsigned index from wrapping,
// also for an empty list.
std::optional<std::size_t> IniStore::FindSection(std::string_view name) const {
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
    const auto k = FindKey(sections_[*s], key);
    if (!k)
        return def;
    return ParseInteger(sections_[*s].lines[*k].value).value_or(def);
}

bool IniStore::ReadBool(std::string_view section, std::string_view key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

// An existing key is replaced where it stands, taking the caller's spelling; a new key or section
// goes to the end. Names and value are stored as given, without the trimming that ParseText does.
void IniStore::WriteValue(std::string_view section, std::string_view key, std::string value) {
    auto s = FindSection(section);
    if (!s) {
        sections_.push_back(Section{std::string(section), {}});
        s = sections_.size() - 1;
    }
    // Taken only after the possible push_back above, which may move the sections and leave an
    // earlier reference dangling.
    auto& lines = sections_[*s].lines;
    Line line{std::string(key), std::move(value), true};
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
    sections_.clear();
}

std::string IniStore::Text() const {
    std::string text;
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

std::optional<std::int32_t> IniStore::ParseInteger(std::string_view text) {
    // Stored values are trimmed, so the blanks the reader skips never come first.
    if (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        return std::nullopt;
    return ReadWholeNumber(text);
}

bool IniStore::UpdateFile(std::string* error) const {
    // Built before the file is opened, because opening empties it.
    const std::string text = Text();
    std::string reason;
    // "wb" truncates. Writing in place, not through a temporary file, keeps the rule that a file
    // the user made read-only is not replaced.
    errno = 0;
    std::FILE* file = std::fopen(fileName_.c_str(), "wb");
    if (!file) {
        reason = SystemReason(errno);
    } else {
        errno = 0;
        const std::size_t written = std::fwrite(text.data(), 1, text.size(), file);
        if (written != text.size())
            reason = errno != 0 ? SystemReason(errno)
                                : "only " + std::to_string(written) + " of " +
                                      std::to_string(text.size()) + " bytes written";
        // The buffered rest goes out at the close; a failing flush shows there.
        errno = 0;
        // The close runs even after a failed write, to release the stream; the first reason is the
        // one reported.
        if (std::fclose(file) != 0 && reason.empty())
            reason = SystemReason(errno);
    }
    if (reason.empty())
        return true;
    if (error)
        *error = Describe("cannot write", fileName_, reason);
    return false;
}
