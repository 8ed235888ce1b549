// The parameter file's keys and the save.
#include "varnello/files/ParameterFile.h"

#include "varnello/system/SafeFileWriter.h"

#include <optional>

namespace varnello {

namespace {

constexpr char kSection[] = "Varnello";

// One key of the file, in file order: an integer field with its control's range, or a switch.
struct Key {
    const char* name;
    std::int32_t ParameterSet::*number;
    bool ParameterSet::*flag;
    std::int32_t loadDefault;
    ValueRange range;
};

constexpr Key Number(const char* name, std::int32_t ParameterSet::*field, std::int32_t loadDefault,
                     ValueRange range) {
    return {name, field, nullptr, loadDefault, range};
}

constexpr Key Switch(const char* name, bool ParameterSet::*field) {
    return {name, nullptr, field, 0, {0, 1}};
}

// The load defaults differ from the window's start-up values (ParameterSet's defaults) in stretch,
// speed, punch, dead band and protection.
constexpr Key kKeys[] = {
    Number("STR", &ParameterSet::stretch, 100, ranges::kStretch),
    Number("SPD", &ParameterSet::speed, 100, ranges::kSpeed),
    Number("TMP", &ParameterSet::temperature, 128, ranges::kTemperature),
    Number("CUR", &ParameterSet::current, 128, ranges::kCurrent),
    Number("PUNCH", &ParameterSet::punch, 5, ranges::kPunch),
    Number("DBAND", &ParameterSet::deadBand, 3, ranges::kDeadBand),
    Number("DUMP", &ParameterSet::damping, 128, ranges::kDamping),
    Number("SAF", &ParameterSet::protection, 100, ranges::kProtection),
    Switch("REVERSE", &ParameterSet::reverse),
    Switch("KRKR", &ParameterSet::rotationMode),
    Switch("SLAVE", &ParameterSet::slave),
    Number("LIM_L", &ParameterSet::forwardLimit, 11500, ranges::kForwardLimit),
    Number("LIM_R", &ParameterSet::reverseLimit, 3500, ranges::kReverseLimit),
};

} // namespace

std::string ForceVxrExtension(const std::string& fileName) {
    // These are ASCII, and no byte of a multi-byte UTF-8 character is, so bytes will do.
    const std::size_t separator = fileName.find_last_of("/\\:");
    const std::size_t start = separator == std::string::npos ? 0 : separator + 1;
    const std::size_t dot = fileName.rfind('.');
    const std::size_t stem = dot != std::string::npos && dot >= start ? dot : fileName.size();
    return fileName.substr(0, stem) + ".VXR";
}

void WriteParameterKeys(IniStore& ini, const ParameterSet& set) {
    for (const Key& key : kKeys) {
        if (key.number)
            ini.WriteInteger(kSection, key.name, set.*key.number);
        else
            ini.WriteBool(kSection, key.name, set.*key.flag);
    }
}

ParameterSet ReadParameterKeys(const IniStore& ini) {
    ParameterSet set;
    for (const Key& key : kKeys) {
        if (key.number)
            set.*key.number = ini.ReadInteger(kSection, key.name, key.loadDefault);
        else
            set.*key.flag = ini.ReadBool(kSection, key.name, false);
    }
    return set;
}

ParameterSet ClampedToControls(ParameterSet set) {
    for (const Key& key : kKeys)
        if (key.number)
            set.*key.number = key.range.Clamp(set.*key.number);
    return set;
}

SaveResult TrySaveParameterFile(const std::string& fileName, const ParameterSet& set,
                                std::string* error, const BeforeReplaceHook& beforeReplace) {
    // Loaded although it is emptied below: a file that exists but cannot be read is not saved
    // over, as the operator may not know what it holds.
    std::optional<IniStore> ini;
    try {
        ini.emplace(fileName);
    } catch (const IniFileError& e) {
        if (error)
            *error = e.what();
        return SaveResult::Unreadable;
    }
    SafeFileWriter writer(fileName);
    if (!writer.Prepare(error))
        return SaveResult::NotWritable;
    ini->Clear();
    WriteParameterKeys(*ini, set);
    if (!writer.Commit(ini->Text(), error, beforeReplace))
        return SaveResult::FailedAfterTest;
    return SaveResult::Saved;
}

bool SaveParameterFile(const std::string& fileName, const ParameterSet& set, std::string* error) {
    return TrySaveParameterFile(fileName, set, error) == SaveResult::Saved;
}

} // namespace varnello
