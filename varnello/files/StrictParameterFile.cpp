#include "varnello/files/StrictParameterFile.h"

#include "varnello/files/ParameterFile.h"
#include "varnello/ini/FileAccess.h"
#include "varnello/ini/IniStore.h"

#include <cctype>
#include <limits>
#include <sstream>

namespace varnello {

namespace {

// The section the keys are written to, as the file code writes it: "[Varnello]".
std::string SectionName() {
    IniStore ini;
    WriteParameterKeys(ini, ParameterSet());
    const std::string text = ini.Text();
    const auto start = text.find('[') + 1;
    return text.substr(start, text.find(']') - start);
}

// The key's value as a whole number; none when the key is missing or holds no number.
std::optional<std::int32_t> StoredNumber(const IniStore& ini, const std::string& section,
                                         const std::string& key) {
    const std::int32_t low =
        ini.ReadInteger(section, key, std::numeric_limits<std::int32_t>::min());
    const std::int32_t high =
        ini.ReadInteger(section, key, std::numeric_limits<std::int32_t>::max());
    if (low != high)
        return std::nullopt; // both reads fell back to their defaults
    return low;
}

// The system's reason, as a clause: "no such file or directory", "too many levels of symbolic
// links".
std::string AsClause(std::string reason) {
    if (!reason.empty())
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return reason;
}

} // namespace

ParameterKeyValues ParameterKeys(const ParameterSet& set) {
    IniStore ini;
    WriteParameterKeys(ini, set);
    ParameterKeyValues keys;
    std::istringstream lines(ini.Text());
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos && equals > 0)
            keys.emplace_back(line.substr(0, equals), std::stoll(line.substr(equals + 1)));
    }
    return keys;
}

std::optional<ParameterSet> LoadParameterFileStrictly(const std::string& fileName,
                                                      std::string* error) {
    const auto fail = [&](const std::string& why) {
        *error = fileName + ": " + why;
        return std::nullopt;
    };
    // Checked before the store opens it: a FIFO would hold the open until a writer came.
    std::string reason;
    const std::optional<FileKind> kind = KindOfFile(fileName, &reason);
    if (!kind)
        return fail(AsClause(reason));
    if (*kind == FileKind::Folder)
        return fail("is a folder, not a parameter file");
    if (*kind != FileKind::RegularFile)
        return fail("is not a regular file, not a parameter file");
    IniStore ini;
    try {
        ini = IniStore(fileName);
    } catch (const IniFileError& e) {
        *error = e.what();
        return std::nullopt;
    }
    const std::string section = SectionName();
    const ParameterSet loaded = ClampedToControls(ReadParameterKeys(ini));
    const ParameterKeyValues keys = ParameterKeys(loaded);
    int missing = 0;
    std::string firstMissing;
    for (const auto& [key, value] : keys) {
        const auto stored = StoredNumber(ini, section, key);
        if (!stored) {
            if (missing++ == 0)
                firstMissing = key;
            continue;
        }
        if (*stored != value)
            return fail(key + "=" + std::to_string(*stored) +
                        " is outside its range (the window would load it as " +
                        std::to_string(value) + ")");
    }
    if (missing == static_cast<int>(keys.size()))
        return fail("not a parameter file: no keys in section [" + section + "]");
    if (missing > 0)
        return fail("the key " + firstMissing + " of section [" + section +
                    "] is missing or not a whole number");
    return loaded;
}

} // namespace varnello
