"""varnello.Parameters: every value checked as it is set, and the dict and repr round trips."""

import copy

import pytest

from varnello import Parameters

START = Parameters()

# Lowest and highest value of each, and the first value outside on either side.
RANGES = [
    ("stretch", 1, 127),
    ("speed", 1, 127),
    ("temperature", 0, 255),
    ("current", 0, 255),
    ("punch", 1, 10),
    ("dead_band", 1, 5),
    ("damping", 1, 255),
    ("protection", 10, 255),
    ("forward_limit", 8000, 12000),
    ("reverse_limit", 3000, 7000),
    ("offset", 0, 255),
]


@pytest.mark.parametrize("name, low, high", RANGES, ids=[r[0] for r in RANGES])
def test_a_number_takes_its_range_and_nothing_outside(name, low, high):
    params = Parameters()
    for value in (low, high):
        setattr(params, name, value)
        assert getattr(params, name) == value
    for value in (low - 1, high + 1, 2**70):
        with pytest.raises(ValueError, match=f"{name} is {low} to {high}, not {value}"):
            setattr(params, name, value)
        assert getattr(params, name) == high


@pytest.mark.parametrize(
    "name, value, error, words",
    [
        ("stretch", 60.0, TypeError, "stretch is a whole number, not float"),
        ("stretch", "60", TypeError, "stretch is a whole number, not str"),
        ("stretch", True, TypeError, "stretch is a whole number, not bool"),
        ("reverse", 2, ValueError, r"reverse is True or False \(or 1 or 0\), not 2"),
        ("reverse", "yes", TypeError, "reverse is True or False, not str"),
        ("slave", None, TypeError, "slave is True or False, not NoneType"),
    ],
)
def test_a_value_of_the_wrong_kind_is_refused(name, value, error, words):
    params = Parameters()
    with pytest.raises(error, match=words):
        setattr(params, name, value)
    assert getattr(params, name) == getattr(START, name)


def test_a_switch_takes_a_bool_or_the_files_one_and_zero():
    params = Parameters(reverse=1, slave=True)
    assert params.reverse is True and params.slave is True
    params.reverse = 0
    assert params.reverse is False


def test_unknown_names_are_refused():
    with pytest.raises(AttributeError):
        Parameters().stetch = 60
    with pytest.raises(TypeError, match="no value named 'stetch'; the names are stretch, speed"):
        Parameters(stetch=60)


def test_dict_and_repr_give_the_same_parameters_back():
    params = Parameters(stretch=80, reverse=True, forward_limit=9000, offset=201)
    values = params.to_dict()
    assert list(values) == [
        "stretch", "speed", "temperature", "current", "punch", "dead_band", "damping",
        "protection", "reverse", "rotation_mode", "slave", "forward_limit", "reverse_limit",
        "offset",
    ]
    assert Parameters.from_dict(values) == params
    assert eval(repr(params), {"Parameters": Parameters}) == params


@pytest.mark.parametrize(
    "change, words",
    [
        (lambda d: d.update(stetch=60), "unknown key\\(s\\) 'stetch'; the keys are stretch"),
        (lambda d: d.update({1: 2}), "unknown key\\(s\\) 1;"),
        (lambda d: d.pop("punch"), "missing key\\(s\\) punch"),
        (lambda d: d.update(punch=11), "punch is 1 to 10, not 11"),
    ],
    ids=["unknown", "not a name", "missing", "out of range"],
)
def test_from_dict_refuses_a_dict_that_is_not_a_whole_set(change, words):
    values = Parameters().to_dict()
    change(values)
    with pytest.raises(ValueError, match=words):
        Parameters.from_dict(values)


def test_from_dict_refuses_what_is_not_a_mapping():
    with pytest.raises(TypeError, match="from_dict takes a dict, not list"):
        Parameters.from_dict(list(Parameters().to_dict().items()))


def test_equality_is_by_value_and_copies_are_apart():
    params = Parameters(stretch=90)
    twin = copy.copy(params)
    deep = copy.deepcopy(params)
    assert params == twin == deep and params is not twin
    twin.stretch = 91
    assert params != twin and params.stretch == 90
    assert params != params.to_dict()
    with pytest.raises(TypeError):
        hash(params)
