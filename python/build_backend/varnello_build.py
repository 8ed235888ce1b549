# SPDX-License-Identifier: Apache-2.0
"""The build backend behind `pip install .` (PEP 517): it builds the module for the interpreter it
runs in with the tree's own CMake build (the core and the module, -DVARNELLO_PYTHON_ONLY=ON) and
packs the package folder that build lays out into a wheel.

It needs nothing beyond the standard library, so pip installs it without a network, isolated or
not: the compiler, CMake and pybind11's CMake package (Debian's pybind11-dev) come from the
system, or pybind11 from the build environment where it can be imported. The build drives CMake
rather than compiling the sources itself, so the source list, the flags and the core stay where
the rest of the tree builds them.

Configuration settings (pip's -C / --config-settings):
  build-dir=PATH    keep the CMake build there and build again incrementally (default: a
                    temporary folder, removed afterwards)
  build-type=TYPE   CMAKE_BUILD_TYPE (default Release)
"""

import ast
import base64
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import zipfile

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PACKAGE = "varnello"
# What the core and the module build from, for a source distribution.
SDIST_PATHS = ["pyproject.toml", "CMakeLists.txt", "LICENSE", "README.md", "cmake", "varnello",
               "python"]


def _project_table():
    with open(os.path.join(SOURCE_DIR, "pyproject.toml"), "rb") as stream:
        data = stream.read()
    try:
        import tomllib  # Python 3.11 and later
    except ImportError:
        try:
            import tomli as tomllib
        except ImportError:
            tomllib = None
    if tomllib is not None:
        return tomllib.loads(data.decode("utf-8"))["project"]
    # Older interpreters without tomli: the [project] table's one-line strings, string lists and
    # inline tables of strings, which is all pyproject.toml holds there.
    table, inside = {}, False
    for line in data.decode("utf-8").splitlines():
        line = line.strip()
        if line.startswith("["):
            inside = line == "[project]"
        elif inside and "=" in line and not line.startswith("#"):
            key, value = (part.strip() for part in line.split("=", 1))
            if value.startswith('"') or value.startswith("["):
                table[key] = ast.literal_eval(value)
            elif value.startswith("{"):  # an inline table of strings, as license = {text = ...}
                table[key] = dict(re.findall(r'([\w-]+)\s*=\s*"([^"]*)"', value))
    return table


def _version():
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8") as stream:
        found = re.search(r"project\(Varnello VERSION ([0-9.]+)", stream.read())
    if not found:
        raise RuntimeError("CMakeLists.txt names no project version")
    return found.group(1)


def _metadata():
    project = _project_table()
    lines = ["Metadata-Version: 2.1", "Name: " + project["name"], "Version: " + _version()]
    if "description" in project:
        lines.append("Summary: " + project["description"])
    if "requires-python" in project:
        lines.append("Requires-Python: " + project["requires-python"])
    if "license" in project:
        license_ = project["license"]
        lines.append("License: " + (license_["text"] if isinstance(license_, dict) else license_))
    for classifier in project.get("classifiers", []):
        lines.append("Classifier: " + classifier)
    return "\n".join(lines) + "\n"


def _tag():
    """The interpreter, ABI and platform this build's extension is for, as pip matches them."""
    implementation = {"cpython": "cp", "pypy": "pp"}.get(sys.implementation.name,
                                                         sys.implementation.name)
    interpreter = "%s%d%d" % (implementation, sys.version_info[0], sys.version_info[1])
    soabi = sysconfig.get_config_var("SOABI") or ""
    if implementation == "cp":
        abi = interpreter + getattr(sys, "abiflags", "")
    else:
        abi = re.sub(r"[-.]", "_", soabi) or "none"
    platform = re.sub(r"[-.]", "_", sysconfig.get_platform())
    return "%s-%s-%s" % (interpreter, abi, platform)


def _dist_info_name():
    return "%s-%s.dist-info" % (PACKAGE, _version())


def _wheel_file():
    return ("Wheel-Version: 1.0\nGenerator: varnello_build\nRoot-Is-Purelib: false\nTag: %s\n"
            % _tag())


def _cmake_build(config_settings):
    settings = config_settings or {}
    build_dir = settings.get("build-dir")
    temporary = None
    if not build_dir:
        temporary = tempfile.mkdtemp(prefix="varnello-build-")
        build_dir = temporary
    build_dir = os.path.abspath(build_dir)
    configure = ["cmake", "-S", SOURCE_DIR, "-B", build_dir, "-DVARNELLO_PYTHON_ONLY=ON",
                 "-DCMAKE_BUILD_TYPE=" + settings.get("build-type", "Release"),
                 "-DPython_EXECUTABLE=" + sys.executable]
    if (not os.path.exists(os.path.join(build_dir, "CMakeCache.txt"))
            and "CMAKE_GENERATOR" not in os.environ and shutil.which("ninja")):
        configure += ["-G", "Ninja"]
    try:
        import pybind11  # a build environment's own pybind11 first, where there is one
        configure.append("-Dpybind11_DIR=" + pybind11.get_cmake_dir())
    except ImportError:
        pass  # the system's CMake package (Debian's pybind11-dev)
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
    try:
        subprocess.run(configure, check=True, stdout=sys.stderr)
        subprocess.run(["cmake", "--build", build_dir, "--target", "_varnello", "--parallel", jobs],
                       check=True, stdout=sys.stderr)
    except BaseException:
        if temporary:
            shutil.rmtree(temporary, ignore_errors=True)
        raise
    return build_dir, temporary


def _package_files(build_dir):
    """(path in the wheel, file) for the package the build laid out: the Python files and the
    extension built for this interpreter, nothing else that may lie there."""
    folder = os.path.join(build_dir, "python", PACKAGE)
    extension = "_varnello" + sysconfig.get_config_var("EXT_SUFFIX")
    names = sorted(
        name for name in os.listdir(folder)
        if os.path.isfile(os.path.join(folder, name))
        and (name in (extension, "_varnello.pyi") or not name.startswith("_varnello.")))
    if extension not in names:
        raise RuntimeError("the build made no %s in %s" % (extension, folder))
    return [(PACKAGE + "/" + name, os.path.join(folder, name)) for name in names]


def _record_line(path, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return "%s,sha256=%s,%d" % (path, digest, len(data))


def _write_dist_info(folder):
    dist_info = os.path.join(folder, _dist_info_name())
    os.makedirs(dist_info, exist_ok=True)
    for name, text in (("METADATA", _metadata()), ("WHEEL", _wheel_file())):
        with open(os.path.join(dist_info, name), "w", encoding="utf-8") as stream:
            stream.write(text)
    return os.path.basename(dist_info)


# The PEP 517 hooks.

def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    return _write_dist_info(metadata_directory)


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    build_dir, temporary = _cmake_build(config_settings)
    try:
        dist_info = _dist_info_name()
        entries = []
        for path, source in _package_files(build_dir):
            with open(source, "rb") as stream:
                entries.append((path, stream.read()))
        with open(os.path.join(SOURCE_DIR, "LICENSE"), "rb") as stream:
            entries.append((dist_info + "/LICENSE", stream.read()))
        entries.append((dist_info + "/METADATA", _metadata().encode("utf-8")))
        entries.append((dist_info + "/WHEEL", _wheel_file().encode("utf-8")))
        record = [_record_line(path, data) for path, data in entries]
        record.append(dist_info + "/RECORD,,")
        entries.append((dist_info + "/RECORD", ("\n".join(record) + "\n").encode("utf-8")))

        wheel_name = "%s-%s-%s.whl" % (PACKAGE, _version(), _tag())
        with zipfile.ZipFile(os.path.join(wheel_directory, wheel_name), "w",
                             zipfile.ZIP_DEFLATED) as wheel:
            for path, data in entries:
                info = zipfile.ZipInfo(path, date_time=(1980, 1, 1, 0, 0, 0))
                info.external_attr = (0o755 if path.endswith(".so") else 0o644) << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                wheel.writestr(info, data)
        return wheel_name
    finally:
        if temporary:
            shutil.rmtree(temporary, ignore_errors=True)


def build_sdist(sdist_directory, config_settings=None):
    top = "%s-%s" % (PACKAGE, _version())
    name = top + ".tar.gz"

    def keep(info):
        parts = info.name.split("/")
        if "__pycache__" in parts or info.name.endswith(".pyc"):
            return None
        info.uid = info.gid = 0
        info.uname = info.gname = ""
        return info

    with tarfile.open(os.path.join(sdist_directory, name), "w:gz",
                      format=tarfile.PAX_FORMAT) as sdist:
        for path in SDIST_PATHS:
            sdist.add(os.path.join(SOURCE_DIR, path), top + "/" + path, filter=keep)
        metadata = _metadata().encode("utf-8")
        info = tarfile.TarInfo(top + "/PKG-INFO")
        info.size = len(metadata)
        sdist.addfile(info, io.BytesIO(metadata))
    return name
