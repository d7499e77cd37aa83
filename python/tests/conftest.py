"""Shared pieces of the tests: the melts, the library's own results for
records (the reference program built beside the module), and the package
pip-installed from a clean copy of the tree."""

import math
import os
import pathlib
import shutil
import subprocess
import sys
import threading

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
REFERENCE = pathlib.Path(
    os.environ.get("KEMTRAV_REFERENCE", ROOT / "build-python" / "python" / "tests" / "kemtrav_reference")
)

OXIDE_COLUMNS = ["SiO2", "TiO2", "Al2O3", "Fe2O3", "FeO", "MnO", "MgO", "CaO", "Na2O", "K2O"]

# Name, iron form ("sep": Fe2O3 and FeO; "tot": FeOT in the FeO place), Fe3+/FeT, ten oxides in wt %, as text.
MELTS = [
    ("basalt", "sep", "0", ["50.5", "1.5", "15.5", "1.0", "8.5", "0.17", "7.8", "11.5", "2.7", "0.15"]),
    ("andesite", "tot", "0.2", ["59.5", "0.8", "17.2", "0", "6.0", "0.12", "3.4", "6.6", "3.7", "1.4"]),
    ("rhyolite", "tot", "0", ["76.5", "0.08", "12.5", "0", "1.1", "0.05", "0.05", "0.6", "3.9", "4.8"]),
]


def library_results(records):
    """The library's results for records in the reference program's format:
    one dict of name -> float (or str for status) per record."""
    if not REFERENCE.exists():
        pytest.fail(f"{REFERENCE} is missing: build with scripts/build-python")
    run = subprocess.run([str(REFERENCE)], input="\n".join(records) + "\n", capture_output=True, text=True, check=True)
    rows = []
    for line in run.stdout.splitlines():
        row = {}
        for pair in line.split():
            name, value = pair.split("=", 1)
            row[name] = value if name == "status" else float(value)
        rows.append(row)
    assert len(rows) == len(records)
    return rows


def same_double(a, b):
    """Equal to the last bit (NaN equals NaN)."""
    a, b = float(a), float(b)
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return a == b and math.copysign(1.0, a) == math.copysign(1.0, b)


# What a clean copy leaves out: build folders, virtual environments, caches.
SKIP = {".git", ".venv", "__pycache__", ".pytest_cache", "node_modules"}


def clean_copy(source: pathlib.Path, target: pathlib.Path) -> None:
    def ignore(folder, names):
        here = pathlib.Path(folder)
        return [n for n in names if n in SKIP or n.endswith(".egg-info")
                or (here == source and n.startswith("build")) or (here == source / "python" and n == "build")]
    shutil.copytree(source, target, ignore=ignore, symlinks=True)


class Installation:
    """pip install of the package from a clean copy of the source tree into a
    fresh virtual environment (offline, Debian's numpy and pandas through
    --system-site-packages), made once, on first use, for every test that
    needs it: the install test checks the environment, and the pages that
    build (the README's pip install and scripts/demo, the library's CMake
    build of docs/library.md and examples/conduit) then run in that copy, so
    that the package and the library are built from scratch once."""

    def __init__(self, scratch: pathlib.Path):
        self.tree = scratch / "kemtrav"
        self.venv = scratch / "venv"
        self.python = self.venv / "bin" / "python"
        self.env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME", "PYTHONUSERBASE")}
        self.env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", str(min(4, len(os.sched_getaffinity(0)))))
        self._lock = threading.Lock()
        self._done = None

    def pip_install(self) -> subprocess.CompletedProcess:
        """The pip run (its status and output), the first call making it."""
        with self._lock:
            if self._done is None:
                if shutil.which("cmake") is None:
                    pytest.fail("cmake is needed to build the package (scripts/install-deps)")
                clean_copy(ROOT, self.tree)
                subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(self.venv)], check=True)
                self._done = subprocess.run(
                    [str(self.python), "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-cache-dir",
                     "--quiet", str(self.tree / "python")], capture_output=True, text=True, env=self.env,
                    cwd=self.venv.parent)
            return self._done


@pytest.fixture(scope="session")
def installation(tmp_path_factory):
    return Installation(tmp_path_factory.mktemp("installed"))
