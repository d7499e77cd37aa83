"""The batch program's output file (kemtrav.out) as a DataFrame.

Each row holds the fixed-width numbers of the library's table of output
quantities that have a row field (kemtrav.columns.ROW_FIELDS), one blank
between them. A field that did not fit its width is written as asterisks
and read as NaN; NaN, Inf and Infinity are read as such.
"""

import io
import math

import pandas as pd

from . import columns, reading

# The columns of kemtrav.out, named and described in kemtrav.columns.
COLUMNS = columns.names("output_table")
WIDTHS = [columns.ROW_FIELDS[name][0] for name in COLUMNS]


def _field(text: str, path, line_number: int, column: str) -> float:
    text = text.strip()
    if text and set(text) == {"*"}:
        return math.nan
    try:
        return float(text)
    except ValueError:
        raise ValueError(f"{path}, line {line_number}, {column}: not a number: {text!r}") from None


def _split(line: str):
    """The fields of a row: by the fixed widths when the row has its
    written length, else by blanks (a row edited by hand)."""
    if len(line) == sum(WIDTHS) + len(WIDTHS) - 1:
        fields, start = [], 0
        for w in WIDTHS:
            fields.append(line[start:start + w])
            start += w + 1
        return fields
    return line.split()


def read_output_table(path) -> pd.DataFrame:
    """Rows of a kemtrav.out of the batch program, one per step, in the
    columns of COLUMNS (units in the names; gas_wt in wt % and gas_vol in
    vol % of melt plus fluid, CO2_fluid_wt and CO2_fluid_mol in wt % and
    mol % of the fluid, viscosities as log10 of Pa s). Blank lines are
    skipped; a row without its fifteen numbers raises ValueError."""
    rows = []
    # Read once, within the limits of a table's file (a device or a pipe without end is refused).
    try:
        text = reading.read_bytes(path, str(path)).decode("ascii", errors="replace")
    except MemoryError:
        raise reading.InputError(f"{path}: not enough memory to read the file") from None
    for number, line in enumerate(io.StringIO(text, newline=None), start=1):
        line = line.rstrip("\r\n")
        if not line.strip():
            continue
        fields = _split(line)
        if len(fields) != len(COLUMNS):
            raise ValueError(f"{path}, line {number}: {len(fields)} fields, expected {len(COLUMNS)}")
        rows.append([_field(t, path, number, c) for t, c in zip(fields, COLUMNS)])
    return pd.DataFrame(rows, columns=COLUMNS, dtype=float)
