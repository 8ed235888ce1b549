// The INI store on arbitrary text. The parser stops at the first NUL byte, so whatever follows it
// names a section, a key and a value to write: "<section>\0<key>\0<value bytes>".
#include "fuzz/FuzzCheck.h"
#include "varnello/ini/IniStore.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

using namespace varnello;

namespace {

// Names the text form carries through a rewrite: a name is trimmed and ends at a line end, and a
// key ends at its first "=" and is a comment when it starts with ";".
bool SurvivesRewrite(std::string_view name, bool isKey) {
    for (const char c : name)
        if (static_cast<unsigned char>(c) <= 0x20 || (isKey && c == '='))
            return false;
    return !(isKey && !name.empty() && name.front() == ';');
}

std::string_view Field(std::string_view& rest) {
    const std::size_t nul = rest.find('\0');
    const std::string_view field = rest.substr(0, nul);
    rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
    return field;
}

std::int32_t ValueFrom(std::string_view bytes) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
    return static_cast<std::int32_t>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    IniStore store = IniStore::FromText(input);

    // What the store writes is its normal form: reading it back and writing again changes nothing.
    const std::string text = store.Text();
    FUZZ_CHECK(IniStore::FromText(text).Text() == text);

    const std::size_t nul = input.find('\0');
    if (nul == std::string_view::npos)
        return 0;
    std::string_view rest = input.substr(nul + 1);
    const std::string_view section = Field(rest);
    const std::string_view key = Field(rest);
    const std::int32_t value = ValueFrom(rest);

    // A whole number read from the file reads the same once written back in decimal.
    if (const auto parsed = IniStore::ParseInteger(rest))
        FUZZ_CHECK(IniStore::ParseInteger(std::to_string(*parsed)) == parsed);

    // What is written reads back, in memory and, where the names survive a rewrite, from the text.
    store.WriteInteger(section, key, value);
    FUZZ_CHECK(store.ReadInteger(section, key, ~value) == value);
    FUZZ_CHECK(store.ReadBool(section, key, value == 0) == (value != 0));
    if (SurvivesRewrite(section, false) && SurvivesRewrite(key, true)) {
        const std::string written = store.Text();
        const IniStore reread = IniStore::FromText(written);
        FUZZ_CHECK(reread.Text() == written);
        FUZZ_CHECK(reread.ReadInteger(section, key, ~value) == value);
    }
    return 0;
}
