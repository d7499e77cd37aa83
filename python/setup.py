"""Build of the Python package kemtrav for pip (setuptools, offline).

    python3 -m venv --system-site-packages .venv
    .venv/bin/pip install --no-build-isolation ./python

The extension module kemtrav._kemtrav is built by the project's own CMake
build (the library and the pybind11 bindings, with the project's compiler
flags, so its numbers are the program's to the last bit) for the Python that
runs this file; the pure-Python files are those of python/kemtrav, and the
table of published experiments (data/ at the project root) goes in as
kemtrav/data.  The version is read from project(kemtrav VERSION x.y.z) in the
root CMakeLists.txt, the one place it is written.

Needs cmake, a C++20 compiler and pybind11's CMake files (Debian:
pybind11-dev); scripts/install-deps and scripts/install-deps-python install
them.  The build folder is python/build/ (kept, so that a second install only
rebuilds what changed); CMAKE_BUILD_PARALLEL_LEVEL sets the compile jobs
(default: the CPUs, at most 4).
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
DATA_FILES = ("experiments.csv", "README.md")


def project_version() -> str:
    """x.y.z of project(kemtrav VERSION x.y.z ...) in the root CMakeLists.txt."""
    cmake_lists = ROOT / "CMakeLists.txt"
    try:
        text = cmake_lists.read_text(encoding="utf-8")
    except OSError as e:
        sys.exit(f"kemtrav setup: {cmake_lists} cannot be read ({e.strerror}): the Python package is built from "
                 "the whole kemtrav source tree, from its python/ folder")
    found = re.search(r"^\s*project\(\s*kemtrav\s+VERSION\s+(\d+\.\d+\.\d+)\b", text, re.M)
    if found is None:
        sys.exit(f"kemtrav setup: no 'project(kemtrav VERSION x.y.z' line in {cmake_lists}")
    return found.group(1)


class CMakeExtension(Extension):
    """The extension module, made by the CMake target of the same name."""

    def __init__(self, name: str, target: str):
        super().__init__(name, sources=[])
        self.target = target


class BuildWithCMake(build_ext):
    """Configures the project (Release, the Python bindings on, no tests) for
    this interpreter, builds the module's target and copies the module into
    the package."""

    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DKEMTRAV_BUILD_PYTHON=ON", "-DKEMTRAV_BUILD_TESTS=OFF", f"-DPython_EXECUTABLE={sys.executable}"]
        if not (build / "CMakeCache.txt").exists() and shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(4, os.cpu_count() or 1))
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", ext.target, "-j", jobs], check=True)
        built = sorted((build / "python" / "kemtrav").glob(f"{ext.target}*.so"))
        if len(built) != 1:
            sys.exit(f"kemtrav setup: expected one {ext.target}*.so in {build / 'python' / 'kemtrav'}, found {built}")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


class BuildWithData(build_py):
    """The package's files, and the project's table of experiments as
    kemtrav/data."""

    def run(self):
        super().run()
        data = pathlib.Path(self.build_lib) / "kemtrav" / "data"
        data.mkdir(parents=True, exist_ok=True)
        for name in DATA_FILES:
            shutil.copyfile(ROOT / "data" / name, data / name)


setup(
    version=project_version(),
    packages=["kemtrav"],
    ext_modules=[CMakeExtension("kemtrav._kemtrav", target="_kemtrav")],
    cmdclass={"build_ext": BuildWithCMake, "build_py": BuildWithData},
    zip_safe=False,
)
