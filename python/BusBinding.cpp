/*
 * Makes Bus usable from Python: opening and closing, properties, scan, detect and the calls by ID.
 * A call follows one path: its arguments become C++ values while the GIL is held, the bus work
 * runs without it, and the result turns into Python objects or an exception once it is held again.
 * That order is the rule to keep when adding a call, since Python objects may be touched only with
 * the GIL. BindBus creates the class first and hands it to BindServoCalls, which adds the calls
 * that name a servo.
 */
#include "python/Bindings.h"
#include "python/Errors.h"
#include "python/Support.h"
#include "varnello/bus/Bus.h"

#include <chrono>
#include <optional>
#include <pybind11/stl.h>
#include <vector>

namespace py = pybind11;

namespace varnello::python {

namespace {

using std::chrono::milliseconds;

// An empty optional becomes None, so a missing reading stays distinct from a reading of 0. Both
// branches are wrapped as py::object because the conditional needs one common type.
py::object OptionalInt(const std::optional<std::int32_t>& value) {
    return value ? py::object(py::int_(*value)) : py::object(py::none());
}

// Creates Python objects, so it must run with the GIL held; its callers reach it after the bus
// call has returned.
py::object LiveRecord(const LiveValues& live) {
    return Record("LiveValues")(OptionalInt(live.position), OptionalInt(live.stretch),
                                OptionalInt(live.speed));
}

// The version decides for both memory fields: a servo 3 found at 115200 with version -1 gives (3,
// 115200, None, None), because its slave flag would be as unknown as its version.
py::object FoundRecord(const FoundServo& servo) {
    // -1: the servo answered the probe, but its memory could not be read.
    const bool read = servo.version >= 0;
    return Record("FoundServo")(servo.address.id, servo.address.bitRate,
                                read ? py::object(py::int_(servo.version)) : py::none(),
                                read ? py::object(py::bool_(servo.slave)) : py::none());
}

// For a slave the live field is None and servo.live is not looked at, so a caller cannot take
// unset values for readings.
py::object DetectedRecord(const DetectedServoInfo& servo) {
    return Record("DetectedServo")(servo.address.id, servo.address.bitRate, servo.version,
                                   servo.parameters, servo.slave,
                                   servo.slave ? py::none() : LiveRecord(servo.live));
}

// The IDs and rates arrive as C++ copies of the Python lists, so the search itself needs no Python
// object and can run without the GIL. A failed Result raises before the list is built: the caller
// gets the whole list or an exception.
py::list Scan(Bus& bus, std::optional<std::vector<int>> ids,
              std::optional<std::vector<std::int32_t>> rates, std::optional<double> timeout) {
    // Built before the GIL is released, from the arguments alone; the lambda below then refers to
    // this finished value.
    const ScanOptions options = ScanOptionsFrom(ids, rates, timeout);
    std::vector<FoundServo> found = ValueOrRaise(Released([&] { return bus.Scan(options); }));
    py::list servos;
    for (const FoundServo& servo : found)
        servos.append(FoundRecord(servo));
    return servos;
}

// Path and time-out are converted before the port is opened, so an argument that cannot be
// converted raises with no port to close again.
std::unique_ptr<Bus> OpenBus(const py::object& port, std::int32_t rate,
                             std::optional<double> timeout) {
    const std::string path = PathText(port);
    const std::optional<milliseconds> wait =
        timeout ? std::optional(Milliseconds(*timeout)) : std::nullopt;
    // A PortError thrown by the constructor passes through here as a C++ exception; the translator
    // registered in Errors.cpp turns it into the Python one.
    std::unique_ptr<Bus> bus = Released([&] { return std::make_unique<Bus>(path, rate); });
    if (wait)
        bus->SetTimeout(*wait);
    // Set before the bus is handed to Python, so that the first call a script makes already has
    // the check that lets a signal end its wait.
    bus->SetWaitCheck(PythonSignalRaised, kSignalCheckEvery);
    return bus;
}

// A function without the GIL, for the properties: even reading one waits while another thread's
// call holds the bus.
template <class F> py::cpp_function Unlocked(F&& f) {
    // The guard covers the body of `f` alone: pybind11 converts the arguments before it and the
    // returned value after it, both with the GIL. So `f` must take and return plain C++ values and
    // touch no Python object.
    return py::cpp_function(std::forward<F>(f), py::call_guard<py::gil_scoped_release>());
}

// Returns the class object so that BindServoCalls can go on adding methods to the same Python
// type.
py::class_<Bus> BindBusClass(py::module_& m) {
    return py::class_<Bus>(m, "Bus", R"(One serial bus of QLX 3.0 servos, its port open.

Each call names the servo by its ID (0 to 31) and returns the value; a failure raises ServoError
(or one of its subclasses) with the status and one English line saying what went wrong. A call
waits for the servo without holding the GIL, so other Python threads run meanwhile. A bus may be
shared between threads: their calls take turns on the line.

Ctrl+C (or any signal handler that raises) ends a call that waits on the line within a fraction
of a second: the call raises KeyboardInterrupt and the bus is closed, since the servo may still
answer what was sent; open the bus again to go on. close() from another thread ends a waiting
call at once, and that call raises LineError (PORT_CLOSED).

    with varnello.Bus("/dev/ttyUSB0", rate=115200) as bus:
        print(bus.read_parameters(1))
)")
        .def(py::init(&OpenBus), py::arg("port"), py::arg("rate") = 115200,
             py::arg("timeout") = py::none(),
             "Opens `port`, a device path ('/dev/ttyUSB0') or a name the port list shows "
             "('COM3', also the names VARNELLO_PORTS gives), at `rate` (115200, 625000 or "
             "1250000 bit/s). `timeout` is how long each exchange waits for its answer, in "
             "seconds (1.0 unless given). Raises PortError when the port does not open, "
             "ValueError for a rate or time-out out of range.")
        .def(
            "__enter__", [](py::object self) { return self; }, "Gives the bus itself.")
        .def(
            "__exit__",
            [](Bus& bus, py::args) {
                // The three exception arguments of the with statement are ignored and nothing is
                // returned. Python reads that None as false, so an exception raised inside the
                // block goes on to the caller after the port is closed.
                py::gil_scoped_release release;
                bus.Close();
            },
            "Closes the port.")
        .def("close", &Bus::Close, py::call_guard<py::gil_scoped_release>(),
             "Closes the port; every later call raises LineError. Closing twice is harmless. "
             "From another thread it ends a call that waits on the line at once, and that call "
             "raises LineError (a scan too, never with the servos found so far).")
        .def("__repr__",
             [](py::object self) {
                 // `self` comes in as a Python object, not as a Bus, so that the text below can
                 // name the actual Python type: a SimulatedBus shows its own name. The cast needs
                 // the GIL and therefore stands before the release.
                 const Bus& bus = self.cast<const Bus&>();
                 std::int32_t rate = 0;
                 bool open = false;
                 {
                     // Both wait for a call in progress on another thread.
                     py::gil_scoped_release release;
                     // Both results go into locals outside this block, because the text can be put
                     // together only after the block has ended and the GIL is held again.
                     rate = bus.BitRate();
                     open = bus.IsOpen();
                 }
                 // From here on Python is called again, for the type's name and for quoting the
                 // port as a Python string.
                 return "<varnello." + std::string(py::str(py::type::of(self).attr("__name__"))) +
                        " port=" + std::string(py::repr(py::str(bus.Port()))) +
                        " rate=" + std::to_string(rate) + (open ? " open>" : " closed>");
             })
        .def_property_readonly("port", &Bus::Port, "The port as given.")
        .def_property_readonly("device_path", &Bus::DevicePath, "The device path it opened.")
        .def_property_readonly("is_open", Unlocked([](const Bus& bus) { return bus.IsOpen(); }),
                               "False once the bus is closed.")
        .def_property("bit_rate", Unlocked([](const Bus& bus) { return bus.BitRate(); }),
                      Unlocked([](Bus& bus, std::int32_t rate) { bus.SetBitRate(rate); }),
                      "The rate the calls by ID use, in bit/s; setting it changes the rate of "
                      "the calls after it (ValueError for a rate other than 115200, 625000 or "
                      "1250000).")
        .def_property(
            "timeout", Unlocked([](const Bus& bus) {
                // The count is made a double before the division: 1500 ms gives 1.5, where
                // whole-number division would give 1.
                return static_cast<double>(bus.Timeout().count()) / 1000;
            }),
            [](Bus& bus, double seconds) {
                // This setter does not use Unlocked because the conversion should run while the
                // GIL is still held; only the call on the bus goes without it.
                const milliseconds timeout = Milliseconds(seconds);
                py::gil_scoped_release release;
                bus.SetTimeout(timeout);
            },
            "How long each exchange waits for its answer, in seconds (0.001 to 60).")
        .def("scan", &Scan, py::arg("ids") = py::none(), py::arg("rates") = py::none(),
             py::arg("timeout") = py::none(),
             "Tries every ID of `ids` (None: 0 to 31) at every rate of `rates` (None: all three) "
             "by a stretch read, which changes nothing, waiting `timeout` seconds for each (None: "
             "as long as the echo tells, about 25 ms for a silent ID). Gives a FoundServo for each "
             "that answered. The bus keeps its rate.")
        .def(
            "detect",
            [](Bus& bus) {
                // Read from the inside out: the search runs without the GIL, a failure raises, and
                // only a success reaches DetectedRecord, which creates Python objects.
                return DetectedRecord(ValueOrRaise(Released([&] { return bus.Detect(); })));
            },
            "Finds the one servo on the line: its rate (the ID read at each rate in turn), ID, "
            "version, parameters and, unless it is a slave, its live values (DetectedServo). "
            "The bus takes the servo's rate. Use it with one servo connected.");
}

// A call of the bus as Python sees it: the arguments, the call without the GIL, and the Result's
// value or the exception for its failure.
template <auto Method, class... Args> auto Plain() {
    // The method is a template argument, so the lambda captures nothing and each binding is its
    // own function. Args is spelled out at each use and fixes the C++ types pybind11 converts to:
    // Plain<&Bus::Move, int, std::int32_t>() gives a function of (Bus&, int, std::int32_t). The
    // inner lambda may hold the arguments by reference because it has finished before this one
    // returns.
    return [](Bus& bus, Args... args) {
        return ValueOrRaise(Released([&] { return (bus.*Method)(args...); }));
    };
}

// The calls by ID, each one exchange or a few.
void BindServoCalls(py::class_<Bus>& bus) {
    // One argument name shared by the calls below, so that each of them accepts id= as a keyword.
    const py::arg id("id");
    bus.def("read_parameters", Plain<&Bus::ReadParameters, int>(), id,
            "Reads the parameter memory of servo `id` (Parameters).")
        .def(
            "read_image",
            [](Bus& b, int servo) { return py::bytes(Plain<&Bus::ReadImage, int>()(b, servo)); },
            id,
            "Reads the parameter memory of servo `id` as it came: 58 bytes, one nibble (0 to 15) "
            "in each.")
        .def(
            "write_parameters",
            [](Bus& b, int servo, const ParameterSet& set, bool verify) {
                // Written out instead of using Plain, because the Python flag has to be wrapped in
                // WriteOptions before the method can take it.
                return ValueOrRaise(
                    Released([&] { return b.WriteParameters(servo, set, WriteOptions{verify}); }));
            },
            id, py::arg("params"), py::arg("verify") = true,
            "Writes `params` into a fresh read of servo `id`'s memory, everything else (the offset "
            "too) as the servo has it. The memory must pass the guard test first, or nothing is "
            "written (GUARD_TEST_FAILED). With `verify` the memory is read back and compared "
            "(READ_BACK_DIFFERS). Gives the parameters the servo holds afterwards. Takes half a "
            "second after the write, while the servo stores it.")
        .def("move", Plain<&Bus::Move, int, std::int32_t>(), id, py::arg("position"),
             "Moves the output to `position` (0 to 16383; 7500 is the centre). Gives the "
             "position the output stood at when the command arrived, not where it goes.")
        .def("read_position", Plain<&Bus::ReadPosition, int>(), id,
             "Frees the output (it no longer holds a position) and gives where it stands.")
        .def("read_version", Plain<&Bus::ReadVersion, int>(), id,
             "Reads the version number from the memory.")
        .def(
            "read_live",
            [](Bus& b, int servo) { return LiveRecord(Plain<&Bus::ReadLive, int>()(b, servo)); },
            id,
            "Position, stretch and speed as the live commands report them (LiveValues). The "
            "position read frees the output.")
        .def("write_stretch", Plain<&Bus::WriteStretch, int, std::int32_t>(), id,
             py::arg("stretch"), "Sets the live stretch (1 to 127); the memory keeps its own.")
        .def("write_speed", Plain<&Bus::WriteSpeed, int, std::int32_t>(), id, py::arg("speed"),
             "Sets the live speed (1 to 127); the memory keeps its own.")
        .def("set_id", Plain<&Bus::SetId, int>(), py::arg("new_id"),
             "Every servo on the line takes `new_id` (0 to 31): connect only the servo to "
             "change. Sent at the bus's rate.")
        .def("set_rate", Plain<&Bus::SetRate, int, std::int32_t>(), id, py::arg("rate"),
             "Stores the code of `rate` in servo `id`'s memory; once it has answered, the servo "
             "answers at `rate` only. The bus keeps its rate: set `bit_rate` to reach it again.")
        .def("read_offset", Plain<&Bus::ReadOffset, int>(), id, "Reads the offset byte.")
        .def("set_offset", Plain<&Bus::SetOffset, int, std::int32_t>(), id, py::arg("offset"),
             "Writes the offset (190 to 250); gives what was written.")
        .def("step_offset", Plain<&Bus::StepOffset, int, int>(), id, py::arg("direction"),
             "Steps the offset by `direction` (+1 or -1), staying within 190 to 250; gives what "
             "was written.");
}

} // namespace

// Has to run before BindSimulatedBus, which names Bus as its base class: pybind11 refuses a base
// type that is not registered yet.
void BindBus(py::module_& m) {
    py::class_<Bus> bus = BindBusClass(m);
    BindServoCalls(bus);
}

} // namespace varnello::python
