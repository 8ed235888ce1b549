#!/usr/bin/env python3
"""ts_to_table.py on translations its table cannot carry: each stops with the file and the text
named, and leaves no table behind; a sound file makes one.

Usage: test_ts_to_table.py PATH_TO_ts_to_table.py
"""
import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = None

HEAD = '<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n<TS version="2.1" language="en">\n'


def ts(messages, context="Ctx"):
    return f"{HEAD}<context><name>{context}</name>{messages}</context></TS>\n"


# (name, .ts text, what the error names besides the file)
REFUSED = [
    ("not XML", HEAD + "<context><name>Ctx</name>", "not a translation file"),
    ("another root", '<?xml version="1.0"?><html/>', "<html>"),
    ("a text given twice", ts("<message><source>二</source><translation>a</translation></message>"
                              "<message><source>二</source><translation>b</translation></message>"),
     "Ctx '二' is given twice"),
    ("plural forms", ts('<message numerus="yes"><source>%n 個</source><translation>'
                        "<numerusform>%n item</numerusform></translation></message>"),
     "plural forms"),
    ("a disambiguation", ts("<message><source>開</source><comment>menu</comment>"
                            "<translation>Open</translation></message>"),
     "Ctx '開': a disambiguating <comment>"),
    ("length variants", ts('<message><source>長</source><translation variants="yes">'
                           "<lengthvariant>Long</lengthvariant></translation></message>"),
     "length variants"),
    ("a NUL character", ts('<message><source>零</source><translation>a<byte value="x0"/>'
                           "</translation></message>"), "NUL"),
]


def run(text):
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "in_en.ts")
        output = os.path.join(folder, "Table.cpp")
        with open(source, "w", encoding="utf-8") as f:
            f.write(text)
        result = subprocess.run([sys.executable, GENERATOR, source, output, "Table"],
                                capture_output=True, text=True)
        table = None
        if os.path.exists(output):
            with open(output, encoding="utf-8") as f:
                table = f.read()
        leftovers = sorted(set(os.listdir(folder)) - {"in_en.ts", "Table.cpp"})
        return result, table, source, leftovers


class Generator(unittest.TestCase):
    def test_each_form_it_cannot_carry_is_refused_by_name(self):
        for name, text, named in REFUSED:
            with self.subTest(name):
                result, table, source, leftovers = run(text)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(source, result.stderr)
                self.assertIn(named, result.stderr)
                self.assertIsNone(table)
                self.assertEqual(leftovers, [])

    def test_a_sound_file_makes_a_sorted_table(self):
        result, table, _, _ = run(
            ts('<message><source>い</source><translation>i "quoted" \\ back</translation></message>'
               "<message><source>あ</source><translation>a</translation></message>"
               '<message><source>う</source><translation type="unfinished">u</translation></message>'))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn('{"Ctx", "あ", "a"},\n    {"Ctx", "い", "i \\"quoted\\" \\\\ back"},', table)
        self.assertNotIn("う", table)
        self.assertIn("std::span<const TranslationEntry> Table()", table)

    def test_an_empty_translation_makes_an_empty_table(self):
        result, table, _, _ = run(HEAD + "</TS>\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("Table() { return {}; }", table)


if __name__ == "__main__":
    GENERATOR = sys.argv.pop(1)
    unittest.main()
