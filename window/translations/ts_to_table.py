#!/usr/bin/env python3
"""Turns a Qt Linguist translation (.ts) into a C++ table of (context, source, translation).

Usage: ts_to_table.py TS_FILE OUTPUT_CPP FUNCTION_NAME
Writes OUTPUT_CPP defining `std::span<const TranslationEntry> FUNCTION_NAME()` (declared in
window/translations/TranslationTable.h), sorted by context, then source, in byte order, so that
a lookup can search it. Only the entries lrelease would show are written: a translation that is
missing, empty, unfinished, obsolete or vanished is left out, and the source is shown in its
place. A form the table cannot carry (plurals, length variants, a disambiguating comment, a text
given twice) stops the build, naming the file, context and text, so that no translation is
dropped unseen.
"""
import os
import sys
import xml.etree.ElementTree as ET

# Types whose text lrelease leaves out; "unfinished" as `lrelease -nounfinished` does, so a
# half-done English text is never shown.
LEFT_OUT = {"unfinished", "obsolete", "vanished"}


class TsError(Exception):
    pass


def text_of(element):
    """The element's text as lupdate wrote it: control characters come as <byte value="x9"/>."""
    parts = [element.text or ""]
    for child in element:
        if child.tag != "byte":
            raise TsError(f"<{child.tag}> inside <{element.tag}> is not supported")
        value = child.get("value", "")
        try:
            code = int(value[1:], 16) if value[:1] in ("x", "X") else int(value, 10)
        except ValueError:
            raise TsError(f'<byte value="{value}"> is not a number') from None
        parts.append(chr(code))
        parts.append(child.tail or "")
    return "".join(parts)


def shown_translation(message):
    """The translation lrelease would show for <message>, or None when the source shows."""
    if message.get("numerus") == "yes":
        raise TsError("plural forms (numerus) are not supported")
    if message.find("comment") is not None:
        raise TsError("a disambiguating <comment> is not supported")
    translation = message.find("translation")
    if translation is None or translation.get("type") in LEFT_OUT:
        return None
    if translation.get("variants") == "yes" or translation.find("lengthvariant") is not None:
        raise TsError("length variants are not supported")
    return text_of(translation) or None


def read_entries(path):
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as e:
        raise TsError(f"not a translation file: {e}") from None
    if root.tag != "TS":
        raise TsError(f"the root element is <{root.tag}>, not <TS>")
    entries, seen = [], set()
    for context in root.iter("context"):
        name = context.find("name")
        if name is None:
            raise TsError("a <context> without <name>")
        context_name = text_of(name)
        for message in context.iter("message"):
            source = message.find("source")
            if source is None:
                raise TsError(f"a <message> without <source> in {context_name}")
            key = (context_name, text_of(source))
            where = f"{key[0]} {key[1]!r}"
            if key in seen:
                raise TsError(f"{where} is given twice")
            seen.add(key)
            try:
                translation = shown_translation(message)
            except TsError as e:
                raise TsError(f"{where}: {e}") from None
            if translation is not None:
                if any("\0" in text for text in (*key, translation)):
                    raise TsError(f"{where}: a text holds a NUL character")
                entries.append((*key, translation))
    return sorted(entries, key=lambda e: (e[0].encode("utf-8"), e[1].encode("utf-8")))


def cpp_literal(text):
    out = []
    for ch in text:
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ord(ch) < 0x20 or ord(ch) == 0x7F:
            out.append(f"\\{ord(ch):03o}")  # octal: at most three digits, so nothing runs on
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def cpp_table(ts_path, entries, function):
    lines = [
        f"// Made by ts_to_table.py from {os.path.basename(ts_path)}; edit the translation, not this.",
        '#include "window/translations/TranslationTable.h"',
        "",
    ]
    if not entries:
        lines.append(f"std::span<const TranslationEntry> {function}() {{ return {{}}; }}")
        return "\n".join(lines) + "\n"
    lines.append("namespace {")
    lines.append("constexpr TranslationEntry kEntries[] = {")
    for context, source, translation in entries:
        lines.append(f"    {{{cpp_literal(context)}, {cpp_literal(source)}, {cpp_literal(translation)}}},")
    lines += ["};", "} // namespace", ""]
    lines.append(f"std::span<const TranslationEntry> {function}() {{ return kEntries; }}")
    return "\n".join(lines) + "\n"


def main(argv):
    if len(argv) != 4 or not argv[3].isidentifier():
        print(__doc__.strip(), file=sys.stderr)
        return 2
    ts_path, output, function = argv[1:]
    try:
        entries = read_entries(ts_path)
    except (TsError, OSError) as e:
        print(f"ts_to_table.py: {ts_path}: {e}", file=sys.stderr)
        return 1
    text = cpp_table(ts_path, entries, function)
    # Written beside and renamed, so that a failed run never leaves half a table for the compiler.
    partial = output + ".partial"
    with open(partial, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(partial, output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
