#include "varnello/files/StrictParameterFile.h"

#include "varnello/files/ParameterFile.h"
#include "varnello/ini/IniStore.h"
#include "varnello/system/FileAccess.h"
#include "varnello/system/SystemReason.h"

#include <cctype>
#include <limits>
#include <sstream>
#include <vector>

namespace varnello {

namespace {

// The section the keys are written to, as the file code writes it: "[Varnello]".
std::string SectionName() {
    // In "[Varnello]" the name starts at 1 and "]" stands at 9, so eight characters are cut out.
    IniStore ini;
    WriteParameterKeys(ini, ParameterSet());
    const std::string text = ini.Text();
    const auto start = text.find('[') + 1;
    return text.substr(start, text.find(']') - start);
}

// The key's value as a whole number; none when the key is missing or holds no number.
std::optional<std::int32_t> StoredNumber(const IniStore& ini, const std::string& section,
                                         const std::string& key) {
    // ReadInteger does not tell a default from a stored number, but two different defaults do. A
    // stored -2147483648 still counts as found, because both reads return it.
    const std::int32_t low =
        ini.ReadInteger(section, key, std::numeric_limits<std::int32_t>::min());
    const std::int32_t high =
        ini.ReadInteger(section, key, std::numeric_limits<std::int32_t>::max());
    if (low != high)
        return std::nullopt; // both reads fell back to their defaults
    return low;
}

// The range each key takes: its control's, and 0..1 for a switch.
ValueRange RangeOf(const std::string& key) {
    // Serves the error text only; clamping decides what is accepted. A key without an entry is
    // reported with 0..1.
    static const std::pair<const char*, ValueRange> kRanges[] = {
        {"STR", ranges::kStretch},        {"SPD", ranges::kSpeed},
        {"TMP", ranges::kTemperature},    {"CUR", ranges::kCurrent},
        {"PUNCH", ranges::kPunch},        {"DBAND", ranges::kDeadBand},
        {"DUMP", ranges::kDamping},       {"SAF", ranges::kProtection},
        {"LIM_L", ranges::kForwardLimit}, {"LIM_R", ranges::kReverseLimit},
    };
    for (const auto& [name, range] : kRanges)
        if (key == name)
            return range;
    return {0, 1};
}

} // namespace

ParameterKeyValues ParameterKeys(const ParameterSet& set) {
    IniStore ini;
    WriteParameterKeys(ini, set);
    ParameterKeyValues keys;
    std::istringstream lines(ini.Text());
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        // Header and blank lines have no "=" and drop out. getline leaves the CR on the line, and
        // std::stoll stops there.
        if (equals != std::string::npos && equals > 0)
            keys.emplace_back(line.substr(0, equals), std::stoll(line.substr(equals + 1)));
    }
    return keys;
}

std::optional<ParameterSet> LoadParameterFileStrictly(const std::string& fileName,
                                                      std::string* error) {
    // Writes through error unchecked, so the caller must pass a valid pointer.
    const auto fail = [&](const std::string& why) {
        *error = fileName + ": " + why;
        return std::nullopt;
    };
    // Checked before the store opens it: a FIFO would hold the open until a writer came.
    std::string reason;
    const std::optional<FileKind> kind = KindOfFile(fileName, &reason);
    if (!kind)
        return fail(AsReasonClause(reason));
    if (*kind == FileKind::Folder)
        return fail("is a folder, not a parameter file");
    if (*kind != FileKind::RegularFile)
        return fail("is not a regular file, not a parameter file");
    IniStore ini;
    try {
        // The exception text already names the path; fail would put it in front a second time.
        ini = IniStore(fileName);
    } catch (const IniFileError& e) {
        *error = e.what();
        return std::nullopt;
    }
    const std::string section = SectionName();
    const ParameterSet loaded = ClampedToControls(ReadParameterKeys(ini));
    // These are the numbers after clamping, so a stored number that had to be changed no longer
    // matches. A switch stored as 2 fails too, since only 0 or 1 is written back.
    const ParameterKeyValues keys = ParameterKeys(loaded);
    // Every key is judged, so that one run names everything the file needs mended.
    std::vector<std::string> missing;
    std::string problems;
    for (const auto& [key, value] : keys) {
        const auto stored = StoredNumber(ini, section, key);
        if (!stored) {
            missing.push_back(key);
            continue;
        }
        if (*stored != value) {
            const ValueRange range = RangeOf(key);
            problems += (problems.empty() ? "" : "; ") + key + "=" + std::to_string(*stored) +
                        " is outside " + std::to_string(range.min) + ".." +
                        std::to_string(range.max);
        }
    }
    // With no usable key at all, one short message replaces the list of every name.
    if (missing.size() == keys.size())
        return fail("not a parameter file: no keys in section [" + section + "]");
    if (!missing.empty()) {
        std::string names;
        for (const std::string& key : missing)
            names += (names.empty() ? "" : ", ") + key;
        problems += std::string(problems.empty() ? "" : "; ") +
                    (missing.size() == 1 ? "the key " : "the keys ") + names + " of section [" +
                    section + "] " +
                    (missing.size() == 1 ? "is missing or not a whole number"
                                         : "are missing or not whole numbers");
    }
    if (!problems.empty())
        return fail(problems);
    // Each stored number equalled its written-back one, so no out-of-range value was silently
    // adjusted.
    return loaded;
}

} // namespace varnello
