#!/usr/bin/env python3
"""The include check on small trees of its own, with the project's table: a sound tree passes, and
each kind of wrong include is named with its file and line."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_includes  # noqa: E402

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "allowed_edges.txt")

# A sound tree: each layer includes what it may, from the root, from its own folder, a .moc the
# build makes, and a backend folder that belongs to its parent layer.
SOUND = {
    "varnello/serial/Port.h": "#pragma once\n",
    "varnello/platform/linux/Driver.cpp": '#include "varnello/serial/Port.h"\n#include "Driver.h"\n',
    "varnello/protocol/Link.h": '#include "varnello/serial/Port.h"\n',
    "sim/Host.cpp": '#include "varnello/platform/linux/Driver.h"\n',
    "bench/b.cpp": '#include "sim/Host.h"\n#include "window/form/Form.h"\n',
    "window/form/Form.h": '#include "varnello/protocol/Link.h"\n',
    "tests/support/Fake.h": '#include "varnello/serial/Port.h"\n',
    "tests/varnello/protocol/link_test.cpp": (
        '#include "varnello/protocol/Link.h"\n#include "varnello/serial/Port.h"\n'
        '#include "tests/support/Fake.h"\n'
    ),
    "tests/window/form/form_test.cpp": '#include "window/dialogs/Box.h"\n#include "form_test.moc"\n',
    "examples/read/main.cpp": '#include "varnello/protocol/Link.h"\n',
}

# (name, file to add, its text, the one problem expected, starting with)
WRONG = [
    ("an edge downwards only", "varnello/serial/Up.h", '// x\n\n#include "varnello/protocol/Link.h"\n',
     "varnello/serial/Up.h:3: varnello/serial may not include varnello/protocol"),
    ("a benchmark reaching into tests", "bench/c.cpp", '#include "tests/support/Fake.h"\n',
     "bench/c.cpp:1: bench may not include tests/support"),
    ("a core test reaching into the window", "tests/varnello/serial/t.cpp",
     '#include "varnello/serial/Port.h"\n#include "window/form/Form.h"\n',
     "tests/varnello/serial/t.cpp:2: tests/varnello/serial may not include window/form"),
    ("the simulator reaching into the protocol", "sim/Main.cpp", '#include "varnello/protocol/Link.h"\n',
     "sim/Main.cpp:1: sim may not include varnello/protocol"),
    ("a folder the table does not know", "varnello/extra/X.h", "#pragma once\n",
     "varnello/extra/X.h: lies in no layer"),
    ("an include that names no file", "varnello/serial/Y.h", '#include "serial/Port.h"\n',
     'varnello/serial/Y.h:1: "serial/Port.h" names no file'),
]


def problems_of(files):
    table, errors = check_includes.read_table(TABLE)
    assert not errors, errors
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        return check_includes.check(root, table)[0]


class CheckIncludes(unittest.TestCase):
    def test_sound_tree_passes(self):
        self.assertEqual(problems_of(SOUND), [])

    def test_each_wrong_include_is_named_with_file_and_line(self):
        for name, path, text, expected in WRONG:
            with self.subTest(name):
                problems = problems_of({**SOUND, path: text})
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].startswith(expected), problems[0])

    def test_malformed_table_row_is_reported(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write("varnello/serial ->\nvarnello/protocol varnello/serial\n")
        try:
            _, errors = check_includes.read_table(f.name)
        finally:
            os.unlink(f.name)
        self.assertEqual(len(errors), 1)
        self.assertIn(":2:", errors[0])


if __name__ == "__main__":
    unittest.main()
