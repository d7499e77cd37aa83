"""pip installs the package from a clean copy of the source tree into a fresh
virtual environment (offline, Debian's numpy and pandas through
--system-site-packages), and the installed package runs there: its version
is the CMake project's, and `satp` on a CSV gives the build tree's numbers
to the last bit.  The install is made once (conftest.Installation) and its
copy of the tree is then where the pages of the docs that build run."""

import pathlib
import subprocess

import kemtrav

from test_cli import CSV
from test_output import project_version


def test_pip_installs_the_package_into_a_fresh_virtual_environment(installation, tmp_path: pathlib.Path):
    done = installation.pip_install()
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    python, venv, env = installation.python, installation.venv, installation.env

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
