/*
 * Turns a parameter set into named numbers, and loads a parameter file only when its keys hold
 * whole numbers that loading leaves unchanged. Both write a set into an IniStore in memory and
 * take its text apart, so section and key names come from WriteParameterKeys and are not repeated
 * here. The strict load clamps what it read, turns that into keys, and compares each with the
 * number stored in the file.
 */
#include "cli/CliParameterFile.h"

#include "core/files/ParameterFile.h"
#include "core/ini/IniStore.h"

#include <QFileInfo>
#include <limits>

namespace {

// The section the keys are written to, as the file code writes it: "[Varnello]".
std::string SectionName() {
    // The name is cut from the text of a default set: in "[Varnello]" start is 1 and the closing
    // bracket is at 9, so 8 characters are taken.
    IniStore ini;
    WriteParameterKeys(ini, ParameterSet());
    const std::string text = ini.Text();
    const auto start = text.find('[') + 1;
    return text.substr(start, text.find(']') - start);
}

// The key's value as a whole number; none when the key is missing or holds no number.
std::optional<std::int32_t> StoredNumber(const IniStore& ini, const std::string& section,
                                         const QString& key) {
    const std::string name = key.toStdString();
    // Two reads with different defaults tell a stored number from a missing one: a stored 5 comes
    // back as 5 twice, a missing key as the lowest and then the highest 32-bit value.
    const std::int32_t low =
        ini.ReadInteger(section, name, std::numeric_limits<std::int32_t>::min());
    const std::int32_t high =
        ini.ReadInteger(section, name, std::numeric_limits<std::int32_t>::max());
    if (low != high)
        return std::nullopt; // both reads fell back to their defaults
    return low;
}

} // namespace

CliRecord ParameterKeys(const ParameterSet& set) {
    IniStore ini;
    WriteParameterKeys(ini, set);
    CliRecord keys;
    for (const QByteArray& line : QByteArray::fromStdString(ini.Text()).split('\n')) {
        const auto equals = line.indexOf('=');
        // Passes over the section header and blank lines, which have no '=' after a name.
        if (equals > 0)
            keys.emplace_back(QString::fromLatin1(line.left(equals)),
                              line.mid(equals + 1).trimmed().toLongLong());
    }
    return keys;
}

std::optional<ParameterSet> LoadParameterFileStrictly(const QString& fileName, QString* error) {
    const auto fail = [&](const QString& why) {
        *error = QStringLiteral("%1: %2").arg(fileName, why);
        return std::nullopt;
    };
    const QFileInfo info(fileName);
    if (!info.exists())
        return fail(QStringLiteral("no such file"));
    if (info.isDir())
        return fail(QStringLiteral("is a folder, not a parameter file"));
    IniStore ini;
    try {
        ini = IniStore(fileName.toStdString());
    } catch (const IniFileError& e) {
        *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
    const std::string section = SectionName();
    const ParameterSet loaded = ClampedToControls(ReadParameterKeys(ini));
    const CliRecord keys = ParameterKeys(loaded);
    int missing = 0;
    QString firstMissing;
    for (const auto& [key, value] : keys) {
        const auto stored = StoredNumber(ini, section, key);
        if (!stored) {
            if (missing++ == 0)
                firstMissing = key;
            continue;
        }
        if (*stored != value)
            return fail(QStringLiteral("%1=%2 is outside its range (the window would load it "
                                       "as %3)")
                            .arg(key)
                            .arg(*stored)
                            .arg(value));
    }
    // With no key found the file is of some other kind; with some found, the first missing one is
    // named below.
    if (missing == static_cast<int>(keys.size()))
        return fail(QStringLiteral("not a parameter file: no keys in section [%1]")
                        .arg(QString::fromStdString(section)));
    if (missing > 0)
        return fail(QStringLiteral("the key %1 of section [%2] is missing or not a whole number")
                        .arg(firstMissing, QString::fromStdString(section)));
    return loaded;
}
