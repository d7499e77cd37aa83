"""The command line's result files: replaced only when complete (never a cut
or empty file in place of the old one), formats it cannot write refused,
the version and the command in the workbook's properties and the --meta
file, a closed standard output reported without a traceback."""

import json
import os
import pathlib
import re
import resource
import signal
import subprocess
import sys

import pytest

import kemtrav
from kemtrav import output

from test_cli import CSV as CLI_CSV
from test_cli import run

# The command line's analyses with their Fe3+/FeT (total iron needs it).
CSV = "".join(line + (",Fe3+/FeT\n" if i == 0 else ",0\n") for i, line in enumerate(CLI_CSV.splitlines()))

ROOT = pathlib.Path(__file__).resolve().parents[2]


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"^project\(kemtrav VERSION (\d+\.\d+\.\d+)", text, re.M).group(1)


def leftovers(folder: pathlib.Path):
    return sorted(p.name for p in folder.iterdir() if p.name.startswith("."))


def test_the_version_is_the_cmake_projects():
    assert kemtrav.__version__ == project_version()
    citation = (ROOT / "CITATION.cff").read_text()
    assert re.search(r"^version: (\S+)$", citation, re.M).group(1) == project_version()
    done = subprocess.run([sys.executable, "-m", "kemtrav", "--version"], capture_output=True, text=True,
                          env=dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p)))
    assert (done.returncode, done.stdout, done.stderr) == (0, f"kemtrav {project_version()}\n", "")


@pytest.mark.parametrize("error", [OSError("disk full"), KeyboardInterrupt()])
def test_a_write_that_fails_leaves_the_old_file(tmp_path: pathlib.Path, error):
    target = tmp_path / "results.csv"
    target.write_text("old table\n")
    with pytest.raises(type(error)):
        with output.replacing(target) as temporary:
            temporary.write_text("half a tab")
            raise error
    assert target.read_text() == "old table\n"
    assert leftovers(tmp_path) == []


def test_the_librarys_write_table_also_leaves_the_old_file_when_it_fails(tmp_path: pathlib.Path, monkeypatch):
    target = tmp_path / "results.csv"
    target.write_text("old table\n")
    table = kemtrav.saturation_pressure(kemtrav.read_table(_analyses(tmp_path)), T=1200)

    def cut(self, path, **kwargs):
        pathlib.Path(path).write_text("half a tab")
        raise OSError("disk full")

    with monkeypatch.context() as m:
        m.setattr(type(table), "to_csv", cut)
        with pytest.raises(OSError, match="disk full"):
            kemtrav.write_table(table, target)
    assert target.read_text() == "old table\n"
    assert leftovers(tmp_path) == []
    kemtrav.write_table(table, target)
    assert target.read_text() == table.to_csv(index=False)
    with pytest.raises(ValueError, match="cannot be written"):
        kemtrav.write_table(table, tmp_path / "results.xls")
    assert not (tmp_path / "results.xls").exists()


def _analyses(folder: pathlib.Path) -> pathlib.Path:
    (folder / "analyses.csv").write_text(CSV)
    return folder / "analyses.csv"


def test_a_complete_write_replaces_the_file_a_link_names(tmp_path: pathlib.Path):
    (tmp_path / "analyses.csv").write_text(CSV)
    real = tmp_path / "real.csv"
    real.write_text("old table\n")
    real.chmod(0o640)
    (tmp_path / "link.csv").symlink_to("real.csv")
    done = run("satp", "analyses.csv", "--T-C", "1200", "-o", "link.csv", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "link.csv").is_symlink()
    assert real.read_text() == kemtrav.saturation_pressure(kemtrav.read_table(tmp_path / "analyses.csv"),
                                                           T=1200).to_csv(index=False)
    assert real.stat().st_mode & 0o777 == 0o640
    assert leftovers(tmp_path) == []


def test_a_table_cut_by_a_file_size_limit_is_not_put_in_place(tmp_path: pathlib.Path):
    # Enough analyses for a table larger than the limit; the old file is smaller.
    lines = CSV.splitlines()
    (tmp_path / "analyses.csv").write_text("\n".join([lines[0]] + lines[1:] * 40) + "\n")
    (tmp_path / "results.csv").write_text("old table\n")

    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    done = subprocess.run([sys.executable, "-m", "kemtrav", "satp", "analyses.csv", "--T-C", "1200", "-o",
                           "results.csv"], capture_output=True, text=True, cwd=tmp_path, env=env, preexec_fn=limit)
    assert done.returncode == 1
    assert "File too large" in done.stderr and "Traceback" not in done.stderr
    assert (tmp_path / "results.csv").read_text() == "old table\n"
    assert leftovers(tmp_path) == []


@pytest.mark.parametrize("name", ["results.xls", "results.XLS", "results.ods"])
def test_a_format_that_cannot_be_written_is_refused_before_the_calculation(tmp_path: pathlib.Path, name):
    (tmp_path / "analyses.csv").write_text(CSV)
    done = run("satp", "analyses.csv", "--T-C", "1200", "-o", name, cwd=tmp_path)
    assert done.returncode == 1 and done.stdout == ""
    assert "cannot be written" in done.stderr and ".xlsx" in done.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == ["analyses.csv"]


def test_the_version_and_the_command_go_with_the_table(tmp_path: pathlib.Path):
    openpyxl = pytest.importorskip("openpyxl")
    (tmp_path / "analyses.csv").write_text(CSV)
    args = ["satp", "analyses.csv", "--T-C", "1200", "-o", "results.xlsx", "--meta", "results.json"]
    done = run(*args, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    properties = openpyxl.load_workbook(tmp_path / "results.xlsx").properties
    assert properties.creator == f"kemtrav {project_version()}"
    assert properties.description == " ".join(["python3", "-m", "kemtrav", *args])
    meta = json.loads((tmp_path / "results.json").read_text())
    assert meta["kemtrav_version"] == project_version()
    assert meta["command"][3:] == args
    assert meta["rows"] == 3 and meta["columns"][-1] == "warnings"
    import hashlib
    assert meta["inputs"] == [{"path": "analyses.csv",
                               "sha256": hashlib.sha256((tmp_path / "analyses.csv").read_bytes()).hexdigest()}]


@pytest.mark.parametrize("args", [["--version"], ["satp", "analyses.csv", "--T-C", "1200"]])
@pytest.mark.parametrize("how, message", [
    ("closed", "kemtrav: standard output is closed: give -o FILE, or do not close it\n"),
    ("no reader", "kemtrav: standard output was closed by its reader before the end\n"),
])
def test_a_closed_standard_output_is_reported(tmp_path: pathlib.Path, args, how, message):
    (tmp_path / "analyses.csv").write_text(CSV)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    read_end, write_end = os.pipe()
    if how == "no reader":
        os.close(read_end)
    try:
        done = subprocess.run([sys.executable, "-m", "kemtrav", *args], stderr=subprocess.PIPE, text=True,
                              cwd=tmp_path, env=env, stdout=write_end,
                              preexec_fn=(lambda: os.close(1)) if how == "closed" else None)
    finally:
        os.close(write_end)
        if how != "no reader":
            os.close(read_end)
    assert done.returncode == 2
    assert done.stderr == message
