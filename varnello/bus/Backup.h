// Backup, check and restore of every servo on one or more buses. A backup is a folder: one
// parameter file (*.VXR, the window's own format) per servo, named by port and ID, and bus.json,
// the manifest that says where each servo was (port, ID, rate), its version and offset, and when.
//
// A backup never replaces another: the folder must hold no manifest and no parameter file. A
// restore writes each servo through the guard test and reads it back; a servo that is missing at
// its address, or whose version differs from the backup's, is refused (nothing written to it)
// unless forced. Where the system names the adapter behind a port (see PortIdentity.h), the backup
// records it, and a restore refuses a servo whose port now leads to another adapter unless forced
// or the port is mapped to another. When a line fails during a restore, the results say which
// servos were written, which write was under way (its outcome unknown) and which servos were not
// touched.
#pragma once

#include "varnello/bus/Bus.h"
#include "varnello/platform/PortIdentity.h"

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnello {

// The folder cannot be used, or the backup in it cannot be read. Nothing on a bus was written.
class BackupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BackupServo {
    std::string port; // as given to the backup ("COM3", "/dev/ttyUSB0")
    int id = 0;
    std::int32_t rate = 115200;
    std::int32_t version = 0;
    std::int32_t offset = 0;
    std::string file; // the parameter file's name in the folder
    // The adapter the port led to; empty where the system names none (a pseudo-terminal), and in
    // a backup taken before adapters were recorded.
    PortIdentity adapter;

    bool operator==(const BackupServo&) const = default;
};

struct BackupManifest {
    std::string time; // when it was taken, UTC, "2026-12-16T17:02:03Z"
    std::vector<BackupServo> servos;

    bool operator==(const BackupManifest&) const = default;
};

// Progress notes for a person watching ("scanning COM3 at 115200 bit/s"); may be empty.
using BackupNotes = std::function<void(const std::string&)>;

// What a backup, check or restore is doing, for a progress display.
enum class BackupStep {
    Scanning,  // probing `servo` (its ID at its rate)
    Saving,    // reading and saving `servo`, which the scan found
    Checking,  // comparing `servo` with the backup
    Restoring, // writing `servo` back
};

// Where a backup, check or restore stands, just before each step. A backup counts the scan's
// probes over every port (a port that does not open, or a rate it refuses, counts as probed, so
// `done` may leap, and a servo's save counts none); a check and a restore count the backup's
// servos.
struct BackupProgress {
    BackupStep step = BackupStep::Scanning;
    std::string port;
    ServoAddress servo;
    std::size_t done = 0;
    std::size_t total = 0;
};

// Called on the calling thread before each step. An exception from it ends the run and comes out
// of the call: each bus is closed, and a backup's folder keeps the files saved so far, without
// the manifest.
using BackupProgressHook = std::function<void(const BackupProgress&)>;

// Opens the bus a port name leads to, or throws PortError. Empty: a Bus on the named port. A
// program gives its own to back up or restore a bus that is no port, such as a SimulatedBus.
using BusOpener = std::function<std::unique_ptr<Bus>(const std::string& port)>;

struct BackupOptions {
    ScanOptions scan; // its own progress hook is not called: `progress` is
    BackupNotes notes;
    BusOpener open = {};
    BackupProgressHook progress = {};
};

struct BackupReport {
    BackupManifest manifest;
    std::vector<std::string> failures; // a port that did not open, a rate the port refused, a line
                                       // that failed, a servo that answered the scan but whose
                                       // memory could not be read (not in the backup)
    std::size_t unopened = 0;          // how many of the failures are ports that did not open
};

// Scans each port and saves every servo found. A port given twice, or by two names that lead to
// one device (a by-id link and its target), is backed up once. Throws BackupError when the folder
// already holds a backup or cannot be written, and when no port was given.
BackupReport BackupBus(const std::string& folder, const std::vector<std::string>& ports,
                       const BackupOptions& options = {});

// The manifest of the backup in `folder`, every entry checked. Throws BackupError.
BackupManifest ReadBackupManifest(const std::string& folder);

// The manifest in `text`, bus.json's content, every entry checked: whole numbers within their
// ranges, names without NUL bytes, each port and ID once. `where` begins each error's text.
// Throws BackupError.
BackupManifest ParseBackupManifest(const std::string& text, const std::string& where = "bus.json");
// The manifest as bus.json holds it.
std::string BackupManifestText(const BackupManifest& manifest);
// The backup's outcome as one JSON object on one line, for a program that reports it as JSON:
// "folder", "time", "servos" (each as bus.json records it, without the adapter) and "failures".
std::string BackupReportJson(const std::string& folder, const BackupReport& report);

// The backup's port and the port its servos are on now, for adapters that came up under other
// names. A mapped port's adapter is not compared with the backup's.
using PortMap = std::map<std::string, std::string>;

// A servo of the backup, and what the bus shows that differs (the field as the parameter file
// names it, or SERVO for one that does not answer, VERSION and OFFSET).
struct BackupDifference {
    BackupServo servo;
    std::string field;
    std::string busValue; // "missing" for a servo that does not answer
    std::string backupValue;
};

// Compares the bus with the backup, writing nothing. Throws BackupError for an unreadable backup;
// a port that does not open makes each of its servos a SERVO difference with the reason.
std::vector<BackupDifference> CheckBus(const std::string& folder, const BackupNotes& notes = {});

struct CheckOptions {
    PortMap ports;
    BackupNotes notes;
    BusOpener open = {};
    BackupProgressHook progress = {};
};
// The same, with the backup's ports mapped to others. Throws BackupError also for a mapping that
// names a port the backup lacks, or that puts two servos of one ID on one port.
std::vector<BackupDifference> CheckBus(const std::string& folder, const CheckOptions& options);

enum class RestoreOutcome {
    Restored,        // written, and the read-back shows the backup's values
    Missing,         // nothing answered at its ID and rate: nothing written
    VersionDiffers,  // another version than the backup's: nothing written
    Refused,         // the memory fails the guard test: nothing written
    Failed,          // the line or servo failed before the write: nothing written
    Interrupted,     // the line failed while the write was under way: the servo's state is unknown
    ReadBackDiffers, // written, but the read-back shows other values
    NotTouched,      // not reached: its port did not open, or its line failed earlier
    AdapterDiffers,  // its port leads to another adapter than the backup's: nothing written
    OffsetDiffers,   // written, but the backup's offset lies outside what an offset write sets
};

// "restored", "missing", ..., as the summary prints it.
const char* RestoreOutcomeText(RestoreOutcome outcome);

struct RestoreResult {
    BackupServo servo;
    RestoreOutcome outcome = RestoreOutcome::NotTouched;
    std::string detail; // why, in English; empty for Restored
};

struct RestoreOptions {
    bool force = false; // write also to a servo that is missing, of another version or on another
                        // adapter
    PortMap ports;      // the backup's ports that are under other names now
    BackupNotes notes;
    BusOpener open = {};
    BackupProgressHook progress = {};
};

// Restores every servo of the backup, port by port, in the manifest's order. Throws BackupError
// for an unreadable backup or a mapping that does not fit it (before anything is written).
std::vector<RestoreResult> RestoreBus(const std::string& folder,
                                      const RestoreOptions& options = {});

} // namespace varnello
