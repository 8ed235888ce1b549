/*
 * Makes ParameterSet usable from Python as Parameters, driven by one table: each entry of kFields
 * ties a Python name to a member, its range and its help text. Construction, properties, dicts,
 * pickling and repr all walk or search that table. Reading goes through Get and writing through
 * Set, which checks type and range, so each way in from Python applies the same rules. A new value
 * needs one new entry there, plus the member it points to.
 */
#include "python/Bindings.h"
#include "python/Errors.h"
#include "varnello/protocol/ParameterImage.h"

#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <pybind11/stl.h>
#include <string>

namespace py = pybind11;

namespace varnello::python {

namespace {

// One value of the set: a whole number within its range, or a switch.
struct Field {
    const char* name;
    // One of `number` and `flag` is set and the other is null; Get and Set tell a whole number
    // from a switch by that. Number() and Switch() keep this rule, so entries should be made
    // through them.
    std::int32_t ParameterSet::*number;
    bool ParameterSet::*flag;
    // Both ends belong to the range: with 1 to 127, 1 and 127 are accepted while 0 and 128 are
    // refused.
    ValueRange range;
    const char* doc;
};

constexpr Field Number(const char* name, std::int32_t ParameterSet::*member, ValueRange range,
                       const char* doc) {
    return {name, member, nullptr, range, doc};
}

// The range 0 to 1 lets the check in Set serve switches as well as numbers.
constexpr Field Switch(const char* name, bool ParameterSet::*member, const char* doc) {
    return {name, nullptr, member, {0, 1}, doc};
}

// In the order of the window's editor, which is also the order of to_dict() and repr().
const std::array<Field, 14> kFields = {
    Number("stretch", &ParameterSet::stretch, ranges::kStretch, "Stretch, 1 to 127."),
    Number("speed", &ParameterSet::speed, ranges::kSpeed, "Speed, 1 to 127."),
    Number("temperature", &ParameterSet::temperature, ranges::kTemperature,
           "Temperature limit, 0 to 255."),
    Number("current", &ParameterSet::current, ranges::kCurrent, "Current limit, 0 to 255."),
    Number("punch", &ParameterSet::punch, ranges::kPunch, "Punch, 1 to 10."),
    Number("dead_band", &ParameterSet::deadBand, ranges::kDeadBand, "Dead band, 1 to 5."),
    Number("damping", &ParameterSet::damping, ranges::kDamping, "Damping, 1 to 255."),
    Number("protection", &ParameterSet::protection, ranges::kProtection,
           "Protection time, 10 to 255."),
    Switch("reverse", &ParameterSet::reverse, "Reversed direction of rotation."),
    Switch("rotation_mode", &ParameterSet::rotationMode, "Continuous rotation mode."),
    Switch("slave", &ParameterSet::slave, "Slave mode (the servo no longer answers live reads)."),
    Number("forward_limit", &ParameterSet::forwardLimit, ranges::kForwardLimit,
           "Forward limit in position units, 8000 to 12000."),
    Number("reverse_limit", &ParameterSet::reverseLimit, ranges::kReverseLimit,
           "Reverse limit in position units, 3000 to 7000."),
    Number("offset", &ParameterSet::offset, ValueRange{0, 255},
           "The offset byte as read, 0 to 255. write_parameters leaves the servo's offset as it "
           "is: set it with Bus.set_offset."),
};

// A switch comes out as a Python bool, not as 0 or 1, so that repr and to_dict show True and
// False.
py::object Get(const ParameterSet& set, const Field& field) {
    if (field.flag)
        return py::bool_(set.*field.flag);
    return py::int_(set.*field.number);
}

// Python's bool is an int, and 0 and 1 are what a parameter file holds for a switch; anything
// else would silently become True, so it is refused.
void Set(ParameterSet& set, const Field& field, py::handle value) {
    const std::string name = field.name;
    // PyLong_Check accepts a bool too, since bool derives from int. A number therefore refuses it
    // separately: stretch=True is a TypeError, not a stretch of 1. A switch takes bools and ints
    // alike and leaves values such as 2 to the range check.
    if (!PyLong_Check(value.ptr()) || (field.number && PyBool_Check(value.ptr())))
        throw py::type_error(name + (field.flag ? " is True or False" : " is a whole number") +
                             ", not " + std::string(py::str(py::type::of(value).attr("__name__"))));
    // Becomes nonzero when the Python int does not fit a long long. For 2**70 the call returns -1
    // and sets this to 1, so the flag is what marks the value as too large.
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    // Raises before anything is written, so a refused value leaves the set as it was. A stretch of
    // 0 gives "stretch is 1 to 127, not 0".
    if (overflow != 0 || number < field.range.min || number > field.range.max) {
        if (field.flag)
            RaiseParameterError(name + " is True or False (or 1 or 0), not " +
                                std::string(py::repr(value)));
        RaiseParameterError(name + " is " + std::to_string(field.range.min) + " to " +
                            std::to_string(field.range.max) + ", not " +
                            std::string(py::repr(value)));
    }
    // The range check has passed, so the narrowing below loses nothing.
    if (field.flag)
        set.*field.flag = number != 0;
    else
        set.*field.number = static_cast<std::int32_t>(number);
}

// The names joined by ", " in table order, for the error messages that list what is accepted.
std::string Names() {
    std::string names;
    for (const Field& field : kFields)
        names += std::string(names.empty() ? "" : ", ") + field.name;
    return names;
}

// Gives null for an unknown name. The pointer leads into kFields, which lives as long as the
// module, so callers may keep it.
const Field* FieldNamed(const std::string& name) {
    for (const Field& field : kFields)
        if (name == field.name)
            return &field;
    return nullptr;
}

// Starts from the defaults of ParameterSet and stops at the first bad keyword. An unknown name is
// a TypeError, as it is for an ordinary Python function.
ParameterSet FromKeywords(const py::kwargs& values) {
    ParameterSet set;
    for (const auto& [key, value] : values) {
        const std::string name = py::str(key);
        const Field* field = FieldNamed(name);
        if (!field)
            throw py::type_error("Parameters() has no value named '" + name + "'; the names are " +
                                 Names());
        Set(set, *field, value);
    }
    return set;
}

// The keys given, on top of `base`; every key when `complete` (the pickled form).
ParameterSet FromDict(const py::handle& values, const ParameterSet& base, bool complete) {
    // A dict passes at once; the import and the Mapping test are there for other dict-like types.
    if (!PyDict_Check(values.ptr()) &&
        !py::isinstance(values, py::module_::import("collections.abc").attr("Mapping")))
        throw py::type_error("from_dict takes a dict, not " +
                             std::string(py::str(py::type::of(values).attr("__name__"))));
    const py::object mapping = py::reinterpret_borrow<py::object>(values);
    // Unknown keys are all gathered before any value is looked at, so one message names every one
    // of them. A key that is not a str counts as unknown and is not searched for: {5: 1} reports
    // "unknown key(s) 5".
    std::string unknown;
    for (const py::handle key : mapping) {
        if (!py::isinstance<py::str>(key) || !FieldNamed(std::string(py::str(key))))
            unknown += std::string(unknown.empty() ? "" : ", ") + std::string(py::repr(key));
    }
    if (!unknown.empty())
        RaiseParameterError("unknown key(s) " + unknown + "; the keys are " + Names());
    std::string missing;
    // A copy, so `base` keeps its values whatever happens below.
    ParameterSet set = base;
    for (const Field& field : kFields) {
        // A key that is absent leaves the base's value in place; its name is noted for the
        // complete form.
        if (!mapping.contains(field.name)) {
            missing += std::string(missing.empty() ? "" : ", ") + field.name;
            continue;
        }
        // Values are checked in table order, not in the order of the mapping: with a bad speed and
        // a bad stretch, the stretch is reported.
        Set(set, field, mapping[field.name]);
    }
    // Tested after the loop so that all missing names come in one message; a bad value among those
    // present is reported first.
    if (complete && !missing.empty())
        RaiseParameterError("missing key(s) " + missing);
    return set;
}

// Also the pickled state: unpickling passes this dict to FromDict with `complete` set, so the
// names written here must stay ones that FromDict knows.
py::dict ToDict(const ParameterSet& set) {
    py::dict values;
    for (const Field& field : kFields)
        values[field.name] = Get(set, field);
    return values;
}

// Gives text that Python can evaluate back to an equal value, since each part is name=value with
// the value in Python's own notation.
std::string Repr(const ParameterSet& set) {
    std::string text = "Parameters(";
    for (const Field& field : kFields) {
        // The loop goes by reference, so comparing addresses tells the first entry from the
        // others; only that one gets no comma.
        if (&field != &kFields.front())
            text += ", ";
        text += std::string(field.name) + "=" + std::string(py::repr(Get(set, field)));
    }
    return text + ")";
}

} // namespace

void BindParameters(py::module_& m) {
    py::class_<ParameterSet> parameters(m, "Parameters", R"(The fourteen values of a servo's memory.

Parameters(**values) starts from the editor's start-up values and takes any of them by name:
Parameters(stretch=80, reverse=True). Every value is checked when it is set: a whole number
outside its range raises ParameterError (a ValueError), a value of another type TypeError.
Values read from a servo always lie in range.)");
    parameters
        .def(py::init(&FromKeywords),
             "Parameters(**values): the start-up values, with the ones named here instead.")
        .def("to_dict", &ToDict, "The values as a dict, name to value, in the editor's order.")
        .def_static(
            "from_dict",
            [](const py::handle& values, std::optional<ParameterSet> base) {
                // `base` arrives as a copy in an optional, so the result shares nothing with the
                // object the caller passed.
                return FromDict(values, base.value_or(ParameterSet{}), false);
            },
            py::arg("values"), py::arg("base") = py::none(),
            "Parameters from a dict of any keys of to_dict(): each value given replaces the one "
            "of `base` (another Parameters), or of the start-up values when no base is given, "
            "so from_dict(p.to_dict()) == p and from_dict({'stretch': 80}, base=p) is p with "
            "the stretch 80. An unknown key or a value out of range raises ParameterError (a "
            "ValueError), naming it.")
        .def("__repr__", &Repr)
        .def("__eq__",
             [](const ParameterSet& a, py::object b) -> py::object {
                 // NotImplemented lets Python try the other operand's comparison and then fall
                 // back to identity, so p == 5 is False instead of an error. The singleton is
                 // borrowed, so a new reference is taken for the return value.
                 if (!py::isinstance<ParameterSet>(b))
                     return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                 return py::bool_(a == b.cast<const ParameterSet&>());
             })
        .def(py::pickle(&ToDict, [](const py::dict& values) { return FromDict(values, {}, true); }))
        .def("__copy__", [](const ParameterSet& set) { return set; })
        .def(
            "__deepcopy__", [](const ParameterSet& set, py::dict) { return set; }, py::arg("memo"));
    // A mutable value compares by value, so it cannot be hashed.
    parameters.attr("__hash__") = py::none();
    // The lambdas keep a reference to the table entry itself, not to a loop copy. That is valid
    // after this function returns because kFields has static storage; looping by value here would
    // leave them dangling.
    for (const Field& field : kFields)
        parameters.def_property(
            field.name, [&field](const ParameterSet& set) { return Get(set, field); },
            [&field](ParameterSet& set, py::handle value) { Set(set, field, value); }, field.doc);
}

} // namespace varnello::python
