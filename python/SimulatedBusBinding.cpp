// SimulatedBus for Python: the simulated line inside the program, with the servos on it, their
// plugs and power, their faults, and the adapter (wire time, latency timer, adapter faults). A
// servo is described as varnello-sim's --servo and its control socket's add describe one: ID,
// rate, fault names, slave, version, answer delay and memory.
#include "python/Bindings.h"
#include "python/Support.h"
#include "varnello/bus/SimulatedBus.h"
#include "varnello/simulated/SimulatedLine.h"
#include "varnello/simulated/SimulatedLineOptions.h"
#include "varnello/simulated/SimulatedServo.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <pybind11/stl.h>
#include <sstream>
#include <string>
#include <vector>

namespace py = pybind11;

namespace varnello::python {

namespace {

using Clock = SimulatedServo::Clock;

// The fault switches by their Python names (the command line's, "_" for "-"), in the order the
// faults dict gives them.
struct FaultName {
    std::string name;
    bool ServoFaults::*flag;
};
// Filled on the first call and kept for the rest of the program, so references to it stay valid.
// It follows the order of ServoFaultNames(), and a fault added there appears here without a
// change.
const std::vector<FaultName>& PythonFaultNames() {
    static const std::vector<FaultName> names = [] {
        std::vector<FaultName> all;
        for (const ServoFaultName& fault : ServoFaultNames()) {
            std::string name(fault.name);
            // Turns "short-reply" into "short_reply", the same change Normalised makes to a name
            // given by the caller, so the two can be compared directly.
            std::replace(name.begin(), name.end(), '-', '_');
            all.push_back({std::move(name), fault.flag});
        }
        return all;
    }();
    return names;
}

// What a servo to plug in is made of.
struct ServoShape {
    int id = 1;
    std::int32_t rate = 115200;
    // Holds the answer delay too, which ShapeOf fills in from a separate argument.
    ServoFaults faults;
    bool slave = false;
    // Empty means MakeServo leaves the version as the new servo, or its memory, has it.
    std::optional<int> version;
    // Empty means that no memory write is made when the servo is built.
    std::optional<SimulatedServo::Image> memory;
};

// The name Python shows for the value's type, such as "float", for the error messages below.
std::string TypeName(const py::handle& value) {
    return py::str(py::type::of(value).attr("__name__"));
}

// An int that is not a bool, named `what` in the error.
long long IntOf(const py::handle& value, const std::string& what) {
    // A Python bool is also an int, so without the second test True would pass as ID 1.
    if (!py::isinstance<py::int_>(value) || py::isinstance<py::bool_>(value))
        throw py::type_error(what + " is an int, not " + TypeName(value));
    return value.cast<long long>();
}

// Stricter than the switches of Parameters: 0 and 1 are refused here with a TypeError.
bool BoolOf(const py::handle& value, const std::string& what) {
    if (!py::isinstance<py::bool_>(value))
        throw py::type_error(what + " is True or False, not " + TypeName(value));
    return value.cast<bool>();
}

// Takes whole numbers as well as floats. Infinity and NaN are floats and get through, so each
// caller has to test for a finite value and its own range.
double SecondsOf(const py::handle& value, const std::string& what) {
    if (!(py::isinstance<py::int_>(value) || py::isinstance<py::float_>(value)) ||
        py::isinstance<py::bool_>(value))
        throw py::type_error(what + " is a number of seconds, not " + TypeName(value));
    return value.cast<double>();
}

int IdOf(const py::handle& value) {
    const long long id = IntOf(value, "a servo's ID");
    // Tested on the long long, before the value is narrowed to an int.
    if (id < 0 || id > 31)
        throw py::value_error("a servo's ID is 0 to 31, not " + std::to_string(id));
    return static_cast<int>(id);
}

std::int32_t RateOf(const py::handle& value, const std::string& what) {
    const long long rate = IntOf(value, what);
    // The bounds come first so that the cast keeps the value: 4295082496 is 2^32 + 115200 and
    // could otherwise wrap round to 115200 and pass as a valid rate.
    if (rate < 0 || rate > 100'000'000 ||
        !SimulatedServo::IsValidRate(static_cast<std::int32_t>(rate)))
        throw py::value_error(what + " is 115200, 625000 or 1250000 bit/s, not " +
                              std::to_string(rate));
    return static_cast<std::int32_t>(rate);
}

// Fault names as the faults dict gives them; varnello-sim's spelling, with "-" for "_", is taken
// too, so that a --servo item reads the same here.
std::string Normalised(std::string name) {
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// A str, or an iterable of them (a lone str is one name, not its letters).
std::vector<std::string> NamesOf(const py::handle& value, const std::string& what) {
    // None stands for no names, the same as an empty list.
    if (value.is_none())
        return {};
    // Must come before the iterable test, since a str is iterable too and "silent" would fall
    // apart into six letters.
    if (py::isinstance<py::str>(value))
        return {value.cast<std::string>()};
    // Bytes and dicts are iterable as well, but would yield ints and keys; refusing them here
    // gives an error that names the real mistake.
    if (!py::isinstance<py::iterable>(value) || py::isinstance<py::bytes>(value) ||
        py::isinstance<py::dict>(value))
        throw py::type_error(what + " are a str or a list of str, not " + TypeName(value));
    std::vector<std::string> names;
    for (const py::handle item : value) {
        if (!py::isinstance<py::str>(item))
            throw py::type_error(what + " are a str or a list of str, not a list holding " +
                                 TypeName(item));
        names.push_back(item.cast<std::string>());
    }
    return names;
}

// Built from the table, so the error message that uses it keeps up with the faults there are.
std::string FaultList() {
    std::string list;
    for (const FaultName& fault : PythonFaultNames())
        list += (list.empty() ? "" : ", ") + fault.name;
    return list;
}

// Switches faults on and leaves the others as they are; a name given twice has the same effect as
// once. An unknown name raises and is quoted as the caller wrote it, before normalising.
void AddFaults(ServoFaults& faults, const py::handle& value) {
    for (const std::string& given : NamesOf(value, "a servo's faults")) {
        const std::string name = Normalised(given);
        const std::vector<FaultName>& names = PythonFaultNames();
        const auto fault = std::find_if(names.begin(), names.end(),
                                        [&](const FaultName& f) { return name == f.name; });
        if (fault == names.end())
            throw py::value_error("a servo's faults are " + FaultList() + ", not '" + given + "'");
        // The table holds a pointer to the member, so one line here serves every fault.
        faults.*(fault->flag) = true;
    }
}

SimulatedServo::Image MemoryOf(const py::handle& value) {
    // A str is a sequence too and is refused by name. Bytes, lists and tuples pass; a generator
    // does not, because the length has to be known before the items are read.
    if (py::isinstance<py::str>(value) || !py::isinstance<py::sequence>(value))
        throw py::type_error("a servo's memory is bytes (or a sequence of int) of 58 nibbles, "
                             "as read_image gives it, not " +
                             TypeName(value));
    const auto nibbles = value.cast<py::sequence>();
    // The length is taken from the image type, so the copy loop below stays within both the
    // sequence and the array.
    if (nibbles.size() != SimulatedServo::Image().size())
        throw py::value_error("a servo's memory is 58 nibbles, not " +
                              std::to_string(nibbles.size()));
    SimulatedServo::Image image{};
    for (std::size_t i = 0; i < image.size(); ++i) {
        // Indexing bytes gives an int in Python, so bytes and lists of int go through the same
        // check.
        const long long nibble = IntOf(nibbles[i], "a nibble of a servo's memory");
        // Each entry is one nibble and not a packed byte: 15 is accepted, 16 is refused with its
        // position.
        if (nibble < 0 || nibble > 15)
            throw py::value_error("a servo's memory holds nibbles, 0 to 15; byte " +
                                  std::to_string(i) + " is " + std::to_string(nibble));
        image[i] = static_cast<std::uint8_t>(nibble);
    }
    return image;
}

// The servo that add_servo's arguments (or a servo's dict, with the same names) describe.
ServoShape ShapeOf(const py::handle& id, const py::handle& rate, const py::handle& faults,
                   const py::handle& slave, const py::handle& version, const py::handle& delay,
                   const py::handle& memory) {
    // Arguments are checked one after the other and the first bad one raises. What is returned is
    // a plain description; no servo exists yet.
    ServoShape shape;
    shape.id = IdOf(id);
    shape.rate = RateOf(rate, "a servo's rate");
    AddFaults(shape.faults, faults);
    shape.slave = BoolOf(slave, "a servo's slave flag");
    if (!version.is_none()) {
        const long long v = IntOf(version, "a servo's version");
        if (v < 0 || v > 255)
            throw py::value_error("a servo's version is 0 to 255, not " + std::to_string(v));
        shape.version = static_cast<int>(v);
    }
    const double seconds = SecondsOf(delay, "a servo's delay");
    // NaN needs the isfinite test: it is neither below 0 nor above 1, so the two comparisons alone
    // would let it through.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 1) {
        // The stream prints 1.5 as "1.5", where std::to_string would give "1.500000".
        std::ostringstream text;
        text << "a servo's delay is 0 to 1 seconds, not " << seconds;
        throw py::value_error(text.str());
    }
    // Seconds to whole microseconds: 0.0025 gives 2500. Rounding matters because a product that
    // lands just under a whole number would lose one if it were cut off.
    shape.faults.answerDelay = std::chrono::microseconds(std::llround(seconds * 1e6));
    if (!memory.is_none())
        shape.memory = MemoryOf(memory);
    return shape;
}

// The keys a servo's dict may hold. It has to match what ShapeOfEntry fetches: a key read there
// but absent here would be refused.
constexpr const char* kServoKeys[] = {"id",      "rate",  "faults", "slave",
                                      "version", "delay", "memory"};

// One entry of servos=: an ID, an (ID, rate) tuple, or a dict with add_servo's argument names.
ServoShape ShapeOfEntry(const py::handle& entry) {
    // The defaults are Python objects so that they pass through ShapeOf's checks like given
    // values. They are named locals because ShapeOf takes handles, which do not keep an object
    // alive.
    const py::int_ defaultId(1);
    const py::int_ defaultRate(115200);
    const py::float_ noDelay(0.0);
    const py::bool_ noSlave(false);
    if (py::isinstance<py::dict>(entry)) {
        const auto given = entry.cast<py::dict>();
        // Every key is checked before a value is read, so a misspelt "falts" raises instead of
        // leaving the servo without its faults.
        for (const auto& [key, value] : given) {
            const bool known =
                py::isinstance<py::str>(key) &&
                std::any_of(std::begin(kServoKeys), std::end(kServoKeys),
                            [&](const char* name) { return key.cast<std::string>() == name; });
            if (!known)
                throw py::value_error("a servo's dict takes id, rate, faults, slave, version, "
                                      "delay and memory, not " +
                                      std::string(py::repr(key)));
        }
        // A key that is present counts even when its value is None: {"rate": None} is a TypeError,
        // not the default rate. The result owns a reference, which keeps the object alive until
        // ShapeOf has returned.
        const auto get = [&](const char* key, const py::handle& fallback) -> py::object {
            return given.contains(key) ? py::reinterpret_borrow<py::object>(given[key])
                                       : py::reinterpret_borrow<py::object>(fallback);
        };
        return ShapeOf(get("id", defaultId), get("rate", defaultRate), get("faults", py::none()),
                       get("slave", noSlave), get("version", py::none()), get("delay", noDelay),
                       get("memory", py::none()));
    }
    if (py::isinstance<py::tuple>(entry)) {
        const auto parts = entry.cast<py::tuple>();
        // (7,) takes the default rate and (7, 625000) its own; an empty tuple or one with three
        // items is refused. A list in this place is no tuple and falls through to the TypeError at
        // the end.
        if (parts.empty() || parts.size() > 2)
            throw py::value_error("a servo as a tuple is (id,) or (id, rate), not " +
                                  std::string(py::repr(entry)));
        return ShapeOf(parts[0], parts.size() > 1 ? parts[1] : defaultRate, py::none(), noSlave,
                       py::none(), noDelay, py::none());
    }
    if (py::isinstance<py::int_>(entry) && !py::isinstance<py::bool_>(entry))
        return ShapeOf(entry, defaultRate, py::none(), noSlave, py::none(), noDelay, py::none());
    throw py::type_error("a servo is an ID, an (id, rate) tuple or a dict, not " + TypeName(entry));
}

std::vector<ServoShape> ShapesOf(const py::handle& servos) {
    // A str or a dict would be walked letter by letter or key by key, so both are refused before
    // the loop. An empty list is fine and gives no shapes.
    if (py::isinstance<py::str>(servos) || py::isinstance<py::dict>(servos) ||
        !py::isinstance<py::iterable>(servos))
        throw py::type_error("servos is a list of servos (IDs, (id, rate) tuples or dicts), not " +
                             TypeName(servos));
    std::vector<ServoShape> shapes;
    for (const py::handle entry : servos)
        shapes.push_back(ShapeOfEntry(entry));
    return shapes;
}

// The order of the steps counts: the memory first, then the slave flag and version on top of it,
// and the faults last.
std::shared_ptr<SimulatedServo> MakeServo(const ServoShape& shape) {
    // One time for both the construction and the memory write, so the write does not lie before or
    // after the servo's start.
    const auto now = Clock::now();
    auto servo = std::make_shared<SimulatedServo>(shape.id, shape.rate, now);
    if (shape.memory) {
        // Taken as a memory write, so that the servo acts on it as on one (a rate code in it
        // moves the servo to that rate), before any fault could ignore it.
        std::string frame = {static_cast<char>(0xC0 | shape.id), '\0'};
        // The frame is two bytes, then the 58 nibbles, 60 bytes in all. For ID 7 the first byte is
        // 0xC0 | 7 = 0xC7. The header is built from a list of chars because a string literal would
        // end at the zero byte.
        frame.append(shape.memory->begin(), shape.memory->end());
        // Delivered at the servo's own starting rate, since a servo takes frames at its own rate
        // only.
        servo->Receive(frame, shape.rate, now);
    }
    // Done only for true: with slave=False no call is made, and the flag stays as the servo or its
    // memory write left it.
    if (shape.slave)
        servo->SetSlave(true);
    if (shape.version)
        servo->SetVersion(*shape.version);
    // Replaces the whole set at once, the answer delay included.
    servo->SetFaults(shape.faults);
    return servo;
}

// latency_timer in seconds (None for no timer).
std::chrono::microseconds LatencyTimerOf(const py::handle& latencyTimer) {
    // Zero is the inner mark for no timer, and the latency_timer property turns it back into None.
    // A zero given from Python is out of range, so None is the one way to ask for it.
    if (latencyTimer.is_none())
        return std::chrono::microseconds(0);
    const double seconds = SecondsOf(latencyTimer, "latency_timer");
    if (!std::isfinite(seconds) || seconds < 0.001 || seconds > 0.255) {
        std::ostringstream text;
        text << "latency_timer is 0.001 to 0.255 seconds (None for no timer), not " << seconds;
        throw py::value_error(text.str());
    }
    // 0.016 seconds becomes 16000 microseconds.
    return std::chrono::microseconds(std::llround(seconds * 1e6));
}

// adapter_faults by name, into `settings` in place of the faults it had.
void SetAdapterFaults(SimulatedLineSettings& settings, const py::handle& faults) {
    // Starts from no faults, so the names given are the whole new set. A bad name raises halfway,
    // with `settings` already changed, so callers pass an object that is not yet in use.
    settings.noEcho = false;
    settings.echoOnly = false;
    settings.garbledAt.clear();
    for (const std::string& given : NamesOf(faults, "adapter_faults")) {
        // The spelling with "-" works for the names with a rate too: "garbled-at:625000" becomes
        // "garbled_at:625000".
        const std::string name = Normalised(given);
        if (name == "no_echo") {
            settings.noEcho = true;
        } else if (name == "echo_only") {
            settings.echoOnly = true;
        } else if (name.rfind("garbled_at:", 0) == 0) {
            // "garbled_at:" is 11 characters long, so this is the text after the colon.
            const std::string rate = name.substr(11);
            // At most nine digits keep the number below 1,000,000,000, so std::stoll cannot throw
            // and the cast to 32 bits keeps the value. Anything else, empty text included, becomes
            // 0 and is refused as a rate.
            const bool digits =
                !rate.empty() && rate.size() < 10 &&
                std::all_of(rate.begin(), rate.end(), [](char c) { return c >= '0' && c <= '9'; });
            const auto value = digits ? std::stoll(rate) : 0;
            if (!SimulatedServo::IsValidRate(static_cast<std::int32_t>(value)))
                throw py::value_error("garbled_at: takes 115200, 625000 or 1250000, not '" +
                                      given.substr(11) + "'");
            // Several rates may be given, one name each; they add up within one call.
            settings.garbledAt.push_back(static_cast<std::int32_t>(value));
        } else {
            throw py::value_error("adapter_faults are no_echo, echo_only and garbled_at:RATE, "
                                  "not '" +
                                  given + "'");
        }
    }
}

// Builds complete settings from the constructor's arguments. Nothing is on a line yet, so an
// argument that raises here has no effect elsewhere.
SimulatedLineSettings AdapterOf(bool wireTime, const py::handle& latencyTimer,
                                const py::handle& faults) {
    SimulatedLineSettings settings;
    settings.wireTime = wireTime;
    settings.latencyTimer = LatencyTimerOf(latencyTimer);
    SetAdapterFaults(settings, faults);
    return settings;
}

// The reverse of SetAdapterFaults: the names it gives can be assigned back to adapter_faults. It
// is a tuple, so a caller cannot append to it and expect the adapter to change.
py::tuple AdapterFaultsOn(const SimulatedLineSettings& settings) {
    py::list on;
    if (settings.noEcho)
        on.append("no_echo");
    if (settings.echoOnly)
        on.append("echo_only");
    for (const std::int32_t rate : settings.garbledAt)
        on.append("garbled_at:" + std::to_string(rate));
    return py::tuple(on);
}

// Gives the number back so that it can stand inside the call that uses it. It is meant to run
// within the same OnLine as that use, so the servo cannot be unplugged in between. It runs without
// the GIL, which is why the message is made from C++ strings alone.
int PlugOf(const SimulatedLine& line, int plug) {
    if (!line.Servo(plug))
        throw py::value_error("no servo has the plug number " + std::to_string(plug) +
                              " (servos() lists them)");
    return plug;
}

// The plug of the first servo on the line, for the calls that name none.
int FirstPlug(const SimulatedLine& line) {
    // The first servo still plugged in: once plug 1 is removed, plug 2 takes its place for the
    // calls that name none.
    const auto plugs = line.Plugs();
    if (plugs.empty())
        throw py::value_error("the simulated line has no servo (add_servo plugs one in)");
    return plugs.front();
}

// Runs `use` on the line without the GIL, while no bus call touches the line.
template <class Use> auto OnLine(SimulatedBus& bus, Use&& use) {
    // Released before the wait for the line, so other Python threads keep running while a bus call
    // finishes. `use` therefore must not touch a Python object. The plain `auto` return type
    // copies what it gives, so no reference to the line's own data gets out.
    py::gil_scoped_release release;
    return bus.WithLine(std::forward<Use>(use));
}

// Changes the adapter's settings through `change`, while no bus call touches the line.
template <class Change> void ChangeAdapter(SimulatedBus& bus, Change&& change) {
    // Reading, changing and writing back happen in one turn on the line. With two turns, one
    // thread setting wire_time and another setting latency_timer could undo each other's change.
    OnLine(bus, [&](SimulatedLine& line) {
        SimulatedLineSettings settings = line.Settings();
        change(settings);
        line.SetSettings(settings);
    });
}

// Lists the switches that are on; the answer delay is no switch and does not appear. It creates
// Python objects, so it is called after OnLine has returned.
py::tuple FaultsOn(const ServoFaults& faults) {
    py::list on;
    for (const FaultName& fault : PythonFaultNames())
        if (faults.*(fault.flag))
            on.append(fault.name);
    return py::tuple(on);
}

// `id`, `rate` and `bit_rate` are optionals so that a value left out can be told from one that
// equals the default; the check against `servos` depends on it.
std::unique_ptr<SimulatedBus> MakeBus(std::optional<int> id, std::optional<std::int32_t> rate,
                                      bool slave, std::optional<std::int32_t> bitRate,
                                      const py::object& servos, bool wireTime,
                                      const py::object& latencyTimer,
                                      const py::object& adapterFaults) {
    // Read first, so a bad adapter argument raises before any servo or bus is made.
    const SimulatedLineSettings adapter = AdapterOf(wireTime, latencyTimer, adapterFaults);
    std::unique_ptr<SimulatedBus> bus;
    if (servos.is_none()) {
        // The bus follows the servo unless told otherwise: rate=625000 alone starts both at
        // 625000, and with bit_rate=115200 added the bus starts where that servo does not answer.
        bus = std::make_unique<SimulatedBus>(id.value_or(1), rate.value_or(115200), slave,
                                             bitRate.value_or(rate.value_or(115200)));
    } else {
        if (id || rate)
            throw py::type_error("id and rate describe a lone servo; with servos, give each "
                                 "servo's ID and rate there");
        // All entries are read before the first servo is plugged in, so a bad entry raises without
        // a half-filled line.
        std::vector<ServoShape> shapes = ShapesOf(servos);
        auto line = std::make_shared<SimulatedLine>();
        for (ServoShape& shape : shapes) {
            // The argument adds to what an entry says: slave=True makes every servo a slave, while
            // slave=False leaves an entry's own "slave": True standing.
            shape.slave = shape.slave || slave;
            line->Plug(MakeServo(shape));
        }
        // servos=[(7, 625000), 3] starts the bus at 625000, the first entry's rate; an empty list
        // starts it at 115200.
        const std::int32_t start = bitRate.value_or(shapes.empty() ? 115200 : shapes[0].rate);
        bus = std::make_unique<SimulatedBus>(std::move(line), start);
    }
    // Done here once for both ways of building the line. The GIL may stay held, because no other
    // thread knows this bus yet and there is nothing to wait for.
    bus->WithLine([&](SimulatedLine& line) { line.SetSettings(adapter); });
    return bus;
}

} // namespace

void BindSimulatedBus(py::module_& m) {
    // Naming Bus as the base gives this class all the calls bound in BusBinding.cpp; only what
    // concerns the simulated line is added below.
    py::class_<SimulatedBus, Bus>(m, "SimulatedBus",
                                  R"(A Bus over a simulated line inside the program.

For tests and for trying things without hardware, with the line varnello-sim serves. By default one
simulated QLX 3.0 servo is on it, ID 1 at 115200 bit/s. Each servo echoes, answers at its own rate
only, keeps its memory, takes ID, rate and memory writes, and moves its output at a finite speed.

Several servos (`servos=`) share the line: a frame for an ID is answered by each servo with that
ID at the line's rate, the ID read and the ID write by every servo at that rate, and answers on the
wire at the same time reach the bus as the bitwise AND of their bytes (an open-collector line).
While the bus is open, servos are plugged in (add_servo), unplugged (remove_servo) and powered off
and on (set_power), each named by its plug number: 1, 2, ... in the order plugged, never reused.
The adapter can pace the bytes at their time on the wire (`wire_time`), hold them as a USB
adapter's latency timer does, or be faulty (`adapter_faults`).

    servos = [3, (7, 625000), {"id": 12, "rate": 1250000, "faults": ["silent"]}]
    with varnello.SimulatedBus(servos=servos, wire_time=True) as bus:
        print(bus.servos())
)")
        .def(py::init(&MakeBus), py::arg("id") = py::none(), py::arg("rate") = py::none(),
             py::arg("slave") = false, py::arg("bit_rate") = py::none(), py::kw_only(),
             py::arg("servos") = py::none(), py::arg("wire_time") = false,
             py::arg("latency_timer") = py::none(), py::arg("adapter_faults") = py::none(),
             R"(A line with one servo, `id` (1 unless given) at `rate` (115200 unless given), or
with the servos listed in `servos`, plugged in that order (plugs 1, 2, ...); then leave `id`
and `rate` out. Each servo of `servos` is an ID, an (id, rate) tuple, or a dict with any of
add_servo's argument names: {"id": 7, "rate": 625000, "faults": ["silent"], "version": 20}.
`slave` sets the slave flag of every servo. The bus starts at `bit_rate`, the (first) servo's
rate unless given.

The adapter: with `wire_time` each byte, echo and answer, takes 12 bit times at its rate (8E2)
to arrive; `latency_timer` (0.001 to 0.255 seconds, None for none) holds received bytes until
62 wait or the timer has run since the adapter last handed bytes on; `adapter_faults` is a list
of: "no_echo" (nothing reaches the line, nothing comes back), "echo_only" (the servos have no
power: the echo comes back, no servo answers), "garbled_at:RATE" (every byte received at RATE
arrives XOR 0x55). varnello-sim's spellings ("no-echo", ...) are taken too.)")
        .def(
            "add_servo",
            [](SimulatedBus& bus, const py::object& id, const py::object& rate,
               const py::object& faults, const py::object& slave, const py::object& version,
               const py::object& delay, const py::object& memory) {
                // The servo is finished before the line is touched: reading the arguments needs
                // the GIL, and a bad one raises with the line unchanged. Only the plugging in
                // waits for the bus.
                auto servo = MakeServo(ShapeOf(id, rate, faults, slave, version, delay, memory));
                return OnLine(bus, [&](SimulatedLine& line) { return line.Plug(servo); });
            },
            py::arg("id") = 1, py::arg("rate") = 115200, py::kw_only(),
            py::arg("faults") = py::tuple(), py::arg("slave") = false,
            py::arg("version") = py::none(), py::arg("delay") = 0.0, py::arg("memory") = py::none(),
            R"(Plugs a servo into the line while the bus stays open; gives its plug number.
Factory-fresh unless told otherwise: ID 1 at 115200 bit/s. `faults`: fault names as the faults
dict gives them ("silent", "short_reply", ...; "short-reply" too). `slave` sets its slave flag,
`version` its version number (0 to 255). `delay`: how long it takes to begin each answer, 0 to 1
seconds. `memory`: its 58 nibbles, as read_image gives them, taken as a memory write (a rate code
in it moves the servo to that rate); `slave` and `version` apply on top.)")
        .def(
            "remove_servo",
            [](SimulatedBus& bus, int plug) {
                // The number is checked and used in one turn on the line, so two threads removing
                // the same plug get one success and one ValueError.
                OnLine(bus, [&](SimulatedLine& line) { line.Unplug(PlugOf(line, plug)); });
            },
            py::arg("plug"),
            "Unplugs the servo with plug number `plug` (ValueError when there is none). An answer "
            "it had begun still arrives.")
        .def(
            "set_power",
            [](SimulatedBus& bus, int plug, bool on) {
                OnLine(bus, [&](SimulatedLine& line) { line.SetPower(PlugOf(line, plug), on); });
            },
            py::arg("plug"), py::arg("on"),
            "Switches the power of the servo with plug number `plug`. Off, it hears and answers "
            "nothing; on again, it is as it was left (memory, ID and rate kept).")
        .def(
            "servos",
            [](SimulatedBus& bus) {
                // A plain C++ copy of what one record needs. The rows are gathered without the
                // GIL, when no Python object may be made, and become records afterwards.
                struct Row {
                    int plug;
                    int id;
                    std::int32_t rate;
                    bool powered;
                    ServoFaults faults;
                };
                // The whole list is read in one turn on the line, so it shows the servos at one
                // moment, with no call of the bus falling between two rows.
                const std::vector<Row> rows = OnLine(bus, [](SimulatedLine& line) {
                    std::vector<Row> found;
                    for (const int plug : line.Plugs()) {
                        const auto servo = line.Servo(plug);
                        found.push_back({plug, servo->Id(), servo->Rate(), line.Powered(plug),
                                         servo->Faults()});
                    }
                    return found;
                });
                py::list servos;
                // Outside OnLine again and so with the GIL held, which the records and the list
                // need.
                for (const Row& row : rows)
                    servos.append(Record("PluggedServo")(row.plug, row.id, row.rate, row.powered,
                                                         FaultsOn(row.faults)));
                return servos;
            },
            "The servos on the line, in plug order (PluggedServo: plug number, ID and rate now, "
            "power, and the names of the faults switched on).")
        .def_property_readonly(
            "servo_id",
            [](SimulatedBus& bus) {
                // The servo is found and read in the same turn on the line. With no servo plugged
                // in, FirstPlug raises ValueError.
                return OnLine(bus, [](SimulatedLine& l) { return l.Servo(FirstPlug(l))->Id(); });
            },
            "The first servo's ID now (set_id changes it).")
        .def_property_readonly(
            "servo_rate",
            [](SimulatedBus& bus) {
                return OnLine(bus, [](SimulatedLine& l) { return l.Servo(FirstPlug(l))->Rate(); });
            },
            "The rate the first servo answers at now (set_rate changes it).")
        .def_property_readonly(
            "faults",
            [](SimulatedBus& bus) {
                // A copy of the switches, so the dict can be filled after the line has been let
                // go.
                const ServoFaults f =
                    OnLine(bus, [](SimulatedLine& l) { return l.Servo(FirstPlug(l))->Faults(); });
                // A new dict each time: writing into it changes nothing on the servo, for which
                // set_faults is there.
                py::dict faults;
                for (const FaultName& fault : PythonFaultNames())
                    faults[fault.name.c_str()] = f.*(fault.flag);
                return faults;
            },
            "The first servo's fault switches, name to True or False (servos() gives every "
            "servo's).")
        .def_property(
            "wire_time",
            [](SimulatedBus& bus) {
                return OnLine(bus, [](SimulatedLine& l) { return l.Settings().wireTime; });
            },
            [](SimulatedBus& bus, const py::object& on) {
                // Checked before ChangeAdapter, while the GIL is held; the lambda then needs just
                // the C++ bool.
                const bool wireTime = BoolOf(on, "wire_time");
                ChangeAdapter(bus, [&](SimulatedLineSettings& s) { s.wireTime = wireTime; });
            },
            "Whether each byte, echo and answer, takes 12 bit times at its rate to arrive; set it "
            "while the bus is open to change the adapter at once.")
        .def_property(
            "latency_timer",
            [](SimulatedBus& bus) -> py::object {
                // The value leaves the line as a plain duration, and the Python object is made
                // from it after OnLine has returned.
                const auto timer =
                    OnLine(bus, [](SimulatedLine& l) { return l.Settings().latencyTimer; });
                // Zero microseconds stands for no timer and reads as None; 16000 reads as 0.016.
                if (timer.count() == 0)
                    return py::none();
                return py::float_(static_cast<double>(timer.count()) / 1e6);
            },
            [](SimulatedBus& bus, const py::object& seconds) {
                // The same order as for wire_time: a value out of range raises here, before the
                // adapter is touched.
                const auto timer = LatencyTimerOf(seconds);
                ChangeAdapter(bus, [&](SimulatedLineSettings& s) { s.latencyTimer = timer; });
            },
            "The adapter's latency timer in seconds, 0.001 to 0.255, or None for none; set it "
            "while the bus is open to change the adapter at once.")
        .def_property(
            "adapter_faults",
            [](SimulatedBus& bus) {
                // The inner call copies the settings out of the line; the names are made from that
                // copy with the GIL held.
                return AdapterFaultsOn(OnLine(bus, [](SimulatedLine& l) { return l.Settings(); }));
            },
            [](SimulatedBus& bus, const py::object& faults) {
                // A scratch object takes the parsed names, so an unknown name raises before the
                // adapter has changed at all.
                SimulatedLineSettings parsed;
                SetAdapterFaults(parsed, faults);
                ChangeAdapter(bus, [&](SimulatedLineSettings& s) {
                    // Only the fault fields are copied over, so wire_time and latency_timer keep
                    // their values. An adapter fault added to SetAdapterFaults has to be added
                    // here as well, or setting the property would drop it.
                    s.noEcho = parsed.noEcho;
                    s.echoOnly = parsed.echoOnly;
                    s.garbledAt = parsed.garbledAt;
                });
            },
            "The adapter's faults on, as names (\"no_echo\", \"echo_only\", "
            "\"garbled_at:RATE\"); set it to a name or a list of them (empty for none) while the "
            "bus is open to change the adapter at once: the faults given replace those it had.")
        .def(
            "set_faults",
            [](SimulatedBus& bus, std::optional<int> plug, std::optional<bool> silent,
               std::optional<bool> shortReply, std::optional<bool> longReply,
               std::optional<bool> wrongIdAnswer, std::optional<bool> badGuards,
               std::optional<bool> ignoreMemoryWrite, std::optional<bool> garbledAnswer) {
                // The parameters share one type, optional bool, so the compiler cannot notice a
                // mix-up: their order in the lambda has to match the order of the py::arg names
                // below.
                OnLine(bus, [&](SimulatedLine& line) {
                    // The reference is used within this turn on the line alone, while the servo
                    // stays plugged in.
                    SimulatedServo& servo =
                        *line.Servo(plug ? PlugOf(line, *plug) : FirstPlug(line));
                    // Starts from the servo's present faults, so whatever is not named here, the
                    // answer delay among it, is carried over.
                    ServoFaults f = servo.Faults();
                    // None keeps the switch, True and False set it: with silent=False alone, a
                    // servo that had silent and bad_guards on keeps bad_guards.
                    f.silent = silent.value_or(f.silent);
                    f.shortReply = shortReply.value_or(f.shortReply);
                    f.longReply = longReply.value_or(f.longReply);
                    f.wrongIdAnswer = wrongIdAnswer.value_or(f.wrongIdAnswer);
                    f.badGuards = badGuards.value_or(f.badGuards);
                    f.ignoreMemoryWrite = ignoreMemoryWrite.value_or(f.ignoreMemoryWrite);
                    f.garbledAnswer = garbledAnswer.value_or(f.garbledAnswer);
                    // Set in one go, so the servo moves from the old set to the new one without a
                    // mixture in between.
                    servo.SetFaults(f);
                });
            },
            py::kw_only(), py::arg("plug") = py::none(), py::arg("silent") = py::none(),
            py::arg("short_reply") = py::none(), py::arg("long_reply") = py::none(),
            py::arg("wrong_id_answer") = py::none(), py::arg("bad_guards") = py::none(),
            py::arg("ignore_memory_write") = py::none(), py::arg("garbled_answer") = py::none(),
            "Switches the faults named here on (True) or off (False) for the servo with plug "
            "number `plug` (the first servo unless given); the others stay. "
            "silent: never answers; short_reply / long_reply: every answer a byte short / long; "
            "garbled_answer: the last byte of every answer has its top bit set; "
            "wrong_id_answer: the ID write answers a wrong byte; bad_guards: the memory fails "
            "the guard test; ignore_memory_write: a memory write is answered but not stored.");
}

} // namespace varnello::python
