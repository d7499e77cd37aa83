"""The command line's result files: written whole or not at all, with the
version and the command that made them.

A result file is first written to a hidden temporary file in the target's
folder and renamed over the target when it is complete, so that an error, a
full disk, Ctrl-C or a kill never leaves a cut or empty file in place of the
old one (a kill by SIGKILL may leave the temporary file beside it, never in
its place).  CSV keeps every bit of the numbers; a workbook (.xlsx, .xlsm)
holds them to 16 significant digits and carries the version and the command
in its document properties; `--meta FILE` writes the same as JSON beside any
table.
"""

from __future__ import annotations

import contextlib
import datetime
import hashlib
import json
import os
import pathlib
import platform
import sys
import tempfile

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


@contextlib.contextmanager
def replacing(path):
    """A temporary path beside `path` (same folder, same extension) to write
    into; when the block ends normally it is renamed over `path`, otherwise it
    is removed and `path` stays as it was.  A link is followed: the file it
    names is replaced, the link stays."""
    target = pathlib.Path(os.path.realpath(path))
    if target.is_dir():
        raise IsADirectoryError(f"{path}: is a folder")
    fd, name = tempfile.mkstemp(prefix=f".{target.name}.", suffix=f".tmp{target.suffix}", dir=target.parent)
    os.close(fd)
    temporary = pathlib.Path(name)
    try:
        yield temporary
        # The permissions of the file replaced, or those of a new file.
        try:
            mode = target.stat().st_mode & 0o7777
        except FileNotFoundError:
            umask = os.umask(0)
            os.umask(umask)
            mode = 0o666 & ~umask
        os.chmod(temporary, mode)
        os.replace(temporary, target)
    except BaseException:
        with contextlib.suppress(OSError):
            temporary.unlink()
        raise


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
    only once it is complete."""
    check_table_name(path)
    with replacing(path) as temporary:
        if pathlib.Path(str(path)).suffix.lower() in EXCEL_SUFFIXES:
            _write_workbook(df, temporary, meta)
        else:
            df.to_csv(temporary, index=False)


def _write_workbook(df, path, meta) -> None:
    import pandas as pd
    try:
        writer = pd.ExcelWriter(path, engine="openpyxl")
    except ImportError as e:
        raise ValueError(f"writing Excel needs openpyxl (Debian: python3-openpyxl): {e}") from None
    with writer:
        df.to_excel(writer, index=False)
        properties = writer.book.properties
        properties.creator = f"kemtrav {__version__}"
        properties.version = __version__
        if meta is not None:
            properties.description = " ".join(meta["command"])
            properties.keywords = f"kemtrav_version={__version__}"


def write_metadata(meta: dict, path) -> None:
    """The metadata as a JSON file, replacing `path` once it is complete."""
    with replacing(path) as temporary:
        temporary.write_text(json.dumps(meta, indent=2) + "\n", encoding="utf-8")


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
