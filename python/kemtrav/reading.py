"""The files of tables as they are stored: the bytes of a file, read once
and within limits; its text; the cells of a workbook's sheet.

A table of analyses is far below the limits; a file above them is refused
with one line naming it, before it can fill the memory:

- any file read as a table (CSV, a workbook, the batch program's output):
  at most MAX_FILE_BYTES (1 GiB); a device (/dev/zero, a terminal) is no
  file of a table; a pipe is read up to the limit;
- a workbook (.xlsx, .xlsm): its parts at most MAX_WORKBOOK_BYTES (500 MB)
  uncompressed in all, checked in the zip's directory before any part is
  read; the used range of its sheet (from A1 to the last row and the last
  column holding a value) at most MAX_SHEET_COLUMNS (1,000) columns and
  MAX_SHEET_CELLS (20,000,000) cells, counted while the sheet is read cell
  by cell (the sheet's own statement of its range is not trusted: other
  programs leave it out or get it wrong), before any table is formed.

A CSV file is UTF-8 (with or without a byte order mark) or UTF-16 with its
byte order mark; any other byte is refused naming its line (decoding a
guess would turn a name into another one without a word).
"""

from __future__ import annotations

import codecs
import io
import os
import stat
import zipfile

MAX_FILE_BYTES = 1 << 30
MAX_WORKBOOK_BYTES = 500_000_000
MAX_SHEET_COLUMNS = 1_000
MAX_SHEET_CELLS = 20_000_000


class InputError(ValueError):
    """A file that cannot be read as a table, named in the message."""


def read_bytes(path, label: str):
    """The whole content of a file (a path, or an open stream: its str or
    bytes), read once; a device, or more than MAX_FILE_BYTES, is refused."""
    if isinstance(path, (str, os.PathLike)):
        status = os.stat(path)
        if stat.S_ISCHR(status.st_mode) or stat.S_ISBLK(status.st_mode) or stat.S_ISSOCK(status.st_mode):
            raise InputError(f"{label}: a device, not a file of a table")
        if stat.S_ISREG(status.st_mode) and status.st_size > MAX_FILE_BYTES:
            raise InputError(f"{label}: {status.st_size:,} bytes, more than the {MAX_FILE_BYTES:,} a table may have")
        with open(path, "rb") as f:
            data = f.read(MAX_FILE_BYTES + 1)
    else:
        data = path.read(MAX_FILE_BYTES + 1)
    if len(data) > MAX_FILE_BYTES:
        raise InputError(f"{label}: more than the {MAX_FILE_BYTES:,} bytes a table may have")
    return data


def decode(data, label: str) -> str:
    """The text of a file's bytes: UTF-8 (a byte order mark dropped), or
    UTF-16 with its byte order mark; another byte, or a NUL, is refused
    naming its line."""
    if isinstance(data, str):
        text = data.removeprefix("\ufeff")
    elif data.startswith((codecs.BOM_UTF16_LE, codecs.BOM_UTF16_BE)):
        try:
            text = data.decode("utf-16")
        except UnicodeDecodeError as e:
            line = data[:e.start].decode("utf-16", errors="replace").count("\n") + 1
            raise InputError(f"{label} line {line}: not UTF-16 text, as its byte order mark says") from None
    else:
        try:
            text = data.decode("utf-8-sig")
        except UnicodeDecodeError as e:
            line = data.count(b"\n", 0, e.start) + 1
            raise InputError(f"{label} line {line}: the byte 0x{data[e.start]:02X} is not UTF-8 text (a file saved "
                             "as Latin-1 or Windows-1252?); save the file as UTF-8 (in a spreadsheet program: CSV "
                             "UTF-8)") from None
    nul = text.find("\x00")
    if nul >= 0:
        raise InputError(f"{label} line {text.count(chr(10), 0, nul) + 1}: a NUL character: not a text file")
    return text


class Formula:
    """A cell holding a formula, whose value the second reading gives."""


FORMULA = Formula()


def open_workbook(data: bytes, label: str, data_only=False):
    """The workbook of a file's bytes (openpyxl, read only), after checking
    the uncompressed sizes of its parts."""
    try:
        archive = zipfile.ZipFile(io.BytesIO(data))
    except zipfile.BadZipFile as e:
        raise InputError(f"{label}: {e}") from None
    with archive:
        total = sum(info.file_size for info in archive.infolist())
    if total > MAX_WORKBOOK_BYTES:
        raise InputError(f"{label}: the workbook's parts hold {total:,} bytes uncompressed, more than the "
                         f"{MAX_WORKBOOK_BYTES:,} a workbook of a table may have")
    import openpyxl
    try:
        return openpyxl.load_workbook(io.BytesIO(data), read_only=True, data_only=data_only, keep_links=False)
    except MemoryError:
        raise
    except Exception as e:  # noqa: BLE001 - any fault of a file that is no workbook
        raise InputError(f"{label}: {e or type(e).__name__}") from None


def _sparse_rows(book, ws):
    """(row number, cells) of the rows of a read-only sheet that have cells,
    each cell (column, value, data type); without filling the gaps."""
    try:
        from openpyxl.worksheet._reader import WorkSheetParser
        source = ws._get_source()
        parser = WorkSheetParser(source, ws._shared_strings, data_only=book.data_only, epoch=book.epoch,
                                 date_formats=book._date_formats)
    except (ImportError, AttributeError, TypeError):
        # Another version of openpyxl: its rows, filled to their last cell.
        ws.reset_dimensions()
        for number, row in enumerate(ws.iter_rows(), start=1):
            yield number, [(k, c.value, c.data_type) for k, c in enumerate(row, start=1) if c.value is not None]
        return
    try:
        for number, row in parser.parse():
            yield number, [(c["column"], c["value"], c["data_type"]) for c in row]
    finally:
        source.close()


def _value(value, data_type):
    """A cell's value as the table holds it: a whole number as an int, an
    error (#N/A) as its text, a formula as FORMULA."""
    if value is None or value == "":
        return None
    if data_type == "f":
        return FORMULA
    if data_type == "e":
        return str(value)
    if data_type == "n" and isinstance(value, float) and value.is_integer():
        return int(value)
    return value


def column_letter(k: int) -> str:
    letters = ""
    while k:
        k, r = divmod(k - 1, 26)
        letters = chr(65 + r) + letters
    return letters


def sheet_rows(data: bytes, book, sheet_name: str, label: str):
    """The rows of a sheet that hold a value: a list of (row number, values
    from column A, trailing empty cells left out), within the limits; each
    formula's value is the one the workbook stored with it, and a formula
    without one is refused naming its cell."""
    where = f"{label} sheet {sheet_name!r}"
    if not hasattr(book[sheet_name], "iter_rows"):
        raise InputError(f"{where}: a chart, not a sheet of cells")
    rows, width, formulas = [], 0, {}
    for number, cells in _sparse_rows(book, book[sheet_name]):
        cells = [(k, _value(v, t)) for k, v, t in cells]
        cells = [(k, v) for k, v in cells if v is not None]
        if not cells:
            continue
        last = max(k for k, _ in cells)
        if last > MAX_SHEET_COLUMNS:
            raise InputError(f"{where}: a value in cell {column_letter(last)}{number}, beyond the "
                             f"{MAX_SHEET_COLUMNS:,} columns a sheet of a table may have (delete the cells "
                             "beyond the table)")
        width = max(width, last)
        if number * width > MAX_SHEET_CELLS:
            raise InputError(f"{where}: the values reach row {number} and column {column_letter(width)}, more "
                             f"than the {MAX_SHEET_CELLS:,} cells a sheet of a table may have (delete the cells "
                             "beyond the table)")
        values = [None] * last
        for k, v in cells:
            values[k - 1] = v
            if v is FORMULA:
                formulas.setdefault(number, []).append(k)
        rows.append((number, values))
    if formulas:
        _formula_values(data, sheet_name, where, label, rows, formulas)
    return rows, width


def _formula_values(data, sheet_name, where, label, rows, formulas) -> None:
    """The stored values of the formula cells, read again with the values
    the program that saved the workbook computed."""
    book = open_workbook(data, label, data_only=True)
    try:
        by_number = dict(rows)
        missing = []
        for number, cells in _sparse_rows(book, book[sheet_name]):
            if number not in formulas:
                continue
            stored = {k: (v, t) for k, v, t in cells}
            for k in formulas.pop(number):
                value, data_type = stored.get(k, (None, "n"))
                by_number[number][k - 1] = _value(value, data_type)
                # A formula whose stored result is the empty text is written with t="str" and an empty value.
                if value is None and data_type != "str":
                    missing.append(f"{column_letter(k)}{number}")
            if not formulas:
                break
        missing += [f"{column_letter(k)}{n}" for n, ks in formulas.items() for k in ks]
    finally:
        book.close()
    if missing:
        more = f" (and {len(missing) - 1} more)" if len(missing) > 1 else ""
        raise InputError(f"{where} cell {missing[0]}{more}: a formula without a stored value (the workbook was "
                         "saved by a program that does not calculate): open and save it in a spreadsheet program, "
                         "or write the values")
