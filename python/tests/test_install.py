"""pip installs the package from a clean copy of the source tree into a fresh
virtual environment (offline, Debian's numpy and pandas through
--system-site-packages), and the installed package runs there: its version
is the CMake project's, and `satp` on a CSV gives the build tree's numbers
to the last bit."""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import kemtrav

from test_cli import CSV
from test_output import project_version

ROOT = pathlib.Path(__file__).resolve().parents[2]
# What a clean copy leaves out: build folders, virtual environments, caches.
SKIP = {".git", ".venv", "__pycache__", ".pytest_cache", "node_modules"}


def clean_copy(source: pathlib.Path, target: pathlib.Path) -> None:
    def ignore(folder, names):
        here = pathlib.Path(folder)
        return [n for n in names if n in SKIP or n.endswith(".egg-info")
                or (here == source and n.startswith("build")) or (here == source / "python" and n == "build")]
    shutil.copytree(source, target, ignore=ignore, symlinks=True)


def test_pip_installs_the_package_into_a_fresh_virtual_environment(tmp_path: pathlib.Path):
    if shutil.which("cmake") is None:
        pytest.fail("cmake is needed to build the package (scripts/install-deps)")
    tree = tmp_path / "kemtrav"
    clean_copy(ROOT, tree)
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    python = venv / "bin" / "python"
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME", "PYTHONUSERBASE")}
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "2")
    done = subprocess.run([str(python), "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-cache-dir",
                           "--quiet", str(tree / "python")], capture_output=True, text=True, env=env, cwd=tmp_path)
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]

    work = tmp_path / "work"
    work.mkdir()
    (work / "analyses.csv").write_text(CSV)
    where = subprocess.run([str(python), "-c", "import kemtrav; print(kemtrav.__file__)"], capture_output=True,
                           text=True, env=env, cwd=work, check=True)
    assert pathlib.Path(where.stdout.strip()).is_relative_to(venv)
    version = subprocess.run([str(python), "-m", "kemtrav", "--version"], capture_output=True, text=True, env=env,
                             cwd=work)
    assert (version.returncode, version.stdout) == (0, f"kemtrav {project_version()}\n"), version.stderr
    satp = subprocess.run([str(python), "-m", "kemtrav", "satp", "analyses.csv", "--T-C", "1200", "--fe3-fet", "0"],
                          capture_output=True, text=True, env=env, cwd=work)
    assert satp.returncode == 0, satp.stderr
    want = kemtrav.saturation_pressure(kemtrav.read_table(work / "analyses.csv"), T=1200,
                                       fe3_over_fe_total=0).to_csv(index=False)
    assert satp.stdout == want
    # The published experiments go in with the package.
    validate = subprocess.run([str(python), "-m", "kemtrav", "validate"], capture_output=True, text=True, env=env,
                              cwd=work)
    assert validate.returncode == 0, validate.stderr
    # 578 experiments, of which E0435 holds more CO2 than the model dissolves at any pressure: no model pressure.
    assert validate.stdout.splitlines()[3].split()[:2] == ["all", "577"]
