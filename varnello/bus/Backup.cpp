/*
 * Reads the servos of one or more ports into a folder of parameter files with a JSON manifest, and
 * later compares that folder with the bus or writes it back. A backup goes port by port and rate
 * by rate, adds each saved servo to a report, and writes the manifest last, from that report.
 * Check and restore start alike: the manifest and its parameter files are loaded and checked, the
 * entries are grouped by the port they are on now, and then a bus is opened for each group.
 * Trouble with the folder, the manifest or a mapping throws BackupError, while a port that does
 * not open or a servo that does not answer goes into the result and the other ports go on.
 */
#include "varnello/bus/Backup.h"

#include "varnello/files/ParameterFile.h"
#include "varnello/files/StrictParameterFile.h"
#include "varnello/platform/PortName.h"
#include "varnello/protocol/RateTable.h"
#include "varnello/system/SafeFileWriter.h"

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

// The name also marks a folder as taken: PrepareFolder refuses one that holds it.
constexpr const char* kManifestName = "bus.json";
constexpr const char* kFormat = "varnello-bus-backup";
// ParseBackupManifest accepts this number alone, so raising it shuts out existing backups unless
// the test there is widened too.
constexpr int kFormatVersion = 1;
constexpr std::uintmax_t kManifestLimit = 1 << 20; // far beyond 32 IDs on many ports

// Paths are kept in the file-name encoding, which is UTF-8 on Windows.
fs::path PathOf(const std::string& name) {
#ifdef _WIN32
    // A path made from a plain char string would be read in the system's code page on Windows; the
    // char8_t string makes it UTF-8.
    return fs::path(std::u8string(name.begin(), name.end()));
#else
    return fs::path(name);
#endif
}

// The reverse of PathOf, with the same encoding on each platform. The UTF-8 text comes as a
// char8_t string, which does not convert to std::string, hence the copy through iterators.
std::string NameOf(const fs::path& path) {
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.string();
#endif
}

// The name must be a plain file name: the path operator drops the folder when the right side is an
// absolute path. ServoOf makes sure of this for names out of a manifest.
std::string Join(const std::string& folder, const std::string& name) {
    return NameOf(PathOf(folder) / PathOf(name));
}

// Folds case for comparing names. The lambda takes unsigned char because std::tolower is undefined
// for negative values, which bytes above 127 are where char is signed.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "a.VXR" passes, a bare ".vxr" without a stem does not. A true result also means the name is not
// empty, which ServoOf needs before it looks at the first character.
bool EndsWithVxr(const std::string& name) {
    return name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".vxr";
}

// The port's part of a file name: "/dev/ttyUSB0" gives "ttyUSB0", "\\.\COM3" gives "COM3", and
// anything but letters, digits, "-" and "_" becomes "_", so no name leaves the folder.
std::string PortPart(const std::string& port) {
    std::string text = port;
    // A search from the end that starts at position 0 can match only at the beginning of the text,
    // so a prefix in the middle is left alone.
    for (const std::string prefix : {"/dev/", "\\\\.\\"})
        if (text.rfind(prefix, 0) == 0)
            text = text.substr(prefix.size());
    // "serial/by-id/a.b" becomes "serial_by-id_a_b". Two ports can end up with the same text,
    // which is why BackupPort checks for names already taken.
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            c = '_';
    // An empty port name, or one that was nothing but a prefix, still needs a stem for its files.
    return text.empty() ? "port" : text;
}

// Pads to two places so that the file names sort by ID: 3 gives "03", 31 gives "31".
std::string TwoDigits(int id) {
    return (id < 10 ? "0" : "") + std::to_string(id);
}

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#ifdef _WIN32
    // The Windows function takes the result first and the time second, the POSIX one the other way
    // round.
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    // A four-digit year gives 20 characters and the terminator, well within the buffer.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// A new backup goes into a missing or empty-of-backups folder, never over another one.
void PrepareFolder(const std::string& folder) {
    std::error_code error;
    const fs::path path = PathOf(folder);
    // A path that cannot be examined counts as not existing, so it falls through to
    // create_directories below, whose error is then reported.
    const fs::file_status status = fs::status(path, error);
    if (fs::exists(status)) {
        if (!fs::is_directory(status))
            throw BackupError(folder + ": is not a folder");
        // When the folder cannot be opened the iterator starts at its end: the loop does not run,
        // and the test of the error after it reports the cause.
        for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
            const std::string name = NameOf(entry.path().filename());
            // One parameter file is enough, so the files of a backup that ended before its
            // manifest was written also stop a new one. Other files in the folder do no harm.
            if (name == kManifestName || EndsWithVxr(name))
                throw BackupError(folder + ": holds a backup already (" + name +
                                  "); choose another folder, or remove the old backup first");
        }
        if (error)
            throw BackupError(folder + ": cannot be read: " + error.message());
        return;
    }
    // The call also returns false when the folder is there already, for instance made since the
    // status was taken, so only false together with an error is a failure.
    if (!fs::create_directories(path, error) && error)
        throw BackupError(folder + ": cannot be made: " + error.message());
}

// The adapter's record holds only the parts the system gave, so a backup of ports without an
// identity reads as one taken before adapters were recorded.
nlohmann::json AdapterJson(const PortIdentity& adapter) {
    // Starts as an empty object because a default json value is null, which AdapterOf would
    // refuse.
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [key, value] :
         {std::pair<const char*, const std::string&>{"by_id", adapter.byId},
          {"serial", adapter.serial},
          {"instance", adapter.instance}})
        if (!value.empty())
            json[key] = value;
    return json;
}

void WriteManifest(const std::string& folder, const BackupManifest& manifest) {
    SafeFileWriter writer(Join(folder, kManifestName));
    std::string error;
    // Commit runs only after Prepare has succeeded, and whichever fails leaves its reason in the
    // same text.
    if (!writer.Prepare(&error) || !writer.Commit(BackupManifestText(manifest), &error))
        throw BackupError(error);
}

// What a port's device is, to tell two names of one device apart from two devices: the device
// path a COM name leads to, with every link followed.
std::string DeviceKey(const std::string& port) {
    std::string why;
    // A name that does not resolve is its own key, so the port still counts as a device and is
    // still handed to BackupPort.
    const auto named = ResolvePortName(port, PortRegister::FromSystem(), &why);
    if (!named)
        return port;
#ifdef _WIN32
    // COM names ignore case, so the key is folded to upper case: "com3" and "COM3" are one device.
    std::string key = named->path;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return key;
#else
    std::error_code error;
    // A link under /dev/serial/by-id and the /dev/ttyUSB0 it leads to give the same key. canonical
    // fails when the file does not exist; the path as resolved from the name serves then.
    const fs::path canonical = fs::canonical(PathOf(named->path), error);
    return error ? named->path : NameOf(canonical);
#endif
}

// The two statuses that end the work on a whole port in a backup or a restore; other failures
// there can concern a single servo or rate.
bool LineGone(ServoStatus status) {
    return status == ServoStatus::PortHungUp || status == ServoStatus::PortClosed;
}

// The rates a backup scans, each once, in the order given.
std::vector<std::int32_t> RatesToScan(const ScanOptions& scan) {
    std::vector<std::int32_t> rates;
    // An empty list in the options stands for the supported rates. The search through the result
    // keeps the caller's order, which a set would not. BackupPort relies on there being no
    // duplicates, since it finds a rate's place by its value.
    for (const std::int32_t rate : scan.rates.empty() ? SupportedRates() : scan.rates)
        if (std::find(rates.begin(), rates.end(), rate) == rates.end())
            rates.push_back(rate);
    return rates;
}

// The probes a scan of one port makes: each ID once at each rate.
std::size_t ProbesPerPort(const ScanOptions& scan) {
    // The set drops repeated IDs: the IDs 3, 3 and 5 at two rates make 2 * 2 = 4 probes.
    const std::set<int> ids(scan.ids.begin(), scan.ids.end());
    // No IDs in the options means the full range, both ends included.
    const std::size_t idCount =
        ids.empty() ? std::size_t{qlx::kMaxId - qlx::kMinId + 1} : ids.size();
    return idCount * RatesToScan(scan).size();
}

// Every servo the scan finds on one port, read and saved; `probed` of `total` probes of the
// whole backup were made before this port's.
void BackupPort(const std::string& folder, const std::string& port, const BackupOptions& options,
                std::set<std::string>& names, BackupReport& report, std::size_t probed,
                std::size_t total) {
    const auto note = [&](const std::string& text) {
        if (options.notes)
            options.notes(text);
    };
    // A failure goes to the report and to the notes, so a caller that gave no notes callback still
    // learns of it.
    const auto fail = [&](const std::string& text) {
        report.failures.push_back(text);
        note(text);
    };
    std::unique_ptr<Bus> bus;
    try {
        bus = options.open ? options.open(port) : std::make_unique<Bus>(port);
    } catch (const PortError& e) {
        fail(e.what());
        // Counted apart from the list of failures, which also holds scans and reads that failed on
        // an open port.
        ++report.unopened;
        return;
    }
    // Looked up once, by the bus's own device path rather than the name given, and copied into the
    // entry of each servo saved from this port.
    const PortIdentity adapter = LookUpPortIdentity(bus->DevicePath());
    note(adapter.Empty() ? port + ": the system names no adapter for this port, so a restore "
                                  "can tell its servos only by ID and version"
                         : port + ": adapter " + PortIdentityText(adapter));
    const std::vector<std::int32_t> rates = RatesToScan(options.scan);
    // The probes of a port are those of one rate times the number of rates, so this divides
    // without a remainder: 96 probes at three rates are 32 a rate.
    const std::size_t probesPerRate = ProbesPerPort(options.scan) / rates.size();
    for (const std::int32_t rate : rates) {
        note("scanning " + port + " at " + std::to_string(rate) + " bit/s");
        // The probes made in the whole backup before this rate. With 32 probes a rate and 96 a
        // port, the third rate of the second port starts at 96 + 2 * 32 = 160.
        const std::size_t before =
            probed +
            static_cast<std::size_t>(std::find(rates.begin(), rates.end(), rate) - rates.begin()) *
                probesPerRate;
        ScanOptions scan = options.scan;
        // One scan for each rate lets a refused rate fail alone, and lets the servos found be
        // saved before the next rate is tried.
        scan.rates = {rate};
        // Any progress callback the caller put into the scan options is dropped: its count would
        // start anew at each rate. The one set below shifts the count by the probes made before.
        scan.progress = {};
        if (options.progress)
            scan.progress = [&](const ScanProgress& p) {
                options.progress(
                    {BackupStep::Scanning, port, {p.id, p.rate}, before + p.done, total});
            };
        const auto found = bus->Scan(scan);
        if (!found) {
            fail(port + ": " + found.Text());
            // A rate the port refuses, or one that gave not even an echo, says nothing of the
            // others; a line that is gone does.
            if (found.Status() == ServoStatus::OutOfRange || found.Status() == ServoStatus::NoReply)
                continue;
            // Any other status gives up this port. Servos saved at its earlier rates stay in the
            // report and so reach the manifest.
            return;
        }
        for (const FoundServo& servo : *found) {
            // All probes of this rate are made by now, so the count stands still at the rate's end
            // while its servos are saved.
            if (options.progress)
                options.progress(
                    {BackupStep::Saving, port, servo.address, before + probesPerRate, total});
            bus->SetBitRate(servo.address.bitRate);
            const auto image = bus->ReadImage(servo.address.id);
            if (!image) {
                fail(port + ": " + image.Text());
                // On a line that still works the next servo may well be readable, so one failed
                // read skips just that servo.
                if (LineGone(image.Status()))
                    return;
                continue;
            }
            ParameterSet set;
            // The parameter file, the version and the offset in the manifest all come from this
            // one image, so they describe the same moment.
            ImageToControls(*image, set);
            std::string name = PortPart(port) + "-ID" + TwoDigits(servo.address.id);
            // The set spans all ports of the backup. ID 3 on "/dev/ttyUSB0" gives
            // "ttyUSB0-ID03.VXR"; if that is taken, "ttyUSB0-2-ID03.VXR" is tried, then
            // "ttyUSB0-3-ID03.VXR". Comparing in lower case keeps two names that differ only in
            // case from being one file on Windows.
            for (int n = 2; names.count(Lower(name + ".VXR")); ++n)
                name =
                    PortPart(port) + "-" + std::to_string(n) + "-ID" + TwoDigits(servo.address.id);
            name += ".VXR";
            std::string error;
            // Unlike a servo that cannot be read, a file that cannot be written ends the whole
            // backup, before any manifest is written. Files saved until then stay in the folder.
            if (!SaveParameterFile(Join(folder, name), set, &error))
                throw BackupError(error);
            names.insert(Lower(name));
            // Filled by position, so the values must follow the order of BackupServo's fields. The
            // port is kept as the caller spelled it, because a restore opens it, and a mapping
            // names it, by that text.
            report.manifest.servos.push_back({port, servo.address.id, servo.address.bitRate,
                                              ImageByte(*image, image_pos::kVersion), set.offset,
                                              name, adapter});
            note(port + ": ID " + std::to_string(servo.address.id) + " at " +
                 std::to_string(servo.address.bitRate) + " bit/s saved as " + name);
        }
    }
}

// The result refers into the entry and must not outlive it. The text in where opens the message,
// so the user sees which file and which servo is meant.
const nlohmann::json& Member(const nlohmann::json& entry, const char* key,
                             const std::string& where) {
    const auto it = entry.find(key);
    if (it == entry.end())
        throw BackupError(where + ": \"" + key + "\" is missing");
    return *it;
}

// The value as the manifest spells it, cut short for a message.
std::string Shown(const nlohmann::json& value) {
    std::string text = value.dump();
    return text.size() > 40 ? text.substr(0, 40) + "..." : text;
}

// A text without NUL bytes: the file-name and device calls would read a name only up to one.
std::string TextField(const nlohmann::json& entry, const char* key, const std::string& where) {
    const nlohmann::json& value = Member(entry, key, where);
    if (!value.is_string())
        throw BackupError(where + ": \"" + key + "\" is " + Shown(value) + ", not a text");
    std::string text = value.get<std::string>();
    if (text.find('\0') != std::string::npos)
        throw BackupError(where + ": \"" + key + "\" holds a NUL byte");
    return text;
}

// A whole number written as one ("3", never "3.5" or "1e3"), within low..high.
std::int64_t WholeField(const nlohmann::json& entry, const char* key, const std::string& where,
                        std::int64_t low, std::int64_t high) {
    const nlohmann::json& value = Member(entry, key, where);
    const auto outside = [&] {
        return BackupError(where + ": \"" + key + "\" is " + Shown(value) + ", outside " +
                           std::to_string(low) + ".." + std::to_string(high));
    };
    if (!value.is_number_integer())
        throw BackupError(where + ": \"" + key + "\" is " + Shown(value) + ", not a whole number");
    // The JSON library keeps a number without a minus sign as unsigned 64-bit. Cast to signed,
    // 18446744073709551615 would turn into -1, so the upper limit is tested on the unsigned value
    // first. This needs a high limit that is not negative.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(high))
            throw outside();
    }
    const std::int64_t number = value.get<std::int64_t>();
    if (number < low || number > high)
        throw outside();
    return number;
}

// The adapter and each of its parts may be absent and are then left empty, which AdapterNote and
// the manifest writer take as not recorded. The three keys must stay those AdapterJson writes.
PortIdentity AdapterOf(const nlohmann::json& entry, const std::string& where) {
    PortIdentity adapter;
    const auto it = entry.find("adapter");
    if (it == entry.end())
        return adapter;
    if (!it->is_object())
        throw BackupError(where + ": \"adapter\" is not an object");
    const std::string inner = where + ": adapter";
    for (const auto& [key, part] : {std::pair<const char*, std::string*>{"by_id", &adapter.byId},
                                    {"serial", &adapter.serial},
                                    {"instance", &adapter.instance}})
        if (it->contains(key))
            *part = TextField(*it, key, inner);
    return adapter;
}

// Turns one manifest entry into a BackupServo or throws at the first bad field. The checks belong
// here because the values go on to open ports, set the line's rate and build file paths.
BackupServo ServoOf(const nlohmann::json& entry, const std::string& where) {
    if (!entry.is_object())
        throw BackupError(where + ": is not an object");
    BackupServo servo;
    servo.port = TextField(entry, "port", where);
    if (servo.port.empty())
        throw BackupError(where + ": \"port\" is empty");
    servo.id = static_cast<int>(WholeField(entry, "id", where, 0, 31));
    const nlohmann::json& rate = Member(entry, "rate", where);
    // Stays -1 for a text, a fraction or a number too large for 32 bits, so each of these ends in
    // the one message below. The unsigned test comes before the signed read for the same reason as
    // in WholeField.
    std::int64_t rateValue = -1;
    if (rate.is_number_integer() &&
        !(rate.is_number_unsigned() && rate.get<std::uint64_t>() > INT32_MAX))
        rateValue = rate.get<std::int64_t>();
    // The range is tested before the cast: cut to 32 bits, -4294852096 would become 115200 and
    // pass as a supported rate.
    if (rateValue < 0 || rateValue > INT32_MAX || !RateRowFor(static_cast<std::int32_t>(rateValue)))
        throw BackupError(where + ": \"rate\" is " + Shown(rate) +
                          ", not 115200, 625000 or 1250000");
    servo.rate = static_cast<std::int32_t>(rateValue);
    servo.version = static_cast<std::int32_t>(WholeField(entry, "version", where, 0, 255));
    // The whole byte range is allowed, wider than what an offset write can set; RestoreServo deals
    // with an offset outside that.
    servo.offset = static_cast<std::int32_t>(WholeField(entry, "offset", where, 0, 255));
    servo.file = TextField(entry, "file", where);
    // A plain name in the folder: a manifest must not lead a restore to a file elsewhere.
    if (!EndsWithVxr(servo.file) || servo.file.find_first_of("/\\:") != std::string::npos ||
        servo.file.front() == '.')
        throw BackupError(where + ": \"file\" is \"" + servo.file +
                          "\", not the name of a parameter file in the backup's folder");
    servo.adapter = AdapterOf(entry, where);
    return servo;
}

// The backup's servos with their parameter sets, all read and checked before any port opens.
struct LoadedBackup {
    BackupManifest manifest;
    // One set for each servo of the manifest, at the same index; check and restore use one index
    // for both.
    std::vector<ParameterSet> sets;
};

LoadedBackup LoadBackup(const std::string& folder) {
    LoadedBackup backup{ReadBackupManifest(folder), {}};
    for (const BackupServo& servo : backup.manifest.servos) {
        std::string error;
        const auto set = LoadParameterFileStrictly(Join(folder, servo.file), &error);
        // One bad file stops the whole check or restore, so a restore does not begin and then find
        // part of its data unusable.
        if (!set)
            throw BackupError(error);
        backup.sets.push_back(*set);
    }
    return backup;
}

// The servos of one port as the bus shows it now: the port to open (the backup's, or the one it
// is mapped to), whether it was mapped, and the manifest's entries on it.
struct PortGroup {
    std::string port;
    // On a mapped port, check and restore skip the comparison of adapters, since the user has
    // named another port on purpose.
    bool mapped = false;
    // Indexes into the manifest's servos, in the manifest's order.
    std::vector<std::size_t> entries;
};

// The manifest's entries grouped by the port they are on now, in the order the ports first
// appear. A mapping must name ports of the backup, and leave each ID once on each port.
std::vector<PortGroup> ByPort(const BackupManifest& m, const PortMap& map) {
    for (const auto& mapping : map) {
        const std::string& from = mapping.first;
        const std::string& to = mapping.second;
        // The port must be spelled as in the manifest: another name of the same device does not
        // match.
        if (std::none_of(m.servos.begin(), m.servos.end(),
                         [&](const BackupServo& s) { return s.port == from; }))
            throw BackupError("the mapping " + from + "=" + to + " names " + from +
                              ", a port the backup does not hold");
        if (to.empty() || to.find('\0') != std::string::npos)
            throw BackupError("the mapping of " + from + " names no port to use instead");
    }
    std::vector<PortGroup> groups;
    // Holds ports after mapping. With ID 1 on both A and B, mapping B to A is refused; with ID 1
    // on A and ID 2 on B it is accepted, and both servos fall into one group.
    std::set<std::pair<std::string, int>> seen;
    for (std::size_t i = 0; i < m.servos.size(); ++i) {
        // Looked up once, by the manifest's name, and not followed further, so the mappings A=B
        // and B=A together swap two ports.
        const auto mapping = map.find(m.servos[i].port);
        const std::string port = mapping == map.end() ? m.servos[i].port : mapping->second;
        if (!seen.insert({port, m.servos[i].id}).second)
            throw BackupError("the mapping puts two servos of ID " +
                              std::to_string(m.servos[i].id) + " on " + port);
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const PortGroup& g) { return g.port == port; });
        // Adding a group may move the whole vector, so the iterator is taken anew from insert.
        if (group == groups.end())
            group = groups.insert(groups.end(), {port, mapping != map.end(), {}});
        group->entries.push_back(i);
    }
    return groups;
}

// Why the servo must not be written through this port, or "" when its adapter is the backup's
// (or either names none: then only the ID and version tell).
std::string AdapterMismatch(const BackupServo& servo, const std::string& port,
                            const PortIdentity& found) {
    if (IsRecordedAdapter(servo.adapter, found))
        return {};
    return "the backup expects the adapter " + PortIdentityText(servo.adapter) + " on " + port +
           ", found " + PortIdentityText(found);
}

// What a restore or check note says of the servo's adapter, after the servo's name.
std::string AdapterNote(const PortGroup& group, const BackupServo& servo) {
    // Tested first, because a mapped port's adapter is not compared even when the backup records
    // one.
    if (group.mapped)
        return " (mapped from " + servo.port + ", so its adapter is not compared)";
    if (servo.adapter.Empty())
        return " (the backup names no adapter for this port, so only the ID and version show "
               "that it is the same servo)";
    return "";
}

// The bus on `port`, or none with the reason in `why`: a port that does not open leaves its
// servos unreached, while the other ports go on.
std::unique_ptr<Bus> OpenBus(const std::string& port, const BusOpener& open, std::string& why) {
    try {
        // Only PortError becomes a reason; any other exception passes on to the caller.
        return open ? open(port) : std::make_unique<Bus>(port);
    } catch (const PortError& e) {
        why = e.what();
        return nullptr;
    }
}

// Whether an exchange failed at a point where the servo's memory may already have changed. A
// restore then reports Interrupted instead of Failed, since the servo may hold neither the old nor
// the new values in full.
bool WriteUnderWay(ServoExchange exchange) {
    return exchange == ServoExchange::MemoryWrite || exchange == ServoExchange::ReadBack;
}

} // namespace

// Settles the folder before any port opens, so a wrong folder costs no scan. Ports and servos that
// fail are listed in the returned report, and only a BackupError stops the run.
BackupReport BackupBus(const std::string& folder, const std::vector<std::string>& ports,
                       const BackupOptions& options) {
    if (ports.empty())
        throw BackupError("no port to back up; name at least one");
    PrepareFolder(folder);
    BackupReport report;
    report.manifest.time = UtcNow();
    std::set<std::string> names;
    std::set<std::string> keys;
    // The devices are counted beforehand so that the progress total covers each once: three names
    // for two devices at 96 probes a port give 192.
    for (const std::string& port : ports)
        keys.insert(DeviceKey(port));
    const std::size_t probesPerPort = ProbesPerPort(options.scan);
    std::size_t probed = 0;
    std::map<std::string, std::string> devices; // each device's key, and the port that named it
    for (const std::string& port : ports) {
        // When the key is there already, insert returns the earlier element, whose port is the one
        // that the note names.
        const auto [first, added] = devices.insert({DeviceKey(port), port});
        if (!added) {
            if (options.notes)
                options.notes(port +
                              (first->second == port
                                   ? " is given twice"
                                   : " leads to the same device as " + first->second) +
                              "; it is backed up once");
            continue;
        }
        BackupPort(folder, port, options, names, report, probed, keys.size() * probesPerPort);
        // The port's full share is added even when it did not open or its scan ended early, so the
        // next port's progress starts where the total expects it.
        probed += probesPerPort;
    }
    // The parser refuses a manifest without servos. With nothing saved, none is written, and the
    // folder can still take a later backup.
    if (!report.manifest.servos.empty())
        WriteManifest(folder, report.manifest);
    return report;
}

BackupManifest ReadBackupManifest(const std::string& folder) {
    const std::string path = Join(folder, kManifestName);
    std::error_code error;
    if (!fs::is_regular_file(PathOf(path), error))
        throw BackupError(path + ": no backup manifest here");
    // On an error file_size returns the largest value of its type, so a file whose size cannot be
    // read is refused here as well.
    if (fs::file_size(PathOf(path), error) > kManifestLimit)
        throw BackupError(path + ": too large for a backup manifest");
    std::ifstream in(PathOf(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The stream is in a failed state when the file did not open. An empty file gets past this
    // test and is refused by the parser as invalid JSON.
    if (!in)
        throw BackupError(path + ": cannot be read");
    return ParseBackupManifest(text.str(), path);
}

namespace {

// A servo's entry as bus.json records it, the adapter aside.
nlohmann::json ServoRecord(const BackupServo& s) {
    // The manifest and the report share these keys, and ServoOf reads them back, so renaming one
    // makes existing backups unreadable.
    return {{"port", s.port},       {"id", s.id},         {"rate", s.rate},
            {"version", s.version}, {"offset", s.offset}, {"file", s.file}};
}

} // namespace

std::string BackupManifestText(const BackupManifest& manifest) {
    nlohmann::json servos = nlohmann::json::array();
    for (const BackupServo& s : manifest.servos) {
        nlohmann::json entry = ServoRecord(s);
        // The key is left out, not written empty, for a port without an identity; AdapterOf takes
        // its absence as an empty adapter.
        if (!s.adapter.Empty())
            entry["adapter"] = AdapterJson(s.adapter);
        servos.push_back(std::move(entry));
    }
    const nlohmann::json json = {{"format", kFormat},
                                 {"format_version", kFormatVersion},
                                 {"time", manifest.time},
                                 {"servos", servos}};
    return json.dump(2) + "\n";
}

// Unlike the manifest, the report is a single line, lists the failures and leaves the adapters
// out.
std::string BackupReportJson(const std::string& folder, const BackupReport& report) {
    nlohmann::json servos = nlohmann::json::array();
    for (const BackupServo& s : report.manifest.servos)
        servos.push_back(ServoRecord(s));
    const nlohmann::json json = {{"folder", folder},
                                 {"time", report.manifest.time},
                                 {"servos", servos},
                                 {"failures", report.failures}};
    // A path need not be UTF-8: such bytes are replaced rather than refusing the report.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The path serves only to open the messages; nothing is read from it here. The format is tested
// before the servos, so a JSON file of some other kind is named as such and not as a backup with
// missing fields.
BackupManifest ParseBackupManifest(const std::string& text, const std::string& path) {
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        throw BackupError(path + ": not valid JSON (byte " + std::to_string(e.byte) + ")");
    } catch (const nlohmann::json::exception&) {
        // A number beyond what a double holds ("1e400", a hundred thousand digits).
        throw BackupError(path + ": not valid JSON (a number out of range)");
    }
    // Valid JSON may also be an array or a bare number. The next line tests for an object first,
    // so the iterator is followed only when the key was found.
    const auto format = json.is_object() ? json.find("format") : json.end();
    if (!json.is_object() || format == json.end() || *format != kFormat)
        throw BackupError(path + ": not a Varnello bus backup");
    // The integer test matters because the library compares numbers by value: 1.0 would otherwise
    // equal 1 and pass.
    const auto formatVersion = json.find("format_version");
    if (formatVersion == json.end() || !formatVersion->is_number_integer() ||
        *formatVersion != kFormatVersion)
        throw BackupError(path + ": a backup format this version does not read");
    BackupManifest manifest;
    manifest.time = TextField(json, "time", path);
    // A missing list becomes null here, which is no array, so it gets the same message as an empty
    // one.
    const nlohmann::json servos = json.value("servos", nlohmann::json());
    if (!servos.is_array() || servos.empty())
        throw BackupError(path + ": \"servos\" lists no servo");
    std::set<std::pair<std::string, int>> seen;
    for (std::size_t i = 0; i < servos.size(); ++i) {
        // Messages count servos from 1, so the entry at index 0 is "servo 1".
        const std::string where = path + ": servo " + std::to_string(i + 1);
        BackupServo servo = ServoOf(servos[i], where);
        if (!seen.insert({servo.port, servo.id}).second)
            throw BackupError(where + ": " + servo.port + " ID " + std::to_string(servo.id) +
                              " is listed twice");
        manifest.servos.push_back(std::move(servo));
    }
    return manifest;
}

// The short form for a caller that has notes to receive and no other option to set.
std::vector<BackupDifference> CheckBus(const std::string& folder, const BackupNotes& notes) {
    return CheckBus(folder, CheckOptions{{}, notes});
}

// Sends no parameter or offset write. An empty result means that each servo in the manifest was
// read and agrees with the backup; a servo that could not be read appears as a difference too.
std::vector<BackupDifference> CheckBus(const std::string& folder, const CheckOptions& options) {
    const BackupNotes& notes = options.notes;
    const LoadedBackup backup = LoadBackup(folder);
    const std::vector<PortGroup> groups = ByPort(backup.manifest, options.ports);
    std::vector<BackupDifference> differences;
    std::size_t done = 0;
    for (const PortGroup& group : groups) {
        const std::string& port = group.port;
        std::string unopened;
        const std::unique_ptr<Bus> bus = OpenBus(port, options.open, unopened);
        // Without a bus the identity stays empty; it is not used then, because the loop records
        // the servo as missing before it compares adapters.
        const PortIdentity found = bus ? LookUpPortIdentity(bus->DevicePath()) : PortIdentity{};
        for (const std::size_t i : group.entries) {
            const BackupServo& servo = backup.manifest.servos[i];
            // The count passed is that of the servos handled before this one. It advances only
            // inside this call, which is enough because nothing else reads it.
            if (options.progress)
                options.progress({BackupStep::Checking,
                                  port,
                                  {servo.id, servo.rate},
                                  done++,
                                  backup.manifest.servos.size()});
            if (notes)
                notes("checking " + port + " ID " + std::to_string(servo.id) +
                      AdapterNote(group, servo));
            // Each servo of a port that did not open gets its own entry, so the result names all
            // that could not be compared.
            if (!bus) {
                differences.push_back({servo, "SERVO", "missing (" + unopened + ")", "present"});
                continue;
            }
            // Another adapter's servo is not this one: its values would only mislead.
            if (!group.mapped && !AdapterMismatch(servo, port, found).empty()) {
                differences.push_back(
                    {servo, "ADAPTER", PortIdentityText(found), PortIdentityText(servo.adapter)});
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
            // The two lists are paired by index, so this relies on ParameterKeys giving the same
            // keys in the same order for any set. The bus's value comes before the backup's: 5 on
            // the bus and 7 in the file are recorded as "5", "7".
            for (std::size_t k = 0; k < was.size(); ++k)
                if (was[k].second != is[k].second)
                    differences.push_back({servo, was[k].first, std::to_string(is[k].second),
                                           std::to_string(was[k].second)});
            // The version and the offset are compared with the manifest's entry, not with the
            // parameter file.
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

const char* RestoreOutcomeText(RestoreOutcome outcome) {
    // There is no default case, so a compiler can warn when an outcome is added without a text; a
    // value without a case gets the last return.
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
    case RestoreOutcome::AdapterDiffers:
        return "adapter differs";
    case RestoreOutcome::OffsetDiffers:
        return "offset differs";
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
    // Answers two questions before anything is written: whether a servo replies at this ID and
    // rate, and whether it is of the version saved.
    const auto version = bus.ReadVersion(servo.id);
    if (!version) {
        // Tested before force, which can overrule a silent servo or another version but cannot
        // help on a line that is gone.
        if (LineGone(version.Status())) {
            lineGone = true;
            return {servo, RestoreOutcome::NotTouched, version.Text()};
        }
        // With force a failed version read does not end the restore: the write is tried, and its
        // own result decides the outcome.
        if (!force)
            return {servo, RestoreOutcome::Missing, version.Text()};
    } else if (*version != servo.version && !force) {
        return {servo, RestoreOutcome::VersionDiffers,
                "version " + std::to_string(*version) + " on the bus, " +
                    std::to_string(servo.version) + " in the backup"};
    }
    const auto written = bus.WriteParameters(servo.id, set, {true});
    if (!written) {
        // Set before the outcome is chosen, so the caller skips the rest of the port whichever of
        // the returns below is taken.
        lineGone = LineGone(written.Status());
        if (written.Status() == ServoStatus::GuardTestFailed)
            return {servo, RestoreOutcome::Refused, written.Text()};
        if (written.Status() == ServoStatus::ReadBackDiffers)
            return {servo, RestoreOutcome::ReadBackDiffers, written.Text()};
        // Comes after the two statuses with outcomes of their own and before the general case. A
        // line lost in the middle of a write must be reported as Interrupted; NotTouched would be
        // untrue of that servo.
        if (WriteUnderWay(written.Exchange()))
            return {servo, RestoreOutcome::Interrupted, written.Text()};
        return {servo, lineGone ? RestoreOutcome::NotTouched : RestoreOutcome::Failed,
                written.Text()};
    }
    // Clamp leaves a value unchanged just when it lies in the range, which is 190..250 by the
    // message below: 200 is writable, while 180 would come back as 190 and is not.
    const bool offsetWritable = servo.offset == offsets::kRange.Clamp(servo.offset);
    // The offset the write reports is compared first, so a servo that already has the right one
    // gets no second write.
    if (written->offset != servo.offset && offsetWritable) {
        const auto offset = bus.SetOffset(servo.id, servo.offset);
        if (!offset) {
            lineGone = LineGone(offset.Status());
            // The parameters are in the servo by now, so even a line that is gone makes this
            // Interrupted and not NotTouched.
            return {servo, RestoreOutcome::Interrupted,
                    "the parameters were written, the offset was not: " + offset.Text()};
        }
    } else if (written->offset != servo.offset) {
        // The servo now differs from the backup, so it is not "restored".
        return {servo, RestoreOutcome::OffsetDiffers,
                "the parameters were written; the offset " + std::to_string(servo.offset) +
                    " lies outside 190..250, which an offset write cannot set, and was left at " +
                    std::to_string(written->offset)};
    }
    return result;
}

} // namespace

std::vector<RestoreResult> RestoreBus(const std::string& folder, const RestoreOptions& options) {
    // This and the grouping can throw BackupError, and both come before the first port opens, so a
    // bad file or mapping leaves every servo as it was.
    const LoadedBackup backup = LoadBackup(folder);
    const std::vector<PortGroup> groups = ByPort(backup.manifest, options.ports);
    // Sized at once and filled by index, because the groups visit the entries port by port: with
    // ports A, B, A in the manifest the order is 0, 2, 1, yet the results keep the manifest's
    // order.
    std::vector<RestoreResult> results(backup.manifest.servos.size());
    std::size_t done = 0;
    for (const PortGroup& group : groups) {
        const std::string& port = group.port;
        std::string unopened;
        const std::unique_ptr<Bus> bus = OpenBus(port, options.open, unopened);
        const PortIdentity found = bus ? LookUpPortIdentity(bus->DevicePath()) : PortIdentity{};
        // Starts anew for each port, so a line that fails does not hold back the servos on the
        // others.
        bool lineGone = false;
        for (const std::size_t i : group.entries) {
            const BackupServo& servo = backup.manifest.servos[i];
            // Counted before any servo is skipped, so the progress of a later one still takes the
            // skipped ones into account.
            const std::size_t before = done++;
            if (!bus || lineGone) {
                results[i] = {servo, RestoreOutcome::NotTouched,
                              bus ? "the line " + port + " failed before it" : unopened};
                continue;
            }
            // Either a mapping or force drops the comparison of adapters; force also overrules the
            // version test in RestoreServo.
            if (!group.mapped && !options.force) {
                if (std::string why = AdapterMismatch(servo, port, found); !why.empty()) {
                    results[i] = {servo, RestoreOutcome::AdapterDiffers, why};
                    continue;
                }
            }
            if (options.progress)
                options.progress(
                    {BackupStep::Restoring, port, {servo.id, servo.rate}, before, results.size()});
            if (options.notes)
                options.notes("restoring " + port + " ID " + std::to_string(servo.id) + " from " +
                              servo.file + AdapterNote(group, servo));
            // The call sets lineGone through its reference, and the entries left on this port are
            // then recorded as not touched without being tried.
            results[i] = RestoreServo(*bus, servo, backup.sets[i], options.force, lineGone);
        }
    }
    return results;
}

} // namespace varnello
