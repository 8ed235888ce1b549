/*
 * Saves the servos found on a list of ports to a folder, compares such a folder with the bus, and
 * writes it back to the servos. A backup stores a parameter file for each servo as it is found and
 * the JSON manifest last. Checking and restoring first load the manifest and its parameter files,
 * then work port by port, using a servo's index in the manifest to find its parameter set. Bad
 * folders and files throw BackupError, while ports and servos that fail are recorded in the
 * returned report, differences or results, so the remaining ports still get their turn.
 */
#include "varnello/bus/Backup.h"

#include "varnello/files/ParameterFile.h"
#include "varnello/files/SafeFileWriter.h"
#include "varnello/files/StrictParameterFile.h"
#include "varnello/protocol/RateTable.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace varnello {

namespace {

namespace fs = std::filesystem;

// Also one of the signs by which PrepareFolder recognises an existing backup, so a new name here
// would let a folder with only an old manifest pass.
constexpr const char* kManifestName = "bus.json";
constexpr const char* kFormat = "varnello-bus-backup";
// The reader accepts exactly this number and refuses lower and higher ones alike, so raising it
// shuts out the backups already written.
constexpr int kFormatVersion = 1;
constexpr std::uintmax_t kManifestLimit = 1 << 20; // far beyond 32 IDs on many ports

// Paths are kept in the file-name encoding, which is UTF-8 on Windows.
fs::path PathOf(const std::string& name) {
#ifdef _WIN32
    // A path built from a plain std::string would be read in the system's code page on Windows, so
    // the UTF-8 bytes are handed over as char8_t. NameOf is the reverse and has to keep the same
    // encoding.
    return fs::path(std::u8string(name.begin(), name.end()));
#else
    return fs::path(name);
#endif
}

std::string NameOf(const fs::path& path) {
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.string();
#endif
}

// Goes through fs::path so that the platform's separator is put in where the folder's name lacks
// one.
std::string Join(const std::string& folder, const std::string& name) {
    return NameOf(PathOf(folder) / PathOf(name));
}

// The character is taken as unsigned because std::tolower is undefined for negative values, which
// the bytes of UTF-8 names can be where char is signed.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Takes either case of the extension and asks for something before it: "a.VXR" passes, ".vxr"
// alone does not.
bool EndsWithVxr(const std::string& name) {
    return name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".vxr";
}

// The port's part of a file name: "/dev/ttyUSB0" gives "ttyUSB0", "\\.\COM3" gives "COM3", and
// anything but letters, digits, "-" and "_" becomes "_", so no name leaves the folder.
std::string PortPart(const std::string& port) {
    // Both prefixes are cut before the replacement, since that would turn their slashes and
    // backslashes into "_". A slash further on does become one: "/dev/serial/x" gives "serial_x".
    std::string text = port;
    for (const std::string prefix : {"/dev/", "\\\\.\\"})
        if (text.rfind(prefix, 0) == 0)
            text = text.substr(prefix.size());
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            c = '_';
    // A port named by nothing but a prefix, such as "/dev/", still needs a file name.
    return text.empty() ? "port" : text;
}

// ID 7 gives "07" and ID 12 gives "12", so one port's files sort by ID.
std::string TwoDigits(int id) {
    return (id < 10 ? "0" : "") + std::to_string(id);
}

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#ifdef _WIN32
    // The Windows function takes its two arguments in the opposite order to gmtime_r.
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    // The text is 20 characters with a four-digit year, plus the closing zero, so it fits.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// A new backup goes into a missing or empty-of-backups folder, never over another one.
void PrepareFolder(const std::string& folder) {
    // A missing folder is made, together with its parents. An existing one may hold other files,
    // but a manifest or a single parameter file is enough to refuse it, which includes what a
    // broken-off backup left behind.
    std::error_code error;
    const fs::path path = PathOf(folder);
    const fs::file_status status = fs::status(path, error);
    if (fs::exists(status)) {
        if (!fs::is_directory(status))
            throw BackupError(folder + ": is not a folder");
        for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
            const std::string name = NameOf(entry.path().filename());
            if (name == kManifestName || EndsWithVxr(name))
                throw BackupError(folder + ": holds a backup already (" + name +
                                  "); choose another folder, or remove the old backup first");
        }
        // A folder that cannot be opened yields no entries, so the loop above ends at once.
        // Without this test it would pass for an empty one.
        if (error)
            throw BackupError(folder + ": cannot be read: " + error.message());
        return;
    }
    // The call also returns false when there was nothing left to create, so only false together
    // with an error code is a failure.
    if (!fs::create_directories(path, error) && error)
        throw BackupError(folder + ": cannot be made: " + error.message());
}

// The keys written here are the ones ReadBackupManifest and ServoOf ask for, so a change to one
// side needs the same change on the other.
std::string ManifestText(const BackupManifest& manifest) {
    nlohmann::json servos = nlohmann::json::array();
    for (const BackupServo& s : manifest.servos)
        servos.push_back({{"port", s.port},
                          {"id", s.id},
                          {"rate", s.rate},
                          {"version", s.version},
                          {"offset", s.offset},
                          {"file", s.file}});
    const nlohmann::json json = {{"format", kFormat},
                                 {"format_version", kFormatVersion},
                                 {"time", manifest.time},
                                 {"servos", servos}};
    return json.dump(2) + "\n";
}

void WriteManifest(const std::string& folder, const BackupManifest& manifest) {
    SafeFileWriter writer(Join(folder, kManifestName));
    std::string error;
    if (!writer.Prepare(&error) || !writer.Commit(ManifestText(manifest), &error))
        throw BackupError(error);
}

// Every servo the scan finds on one port, read and saved.
void BackupPort(const std::string& folder, const std::string& port, const BackupOptions& options,
                std::set<std::string>& names, BackupReport& report) {
    // The notes callback is optional, and calling an empty std::function would throw.
    const auto note = [&](const std::string& text) {
        if (options.notes)
            options.notes(text);
    };
    std::unique_ptr<Bus> bus;
    try {
        bus = std::make_unique<Bus>(port);
    } catch (const PortError& e) {
        report.failures.push_back(e.what());
        note(e.what());
        return;
    }
    // Without rates in the options, the supported rates are scanned.
    const std::vector<std::int32_t> rates =
        options.scan.rates.empty() ? SupportedRates() : options.scan.rates;
    // Each rate is scanned on its own, and its servos are saved before the next rate begins. If a
    // later scan fails, the port ends there, but what was saved before stays in the report and the
    // manifest.
    for (const std::int32_t rate : rates) {
        note("scanning " + port + " at " + std::to_string(rate) + " bit/s");
        ScanOptions scan = options.scan;
        scan.rates = {rate};
        const auto found = bus->Scan(scan);
        if (!found) {
            report.failures.push_back(port + ": " + found.Text());
            note(found.Text());
            return;
        }
        for (const FoundServo& servo : *found) {
            // The servo has to be read at the rate it answered the scan at.
            bus->SetBitRate(servo.address.bitRate);
            const auto image = bus->ReadImage(servo.address.id);
            if (!image) {
                // One servo that cannot be read is reported and skipped, and the others found at
                // this rate are still saved.
                report.failures.push_back(port + ": " + image.Text());
                continue;
            }
            ParameterSet set;
            // This has to come before the manifest entry is made, because the entry takes its
            // offset from the filled set. The version is taken from the image itself.
            ImageToControls(*image, set);
            std::string name = PortPart(port) + "-ID" + TwoDigits(servo.address.id);
            // Different ports can give the same name: "/dev/a.b" and "/dev/a_b" both become "a_b",
            // so the second one's ID 1 is saved as "a_b-2-ID01.VXR". Names are compared in lower
            // case, because on a file system that ignores case two names differing only in case
            // would be one file.
            for (int n = 2; names.count(Lower(name + ".VXR")); ++n)
                name =
                    PortPart(port) + "-" + std::to_string(n) + "-ID" + TwoDigits(servo.address.id);
            name += ".VXR";
            std::string error;
            // A file that cannot be written ends the whole backup, unlike a servo that cannot be
            // read. The exception leaves before the manifest is written.
            if (!SaveParameterFile(Join(folder, name), set, &error))
                throw BackupError(error);
            names.insert(Lower(name));
            report.manifest.servos.push_back({port, servo.address.id, servo.address.bitRate,
                                              ImageByte(*image, image_pos::kVersion), set.offset,
                                              name});
            note(port + ": ID " + std::to_string(servo.address.id) + " at " +
                 std::to_string(servo.address.bitRate) + " bit/s saved as " + name);
        }
    }
}

// Turns the JSON library's exceptions into a BackupError that names the entry and the key.
template <class T> T Field(const nlohmann::json& entry, const char* key, const std::string& where) {
    if (!entry.contains(key))
        throw BackupError(where + ": \"" + key + "\" is missing");
    try {
        return entry.at(key).get<T>();
    } catch (const nlohmann::json::exception&) {
        throw BackupError(where + ": \"" + key + "\" has the wrong type");
    }
}

void RequireWithin(std::int64_t value, std::int64_t low, std::int64_t high, const char* key,
                   const std::string& where) {
    if (value < low || value > high)
        throw BackupError(where + ": \"" + key + "\" is " + std::to_string(value) + ", outside " +
                          std::to_string(low) + ".." + std::to_string(high));
}

// Numbers are fetched as 64 bits and narrowed only after their range check. An ID of 4294967297
// cut to 32 bits first would pass as ID 1.
BackupServo ServoOf(const nlohmann::json& entry, const std::string& where) {
    if (!entry.is_object())
        throw BackupError(where + ": is not an object");
    BackupServo servo;
    servo.port = Field<std::string>(entry, "port", where);
    if (servo.port.empty())
        throw BackupError(where + ": \"port\" is empty");
    const auto id = Field<std::int64_t>(entry, "id", where);
    RequireWithin(id, 0, 31, "id", where);
    servo.id = static_cast<int>(id);
    const auto rate = Field<std::int64_t>(entry, "rate", where);
    // The bounds come first, so the cast for the table lookup cannot change the number.
    if (rate < 0 || rate > INT32_MAX || !RateRowFor(static_cast<std::int32_t>(rate)))
        throw BackupError(where + ": \"rate\" is " + std::to_string(rate) +
                          ", not 115200, 625000 or 1250000");
    servo.rate = static_cast<std::int32_t>(rate);
    const auto version = Field<std::int64_t>(entry, "version", where);
    RequireWithin(version, 0, 255, "version", where);
    servo.version = static_cast<std::int32_t>(version);
    const auto offset = Field<std::int64_t>(entry, "offset", where);
    RequireWithin(offset, 0, 255, "offset", where);
    servo.offset = static_cast<std::int32_t>(offset);
    servo.file = Field<std::string>(entry, "file", where);
    // A plain name in the folder: a manifest must not lead a restore to a file elsewhere.
    if (!EndsWithVxr(servo.file) || servo.file.find_first_of("/\\:") != std::string::npos ||
        servo.file.front() == '.')
        throw BackupError(where + ": \"file\" is \"" + servo.file +
                          "\", not the name of a parameter file in the backup's folder");
    return servo;
}

// The backup's servos with their parameter sets, all read and checked before any port opens.
struct LoadedBackup {
    BackupManifest manifest;
    std::vector<ParameterSet> sets;
};

// The first parameter file that is missing or does not pass the strict reader throws, so neither a
// check nor a restore starts with half a backup.
LoadedBackup LoadBackup(const std::string& folder) {
    LoadedBackup backup{ReadBackupManifest(folder), {}};
    for (const BackupServo& servo : backup.manifest.servos) {
        std::string error;
        const auto set = LoadParameterFileStrictly(Join(folder, servo.file), &error);
        if (!set)
            throw BackupError(error);
        backup.sets.push_back(*set);
    }
    return backup;
}

// The manifest's entries grouped by port, in the order the ports first appear.
std::vector<std::pair<std::string, std::vector<std::size_t>>> ByPort(const BackupManifest& m) {
    // A list searched from the front, not a map, since a map would sort the ports by name. The
    // groups hold indices, so callers can still reach the matching set and result.
    std::vector<std::pair<std::string, std::vector<std::size_t>>> groups;
    for (std::size_t i = 0; i < m.servos.size(); ++i) {
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& g) { return g.first == m.servos[i].port; });
        if (group == groups.end())
            group = groups.insert(groups.end(), {m.servos[i].port, {}});
        group->second.push_back(i);
    }
    return groups;
}

// The bus on `port`, or none with the reason in `why`: a port that does not open leaves its
// servos unreached, while the other ports go on.
std::unique_ptr<Bus> OpenBus(const std::string& port, std::string& why) {
    try {
        return std::make_unique<Bus>(port);
    } catch (const PortError& e) {
        why = e.what();
        return nullptr;
    }
}

// These two concern the port, not one servo, so a restore gives up on the rest of that port's
// servos.
bool LineGone(ServoStatus status) {
    return status == ServoStatus::PortHungUp || status == ServoStatus::PortClosed;
}

// A failure in one of these steps can leave the servo with part of the new parameters, which
// RestoreServo reports as interrupted.
bool WriteUnderWay(ServoExchange exchange) {
    return exchange == ServoExchange::MemoryWrite || exchange == ServoExchange::ReadBack;
}

} // namespace

// The folder is prepared before a port is opened, so a refused folder costs no scan. The manifest
// comes after the last port, and a run that saved no servo writes none: its report then holds just
// the failures.
BackupReport BackupBus(const std::string& folder, const std::vector<std::string>& ports,
                       const BackupOptions& options) {
    if (ports.empty())
        throw BackupError("no port to back up; name at least one");
    PrepareFolder(folder);
    BackupReport report;
    report.manifest.time = UtcNow();
    std::set<std::string> names;
    for (const std::string& port : ports)
        BackupPort(folder, port, options, names, report);
    if (!report.manifest.servos.empty())
        WriteManifest(folder, report.manifest);
    return report;
}

BackupManifest ReadBackupManifest(const std::string& folder) {
    const std::string path = Join(folder, kManifestName);
    std::error_code error;
    if (!fs::is_regular_file(PathOf(path), error))
        throw BackupError(path + ": no backup manifest here");
    if (fs::file_size(PathOf(path), error) > kManifestLimit)
        throw BackupError(path + ": too large for a backup manifest");
    std::ifstream in(PathOf(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in)
        throw BackupError(path + ": cannot be read");
    nlohmann::json json;
    try {
        // An empty file ends here too, as text that is not JSON.
        json = nlohmann::json::parse(text.str());
    } catch (const nlohmann::json::parse_error& e) {
        throw BackupError(path + ": not valid JSON (byte " + std::to_string(e.byte) + ")");
    }
    if (!json.is_object() || json.value("format", "") != kFormat)
        throw BackupError(path + ": not a Varnello bus backup");
    if (!json.contains("format_version") || json["format_version"] != kFormatVersion)
        throw BackupError(path + ": a backup format this version does not read");
    BackupManifest manifest;
    manifest.time = Field<std::string>(json, "time", path);
    // A missing "servos" becomes a JSON null and fails the array test below, just as a wrong type
    // does.
    const nlohmann::json servos = json.value("servos", nlohmann::json());
    if (!servos.is_array() || servos.empty())
        throw BackupError(path + ": \"servos\" lists no servo");
    std::set<std::pair<std::string, int>> seen;
    for (std::size_t i = 0; i < servos.size(); ++i) {
        // Servos are counted from 1 in messages, so the first entry is "servo 1".
        const std::string where = path + ": servo " + std::to_string(i + 1);
        BackupServo servo = ServoOf(servos[i], where);
        if (!seen.insert({servo.port, servo.id}).second)
            throw BackupError(where + ": " + servo.port + " ID " + std::to_string(servo.id) +
                              " is listed twice");
        manifest.servos.push_back(std::move(servo));
    }
    return manifest;
}

// An empty result means that nothing differed. A servo that cannot be reached counts as a
// difference named SERVO with the reason in it, and its parameters are not compared.
std::vector<BackupDifference> CheckBus(const std::string& folder, const BackupNotes& notes) {
    const LoadedBackup backup = LoadBackup(folder);
    std::vector<BackupDifference> differences;
    for (const auto& [port, entries] : ByPort(backup.manifest)) {
        std::string unopened;
        const std::unique_ptr<Bus> bus = OpenBus(port, unopened);
        for (const std::size_t i : entries) {
            const BackupServo& servo = backup.manifest.servos[i];
            if (notes)
                notes("checking " + port + " ID " + std::to_string(servo.id));
            if (!bus) {
                differences.push_back({servo, "SERVO", "missing (" + unopened + ")", "present"});
                continue;
            }
            bus->SetBitRate(servo.rate);
            const auto image = bus->ReadImage(servo.id);
            if (!image) {
                differences.push_back(
                    {servo, "SERVO", "missing (" + image.Text() + ")", "present"});
                continue;
            }
            ParameterSet now;
            ImageToControls(*image, now);
            const ParameterKeyValues was = ParameterKeys(backup.sets[i]);
            const ParameterKeyValues is = ParameterKeys(now);
            // The keys are paired by their place, which relies on ParameterKeys listing the same
            // keys in the same order for any set. The value on the bus goes first and the backup's
            // second, as in the entries below.
            for (std::size_t k = 0; k < was.size(); ++k)
                if (was[k].second != is[k].second)
                    differences.push_back({servo, was[k].first, std::to_string(is[k].second),
                                           std::to_string(was[k].second)});
            const std::int32_t version = ImageByte(*image, image_pos::kVersion);
            if (version != servo.version)
                differences.push_back(
                    {servo, "VERSION", std::to_string(version), std::to_string(servo.version)});
            if (now.offset != servo.offset)
                differences.push_back(
                    {servo, "OFFSET", std::to_string(now.offset), std::to_string(servo.offset)});
        }
    }
    return differences;
}

// The switch has no default, so a compiler can warn when an outcome is added without a text. The
// last return serves values outside the enumeration.
const char* RestoreOutcomeText(RestoreOutcome outcome) {
    switch (outcome) {
    case RestoreOutcome::Restored:
        return "restored";
    case RestoreOutcome::Missing:
        return "missing";
    case RestoreOutcome::VersionDiffers:
        return "version differs";
    case RestoreOutcome::Refused:
        return "refused";
    case RestoreOutcome::Failed:
        return "failed";
    case RestoreOutcome::Interrupted:
        return "interrupted";
    case RestoreOutcome::ReadBackDiffers:
        return "read-back differs";
    case RestoreOutcome::NotTouched:
        return "not touched";
    }
    return "unknown";
}

namespace {

// One servo: the checks that keep a restore off the wrong servo, the write with its read-back,
// then the offset when the backup's lies in the range the offset operations write.
RestoreResult RestoreServo(Bus& bus, const BackupServo& servo, const ParameterSet& set, bool force,
                           bool& lineGone) {
    RestoreResult result{servo, RestoreOutcome::Restored, {}};
    bus.SetBitRate(servo.rate);
    const auto version = bus.ReadVersion(servo.id);
    // No answer normally means Missing, but a dead line means NotTouched and stops the port, even
    // with force. With force, a silent servo or one of another version goes on to the write.
    if (!version) {
        if (LineGone(version.Status())) {
            lineGone = true;
            return {servo, RestoreOutcome::NotTouched, version.Text()};
        }
        if (!force)
            return {servo, RestoreOutcome::Missing, version.Text()};
    } else if (*version != servo.version && !force) {
        return {servo, RestoreOutcome::VersionDiffers,
                "version " + std::to_string(*version) + " on the bus, " +
                    std::to_string(servo.version) + " in the backup"};
    }
    const auto written = bus.WriteParameters(servo.id, set, {true});
    if (!written) {
        // The specific statuses are judged first, then how far the exchange got. A line lost
        // during the memory write is therefore Interrupted, while one lost earlier is NotTouched
        // because nothing was written yet.
        lineGone = LineGone(written.Status());
        if (written.Status() == ServoStatus::GuardTestFailed)
            return {servo, RestoreOutcome::Refused, written.Text()};
        if (written.Status() == ServoStatus::ReadBackDiffers)
            return {servo, RestoreOutcome::ReadBackDiffers, written.Text()};
        if (WriteUnderWay(written.Exchange()))
            return {servo, RestoreOutcome::Interrupted, written.Text()};
        return {servo, lineGone ? RestoreOutcome::NotTouched : RestoreOutcome::Failed,
                written.Text()};
    }
    // A value equals its own clamped value exactly when it lies within the range. With 190..250, a
    // backup offset of 180 clamps to 190, so it is not written and the result only carries a
    // remark.
    const bool offsetWritable = servo.offset == offsets::kRange.Clamp(servo.offset);
    // The offset is written on its own, and only when the servo's differs from the backup's.
    if (written->offset != servo.offset && offsetWritable) {
        const auto offset = bus.SetOffset(servo.id, servo.offset);
        if (!offset) {
            lineGone = LineGone(offset.Status());
            // By now the new parameters are in the servo, so this cannot count as not touched.
            return {servo, RestoreOutcome::Interrupted,
                    "the parameters were written, the offset was not: " + offset.Text()};
        }
    } else if (written->offset != servo.offset) {
        result.detail = "the offset " + std::to_string(servo.offset) +
                        " lies outside 190..250 and was left at " + std::to_string(written->offset);
    }
    return result;
}

} // namespace

// Results are sized up front and filled by index, so they come back in the manifest's order even
// when the entries of several ports are mixed there.
std::vector<RestoreResult> RestoreBus(const std::string& folder, const RestoreOptions& options) {
    const LoadedBackup backup = LoadBackup(folder);
    std::vector<RestoreResult> results(backup.manifest.servos.size());
    for (const auto& [port, entries] : ByPort(backup.manifest)) {
        std::string unopened;
        const std::unique_ptr<Bus> bus = OpenBus(port, unopened);
        // Starts afresh for each port, so a line that fails costs only the servos still waiting on
        // it.
        bool lineGone = false;
        for (const std::size_t i : entries) {
            const BackupServo& servo = backup.manifest.servos[i];
            if (!bus || lineGone) {
                results[i] = {servo, RestoreOutcome::NotTouched,
                              bus ? "the line " + port + " failed before it" : unopened};
                continue;
            }
            if (options.notes)
                options.notes("restoring " + port + " ID " + std::to_string(servo.id) + " from " +
                              servo.file);
            results[i] = RestoreServo(*bus, servo, backup.sets[i], options.force, lineGone);
        }
    }
    return results;
}

} // namespace varnello
