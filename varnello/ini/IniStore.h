// IniStore: an INI file held in memory, as the settings file (Varnello.ini) and the parameter
// files (*.VXR) use it. Loading reads the whole file; every read and write works on memory; Text()
// is the whole file in one normalised form, which varnello/files/IniFileWriter.h puts on disk.
//
// Text form. A UTF-8 byte-order mark at the start is skipped. Lines end at CR, LF or CR LF; a NUL
// byte ends the text. Each line is trimmed of bytes up to 0x20 (blanks and control characters).
// "[name]" starts a section (name trimmed again). The lines before the first section are kept as
// they stand (empty ones too) but belong to no section. Inside a section empty lines are dropped;
// a line starting with ";" is a comment, kept as it stands in its place; a line with "=" is a key:
// the name before the first "=" and the value after it, each trimmed. A line without "=" is kept
// trimmed. Comments and kept lines are never found as keys. Written back: the lines before the
// first section, then each section as "[name]", its lines ("name=value" or the kept line), then an
// empty line; every line ends with CR LF, no byte-order mark. An empty store writes nothing
// (0 bytes); Clear() drops the kept lines too, so a parameter file written after it holds only
// its keys.
//
// Bytes stay bytes: the files are single-byte or Shift-JIS text, and whatever is not ASCII goes
// through a load and a rewrite unchanged. Names match without regard to ASCII letter case, except
// that the byte after a Shift-JIS lead byte (0x81-0x9F, 0xE0-0xFC) is the second half of a
// double-byte character and must match exactly (UTF-8 text is unaffected by that exception).
//
// Duplicates: a section name that occurs twice makes two sections, and a key name may occur more
// than once in a section. Reading and writing use the last occurrence of each. Writing an existing
// key replaces that line where it stands, spelled as the caller spells the key; a new key goes to
// the end of its section; a new section goes to the end.
//
// Integers (ParseInteger): an optional "+" or "-", then either decimal digits or hexadecimal
// digits after "$", "0x" or "0X". Nothing else may stand before or after, not even blanks (stored
// values are already trimmed). A decimal value must lie within the signed 32-bit range. A
// hexadecimal value is a 32-bit pattern (leading zeros are fine, more than 32 significant bits are
// not) read as a signed number, so "$FFFFFFFF" is -1 and "$80000000" is -2147483648; a "-" before
// it negates that 32-bit number with wrap-around ("-$1" is -1, "-$FFFFFFFF" is 1). Anything else
// (empty, no digits, other characters) is not a number, and the caller's default is used.
// Booleans are integers: true when not 0; written as "1" or "0".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace varnello {

// An existing INI file that could not be read. what() is UTF-8 text naming the path and the
// operating system's reason.
class IniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IniStore {
public:
    // Settings and parameter files are a few hundred bytes; a longer file is refused as unreadable.
    static constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;

    IniStore() = default; // empty, no file
    // Sets the file and loads it whole. A missing file reads as empty; a file that exists but
    // cannot be read (or is longer than kMaxFileSize) throws IniFileError.
    // The name is a path in the file-name encoding.
    explicit IniStore(std::string fileName);
    static IniStore FromText(std::string_view text);

    const std::string& FileName() const { return fileName_; }
    // Whether loading found the file (false for a missing one and for a store without a file).
    bool FileExisted() const { return fileExisted_; }

    std::int32_t ReadInteger(std::string_view section, std::string_view key,
                             std::int32_t def) const;
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    void Clear();             // empties the store; the file name stays
    std::string Text() const; // bytes as the file holds them

    // The integer rule above; std::nullopt when the text is not a whole number.
    static std::optional<std::int32_t> ParseInteger(std::string_view text);

private:
    struct Line {
        std::string key; // for a kept line without "=": the whole line
        std::string value;
        bool isKey = true;
    };
    struct Section {
        std::string name;
        std::vector<Line> lines;
    };

    struct Parsed {
        std::vector<std::string> preamble;
        std::vector<Section> sections;
    };

    static Parsed ParseText(std::string_view text);
    void Take(Parsed parsed);
    // Indexes of the last section / last key line of that name.
    std::optional<std::size_t> FindSection(std::string_view name) const;
    static std::optional<std::size_t> FindKey(const Section& section, std::string_view key);
    void WriteValue(std::string_view section, std::string_view key, std::string value);

    std::string fileName_;
    bool fileExisted_ = false;
    std::vector<std::string> preamble_; // the lines before the first section, as read
    std::vector<Section> sections_;
};

} // namespace varnello
