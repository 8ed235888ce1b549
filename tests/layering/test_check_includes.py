#!/usr/bin/env python3
"""The include check on small trees of its own, with the project's table and, for system headers,
small tables of their own: a sound tree passes, and each kind of wrong include is named with its
file and line."""
import contextlib
import io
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

# The system-header rows, in a table of their own so that they hold whatever rows the project's
# table has: the layer window/controls has a row but no file.
SYSTEM_TABLE = """\
window/translations ->
window/controls -> window/translations
window/qt -> window/translations
window/translations !< Q* Qt* windows.h commctrl.h
window/controls !< Q* Qt* windows.h
"""

# (name, file, text, the one problem expected, starting with)
FORBIDDEN_SYSTEM = [
    ("a Qt header", "window/translations/T.cpp", "#include <string>\n#include <QString>\n",
     "window/translations/T.cpp:2: window/translations may not include <QString> (forbidden: Q*)"),
    ("a Qt header by module", "window/translations/M.h", "#  include<QtCore/QString>\n",
     "window/translations/M.h:1: window/translations may not include <QtCore/QString>"),
    ("a Windows header for one system only", "window/translations/W.cpp",
     "#ifdef _WIN32\n#include <windows.h>\n#endif\n",
     "window/translations/W.cpp:2: window/translations may not include <windows.h>"),
    ("a Windows header spelt in capitals", "window/translations/C.cpp", "#include <Windows.h>\n",
     "window/translations/C.cpp:1: window/translations may not include <Windows.h>"),
]

# System headers that pass: the standard library in a toolkit-free layer, Qt where it belongs, a
# commented-out include, and the tests of a toolkit-free layer.
ALLOWED_SYSTEM = {
    "window/translations/S.cpp": "#include <vector>\n#include <queue>\n#include <string_view>\n",
    "window/translations/T.h": "#pragma once\n// #include <QString> was here\n",
    "window/qt/QtThing.cpp": (
        '#include "window/translations/T.h"\n#include <QString>\n#include <QtWidgets/QLabel>\n'
        "#include <windows.h>\n"
    ),
    "tests/window/translations/t_test.cpp": "#include <QString>\n",
}


# The system-call rows, in a table of their own: which headers are the operating system's, and the
# one core layer that may include some of them.
SYSTEM_CALL_TABLE = """\
varnello/system ->
varnello/ini -> varnello/system
system headers: unistd.h fcntl.h sys/*
system headers: windows.h
varnello/system +< unistd.h sys/stat.h windows.h
"""

# (name, file, text, the one problem expected, starting with)
UNALLOWED_SYSTEM_CALLS = [
    ("a layer without a row", "varnello/ini/R.cpp", "#include <string>\n#include <unistd.h>\n",
     "varnello/ini/R.cpp:2: varnello/ini may not include <unistd.h>, a header of the operating"
     " system (unistd.h)"),
    ("a folder of the system's headers", "varnello/ini/S.cpp", "#include <sys/stat.h>\n",
     "varnello/ini/S.cpp:1: varnello/ini may not include <sys/stat.h>, a header of the operating"
     " system (sys/*)"),
    ("a Windows header for one system only, in capitals", "varnello/ini/W.cpp",
     "#ifdef _WIN32\n#include <Windows.h>\n#endif\n",
     "varnello/ini/W.cpp:2: varnello/ini may not include <Windows.h>"),
    ("a system header the layer's row does not name", "varnello/system/M.cpp",
     "#include <unistd.h>\n#include <sys/mman.h>\n",
     "varnello/system/M.cpp:2: varnello/system may not include <sys/mman.h>"),
]

# What passes: the headers the row names, in any case where the pattern has no capitals; the
# standard library and headers that are not the system's anywhere; and the tests of a layer
# without a row.
ALLOWED_SYSTEM_CALLS = {
    "varnello/system/F.cpp": (
        "#include <unistd.h>\n#include <sys/stat.h>\n#include <Windows.h>\n#include <string>\n"
    ),
    "varnello/ini/I.cpp": '#include "varnello/system/F.h"\n#include <cstdio>\n#include <gtest/gtest.h>\n',
    "varnello/system/F.h": "#pragma once\n// #include <fcntl.h> is in F.cpp\n",
    "tests/varnello/ini/i_test.cpp": "#include <fcntl.h>\n#include <sys/wait.h>\n#include <windows.h>\n",
}


def table_file(folder, text):
    path = os.path.join(folder, "table.txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def write_tree(root, files):
    for path, text in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as f:
            f.write(text)


def problems_of(files, table_text=None):
    with tempfile.TemporaryDirectory() as root:
        table, errors = check_includes.read_table(table_file(root, table_text) if table_text else TABLE)
        assert not errors, errors
        write_tree(root, files)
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

    def test_each_forbidden_system_header_is_named_with_file_and_line(self):
        for name, path, text, expected in FORBIDDEN_SYSTEM:
            with self.subTest(name):
                problems = problems_of({**ALLOWED_SYSTEM, path: text}, SYSTEM_TABLE)
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].startswith(expected), problems[0])

    def test_allowed_system_headers_pass(self):
        self.assertEqual(problems_of(ALLOWED_SYSTEM, SYSTEM_TABLE), [])

    def test_the_check_fails_on_a_forbidden_header(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {"window/translations/T.cpp": "#include <QString>\n"})
            output = io.StringIO()
            with contextlib.redirect_stdout(output):
                status = check_includes.main(["check_includes.py", root, table_file(root, SYSTEM_TABLE)])
        self.assertEqual(status, 1)
        self.assertIn("window/translations/T.cpp:1: window/translations may not include <QString>",
                      output.getvalue())

    def test_each_unallowed_system_header_is_named_with_file_and_line(self):
        for name, path, text, expected in UNALLOWED_SYSTEM_CALLS:
            with self.subTest(name):
                problems = problems_of({**ALLOWED_SYSTEM_CALLS, path: text}, SYSTEM_CALL_TABLE)
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].startswith(expected), problems[0])

    def test_allowed_system_calls_pass(self):
        self.assertEqual(problems_of(ALLOWED_SYSTEM_CALLS, SYSTEM_CALL_TABLE), [])

    def test_a_forbidden_system_header_is_named_once(self):
        table = SYSTEM_TABLE + "system headers: windows.h\n"
        problems = problems_of({"window/translations/W.cpp": "#include <windows.h>\n"}, table)
        self.assertEqual(len(problems), 1, problems)
        self.assertIn("(forbidden: windows.h)", problems[0])

    def test_the_project_lets_only_its_system_folders_make_system_calls(self):
        table, errors = check_includes.read_table(TABLE)
        self.assertEqual(errors, [])
        self.assertEqual(
            set(table.system_calls),
            {"varnello/system", "varnello/platform", "window/win32", "window/app", "sim", "bench",
             "fuzz"},
        )
        # The core's other layers, the window's and the front ends' refuse the system's headers.
        for layer in ("varnello/serial", "varnello/ini", "varnello/files", "varnello/protocol",
                      "varnello/bus", "varnello/simulated", "window/form", "window/qt", "cli",
                      "python"):
            for header in ("unistd.h", "fcntl.h", "sys/stat.h", "windows.h", "Windows.h",
                           "termios.h", "winbase.h", "fileapi.h"):
                with self.subTest(layer=layer, header=header):
                    self.assertIsNotNone(table.unallowed_system_header(layer, header))
        for header in ("string", "cstdio", "filesystem", "gtest/gtest.h", "QString", "CLI/CLI.hpp",
                       "nlohmann/json.hpp", "Python.h", "sanitizer/common_interface_defs.h"):
            with self.subTest(header=header):
                self.assertIsNone(table.unallowed_system_header("varnello/ini", header))
        problems = problems_of({**SOUND, "varnello/protocol/P.cpp": "#include <unistd.h>\n"})
        self.assertEqual(len(problems), 1, problems)
        self.assertTrue(problems[0].startswith("varnello/protocol/P.cpp:1: varnello/protocol may"
                                               " not include <unistd.h>"), problems[0])

    def test_malformed_table_rows_are_reported(self):
        rows = (
            "varnello/serial ->\n"
            "varnello/protocol varnello/serial\n"
            "varnello/serial !<\n"
            "varnello/seriall !< Q*\n"
            "system headers:\n"
            "varnello/serial +<\n"
            "varnello/seriall +< unistd.h\n"
            "tests/varnello/serial +< unistd.h\n"
        )
        with tempfile.TemporaryDirectory() as folder:
            _, errors = check_includes.read_table(table_file(folder, rows))
        self.assertEqual(sorted(int(e.split(":")[1]) for e in errors), [2, 3, 4, 5, 6, 7, 8], errors)


if __name__ == "__main__":
    unittest.main()
