"""What the command line and kemtrav.write_table do with the files they are
told to write: never one of the inputs, never a device or a pipe replaced by
a regular file, never a read-only file, never a cut figure; every name and
folder checked before the calculation; text cells that a spreadsheet would
run as formulas written as text."""

import errno
import io
import os
import pathlib
import resource
import signal
import stat
import subprocess
import sys
import threading

import pandas as pd
import pytest

import kemtrav
from kemtrav import output, validation
from kemtrav.__main__ import main

from test_cli import run
from test_output import CSV, leftovers

NAME_MAX = os.pathconf("/tmp", "PC_NAME_MAX")


def listing(folder: pathlib.Path) -> dict:
    """Every entry of a folder: its kind, and the bytes of a regular file."""
    entries = {}
    for p in sorted(folder.iterdir()):
        st = p.lstat()
        if stat.S_ISLNK(st.st_mode):
            entries[p.name] = ("link", os.readlink(p))
        elif stat.S_ISREG(st.st_mode):
            entries[p.name] = ("file", p.read_bytes(), st.st_ino)
        else:
            entries[p.name] = ("other", stat.S_IFMT(st.st_mode))
    return entries


@pytest.fixture
def folder(tmp_path: pathlib.Path) -> pathlib.Path:
    """Analyses (a.csv), the same on the sheet MI of a workbook with a cover
    sheet (book.xlsx), a few experiments (exp.csv) and a path table
    (path.csv)."""
    (tmp_path / "a.csv").write_text(CSV)
    analyses = kemtrav.read_table(tmp_path / "a.csv")
    with pd.ExcelWriter(tmp_path / "book.xlsx", engine="openpyxl") as book:
        pd.DataFrame({"note": ["cover"]}).to_excel(book, sheet_name="about", index=False)
        analyses.to_excel(book, sheet_name="MI", index=False)
    lines = validation.DATA.read_text().splitlines()
    (tmp_path / "exp.csv").write_text("\n".join(lines[:6]) + "\n")
    paths = kemtrav.decompression_paths(analyses.iloc[:1], T=1200)
    paths.to_csv(tmp_path / "path.csv", index=False)
    return tmp_path


SATP = ["satp", "a.csv", "--T-C", "1200"]
DIAGRAM = ["diagram", "a.csv", "--T-C", "1200", "--P-MPa", "100"]

# An output onto an input, by its name, a symbolic link or a hard link: the
# command line, and the links to make first (name -> the file it leads to).
ONTO_AN_INPUT = [
    (SATP + ["-o", "a.csv"], {}),
    (SATP + ["-o", "link.csv"], {"link.csv": "a.csv"}),
    (SATP + ["-o", "hard.csv"], {"hard.csv": ("hard", "a.csv")}),
    (SATP + ["-o", "r.csv", "--meta", "a.csv"], {}),
    (SATP + ["--meta", "link.json"], {"link.json": "a.csv"}),
    (["satp", "book.xlsx", "--sheet", "MI", "--T-C", "1200", "-o", "book.xlsx"], {}),
    (SATP + ["--figure", "link.png"], {"link.png": "a.csv"}),
    (["validate", "--experiments", "exp.csv", "--csv", "exp.csv"], {}),
    (["validate", "--experiments", "exp.csv", "--figure", "link.svg"], {"link.svg": "exp.csv"}),
    (["compare", "a.csv", "--T-C", "1200", "-o", "c.png", "--csv", "a.csv"], {}),
    (["compare", "a.csv", "--T-C", "1200", "-o", "link.png"], {"link.png": "a.csv"}),
    (DIAGRAM + ["-o", "link.png"], {"link.png": "a.csv"}),
    (["plot", "path.csv", "-o", "link.png"], {"link.png": "path.csv"}),
    (["state", "a.csv", "--P-MPa", "100", "--T-C", "1200", "-o", "a.csv"], {}),
    (["mc", "a.csv", "--T-C", "1200", "--sd", "H2O=5%", "--draws", "10", "-o", "a.csv"], {}),
    (["path", "a.csv", "--T-C", "1200", "-o", "a.csv"], {}),
    (["isobars", "a.csv", "--T-C", "1200", "--P-MPa", "100", "-o", "a.csv"], {}),
    (["fluid", "a.csv", "--T-C", "1200", "--P-MPa", "100", "--xh2o", "0.5", "-o", "a.csv"], {}),
    # Two outputs onto one file: one would replace the other.
    (SATP + ["-o", "r.csv", "--meta", "r.csv"], {}),
]


@pytest.mark.parametrize("args, links", ONTO_AN_INPUT, ids=lambda v: " ".join(v) if isinstance(v, list) else "")
def test_an_output_onto_an_input_is_refused_touching_nothing(folder, args, links):
    for name, to in links.items():
        if isinstance(to, tuple):
            os.link(folder / to[1], folder / name)
        else:
            (folder / name).symlink_to(to)
    before = listing(folder)
    done = run(*args, cwd=folder)
    assert (done.returncode, done.stdout) == (2, ""), done.stderr
    assert done.stderr.startswith("kemtrav: output file ") and done.stderr.count("\n") == 1, done.stderr
    assert "nothing was done" in done.stderr
    assert listing(folder) == before


def _device(path: pathlib.Path, minor: int) -> None:
    """A character device like /dev/null (minor 3) or /dev/full (minor 7);
    where only root may make one, a link to the system's."""
    try:
        os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, minor))
    except PermissionError:
        path.symlink_to({3: "/dev/null", 7: "/dev/full"}[minor])


# A device or a named pipe as the output: written to as it is, never
# replaced by a regular file.
@pytest.mark.parametrize("args, target", [
    (SATP + ["-o", "mynull"], "mynull"),
    (SATP + ["-o", "mynull.xlsx"], "mynull.xlsx"),
    (SATP + ["--meta", "mynull"], "mynull"),
    (SATP + ["--figure", "mynull.png"], "mynull.png"),
    (DIAGRAM + ["-o", "mynull.svg"], "mynull.svg"),
    (["plot", "path.csv", "-o", "mynull.png"], "mynull.png"),
    (["validate", "--experiments", "exp.csv", "--csv", "mynull"], "mynull"),
    (SATP + ["-o", "myfifo"], "myfifo"),
    (SATP + ["-o", "myfifo.xlsx"], "myfifo.xlsx"),
])
def test_a_device_or_a_pipe_is_written_in_place(folder, args, target):
    path = folder / target
    received = []
    if target.startswith("myfifo"):
        os.mkfifo(path)

        def reader():
            with open(path, "rb") as f:
                received.append(f.read())

        thread = threading.Thread(target=reader, daemon=True)
        thread.start()
    else:
        _device(path, 3)
    done = run(*args, cwd=folder)
    assert done.returncode == 0, done.stderr
    assert path.is_char_device() or path.is_fifo()
    assert leftovers(folder) == []
    if target.startswith("myfifo"):
        thread.join(timeout=60)
        want = kemtrav.saturation_pressure(kemtrav.read_table(folder / "a.csv"), T=1200)
        if target.endswith(".xlsx"):
            import io
            got = pd.read_excel(io.BytesIO(received[0]), engine="openpyxl")
            assert list(got.columns) == list(want.columns) and len(got) == len(want)
        else:
            assert received[0].decode() == want.to_csv(index=False)


def test_standard_output_by_name(folder):
    done = run(*SATP, "-o", "/dev/stdout", cwd=folder)
    assert done.returncode == 0, done.stderr
    want = kemtrav.saturation_pressure(kemtrav.read_table(folder / "a.csv"), T=1200)
    assert done.stdout == want.to_csv(index=False)


@pytest.mark.parametrize("command, name", [
    (SATP + ["-o"], "full.csv"),
    (SATP + ["-o"], "full.xlsx"),
    (SATP + ["-o", "r.csv", "--meta"], "full.json"),
    (DIAGRAM + ["-o"], "full.png"),
    (["validate", "--experiments", "exp.csv", "--csv"], "full.csv"),
])
def test_a_full_device_gives_one_line_naming_the_file(folder, command, name):
    _device(folder / name, 7)
    done = run(*command, name, cwd=folder)
    assert done.returncode == 1
    assert done.stderr == f'kemtrav: output file "{name}" cannot be written: No space left on device\n'
    assert (folder / name).is_char_device()


# A result file without write permission (chmod 444): refused before the
# calculation, as the batch program refuses its kemtrav.out; also by the
# library's write_table.
@pytest.mark.parametrize("args, name", [
    (SATP + ["-o"], "ro.csv"),
    (SATP + ["-o"], "ro.xlsx"),
    (SATP + ["-o", "r.csv", "--meta"], "ro.json"),
    (SATP + ["--figure"], "ro.png"),
    (DIAGRAM + ["-o"], "ro.svg"),
    (["plot", "path.csv", "-o"], "ro.png"),
    (["compare", "a.csv", "--T-C", "1200", "-o", "c.png", "--csv"], "ro.csv"),
    (["validate", "--experiments", "exp.csv", "--csv"], "ro.csv"),
    (["validate", "--experiments", "exp.csv", "--figure"], "ro.png"),
])
def test_a_read_only_result_file_is_refused(folder, args, name):
    (folder / name).write_text("old\n")
    (folder / name).chmod(0o444)
    before = listing(folder)
    done = run(*args, name, cwd=folder)
    assert (done.returncode, done.stdout) == (1, "")
    assert done.stderr == (f'kemtrav: output file "{name}" cannot be opened for writing: Permission denied; '
                           "it is left as it was\n")
    assert listing(folder) == before


@pytest.mark.parametrize("name", ["ro.csv", "ro.xlsx"])
def test_write_table_refuses_a_read_only_file(folder, name):
    (folder / name).write_text("old\n")
    (folder / name).chmod(0o444)
    table = kemtrav.read_table(folder / "a.csv")
    with pytest.raises(PermissionError, match="cannot be opened for writing"):
        kemtrav.write_table(table, folder / name)
    assert (folder / name).read_text() == "old\n"
    assert leftovers(folder) == []


def _cut_savefig(self, fname, **kwargs):
    """savefig on a disk that fills half-way through the figure."""
    with open(fname, "wb") as f:
        f.write(b"\x89PNG half a figure")
    raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))


# Every figure the command line draws, on a disk that fills while it is
# written: the old figure stays whole, the error names it.
@pytest.mark.parametrize("args, name", [
    (["plot", "path.csv", "-o"], "fig.png"),
    (DIAGRAM + ["-o"], "fig.png"),
    (["compare", "a.csv", "--T-C", "1200", "--model", "kemtrav", "-o"], "fig.svg"),
    (SATP + ["-o", "r.csv", "--figure"], "fig.png"),
    (["validate", "--experiments", "exp.csv", "--figure"], "fig.png"),
])
def test_a_figure_on_a_full_disk_leaves_the_old_one(folder, monkeypatch, capsys, args, name):
    import matplotlib.figure
    (folder / name).write_bytes(b"old figure")
    monkeypatch.chdir(folder)
    monkeypatch.setattr(matplotlib.figure.Figure, "savefig", _cut_savefig)
    assert main([*args, name]) == 1
    err = capsys.readouterr().err
    assert err == f'kemtrav: output file "{name}" cannot be written: No space left on device; it is left as it was\n'
    assert (folder / name).read_bytes() == b"old figure"
    assert leftovers(folder) == []
    assert not (folder / "r.csv").exists()


def test_a_workbook_cut_by_a_file_size_limit_gives_one_line(folder):
    """openpyxl writes a sheet through a scratch file and a zip archive: a
    failed write in either is one line naming the workbook, not a traceback
    from the archive's or the stream's clean-up."""
    lines = CSV.splitlines()
    (folder / "big.csv").write_text("\n".join([lines[0]] + lines[1:] * 200) + "\n")
    (folder / "r.xlsx").write_bytes(b"old workbook")

    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (8192, 8192))

    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    done = subprocess.run([sys.executable, "-m", "kemtrav", "satp", "big.csv", "--T-C", "1200", "-o", "r.xlsx"],
                          capture_output=True, text=True, cwd=folder, env=env, preexec_fn=limit)
    assert done.returncode == 1
    assert done.stderr.startswith('kemtrav: output file "r.xlsx" cannot be written: ') and \
        done.stderr.count("\n") == 1, done.stderr
    assert (folder / "r.xlsx").read_bytes() == b"old workbook"
    assert leftovers(folder) == []


LONG = "x" * (NAME_MAX - 4)


# Names and folders that cannot be written, found before the calculation
# (the table a.csv has a row that fails the calculation: an error about it
# would mean the calculation ran first); the error names the user's path.
@pytest.mark.parametrize("args, message", [
    (SATP + ["-o", "nodir/r.csv"], 'output file "nodir/r.csv" cannot be opened for writing: No such file or '
     "directory; nothing was done"),
    (SATP + ["-o", "newdir/"], 'output file "newdir/" is a folder name (it ends in "/"); give a file name; '
     "nothing was done"),
    (SATP + ["-o", "sub"], 'output file "sub" is a folder; it is left as it was'),
    (SATP + ["-o", "a.csv/r.csv"], 'output file "a.csv/r.csv" cannot be opened for writing: Not a directory; '
     "nothing was done"),
    (SATP + ["-o", "r.csv", "--meta", "nodir/m.json"], 'output file "nodir/m.json" cannot be opened for writing: '
     "No such file or directory; nothing was done"),
    (SATP + ["-o", "x" * (NAME_MAX + 1)], f'output file "{"x" * (NAME_MAX + 1)}" cannot be opened for writing: '
     "File name too long; nothing was done"),
    (SATP + ["--figure", "nodir/f.png"], 'output file "nodir/f.png" cannot be opened for writing: No such file or '
     "directory; nothing was done"),
    (["compare", "a.csv", "--T-C", "1200", "-o", "c.png", "--csv", "nodir/c.csv"], 'output file "nodir/c.csv" '
     "cannot be opened for writing: No such file or directory; nothing was done"),
    (DIAGRAM + ["-o", "nodir/d.png"], 'output file "nodir/d.png" cannot be opened for writing: No such file or '
     "directory; nothing was done"),
    (["plot", "path.csv", "-o", "nodir/p.png"], 'output file "nodir/p.png" cannot be opened for writing: No such '
     "file or directory; nothing was done"),
    (["validate", "--experiments", "exp.csv", "--csv", "nodir/v.csv"], 'output file "nodir/v.csv" cannot be '
     "opened for writing: No such file or directory; nothing was done"),
    (["validate", "--experiments", "exp.csv", "--figure", "nodir/v.png"], 'output file "nodir/v.png" cannot be '
     "opened for writing: No such file or directory; nothing was done"),
])
def test_output_paths_are_checked_before_the_calculation(folder, args, message):
    (folder / "sub").mkdir()
    (folder / "a.csv").write_text(CSV + "MI-4,50.5,1.5,15.5,9.4,0.17,7.8,11.5,2.7,0.15,-2,850,0\n")
    (folder / "path.csv").write_text("x\n1\n")
    (folder / "exp.csv").write_text("x\n1\n")
    before = listing(folder)
    done = run(*args, cwd=folder)
    assert (done.returncode, done.stdout, done.stderr) == (1, "", f"kemtrav: {message}\n")
    assert listing(folder) == before


@pytest.mark.parametrize("name", [LONG + ".csv", LONG + ".png", "é" * ((NAME_MAX - 4) // 2) + ".csv"])
def test_a_name_as_long_as_the_system_allows_is_written(folder, name):
    kind = ["--figure", name] if name.endswith(".png") else ["-o", name]
    done = run(*SATP, *kind, cwd=folder)
    assert done.returncode == 0, done.stderr
    assert (folder / name).stat().st_size > 0
    assert leftovers(folder) == []


def test_the_temporary_file_is_short_and_named_in_no_error(tmp_path, monkeypatch):
    names = []
    real = os.replace

    def replace(source, target):
        names.append(pathlib.Path(source).name)
        raise OSError(errno.EXDEV, os.strerror(errno.EXDEV))

    monkeypatch.setattr(os, "replace", replace)
    target = tmp_path / (LONG + ".csv")
    with pytest.raises(OSError) as raised:
        kemtrav.write_table(pd.DataFrame({"a": [1.5]}), target)
    monkeypatch.setattr(os, "replace", real)
    assert str(raised.value) == (f'output file "{target}" cannot be replaced: {os.strerror(errno.EXDEV)}; it was '
                                 "not created")
    assert len(names) == 1 and len(os.fsencode(names[0])) <= 32 and names[0].startswith(".")
    assert leftovers(tmp_path) == []


# Text that a spreadsheet would run as a formula (=, +, -, @, a tab or a
# carriage return first) is text in a workbook and begins with a single
# quote in CSV; numbers, and text that is a number, are written as they are.
INJECTION = [
    ("=HYPERLINK(\"http://x\",\"y\")", "'=HYPERLINK(\"http://x\",\"y\")"),
    ("+1+cmd", "'+1+cmd"),
    ("-2+3", "'-2+3"),
    ("@SUM(A1)", "'@SUM(A1)"),
    ("\tMI", "'\tMI"),
    ("\rMI", "'\rMI"),
    ("-1.5", "-1.5"),
    ("+3e2", "+3e2"),
    ("MI-1", "MI-1"),
    ("a=b", "a=b"),
]


@pytest.fixture
def tricky_table():
    return pd.DataFrame({"Sample": [text for text, _ in INJECTION], "note": ["=1+1"] + [""] * (len(INJECTION) - 1),
                         "P_MPa": [-1.5] + [100.25] * (len(INJECTION) - 1)})


def test_formulas_are_text_in_csv(tmp_path, tricky_table):
    kemtrav.write_table(tricky_table, tmp_path / "r.csv")
    want = tricky_table.assign(Sample=[written for _, written in INJECTION])
    want.loc[0, "note"] = "'=1+1"
    assert (tmp_path / "r.csv").read_bytes() == want.to_csv(index=False).encode()
    # Text without a formula's first character: the same bytes as before.
    plain = tricky_table.iloc[6:]
    kemtrav.write_table(plain, tmp_path / "plain.csv")
    assert (tmp_path / "plain.csv").read_text() == plain.to_csv(index=False)


def test_formulas_are_text_in_a_workbook(tmp_path, tricky_table):
    openpyxl = pytest.importorskip("openpyxl")
    kemtrav.write_table(tricky_table, tmp_path / "r.xlsx")
    sheet = openpyxl.load_workbook(tmp_path / "r.xlsx").active
    cells = list(sheet.iter_rows(min_row=2, values_only=False))
    assert [row[0].value for row in cells] == [text for text, _ in INJECTION]
    assert all(row[0].data_type == "s" for row in cells)
    assert cells[0][1].data_type == "s" and cells[0][1].value == "=1+1"
    assert cells[0][2].data_type == "n" and cells[0][2].value == -1.5


def test_the_command_line_writes_a_formula_sample_name_as_text(tmp_path):
    (tmp_path / "a.csv").write_text(CSV.replace("MI-1", '"=HYPERLINK(""http://x"",""y"")"'))
    done = run(*SATP, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines()[1].startswith('"\'=HYPERLINK(""http://x"",""y"")",')


def test_running_out_of_memory_is_one_line(tmp_path):
    """A file of 900 MiB of zero bytes (sparse: no disk used) is within the
    reader's size limit and one endless line; under an address-space limit
    of 1 GiB reading it is a MemoryError."""
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))

    with open(tmp_path / "zeros.out", "wb") as f:
        f.truncate(900 << 20)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    done = subprocess.run([sys.executable, "-m", "kemtrav", "plot", "zeros.out", "-o", "z.png"],
                          capture_output=True, text=True, env=env, cwd=tmp_path, preexec_fn=limit, timeout=300)
    assert done.returncode == 1
    # The reader names the file it could not hold; elsewhere the command line says "out of memory".
    assert done.stderr.startswith("kemtrav: ") and "memory" in done.stderr and done.stderr.count("\n") == 1, \
        done.stderr


class _FillingDisk(io.FileIO):
    """A file on a disk with room for 4 KiB: the write that reaches the end
    fails with ENOSPC, as every one after it."""
    room = 4096

    def write(self, data):
        if len(data) > _FillingDisk.room:
            _FillingDisk.room = 0
            raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))
        _FillingDisk.room -= len(data)
        return super().write(data)


def test_a_workbook_on_a_full_disk_gives_one_error_and_no_traceback(tmp_path, monkeypatch):
    """The zip archive of a workbook that could not be written tries its end
    again when collected (ZipFile.__del__): that second failure is not
    printed."""
    import builtins
    real_open = builtins.open

    def open_on_a_small_disk(file, mode="r", *args, **kwargs):
        if isinstance(file, (str, os.PathLike)) and str(file).endswith(".tmp.xlsx") and "w" in mode:
            return io.BufferedWriter(_FillingDisk(file, "w"))
        return real_open(file, mode, *args, **kwargs)

    table = pd.DataFrame({"Sample": [f"MI-{i}" for i in range(3000)], "P_MPa": [100.0 + i for i in range(3000)]})
    (tmp_path / "r.xlsx").write_bytes(b"old workbook")
    unraisable = []
    monkeypatch.setattr(sys, "unraisablehook", unraisable.append)
    monkeypatch.setattr(builtins, "open", open_on_a_small_disk)
    with pytest.raises(output.OutputError) as raised:
        kemtrav.write_table(table, tmp_path / "r.xlsx")
    monkeypatch.setattr(builtins, "open", real_open)
    assert str(raised.value) == (f'output file "{tmp_path / "r.xlsx"}" cannot be written: No space left on device; '
                                 "it is left as it was")
    del raised
    import gc
    gc.collect()
    assert unraisable == []
    assert (tmp_path / "r.xlsx").read_bytes() == b"old workbook"
    assert leftovers(tmp_path) == []
