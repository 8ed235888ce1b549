"""varnello.Parameters: every value checked as it is set, and the dict and repr round trips."""

import copy

import pytest

from varnello import Error, ParameterError, Parameters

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
        with pytest.raises(ParameterError, match=f"{name} is {low} to {high}, not {value}") as e:
            setattr(params, name, value)
        # The module's own error, still a ValueError to code that catches that.
        assert isinstance(e.value, ValueError) and isinstance(e.value, Error)
        assert getattr(params, name) == high


@pytest.mark.parametrize(
    "name, value, error, words",
    [
        ("stretch", 60.0, TypeError, "stretch is a whole number, not float"),
        ("stretch", "60", TypeError, "stretch is a whole number, not str"),
        ("stretch", True, TypeError, "stretch is a whole number, not bool"),
        ("reverse", 2, ParameterError, r"reverse is True or False \(or 1 or 0\), not 2"),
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
        (lambda d: d.update(punch=11), "punch is 1 to 10, not 11"),
    ],
    ids=["unknown", "not a name", "out of range"],
)
def test_from_dict_refuses_an_unknown_key_or_a_value_out_of_range(change, words):
    values = Parameters().to_dict()
    change(values)
    with pytest.raises(ParameterError, match=words):
        Parameters.from_dict(values)


@pytest.mark.parametrize(
    "values, base, expected",
    [
        ({"stretch": 80}, None, Parameters(stretch=80)),
        ({}, None, Parameters()),
        ({"punch": 4}, Parameters(stretch=90, reverse=True), Parameters(stretch=90, reverse=True, punch=4)),
        ({"reverse": False, "offset": 201}, Parameters(reverse=True), Parameters(offset=201)),
    ],
    ids=["on the start-up values", "empty", "on another set", "a switch off"],
)
def test_from_dict_takes_a_partial_dict_on_top_of_a_base(values, base, expected):
    before = repr(base)
    assert Parameters.from_dict(values, base=base) == expected
    assert repr(base) == before  # the base itself is left as it was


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
