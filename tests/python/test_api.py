"""The module's public face: every public name is typed, either in the extension's stub (which
names exactly what the extension has, member by member) or in the annotated Python source that
defines it, and every public name says what it is."""

import ast
import inspect
import pathlib

import pytest

import varnello
from varnello import _varnello

PACKAGE = pathlib.Path(varnello.__file__).parent
PYTHON_SOURCES = ("_errors.py", "_records.py")


def public(names):
    return {name for name in names if not name.startswith("_")}


def top_level(path):
    """A file's top-level names; for a class, the names its body and its bases' bodies declare."""
    classes, names = {}, {}
    for node in ast.parse(path.read_text()).body:
        if isinstance(node, ast.ClassDef):
            own = {
                item.name if isinstance(item, ast.FunctionDef) else item.target.id
                for item in node.body
                if isinstance(item, (ast.FunctionDef, ast.AnnAssign))
            }
            for base in node.bases:
                if isinstance(base, ast.Name) and base.id in classes:
                    own |= classes[base.id]
            classes[node.name] = names[node.name] = own
        elif isinstance(node, (ast.AnnAssign, ast.FunctionDef)):
            names[node.target.id if isinstance(node, ast.AnnAssign) else node.name] = None
    return names


STUB = top_level(PACKAGE / "_varnello.pyi")
EXTENSION_CLASSES = sorted(n for n in public(dir(_varnello)) if inspect.isclass(getattr(_varnello, n)))


def test_every_public_name_is_typed_in_the_stub_or_its_source():
    assert public(STUB) | {"__version__"} == public(dir(_varnello)) | {"__version__"}
    from_sources = set().union(*(public(top_level(PACKAGE / s)) for s in PYTHON_SOURCES))
    assert set(varnello.__all__) == public(dir(varnello))
    assert public(dir(varnello)) == public(dir(_varnello)) | from_sources


def members(cls):
    """A class's own members and those it inherits from the extension's other classes."""
    names = set()
    for klass in cls.__mro__:
        if getattr(_varnello, klass.__name__, None) is klass:
            names |= set(vars(klass))
    return public(names)


@pytest.mark.parametrize("name", EXTENSION_CLASSES)
def test_the_stub_gives_each_class_its_members(name):
    assert public(STUB[name]) == members(getattr(_varnello, name))


def described(thing):
    """The docstring without the signature lines pybind11 puts first."""
    doc = inspect.getdoc(thing) or ""
    return "\n".join(line for line in doc.splitlines() if not line.startswith(thing.__name__ + "("))


PUBLIC = sorted(varnello.__all__)


@pytest.mark.parametrize("name", PUBLIC)
def test_every_public_name_and_member_has_a_docstring(name):
    thing = getattr(varnello, name)
    if not (inspect.isclass(thing) or callable(thing)):
        return  # a constant
    assert described(thing).strip(), name
    undocumented = []
    for member in public(vars(thing)) if inspect.isclass(thing) else ():
        value = vars(thing)[member]
        if isinstance(value, thing) or member in ("name", "value"):
            continue  # an enum's members, and the name and value pybind11 gives every enum
        doc = value.__doc__ if isinstance(value, property) else described(getattr(thing, member))
        if not (doc or "").strip():
            undocumented.append(member)
    assert undocumented == []
