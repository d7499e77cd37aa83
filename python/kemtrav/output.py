"""The command line's result files (tables, --meta, figures): checked before
any work, written whole or not at all, with the version and the command that
made them.

`prepare` examines every output of a command before anything is read: an
output that is one of the inputs (or that two options name) is refused, and
so are a missing folder, a folder, a name ending in '/', a name too long, a
folder one may not write in and a read-only result file.  A result file is
then written to a short hidden temporary file in the target's folder and
renamed over the target when it is complete, so that an error, a full disk,
Ctrl-C or a kill never leaves a cut or empty file in place of the old one (a
kill by SIGKILL may leave the temporary file beside it, never in its place);
a device or a named pipe is written to directly.  CSV keeps every bit of the
numbers; a workbook (.xlsx, .xlsm) holds them to 16 significant digits and
carries the version and the command in its document properties; `--meta
FILE` writes the same as JSON beside any table.  Text that a spreadsheet
would take for a formula is written as text.
"""

from __future__ import annotations

import contextlib
import datetime
import errno
import gc
import hashlib
import json
import os
import pathlib
import platform
import re
import stat
import sys
import tempfile
import traceback

import numpy as np
import pandas as pd

from . import _kemtrav

__version__ = _kemtrav.__version__
# The workbooks the package reads and writes (kemtrav.tables reads them).
EXCEL_SUFFIXES = (".xlsx", ".xlsm")
# Spreadsheet formats the package cannot write: refused rather than given CSV
# text under a name that promises another format.
UNWRITABLE_SUFFIXES = {".xls": "the old Excel format", ".xlsb": "binary Excel", ".ods": "OpenDocument"}


def check_table_name(path) -> None:
    """A ValueError for a table name whose extension is a format the package
    cannot write."""
    suffix = pathlib.Path(str(path)).suffix.lower()
    if suffix in UNWRITABLE_SUFFIXES:
        raise ValueError(f"{path}: {UNWRITABLE_SUFFIXES[suffix]} ({suffix}) cannot be written; "
                         "name the file .xlsx (Excel) or .csv")


# The longest name a folder may hold, where the system does not say.
NAME_MAX = 255


class OutputError(OSError):
    """An output file that cannot be written, or was not: the message names
    it as the user gave it (never the temporary file beside it) and says
    what became of it; errno is the system's reason.  Made as
    OutputError(errno, message)."""

    def __str__(self):
        return self.strerror


class OutputNotWritable(OutputError, PermissionError):
    """A result file without write permission: refused, never replaced."""


class SameFile(OutputError):
    """An output that is one of the inputs (the same device and inode, under
    any name or link), or that another output of the command also names:
    refused before anything is read or written."""


def _quoted(path) -> str:
    return f'output file "{os.fsdecode(path)}"'


class Output:
    """One file a command is to write, examined when it is named: a name
    that cannot be a file, a missing folder, a folder, a result file without
    write permission or a name too long for the folder is an OutputError
    before any work is done.

    A regular file (or a new one) is written to a temporary file beside the
    file its links lead to and renamed over it once complete (`writing`); a
    device or a named pipe (/dev/null, /dev/stdout, a FIFO) is written to
    directly, since renaming would replace it with a regular file."""

    def __init__(self, path, option=None):
        self.path = os.fspath(path)
        self.option = option
        self.name = _quoted(self.path)
        self.identity = None
        self.existed = False
        self._examine()

    def refuse(self, code, what, kind=OutputError):
        """A refusal before the work, worded as the batch program's: an
        existing file "is left as it was"; for an output that is an input,
        or a new file, "nothing was done"."""
        done = "it is left as it was" if self.existed and kind is not SameFile else "nothing was done"
        return kind(code, f"{self.name} {what}; {done}")

    def _cannot_open(self, code, kind=OutputError):
        return self.refuse(code, f"cannot be opened for writing: {os.strerror(code)}", kind)

    def _examine(self) -> None:
        path = self.path
        if not path:
            raise self.refuse(errno.ENOENT, "has no name")
        if path.endswith(os.sep) or (os.altsep and path.endswith(os.altsep)):
            raise self.refuse(errno.EISDIR, f'is a folder name (it ends in "{path[-1]}"); give a file name')
        self.target = os.path.realpath(path)
        self.direct = False
        try:
            st = os.stat(path)
        except FileNotFoundError:
            st = None
        except OSError as e:
            raise self._cannot_open(e.errno) from None
        if st is None:
            folder, name = os.path.split(self.target)
            if not os.path.isdir(folder):
                raise self._cannot_open(errno.ENOENT)
            if len(os.fsencode(name)) > _name_max(folder):
                raise self._cannot_open(errno.ENAMETOOLONG)
            return
        self.existed = True
        self.identity = (st.st_dev, st.st_ino)
        self.kind = stat.S_IFMT(st.st_mode)
        if stat.S_ISDIR(st.st_mode):
            raise self.refuse(errno.EISDIR, "is a folder")
        if stat.S_ISCHR(st.st_mode) or stat.S_ISFIFO(st.st_mode):
            self.direct = True
        elif not stat.S_ISREG(st.st_mode):
            raise self.refuse(errno.EINVAL, "is not a regular file, a device or a named pipe")
        # No write permission for anyone is refused even where the user may
        # write anyway (root): the file was made read-only to keep it.
        if not st.st_mode & 0o222:
            raise self._cannot_open(errno.EACCES, OutputNotWritable)
        if not os.access(path, os.W_OK):
            raise self._cannot_open(_open_error(path) if self.kind == stat.S_IFREG else errno.EACCES,
                                    OutputNotWritable)

    def check_folder(self) -> None:
        """Makes and removes the temporary file, so that a folder the user
        may not write in (or a read-only disk) is found before the work."""
        if self.direct:
            return
        try:
            fd, temporary = self._temporary()
        except OSError as e:
            raise self._cannot_open(e.errno) from None
        os.close(fd)
        os.unlink(temporary)

    def _temporary(self):
        """A new hidden file beside the target: short whatever the target's
        name, so that any name the folder can hold can be written."""
        folder = os.path.dirname(self.target)
        suffix = os.path.splitext(self.target)[1]
        if len(os.fsencode(suffix)) > 16:
            suffix = ""
        return tempfile.mkstemp(prefix=".kemtrav-", suffix=f".tmp{suffix}", dir=folder)

    def _left(self) -> str:
        return "it is left as it was" if self.existed else "it was not created"

    @contextlib.contextmanager
    def writing(self):
        """The path to write into: a temporary file renamed over the target
        when the block ends normally, removed otherwise (the target stays as
        it was); for a device or a pipe, the target itself.  A failed write
        is an OutputError naming the target."""
        if self.direct:
            try:
                yield pathlib.Path(self.path)
            except OSError as e:
                if isinstance(e, OutputError):
                    raise
                raise OutputError(e.errno, f"{self.name} cannot be written: {_reason(e)}") from None
            return
        try:
            fd, name = self._temporary()
        except OSError as e:
            raise OutputError(e.errno, f"{self.name} cannot be opened for writing: {_reason(e)}; "
                              f"{self._left()}") from None
        os.close(fd)
        temporary = pathlib.Path(name)
        try:
            try:
                yield temporary
                # The permissions of the file replaced, or those of a new file.
                try:
                    mode = os.stat(self.target).st_mode & 0o7777
                except FileNotFoundError:
                    umask = os.umask(0)
                    os.umask(umask)
                    mode = 0o666 & ~umask
                os.chmod(temporary, mode)
            except OSError as e:
                if isinstance(e, OutputError):
                    raise
                raise OutputError(e.errno, f"{self.name} cannot be written: {_reason(e)}; {self._left()}") from None
            try:
                os.replace(temporary, self.target)
            except OSError as e:
                raise OutputError(e.errno, f"{self.name} cannot be replaced: {_reason(e)}; {self._left()}") from None
        except BaseException:
            with contextlib.suppress(OSError):
                temporary.unlink()
            raise


def _open_error(path) -> int:
    """Why a regular file cannot be opened for writing (a read-only disk, or
    no permission), found by opening it without changing it."""
    try:
        os.close(os.open(path, os.O_WRONLY))
    except OSError as e:
        return e.errno
    return errno.EACCES


def _reason(error: OSError) -> str:
    return error.strerror or str(error) or type(error).__name__


def _name_max(folder) -> int:
    try:
        return os.pathconf(folder, "PC_NAME_MAX")
    except (OSError, ValueError):
        return NAME_MAX


def prepare(outputs, inputs=()) -> dict:
    """The outputs of a command, (path, option) pairs (a path None is
    skipped), each examined (see Output) and checked against the inputs and
    each other: an output that is an input, or that two options name, is a
    SameFile error; then the folders are tried.  Nothing is written or read
    before that, so a refusal leaves every file as it was.  Returns option ->
    Output."""
    checked = [Output(path, option) for path, option in outputs if path is not None]
    for out in checked:
        if out.identity is None or out.kind == stat.S_IFCHR:
            continue
        for source in inputs:
            try:
                st = os.stat(source)
            except (OSError, TypeError, ValueError):
                continue
            if (st.st_dev, st.st_ino) == out.identity:
                same_name = os.path.abspath(out.path) == os.path.abspath(os.fspath(source))
                raise out.refuse(errno.EEXIST, f'is the input file "{os.fsdecode(source)}"'
                                 + ("" if same_name else " under another name (a link)"), SameFile)
    seen = {}
    for out in checked:
        if out.existed and out.kind == stat.S_IFCHR:
            continue
        key = out.identity or out.target
        if key in seen:
            raise out.refuse(errno.EEXIST, f"({out.option}) is also the output file of {seen[key].option}",
                             SameFile)
        seen[key] = out
    for out in checked:
        out.check_folder()
    return {out.option: out for out in checked}


def _output(path) -> Output:
    return path if isinstance(path, Output) else prepare([(path, None)])[None]


@contextlib.contextmanager
def replacing(path):
    """A temporary path beside `path` (same folder, same extension) to write
    into; when the block ends normally it is renamed over `path`, otherwise it
    is removed and `path` stays as it was.  A link is followed: the file it
    names is replaced, the link stays.  A device or a named pipe is written
    to directly."""
    with _output(path).writing() as temporary:
        yield temporary


# The first characters with which a spreadsheet reads a cell as a formula
# (or, for tab and carriage return, hides one behind blank space).
FORMULA_STARTS = ("=", "+", "-", "@", "\t", "\r")
_NUMBER = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?|[+-]?(inf|infinity|nan)", re.IGNORECASE)


def _formula_like(values) -> np.ndarray:
    """Which text cells a spreadsheet would read as a formula: those that
    begin with one of FORMULA_STARTS and are not a number (-1.5, +3e2)."""
    cells = pd.Series(np.asarray(values, dtype=object))
    mask = cells.map(lambda v: v[:1] if isinstance(v, str) else "").isin(FORMULA_STARTS).to_numpy()
    for i in mask.nonzero()[0]:
        mask[i] = not _NUMBER.fullmatch(cells[i].strip())
    return mask


def _text_columns(df: pd.DataFrame) -> list:
    return [i for i, dtype in enumerate(df.dtypes) if dtype == object or pd.api.types.is_string_dtype(dtype)]


def spreadsheet_safe(df: pd.DataFrame) -> pd.DataFrame:
    """The table for CSV, with a single quote before every text cell (and
    column name) that a spreadsheet would read as a formula, as
    spreadsheet-safe writers do: '=HYPERLINK(...) stays text.  Numbers, and
    text that is a number, are left as they are; a table without such cells
    is returned as it is, so its CSV is byte for byte the same."""
    out = df
    for i in _text_columns(df):
        mask = _formula_like(df.iloc[:, i])
        if mask.any():
            if out is df:
                out = df.copy()
            column = out.iloc[:, i]
            out.isetitem(i, column.where(~mask, "'" + column.astype(object).where(mask, "")))
    quoted = _formula_like(list(df.columns))
    if quoted.any():
        if out is df:
            out = df.copy()
        out.columns = ["'" + name if q else name for name, q in zip(df.columns, quoted)]
    return out


def metadata(argv, table=None, inputs=()) -> dict:
    """What made a result table: the version, the command line, the inputs
    (with their SHA-256) and the table's shape."""
    info = {
        "kemtrav_version": __version__,
        "command": ["python3", "-m", "kemtrav", *[str(a) for a in argv]],
        "created_utc": datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0).isoformat(),
        "python": platform.python_version(),
        "inputs": [],
    }
    for path in inputs:
        digest = hashlib.sha256()
        with open(path, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                digest.update(block)
        info["inputs"].append({"path": str(path), "sha256": digest.hexdigest()})
    if table is not None:
        info["rows"] = int(len(table))
        info["columns"] = [str(c) for c in table.columns]
    return info


def write_table(df, path, meta: dict | None = None) -> None:
    """The table as CSV or, by the extension, as a workbook, replacing `path`
    (a path or an Output) only once it is complete.  Text cells a spreadsheet
    would read as formulas are written as text."""
    name = path.path if isinstance(path, Output) else path
    check_table_name(name)
    target = _output(path)
    if pathlib.Path(str(name)).suffix.lower() in EXCEL_SUFFIXES:
        with target.writing() as temporary:
            _write_workbook(df, temporary, meta)
    else:
        write_csv(df, target)


def write_csv(df, path) -> None:
    """The table as CSV (floats as the shortest text that reads back to the
    same number), spreadsheet-safe, replacing `path` once complete."""
    safe = spreadsheet_safe(df)
    with _output(path).writing() as temporary:
        safe.to_csv(temporary, index=False)


def csv_text(df) -> str:
    """The table as spreadsheet-safe CSV text, for standard output."""
    return spreadsheet_safe(df).to_csv(index=False)


def _write_workbook(df, path, meta) -> None:
    try:
        writer = pd.ExcelWriter(path, engine="openpyxl")
    except ImportError as e:
        raise ValueError(f"writing Excel needs openpyxl (Debian: python3-openpyxl): {e}") from None
    try:
        with writer:
            df.to_excel(writer, index=False)
            _as_text(df, writer.book.active)
            properties = writer.book.properties
            properties.creator = f"kemtrav {__version__}"
            properties.version = __version__
            if meta is not None:
                properties.description = " ".join(meta["command"])
                properties.keywords = f"kemtrav_version={__version__}"
    except _WRITE_ERRORS as e:
        _drop_failed_writer(e)
        if isinstance(e, OSError):
            raise
        raise OSError(f"the scratch file of its sheet in {tempfile.gettempdir()} could not be written "
                      f"({e})") from None


def _as_text(df, sheet) -> None:
    """Text cells that begin with '=' (openpyxl takes them for formulas,
    a header too) stored as text."""
    for i in _text_columns(df):
        mask = _formula_like(df.iloc[:, i])
        for row in mask.nonzero()[0]:
            cell = sheet.cell(row=int(row) + 2, column=i + 1)
            if cell.data_type == "f":
                cell.data_type = "s"
    for cell in sheet[1]:
        if cell.data_type == "f":
            cell.data_type = "s"


try:
    from lxml.etree import SerialisationError as _SerialisationError
except ImportError:
    _SerialisationError = OSError
# A failed write of a workbook: its archive, or the scratch file in which
# openpyxl writes a sheet (through lxml, whose error is no OSError).
_WRITE_ERRORS = (OSError, _SerialisationError)


def _drop_failed_writer(error) -> None:
    """Frees at once, and quietly, what a failed workbook write left: the
    zip archive and the sheet's stream, collected later, would each try
    their write again and print a traceback (ZipFile.__del__)."""
    previous = sys.unraisablehook

    def hook(unraisable):
        if not isinstance(unraisable.exc_value, _WRITE_ERRORS):
            previous(unraisable)

    sys.unraisablehook = hook
    try:
        seen = set()
        while error is not None and id(error) not in seen:
            seen.add(id(error))
            traceback.clear_frames(error.__traceback__)
            error = error.__context__ or error.__cause__
        gc.collect()
    finally:
        sys.unraisablehook = previous


def write_metadata(meta: dict, path) -> None:
    """The metadata as a JSON file, replacing `path` once it is complete."""
    with _output(path).writing() as temporary:
        temporary.write_text(json.dumps(meta, indent=2) + "\n", encoding="utf-8")


def save_figure(figure, path, kind: str) -> None:
    """A matplotlib figure as PNG or SVG (`kind`) at 150 dpi, replacing
    `path` (a path or an Output) only once it is complete."""
    with _output(path).writing() as temporary:
        figure.savefig(temporary, format=kind, dpi=150)


class ClosedOutput(OSError):
    """Standard output is closed: results meant for it cannot be written."""


class _Closed:
    """Stands for a closed standard output: every write fails clearly."""

    def write(self, text):
        raise ClosedOutput("standard output is closed: give -o FILE, or do not close it")

    def flush(self):
        pass


def guard_standard_output() -> None:
    """A closed standard output (sys.stdout None, as Python makes it when the
    descriptor is closed) fails with ClosedOutput on the first write instead
    of an AttributeError."""
    if sys.stdout is None:
        sys.stdout = _Closed()
