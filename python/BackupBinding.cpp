/*
 * Gives Python the calls that back up, check and restore the servos on a bus and read a backup's
 * manifest. Every call takes the same path: the Python arguments become plain C++ values, the bus
 * or file work runs inside Released without the GIL, and the C++ result is turned into Python
 * records once the GIL is held again. That order must stay, since Python objects may be touched
 * only under the GIL. The one way back into Python during the work is the notes callback, which
 * takes the GIL for itself.
 */
#include "python/Bindings.h"
#include "python/Errors.h"
#include "python/Support.h"
#include "varnello/bus/Backup.h"

#include <optional>
#include <pybind11/stl.h>
#include <string>
#include <vector>

namespace py = pybind11;

namespace varnello::python {

namespace {

// One port given alone is taken as a list of one; a string is never split into letters.
std::vector<std::string> PortList(const py::object& ports) {
    // The isinstance test of os.PathLike accepts any object with __fspath__, so a pathlib.Path
    // counts as one port too, although it cannot be iterated.
    const py::object pathLike = py::module_::import("os").attr("PathLike");
    if (py::isinstance<py::str>(ports) || py::isinstance<py::bytes>(ports) ||
        py::isinstance(ports, pathLike))
        return {PathText(ports)};
    // Any iterable serves here, a tuple or a generator as well as a list. Order and duplicates are
    // kept, and an empty one gives an empty list; an object that cannot be iterated, None
    // included, raises TypeError.
    std::vector<std::string> list;
    for (const py::handle port : ports)
        list.push_back(PathText(port));
    return list;
}

// The notes reach Python with the GIL taken again; an exception raised there (Ctrl-C too) ends
// the call between two servos and reaches the caller.
BackupNotes Notes(const py::object& notes) {
    if (notes.is_none())
        return {};
    // The lambda owns a reference to the callable, so it must be made and destroyed under the GIL;
    // the callers keep their options outside the Released call. `acquire` comes first in the body
    // so that the argument made from `text` and the discarded return value are also dropped while
    // the GIL is held.
    return [notes](const std::string& text) {
        py::gil_scoped_acquire acquire;
        notes(text);
    };
}

// The values go to the Python class by position, so their order here must match the order in which
// that class takes them; the same holds for the other records below.
py::object ServoRecord(const BackupServo& s) {
    const py::object adapter =
        Record("Adapter")(s.adapter.byId, s.adapter.serial, s.adapter.instance);
    return Record("BackupServo")(s.port, s.id, s.rate, s.version, s.offset, s.file, adapter);
}

// {old port: new port}; None is no mapping.
PortMap PortMapFrom(const py::object& ports) {
    // py::dict converts as Python's dict() does, so a list of pairs such as [("COM3", "COM5")] is
    // taken too. Two keys that give the same text, say a str and a Path, fall together and the
    // later one wins.
    PortMap map;
    if (ports.is_none())
        return map;
    for (const auto& [from, to] : py::cast<py::dict>(ports))
        map[PathText(py::reinterpret_borrow<py::object>(from))] =
            PathText(py::reinterpret_borrow<py::object>(to));
    return map;
}

// Needs the GIL, so callers run it on the result of Released, never inside it. The servos keep the
// manifest's order and end in a tuple, which Python code cannot alter.
py::object ManifestRecord(const BackupManifest& manifest) {
    py::list servos;
    for (const BackupServo& servo : manifest.servos)
        servos.append(ServoRecord(servo));
    return Record("BackupManifest")(manifest.time, py::tuple(servos));
}

py::object Backup(const py::object& folder, const py::object& ports,
                  std::optional<std::vector<int>> ids,
                  std::optional<std::vector<std::int32_t>> rates, std::optional<double> timeout,
                  const py::object& notes) {
    // Everything the lambda below uses is converted here, so a bad argument raises before any port
    // is scanned. The lambda captures these locals by reference, which holds because Released
    // returns its result before they go.
    const std::string path = PathText(folder);
    BackupOptions options;
    options.scan = ScanOptionsFrom(ids, rates, timeout);
    options.notes = Notes(notes);
    const std::vector<std::string> portList = PortList(ports);
    const BackupReport report = Released([&] { return BackupBus(path, portList, options); });
    return Record("BackupReport")(ManifestRecord(report.manifest),
                                  py::tuple(py::cast(report.failures)));
}

py::list Check(const py::object& folder, const py::object& notes, const py::object& ports) {
    const std::string path = PathText(folder);
    const CheckOptions options{PortMapFrom(ports), Notes(notes)};
    const auto differences = Released([&] { return CheckBus(path, options); });
    // An empty list means that no difference was found.
    py::list list;
    for (const BackupDifference& d : differences)
        list.append(
            Record("BackupDifference")(ServoRecord(d.servo), d.field, d.busValue, d.backupValue));
    return list;
}

py::list Restore(const py::object& folder, bool force, const py::object& notes,
                 const py::object& ports) {
    RestoreOptions options;
    options.force = force;
    options.ports = PortMapFrom(ports);
    options.notes = Notes(notes);
    const std::string path = PathText(folder);
    const auto results = Released([&] { return RestoreBus(path, options); });
    // The list is built only after RestoreBus has returned. When an exception from `notes` ends
    // the restore, the caller therefore gets no results, not even for the servos already dealt
    // with.
    py::list list;
    for (const RestoreResult& r : results)
        list.append(Record("RestoreResult")(ServoRecord(r.servo), r.outcome, r.detail));
    return list;
}

} // namespace

void BindBackup(py::module_& m) {
    py::enum_<RestoreOutcome>(m, "RestoreOutcome", "What a restore did to one servo.")
        .value("RESTORED", RestoreOutcome::Restored,
               "written, and the read-back shows the backup's values")
        .value("MISSING", RestoreOutcome::Missing,
               "nothing answered at its ID and rate: nothing written")
        .value("VERSION_DIFFERS", RestoreOutcome::VersionDiffers,
               "another version than the backup's: nothing written")
        .value("REFUSED", RestoreOutcome::Refused,
               "the memory fails the guard test: nothing written")
        .value("FAILED", RestoreOutcome::Failed,
               "the line or servo failed before the write: nothing written")
        .value("INTERRUPTED", RestoreOutcome::Interrupted,
               "the line failed while the write was under way: the servo's state is unknown")
        .value("READ_BACK_DIFFERS", RestoreOutcome::ReadBackDiffers,
               "written, but the read-back shows other values")
        .value("NOT_TOUCHED", RestoreOutcome::NotTouched,
               "not reached: its port did not open, or its line failed earlier")
        .value("ADAPTER_DIFFERS", RestoreOutcome::AdapterDiffers,
               "its port leads to another adapter than the backup's: nothing written")
        .value("OFFSET_DIFFERS", RestoreOutcome::OffsetDiffers,
               "written, but the backup's offset lies outside what an offset write sets")
        .def_property_readonly(
            "text", [](RestoreOutcome outcome) { return std::string(RestoreOutcomeText(outcome)); },
            "The outcome in English, e.g. 'version differs'.");

    // The py::arg names are matched to the C++ parameters by position, so both lists must change
    // together. None becomes an empty optional for `ids`, `rates` and `timeout`. Unlike `ports`, a
    // single number is not taken as a list of one: ids=[3] works, ids=3 raises TypeError.
    m.def("backup", &Backup, py::arg("folder"), py::arg("ports"), py::arg("ids") = py::none(),
          py::arg("rates") = py::none(), py::arg("timeout") = py::none(),
          py::arg("notes") = py::none(),
          "Scans each of `ports` (a port, or a list of them) for the IDs `ids` at the rates "
          "`rates` (None: all), waiting `timeout` seconds for each (None: as long as the echo "
          "tells), and saves every servo found "
          "into `folder`: one parameter file each and the manifest bus.json. The folder must hold "
          "no backup yet. Gives a BackupReport: the manifest and the failures (a port that did "
          "not open, a servo whose memory could not be read). `notes`, if given, is called with "
          "each progress line. Raises BackupError when the folder cannot be used.");
    m.def(
        "read_backup",
        [](const py::object& folder) {
            const std::string path = PathText(folder);
            return ManifestRecord(Released([&] { return ReadBackupManifest(path); }));
        },
        py::arg("folder"),
        "The manifest of the backup in `folder` (BackupManifest), every entry checked. Raises "
        "BackupError.");
    m.def("check", &Check, py::arg("folder"), py::arg("notes") = py::none(),
          py::arg("ports") = py::none(),
          "Compares the servos on the buses with the backup in `folder`, writing nothing. Gives a "
          "BackupDifference for each value that differs (SERVO for a servo that does not answer "
          "or whose port does not open, ADAPTER for a port that leads to another adapter than "
          "the backup's). `ports`, a dict {backup's port: port now}, names ports whose servos "
          "are under another name now. Raises BackupError for an unreadable backup.");
    // The second positional argument is `force` here but `notes` in check, and the mapping comes
    // fourth instead of third, so passing these by keyword avoids a mix-up.
    m.def("restore", &Restore, py::arg("folder"), py::arg("force") = false,
          py::arg("notes") = py::none(), py::arg("ports") = py::none(),
          "Writes the backup in `folder` back into its servos, port by port, each through the "
          "guard test and read back. A servo missing at its address, of another version, or on "
          "a port that leads to another adapter than the backup recorded, is left alone unless "
          "`force`. `ports`, a dict {backup's port: port now}, restores the servos of a port "
          "through another (its adapter is then not compared). Gives a RestoreResult for each "
          "servo of the backup. Raises BackupError for an unreadable backup or a mapping that "
          "does not fit it, before anything is written. An exception raised by `notes` ends the "
          "restore before the next servo.");
}

} // namespace varnello::python
