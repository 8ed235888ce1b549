#!/usr/bin/env python3
"""Checks every `#include "..."` of the tree against the table of allowed edges between layers,
and every `#include <...>` of a layer against the system headers the table forbids it and the
operating system's headers it does not let it include.

Usage: check_includes.py ROOT [TABLE]
Prints one line per include that crosses an edge the table does not allow or names a forbidden
system header, naming the file and line, and exits 1 if there is any; exits 0 and prints a count
otherwise.
"""
import fnmatch
import os
import re
import sys

SCANNED = (
    "varnello", "window", "cli", "sim", "bench", "tools", "examples", "tests", "fuzz", "python",
)
SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".inl", ".c", ".cc", ".cpp", ".cxx")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s*<([^>]+)>")


def matching_pattern(patterns, header):
    """The first of `patterns` that `header` (the name between the angle brackets) matches, or
    None. A pattern without capitals matches in any case, as Windows finds its headers
    (<Windows.h> is windows.h); one with capitals only as written, so that Q* names Qt's headers
    and not <queue>."""
    for pattern in patterns:
        name = header if pattern != pattern.lower() else header.lower()
        if fnmatch.fnmatchcase(name, pattern):
            return pattern
    return None


class Table:
    def __init__(self, rows, forbidden=(), system_headers=(), system_calls=()):
        # rows: [(layer, [targets], line number)]; forbidden and system_calls: [(layer, [header
        # patterns], line)]; system_headers: [header patterns]
        self.forbidden = {}
        for layer, patterns, _ in forbidden:
            self.forbidden.setdefault(layer, []).extend(patterns)
        self.system_headers = list(system_headers)
        self.system_calls = {}
        for layer, patterns, _ in system_calls:
            self.system_calls.setdefault(layer, []).extend(patterns)
        self.allowed = {}
        self.extra = {}  # additions for test layers (tests/<layer>, tests/window/*)
        for layer, targets, _ in rows:
            (self.extra if layer.startswith("tests/") else self.allowed)[layer] = targets
        self.layers = set(self.allowed)
        self.layers.update("tests/" + layer for layer in self.allowed)
        self.layers.update(layer for layer in self.extra if not layer.endswith("/*"))

    def layer_of(self, path):
        """The longest layer that holds `path` (a root-relative path), or None. A layer with layers
        of its own below it (varnello, whose one header gathers varnello/*) holds only the files
        directly in its folder, so a new folder beside those layers lies in none until the table
        names it."""
        parts = path.split("/")
        for n in range(len(parts) - 1, 0, -1):
            candidate = "/".join(parts[:n])
            if candidate in self.layers:
                nested = n < len(parts) - 1
                if nested and any(l.startswith(candidate + "/") for l in self.layers):
                    return None
                return candidate
        return None

    def forbidding_pattern(self, layer, header):
        """The first pattern of the layer's `!<` rows that `header` matches, or None."""
        return matching_pattern(self.forbidden.get(layer, ()), header)

    def unallowed_system_header(self, layer, header):
        """The pattern that makes `header` one of the operating system's, when the layer's own
        files may not include it (it has no `+<` row whose patterns match it), or None. Tests
        reach the system as they need to."""
        if layer.startswith("tests/"):
            return None
        pattern = matching_pattern(self.system_headers, header)
        if pattern and not matching_pattern(self.system_calls.get(layer, ()), header):
            return pattern
        return None

    def _expand(self, targets):
        out = set()
        for target in targets:
            if target.endswith("/*"):
                top = target[:-1]
                out.update(l for l in self.allowed if l.startswith(top))
            else:
                out.add(target)
        return out

    def may_include(self, layer):
        if layer in self.allowed:
            return {layer} | self._expand(self.allowed[layer])
        # a test layer: what it mirrors, what that may include, the shared support, and its rows
        allowed = {layer, "tests/support"} | self._expand(self.extra.get(layer, []))
        mirrored = layer[len("tests/"):]
        if mirrored in self.allowed:
            allowed |= {mirrored} | self._expand(self.allowed[mirrored])
        for pattern, targets in self.extra.items():
            if pattern.endswith("/*") and layer.startswith(pattern[:-1]):
                allowed |= self._expand(targets)
        return allowed


SYSTEM_HEADERS = "system headers:"


def read_table(path):
    rows, forbidden, system_headers, system_calls, errors = [], [], [], [], []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            if line.startswith(SYSTEM_HEADERS):
                patterns = line[len(SYSTEM_HEADERS):].split()
                if not patterns:
                    errors.append(f"{path}:{number}: expected `system headers: <header patterns>`")
                system_headers.extend(patterns)
                continue
            # `+<` lets a layer include some of the system's headers, `!<` forbids it headers
            marker = next((m for m in ("+<", "!<") if m in line), None)
            if marker:
                layer, _, patterns = line.partition(marker)
                if not layer.strip() or not patterns.split():
                    errors.append(f"{path}:{number}: expected `<layer> {marker} <header patterns>`")
                    continue
                kind = system_calls if marker == "+<" else forbidden
                kind.append((layer.strip(), patterns.split(), number))
                continue
            layer, arrow, targets = line.partition("->")
            if not arrow or not layer.strip():
                errors.append(f"{path}:{number}: expected `<layer> -> <layers>`")
                continue
            rows.append((layer.strip(), targets.split(), number))
    table = Table(rows, forbidden, system_headers, system_calls)
    # A misspelt layer would forbid nothing, or allow nothing, and pass unseen.
    for layer, _, number in forbidden:
        if layer not in table.layers:
            errors.append(f"{path}:{number}: `{layer} !<` names no layer of the table")
    for layer, _, number in system_calls:
        if layer.startswith("tests/"):
            errors.append(f"{path}:{number}: `{layer} +<`: tests include the system's headers freely")
        elif layer not in table.layers:
            errors.append(f"{path}:{number}: `{layer} +<` names no layer of the table")
    return table, errors


def source_files(root):
    for top in SCANNED:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            # a build folder inside the tree (an example built in place) is not source
            dirs[:] = sorted(
                d for d in dirs if not os.path.exists(os.path.join(folder, d, "CMakeCache.txt"))
            )
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def included_path(root, including, name):
    """The root-relative path an include names. Includes are written from the root; a bare name
    is a file of the including folder (or one the build generates there, such as a .moc)."""
    if "/" not in name:
        return os.path.dirname(including) + "/" + name
    if name.split("/", 1)[0] in SCANNED:
        return name
    beside = os.path.normpath(os.path.join(os.path.dirname(including), name)).replace(os.sep, "/")
    if os.path.exists(os.path.join(root, beside)) and not beside.startswith(".."):
        return beside
    return None


def check(root, table):
    """Returns (problems, number of includes checked)."""
    problems, checked = [], 0
    for path in source_files(root):
        layer = table.layer_of(path)
        if layer is None:
            problems.append(f"{path}: lies in no layer of the table")
            continue
        allowed = table.may_include(layer)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                # Every line, whatever #if holds it: a header for one system is still a header.
                system = SYSTEM_INCLUDE.match(line)
                if system:
                    checked += 1
                    header = system.group(1).strip()
                    pattern = table.forbidding_pattern(layer, header)
                    if pattern:
                        problems.append(
                            f"{path}:{number}: {layer} may not include <{header}> (forbidden: {pattern})"
                        )
                        continue
                    pattern = table.unallowed_system_header(layer, header)
                    if pattern:
                        problems.append(
                            f"{path}:{number}: {layer} may not include <{header}>, a header of the"
                            f" operating system ({pattern}): no `{layer} +<` row names it"
                        )
                    continue
                match = INCLUDE.match(line)
                if not match:
                    continue
                checked += 1
                name = match.group(1)
                target = included_path(root, path, name)
                if target is None:
                    problems.append(f'{path}:{number}: "{name}" names no file of the tree')
                    continue
                target_layer = table.layer_of(target)
                if target_layer not in allowed:
                    problems.append(
                        f'{path}:{number}: {layer} may not include {target_layer or target} ("{name}")'
                    )
    return problems, checked


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = argv[1]
    table_path = argv[2] if len(argv) == 3 else os.path.join(os.path.dirname(__file__), "allowed_edges.txt")
    table, problems = read_table(table_path)
    more, checked = check(root, table)
    problems += more
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) break the layering ({table_path})")
        return 1
    print(f"{checked} includes follow the layering")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
