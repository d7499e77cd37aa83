"""Tables of analyses: pandas DataFrames in, DataFrames out.

An analysis is a row: the oxides in wt % (SiO2 TiO2 Al2O3 Fe2O3 FeO MnO MgO
CaO Na2O K2O; total iron as FeOT, FeO* or FeOt in place of Fe2O3 and FeO,
with an optional Fe3+/FeT column), H2O in wt % and CO2 in ppm.  Column names
may be in any case and in any order.  Other columns (sample names, notes)
are kept as they are.  The further columns of analyses (ACCOMPANYING: P2O5,
Cr2O3, Cl, LOI, ...) are read by a model with a term for them and left out
by any other, named once in the table's summary; another column that looks
like an oxide (Nb2O5, a misspelled Na20) is an error unless it is named in
`ignore`.

Pressures are in MPa unless `pressure_unit="bar"`, temperatures in degrees C
unless `temperature_unit="K"`; the unit is in the name of every column (and
of the arguments T_C, T_K, P_MPa, P_bar, which may stand for T and P).
Every result table has a column `warnings`: "" for a row with nothing to
say, else short findings joined with "; " (see kemtrav.checks).
"""

from __future__ import annotations

import contextlib
import csv
import difflib
import functools
import hashlib
import io
import math
import pathlib
import re

import numpy as np
import pandas as pd

from . import _kemtrav, calculations, checks, columns, output, reading, registry
from .chunks import timed_chunks
from .progress import NoBar, progress_bar
from . import units
from .units import ZERO_CELSIUS_K

OXIDES = list(_kemtrav.OXIDES)
_TOTAL_IRON_NAMES = ("feot", "feo*", "feo_t", "feotot", "feo_tot")
_RATIO_NAMES = ("fe3+/fet", "fe3/fet", "fe3_fet", "fe3+/fe_t", "fe3/fe", "fe3+/fe", "fe3_over_fe_total",
                "fe3+/sumfe", "fe3/sumfe", "fe3+/σfe", "fe3/σfe", "fe3+/∑fe", "fe3+/fetot", "fe3/fetot",
                "fe3+/fetotal", "fe3+/fe_tot", "fe3+/fe total", "fe3+/fe_total")
# A header of another iron ratio (Fe3+/Fe2+), never read as the ferric share.
_IRON_RATIO_LIKE = re.compile(r"fe\s*(?:3\+?|iii)\s*[/_:]")
_H2O_NAMES = ("h2o", "h2o_wt", "h2o_wt%", "h2o (wt%)")
_CO2_NAMES = ("co2", "co2_ppm", "co2 (ppm)")
# A unit written in a header after the name: "CO2 (wt%)", "CO2_wt", "H2O [ppm]", "SiO2 wt.%".
_HEADER_UNIT = re.compile(r"^(?P<name>.+?)\s*(?:[_ ]\s*)?[(\[]?\s*(?P<unit>wt\.?\s*%|wt\.?|wt_?pct|ppmw?|ppm\s*wt|"
                          r"mol\.?\s*%|mol|mol_?frac|fraction|frac|ppb|mg/kg|g/kg|%)\s*[)\]]?$")
# The units a header may name, as the factor to the column's own unit (oxides
# and H2O: wt %; CO2: ppm); a unit not here is refused, naming it.
_UNIT_FACTORS = {"wt%": {"wt": 1.0, "ppm": units.PPM_PER_WT_PERCENT},
                 "ppm": {"wt": 1.0 / units.PPM_PER_WT_PERCENT, "ppm": 1.0},
                 "mg/kg": {"wt": 1.0 / units.PPM_PER_WT_PERCENT, "ppm": 1.0}}
_UNIT_WORDS = {"wt.%": "wt%", "wt%": "wt%", "wt": "wt%", "wt.": "wt%", "wtpct": "wt%", "wt_pct": "wt%", "%": "wt%",
               "ppm": "ppm", "ppmw": "ppm", "ppmwt": "ppm", "mg/kg": "mg/kg"}
# The usual further columns of an analysis that no model of the library has
# a term for: read where a published model has one (P2O5), else left out of
# the melt and named once in the table's warnings summary.  Totals (Total,
# Sum) are no component: kept as they are, like any other column.
ACCOMPANYING = ("P2O5", "Cr2O3", "NiO", "CoO", "ZnO", "V2O3", "Li2O", "BaO", "SrO", "SO3", "SO2", "S", "Cl", "F",
                "LOI")
_PRESSURE_NAMES = {"p_mpa": units.PA_PER_MPA, "p_bar": units.PA_PER_BAR, "p_pa": units.PA_PER["Pa"]}
_TEMPERATURE_NAMES = {"t_c": "C", "t_k": "K"}
# A pressure or temperature header with its unit as people write it: "T (°C)", "Temperature (C)", "T (K)",
# "P (MPa)", "Pressure [bar]"; a separator or a bracket between name and unit ("TC" is no temperature).
_CONDITION_HEADER = re.compile(r"(?P<q>t|temp\.?|temperature|p|press\.?|pressure)(?:[\s_]+[(\[]?|\s*[(\[])\s*"
                               r"(?P<u>[°º]\s*c|deg\.?\s*c|c|k|mpa|bar|pa)\s*[)\]]?")


def _condition_name(lower: str):
    """The condition a header gives, as a key of _PRESSURE_NAMES or
    _TEMPERATURE_NAMES (t_c, p_mpa, ...), or None."""
    if lower in _PRESSURE_NAMES or lower in _TEMPERATURE_NAMES:
        return lower
    found = _CONDITION_HEADER.fullmatch(lower)
    if not found:
        return None
    unit = re.sub(r"[\s.°º]|deg", "", found.group("u"))
    if found.group("q").startswith("t"):
        return f"t_{unit}" if unit in ("c", "k") else None
    return f"p_{unit}" if f"p_{unit}" in _PRESSURE_NAMES else None
# Something written like an oxide: element symbols with counts, and oxygen.
_OXIDE_LIKE = re.compile(r"^(?:[a-z]{1,2}\d*)+o\d*(?:\*|t|_t|tot)?$")
# Cations of oxides (not H, C, N, F, S, Cl, Br, I: a column "No" is a number).
_ELEMENTS = set(
    "li be b na mg al si p k ca sc ti v cr mn fe co ni cu zn ga ge as se rb sr y zr nb mo "
    "ru rh pd ag cd in sn sb te cs ba la ce pr nd sm eu gd tb dy ho er tm yb lu hf ta w re os ir pt au hg "
    "tl pb bi th u".split()
)

PRESSURE_FACTORS = {unit: units.PA_PER[unit] for unit in ("MPa", "bar")}
_FLOAT64, _OBJECT = np.dtype(np.float64), np.dtype(object)
STATUS_NAMES = np.array(_kemtrav.STATUS_NAMES, dtype=object)
# Rows per call of the library when a progress bar is shown.
CHUNK_ROWS = 4096
# Rows from which a table calculation shows a progress bar on a terminal.
LONG_TABLE = 20_000
TEMPERATURE_UNITS = ("C", "K")


# The names of what a user gives, in the two interfaces: the keyword
# arguments of the Python functions and the flags of the command line.  A
# message names them as {{key}} or {{key:argument}}.
_PYTHON_TERMS = {
    "ignore": lambda a: f"ignore=[{a!r}]" if a else "ignore=",
    "T": lambda a: "T= (degrees C) or T_K=",
    "T_K": lambda a: "T_K= (or temperature_unit='K')",
    "T_C": lambda a: "T_C=",
    "P": lambda a: "P= (MPa) or P_bar=",
    "fe3": lambda a: "fe3_over_fe_total=",
    "sheet": lambda a: f"sheet={a!r}" if a else "sheet=",
    "xh2o": lambda a: "XH2O_fluid=",
    "sd": lambda a: "sd[{!r}] = {!r}".format(*a.split("=", 1)) if "=" in a else f"sd[{a!r}]",
    "header_row": lambda a: f"header_row={a}",
}
_COMMAND_LINE_TERMS = {
    "ignore": lambda a: f"--ignore {a}" if a else "--ignore",
    "T": lambda a: "--T-C or --T-K",
    "T_K": lambda a: "--T-K",
    "T_C": lambda a: "--T-C",
    "P": lambda a: "--P-MPa or --P-bar",
    "fe3": lambda a: "--fe3-fet",
    "sheet": lambda a: f"--sheet {a}" if a else "--sheet",
    "xh2o": lambda a: "--xh2o",
    "sd": lambda a: f"--sd {a}",
    "header_row": lambda a: f"--header-row {a}",
}
_TERM = re.compile(r"\{\{(\w+)(?::(.*?))?\}\}")


def _in_terms(template: str, terms: dict) -> str:
    return _TERM.sub(lambda m: terms[m.group(1)](m.group(2) or ""), template)


class TableError(ValueError):
    """A table of analyses the calculations cannot take.  The message names
    the Python arguments; in_command_line_terms() names the flags instead."""

    def __init__(self, template: str):
        self.template = template
        super().__init__(_in_terms(template, _PYTHON_TERMS))

    def in_command_line_terms(self) -> str:
        return _in_terms(self.template, _COMMAND_LINE_TERMS)


def in_command_line_terms(error: Exception) -> str:
    """The message of an error, with the command line's flags for the
    Python arguments it names."""
    return error.in_command_line_terms() if isinstance(error, TableError) else str(error)


def _safe(text: str) -> str:
    """Text inside a message whose braces cannot be read as terms."""
    return str(text).replace("{{", "{ {").replace("}}", "} }")


def quoted(text) -> str:
    """A cell or a name, quoted, inside a message."""
    return _safe(repr(text))


# Columns that name the sample of a row, in the order they are looked for.
_SAMPLE_COLUMNS = ("sample", "sample name", "sample_name", "sample id", "sample_id", "name", "id", "label",
                   "inclusion", "analysis", "spot")


def sample_column(df: pd.DataFrame):
    """The column that names the samples of a table, or None."""
    lower = {str(c).strip().lower(): c for c in df.columns}
    for name in _SAMPLE_COLUMNS:
        if name in lower:
            return lower[name]
    return None


def select_samples(df: pd.DataFrame, names) -> pd.DataFrame:
    """The rows of the samples named (a list, or names separated by commas):
    by the name in the table's column of samples (every row of that name),
    else by the row's index label; in the table's order.  A name that is
    neither is an error listing a few of the table's samples.  The rows'
    positions in df are kept in attrs["kemtrav_positions"], so that the
    Monte Carlo draws each analysis as it draws it in the whole table."""
    wanted = name_list(names)
    column = sample_column(df)
    given = [str(v).strip() for v in df[column]] if column is not None else None
    labels = [str(r) for r in df.index]
    keep = np.zeros(len(df), dtype=bool)
    for name in wanted:
        found = np.array([g == name for g in given], dtype=bool) if given is not None else np.zeros(len(df), bool)
        if not found.any():
            found = np.array([r == name for r in labels], dtype=bool)
        if not found.any():
            known = list(dict.fromkeys(given if given is not None else labels))
            shown = ", ".join(map(quoted, known[:8])) + (f" and {len(known) - 8} more" if len(known) > 8 else "")
            what = f"in the column {quoted(column)}" if column is not None else "among the rows (no column Sample)"
            raise TableError(f"no sample {quoted(name)} {what}; the table's samples: {shown}")
        keep |= found
    out = df[keep]
    # The rows' positions in the table selected from (the Monte Carlo draws an analysis by its position).
    before = df.attrs.get("kemtrav_positions", range(len(df)))
    out.attrs["kemtrav_positions"] = [int(before[k]) for k in np.flatnonzero(keep)]
    return out


def place(df: pd.DataFrame, label) -> str:
    """A row as the user sees it: the line of a CSV file or the row of a
    sheet that read_table read it from (header on line 1), else the table's
    index; with the sample's name when the table has a column of them."""
    source = df.attrs.get("kemtrav_source")
    if source and isinstance(label, (int, np.integer)) and 0 <= label < source["rows"]:
        line = int(label) + source["first_line"]
        for skipped in source.get("skipped", ()):
            line += skipped <= line
        where = (f"{source['name']} line {line}" if source["sheet"] is None
                 else f"{source['name']} sheet {source['sheet']!r} row {line}")
    else:
        where = f"row {label!r}"
    column = sample_column(df)
    if column is not None:
        try:
            value = df.at[label, column]
        except (KeyError, ValueError):
            value = None
        if value is not None and not (isinstance(value, float) and math.isnan(value)):
            where += f" ({column} {str(value)})"
    return _safe(where)


def _looks_like_oxide(lower: str) -> bool:
    if not _OXIDE_LIKE.match(lower):
        return False
    symbols = re.findall(r"([a-z]{1,2})\d*", lower[: lower.rfind("o")])
    # Every symbol before the oxygen must be an element (greedy split aside).
    return bool(symbols) and all(s in _ELEMENTS or all(c in _ELEMENTS for c in s) for s in symbols)


def known_names() -> dict[str, str]:
    """The names a header may give, lower case -> canonical (a new dict)."""
    return dict(_KNOWN_NAMES)


def _make_known_names() -> dict[str, str]:
    names = {ox.lower(): ox for ox in OXIDES}
    names.update({n: "FeOT" for n in _TOTAL_IRON_NAMES})
    names.update({n: "Fe3_FeT" for n in _RATIO_NAMES})
    names.update({n: "H2O" for n in _H2O_NAMES})
    names.update({n: "CO2" for n in _CO2_NAMES})
    return names


_KNOWN_NAMES = _make_known_names()


# A number as a cell of a CSV file writes it (decimal point); infinities as
# pandas reads them (a NaN written out is an empty cell, never text).
_NUMBER = re.compile(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?|[-+]?inf(?:inity)?", re.IGNORECASE)
# In a file of decimal commas: a point before groups of three digits is a
# thousands separator as much as a decimal point (1.500, 1.170).
_POINT_THOUSANDS = re.compile(r"[-+]?\d{1,3}(?:\.\d{3})+")
_BOOLEANS = ("true", "false")


def _cell_number(cell, decimal: str):
    """A cell of a column of numbers as a float, or the text saying why it
    is none: None for an empty cell, else a description of the cell."""
    if cell is None or cell is pd.NA or cell is pd.NaT:
        return None
    if isinstance(cell, (bool, np.bool_)):
        return f"the boolean {cell}"
    if isinstance(cell, (int, float, np.integer, np.floating)):
        return None if math.isnan(cell) else float(cell)
    if not isinstance(cell, str):
        return f"the value {quoted(cell)}"
    text = cell.strip()
    if not text:
        return None
    if text.lower() in _BOOLEANS:
        return f"the boolean {quoted(cell)}"
    if decimal == ",":
        if "." in text and "," in text:
            return f"{quoted(cell)}, a thousands separator, which is not read (write {text.replace('.', '')})"
        if _POINT_THOUSANDS.fullmatch(text):
            return (f"{quoted(cell)}, a point in a file of decimal commas: a thousands separator or a decimal "
                    f"point? (write {text.replace('.', '')} or {text.replace('.', ',')})")
        text = text.replace(",", ".", 1)
    if _NUMBER.fullmatch(text):
        return float(text)
    what = f"text {quoted(cell)}"
    if decimal != "," and re.fullmatch(r"\s*[-+]?\d+,\d*\s*", cell):
        what += " (a decimal comma: write 50.5, or read the file with read_table, which takes ';' CSVs " \
                "with decimal commas)"
    return what


def _float_column(df: pd.DataFrame, column):
    """The numbers of a column of numpy floats (float64) as the frame holds
    them, without forming a Series, or None for any other column (or
    another pandas)."""
    try:
        position = df.columns.get_loc(column)
        if not isinstance(position, (int, np.integer)):
            return None
        values = df._get_column_array(position)
    except (AttributeError, KeyError, TypeError):
        return None
    return values if isinstance(values, np.ndarray) and values.dtype == np.float64 else None


def _float_columns(df: pd.DataFrame, names: list):
    """The numbers of the columns `names`, rows of a new array, when every
    one is a column of numpy floats without an empty cell (NaN); else None
    (and number_column reads each, naming the cell at fault)."""
    try:
        arrays = df._mgr.column_arrays
    except AttributeError:
        return None
    if len(arrays) != df.shape[1] or not df.columns.is_unique:
        return None
    where = {c: k for k, c in enumerate(df.columns)}
    positions = [where[c] for c in names]
    if not all(arrays[p].dtype is _FLOAT64 for p in positions):
        return None
    together = np.array([arrays[p] for p in positions], dtype=float).reshape(len(positions), len(df))
    return None if np.isnan(together).any() else together


def number_column(df: pd.DataFrame, column, empty=False) -> np.ndarray:
    """The cells of a column as floats; a text, boolean or (unless `empty`:
    then NaN) empty cell is an error naming it."""
    floats = _float_column(df, column)
    if floats is not None:
        # numpy's floats: the numbers, copied.
        numbers = np.array(floats, dtype=float)
        bad = np.isnan(numbers)
        if not empty and bad.any():
            raise TableError(f"{place(df, df.index[int(np.argmax(bad))])}, column {quoted(column)}: an empty "
                             "cell where a number is needed")
        return numbers
    values = df[column]
    if isinstance(values, pd.DataFrame):
        raise TableError(f"several columns are headed {quoted(column)}: keep one")
    if values.dtype.kind in "iuf":
        if isinstance(values.dtype, np.dtype):
            # numpy's floats and integers (no missing value but NaN): the numbers, copied.
            numbers = np.array(values.to_numpy(), dtype=float)
        else:
            numbers = values.to_numpy(dtype=float, na_value=np.nan)
        bad = np.isnan(numbers)
        if bad.any() and not empty:
            raise TableError(f"{place(df, values.index[int(np.argmax(bad))])}, column {quoted(column)}: an empty "
                             "cell where a number is needed")
        return numbers
    decimal = (df.attrs.get("kemtrav_source") or {}).get("decimal", ".")
    numbers = np.empty(len(values))
    for k, cell in enumerate(values.to_numpy(dtype=object)):
        number = _cell_number(cell, decimal)
        if isinstance(number, float):
            numbers[k] = number
        elif number is None and empty:
            numbers[k] = np.nan
        else:
            what = "an empty cell" if number is None else number
            raise TableError(f"{place(df, values.index[k])}, column {quoted(column)}: {what} where a number is "
                             "needed")
    return numbers


def read_header(name: str, known: dict):
    """The canonical name a header gives and the factor from its unit to
    the column's unit, or (None, None); a unit that cannot be read is an
    error naming it."""
    lower = name.lower()
    if lower in known:
        return known[lower], 1.0
    found = _HEADER_UNIT.match(lower)
    if not found or found.group("name").strip() not in known:
        return None, None
    canonical = known[found.group("name").strip()]
    unit = re.sub(r"\s+", "", found.group("unit"))
    own = "ppm" if canonical == "CO2" else "wt"
    word = _UNIT_WORDS.get(unit)
    if canonical in ("Fe3_FeT",) or word is None or own not in _UNIT_FACTORS.get(word, {}):
        wanted = "ppm (or wt%)" if canonical == "CO2" else "wt% (or ppm)" if canonical == "H2O" else "wt%"
        raise TableError(f"column {quoted(name)}: the unit {found.group('unit')!r} is not read; give {canonical} "
                         f"in {wanted}, with the unit in the header, e.g. '{canonical} ({wanted.split()[0]})'")
    if canonical not in ("H2O", "CO2") and word != "wt%":
        raise TableError(f"column {quoted(name)}: oxides are read in wt%, not {found.group('unit')!r}")
    return canonical, _UNIT_FACTORS[word][own]


def name_list(value) -> list:
    """A list of names: a list, or one text of names separated by commas."""
    if value is None:
        return []
    if isinstance(value, str):
        return [v.strip() for v in value.split(",") if v.strip()]
    return [str(v).strip() for item in value for v in str(item).split(",") if v.strip()]


# The name pandas gives the second of two columns of one header: "SiO2.1".
_REPEATED_HEADER = re.compile(r"(.+)\.(\d+)")
# A column of the analytical errors of a column: SiO2_err, CO2_ppm_sd, H2O (1σ), ...
ERROR_SUFFIX = re.compile(r"(?P<name>.+?)[\s_-]*[(\[]?\s*(?:err|error|sd|1sd|2sd|se|sigma|1sigma|2sigma|σ|1σ|2σ|"
                           r"±|unc|uncertainty)\s*[)\]]?")


def _header_or_none(lower: str, known: dict):
    """The canonical name of a header, or None (also for a header whose unit
    cannot be read)."""
    try:
        return read_header(lower, known)[0]
    except TableError:
        return None


def is_error_column(lower: str, known: dict) -> bool:
    """Whether a header names the analytical errors of a column the
    calculations read (kept as it is, never read as that column)."""
    found = ERROR_SUFFIX.fullmatch(lower)
    return bool(found) and _header_or_none(found.group("name").strip(), known) is not None


_ACCOMPANYING_NAMES = {ox.lower(): ox for ox in ACCOMPANYING}


def _further_component(lower: str):
    """The further component (ACCOMPANYING) a header names, also with a unit
    ("P2O5 (wt%)", "Cl ppm"), or None."""
    if lower in _ACCOMPANYING_NAMES:
        return _ACCOMPANYING_NAMES[lower]
    found = _HEADER_UNIT.match(lower)
    return _ACCOMPANYING_NAMES.get(found.group("name").strip()) if found else None


@functools.lru_cache(maxsize=None)
def _known_for(extra_oxides: tuple) -> dict:
    """The names a header may give (lower case -> canonical), with the
    further components of analyses and the oxides a published model takes
    beyond the library's own (extra_oxides).  Not to be changed."""
    known = known_names()
    known.update({ox.lower(): ox for ox in ACCOMPANYING})
    known.update({ox.lower(): ox for ox in extra_oxides})
    return known


@functools.lru_cache(maxsize=8192)
def _classify_header(name: str, extra_oxides: tuple):
    """What a header (stripped) gives for a model taking extra_oxides beyond
    the library's oxides: ("column", (canonical name, factor of its unit)),
    ("left_out", None) for a further component the model has no term for,
    ("other", None) for a column kept as it is (a sample's name, a column of
    errors), or ("error", the message's template) for a header that is most
    likely a mistake.  (A pressure or temperature is found before.)"""
    lower = name.lower()
    known = _known_for(extra_oxides)
    further = _further_component(lower)
    if further is not None and further not in extra_oxides:
        return "left_out", None
    try:
        canonical, factor = read_header(name, known)
    except TableError as e:
        return "error", e.template
    if canonical is not None:
        return "column", (canonical, factor)
    if is_error_column(lower, known):
        return "other", None
    if _IRON_RATIO_LIKE.match(lower):
        return "error", (
            f"column {quoted(name)} is not read: the iron's oxidation is read from a column Fe3+/FeT (or "
            "Fe3+/SumFe), the share of the iron that is ferric, 0 to 1 (from r = Fe3+/Fe2+: r / (1 + r)); "
            f"leave it out with {{{{ignore:{name}}}}}")
    if "0" in lower and _header_or_none(lower.replace("0", "o"), known):
        meant = _header_or_none(lower.replace("0", "o"), known)
        what = "a column" if meant in ("H2O", "CO2") else "an oxide"
        return "error", (f"column {quoted(name)} is not {what} of the model (did you mean {meant}? a zero where "
                         f"the letter O belongs); leave it out with {{{{ignore:{name}}}}}")
    close = difflib.get_close_matches(lower, list(known), n=1, cutoff=0.75)
    if _looks_like_oxide(lower) or close:
        hint = f" (did you mean {known[close[0]]}?)" if close else ""
        return "error", (f"column {quoted(name)} is not an oxide of the model{hint}; the oxides are "
                         f"{' '.join(OXIDES)} (or FeOT for total iron); leave it out with {{{{ignore:{name}}}}}")
    return "other", None


@functools.lru_cache(maxsize=1024)
def _scan_headers(labels: tuple, extra_oxides: tuple, ignored: frozenset) -> tuple:
    """What the headers of a table (as text) give, in their order: (position,
    "condition", t_c ...), (position, "left_out", None) or (position,
    "column", (canonical name, factor)); the other columns are kept as they
    are.  A header that is most likely a mistake is a TableError."""
    known = _known_for(extra_oxides)
    headers = {str(c).strip().lower() for c in labels}
    scanned = []
    for k, column in enumerate(labels):
        name = str(column).strip()
        lower = name.lower()
        repeated = _REPEATED_HEADER.fullmatch(lower)
        if repeated and repeated.group(1) in headers and _header_or_none(repeated.group(1), known):
            # pandas names the second of two columns headed SiO2 "SiO2.1": which one holds the analysis?
            raise TableError(f"column {quoted(name)}: a second column headed "
                             f"{quoted(name[: repeated.start(2) - 1])} (pandas renames repeated headers so); "
                             "keep one of them")
        if lower in ignored:
            continue
        condition = _condition_name(lower)
        if condition is not None:
            scanned.append((k, "condition", condition))
            continue
        kind, found = _classify_header(name, extra_oxides)
        if kind == "error":
            raise TableError(found)
        if kind != "other":
            scanned.append((k, kind, found))
    return tuple(scanned)


class Analyses:
    """The columns of a table of analyses, recognised and checked."""

    def __init__(self, df: pd.DataFrame, *, fe3_over_fe_total=None, ignore=(), need_volatiles=True,
                 extra_oxides=()):
        if not isinstance(df, pd.DataFrame):
            raise TypeError("a table of analyses is a pandas DataFrame")
        self.columns: dict[str, str] = {}  # canonical name -> column of df
        self.factors: dict[str, float] = {}  # canonical name -> factor from the header's unit to the column's
        self.extra: dict[str, str] = {}  # lower name -> column of df (pressure, temperature)
        self.extra_twice: dict[str, list] = {}  # lower name -> the columns giving it, when several do
        self.same: list = []  # (canonical name, another column giving it)
        self.left_out: list = []  # the columns of further components the model has no term for
        labels = tuple(df.columns)
        # The headers as text (what they give depends on their text alone: 1 and True are one key, not one text).
        scanned = _scan_headers(tuple(map(str, labels)), tuple(extra_oxides),
                                frozenset(c.lower() for c in name_list(ignore)))
        for k, kind, found in scanned:
            column = labels[k]
            if kind == "condition":
                if found in self.extra:
                    self.extra_twice.setdefault(found, [self.extra[found]]).append(column)
                else:
                    self.extra[found] = column
            elif kind == "left_out":
                # In any unit (Cl and S are often in ppm): the model has no term for it.
                self.left_out.append(column)
            else:
                canonical, factor = found
                if canonical in self.columns:
                    self.same.append((canonical, column, factor))
                    continue
                self.columns[canonical] = column
                self.factors[canonical] = factor
        self.n = len(df)
        self.df = df
        self.need_volatiles = need_volatiles
        self.total_iron = "FeOT" in self.columns
        if self.total_iron and ("FeO" in self.columns or "Fe2O3" in self.columns):
            raise TableError("give the iron either as total iron (FeOT) or as Fe2O3 and FeO, not both")
        if "FeO" in self.columns and "Fe2O3" not in self.columns:
            raise TableError("FeO without Fe2O3: give Fe2O3 too, or name the column FeOT for total iron")
        required = [ox for ox in OXIDES if not (self.total_iron and ox in ("Fe2O3", "FeO"))]
        if self.total_iron:
            required.insert(3, "FeOT")
        if need_volatiles:
            required += ["H2O", "CO2"]
        missing = [c for c in required if c not in self.columns]
        if missing:
            mno = ("; MnO not analysed? add a column MnO of 0 (the model needs every oxide; its share is small)"
                   if "MnO" in missing and len(missing) < 3 else "")
            raise TableError(f"missing column{'s' if len(missing) > 1 else ''}: {' '.join(missing)}" + mno
                             + _missing_hint(df, self.columns))
        if "Fe3_FeT" in self.columns and not self.total_iron:
            raise TableError("an Fe3+/FeT column goes with total iron (FeOT)")
        if "Fe3_FeT" in self.columns and fe3_over_fe_total is not None:
            raise TableError("Fe3+/FeT is given both as a column and as an argument")
        if self.total_iron and "Fe3_FeT" not in self.columns and fe3_over_fe_total is None:
            raise TableError(
                f"total iron ({self.columns['FeOT']}) needs Fe3+/FeT, the share of the iron that is ferric: give a "
                "column Fe3+/FeT or {{fe3}} (e.g. 0.15 for a basalt near the QFM buffer, 0 for all iron ferrous). "
                "It splits total iron into FeO and Fe2O3 and changes the results (a basaltic inclusion: 27, 61 "
                "and 96 MPa for 0, 0.15 and 0.3)")
        self.values = {}
        together = _float_columns(df, list(self.columns.values()))
        for k, (name, column) in enumerate(self.columns.items()):
            values = together[k] if together is not None else number_column(df, column)
            self.values[name] = values if self.factors[name] == 1.0 else values * self.factors[name]
        for name, column, factor in self.same:
            self._check_same(name, column, factor)
        if self.total_iron and "Fe3_FeT" not in self.values:
            self.values["Fe3_FeT"] = np.full(self.n, float(fe3_over_fe_total))
        self._check_contents()

    def _check_same(self, name, column, factor):
        """A second column giving the same quantity (a result table read back:
        its H2O beside the result H2O_wt) is taken as the first column's
        echo: it must hold the first one's numbers on every row where it has
        a number, else the table is refused, naming the row."""
        first = self.columns[name]
        both = f"columns {quoted(first)} and {quoted(column)} both give {name}"
        if str(first) == str(column):
            raise TableError(f"{both}: keep one of them")
        other = number_column(self.df, column, empty=True)
        other = other if factor == 1.0 else other * factor
        differ = ~np.isnan(other) & (other != self.values[name])
        if differ.any():
            i = int(np.argmax(differ))
            raise TableError(f"{place(self.df, self.df.index[i])}: {both}, with different numbers "
                             f"({self.values[name][i]:g} and {other[i]:g}); keep one of them")

    def _check_contents(self):
        """Contents that no unit makes right: negative or not finite, H2O and
        CO2 that leave no melt, a ratio Fe3+/FeT outside 0..1; named with the
        row, the column and the value in the column's unit."""
        input_units = {"H2O": "wt%", "CO2": "ppm", "Fe3_FeT": ""}
        checked = [v for name, v in self.values.items() if self.need_volatiles or name not in ("H2O", "CO2")]
        every = np.vstack(checked) if checked else np.zeros((0, self.n))
        ratio = self.values.get("Fe3_FeT")
        # All well (the rule of tables): no row to name, nothing to look at one column at a time.
        clean = bool(np.isfinite(every).all() and (every >= 0).all() and (ratio is None or (ratio <= 1).all()))
        for name, values in () if clean else self.values.items():
            if name in ("H2O", "CO2") and not self.need_volatiles:
                continue
            bad = ~(np.isfinite(values) & (values >= 0))
            if name == "Fe3_FeT":
                bad |= values > 1
            if bad.any():
                i = int(np.argmax(bad))
                column = self.columns.get(name)
                what = f"column {quoted(column)}" if column is not None else "{{fe3}}"
                unit = input_units.get(name, "wt%")
                limit = "between 0 and 1" if name == "Fe3_FeT" else "a number 0 or above"
                raise TableError(f"{place(self.df, self.df.index[i])}, {what}: {values[i]:g}"
                                 f"{' ' + unit if unit else ''} is not {limit}")
        if self.need_volatiles:
            total = self.values["H2O"] / units.WT_PERCENT + self.values["CO2"] / units.PPM
            bad = ~(total < 1.0)
            if bad.any():
                i = int(np.argmax(bad))
                raise TableError(f"{place(self.df, self.df.index[i])}: H2O {self.values['H2O'][i]:g} wt% and CO2 "
                                 f"{self.values['CO2'][i]:g} ppm leave no melt (together 100 wt% or more)")

    def volatile_fractions(self):
        """The H2O and CO2 of every row as the library's weight fractions."""
        return self.values["H2O"] / units.WT_PERCENT, self.values["CO2"] / units.PPM

    def melts(self) -> list:
        """One library Melt per row."""
        with self._naming_rows():
            return _kemtrav.melts_from_oxides(self.oxide_matrix(), **self.iron())

    def oxide_matrix(self) -> np.ndarray:
        """The oxides of every row as an (n, 10) array in the order of OXIDES
        (with total iron: FeOT in the FeO column, Fe2O3 0); formed once,
        read only."""
        matrix = self.__dict__.get("_oxide_matrix")
        if matrix is None:
            matrix = self._form_oxide_matrix()
            matrix.flags.writeable = False
            self._oxide_matrix = matrix
        return matrix

    def _form_oxide_matrix(self) -> np.ndarray:
        m = np.zeros((self.n, len(OXIDES)))
        for k, ox in enumerate(OXIDES):
            if self.total_iron and ox == "FeO":
                m[:, k] = self.values["FeOT"]
            elif not (self.total_iron and ox == "Fe2O3"):
                m[:, k] = self.values[ox]
        return m

    def iron(self) -> dict:
        """The iron arguments of the array calculations."""
        return {"total_iron": self.total_iron,
                "fe3_over_fe_total": self.values["Fe3_FeT"] if self.total_iron else 0.0}

    def further_oxides(self) -> np.ndarray:
        """The oxides the published models take beyond the library's own
        (registry.EXTRA_OXIDES), an (n, k) array: 0 where the table has no
        such column."""
        m = np.zeros((self.n, len(registry.EXTRA_OXIDES)))
        for k, ox in enumerate(registry.EXTRA_OXIDES):
            if ox in self.values:
                m[:, k] = self.values[ox]
        return m

    def melt_inputs(self, published=False, carried=False) -> dict:
        """The arguments of a calculation of kemtrav.calculations that
        describe the melts besides the oxide matrix: the iron, and for a
        published model the further oxides and (carried) the table's H2O
        and CO2 in wt %."""
        inputs = self.iron()
        if not published:
            return inputs
        inputs["further"] = self.further_oxides()
        if carried:
            inputs["melt_h2o_wt"] = self.values.get("H2O")
            co2 = self.values.get("CO2")
            inputs["melt_co2_wt"] = None if co2 is None else co2 / units.PPM_PER_WT_PERCENT
        return inputs

    @contextlib.contextmanager
    def _naming_rows(self, first=0, model=None):
        """The library's refusal of the melt made from row first + i (a
        MeltError carrying i), as a TableError naming that row of the table;
        a published model's refusal of the melts as a whole, as a TableError
        naming the model."""
        try:
            yield
        except _kemtrav.MeltError as e:
            row = self.df.index[first + int(e.row)]
            raise TableError(f"{place(self.df, row)}: {_safe(e.reason)}") from None
        except ValueError as e:
            if model is None or model == registry.DEFAULT_MODEL or isinstance(e, TableError):
                raise
            raise TableError(f"model {model}: {e}") from None

    def calculate(self, function, *args, model=None, progress=False, carried=False, **kwargs) -> dict:
        """A calculation of kemtrav.calculations by the model named on every
        row; a melt the library refuses is a TableError naming the table's
        row (a published model's refusal, naming the model).  carried: the
        table's H2O and CO2 go to a published model with the melts.  With a
        progress bar, in chunks of a fraction of a second, at most
        CHUNK_ROWS rows (the same numbers).  The library's call stops on
        Ctrl-C within a few hundredths of a second either way."""
        published = model is not None and model != registry.DEFAULT_MODEL
        oxides, melt = self.oxide_matrix(), self.melt_inputs(published, carried)
        if model is not None:
            kwargs["model"] = model
        if not progress and (progress is False or self.n < LONG_TABLE):
            # No bar: one call, as the one chunk of a run without a bar.
            with self._naming_rows(model=model):
                return function(oxides, *args, **melt, **kwargs)
        desc = getattr(function, "__name__", "").removesuffix("_arrays").replace("_", " ")
        with progress_bar(progress, total=self.n, unit="row", desc=desc, long_run=LONG_TABLE) as bar:
            chunks = timed_chunks(self.n, most=CHUNK_ROWS) if self.n and not isinstance(bar, NoBar) else [(0, self.n)]
            parts = []
            for start, stop in chunks:
                part = slice(start, stop)
                with self._naming_rows(start, model):
                    parts.append(function(oxides[part], *(_part(v, part, self.n) for v in args),
                                          **{k: _part(v, part, self.n) for k, v in melt.items()}, **kwargs))
                bar.update(stop - start)
        if len(parts) == 1:
            return parts[0]
        return {k: ([m for p in parts for m in p[k]] if isinstance(parts[0][k], list)
                    else np.concatenate([p[k] for p in parts])) for k in parts[0]}

    def pressure(self, P, pressure_unit: str, given_unit=None):
        """The pressures in Pa, the same in the output unit, and whether the
        table already has them under the output name.  P: in given_unit
        (default: the output unit), else the column P_MPa or P_bar."""
        factor = PRESSURE_FACTORS[pressure_unit]
        if P is not None:
            unit = given_unit or pressure_unit
            given = np.full(self.n, float(P))
            self._check_pressure(given * PRESSURE_FACTORS[unit], given, unit, None)
            if unit == pressure_unit:
                return given * factor, given, False
            p = given * PRESSURE_FACTORS[unit]
            return p, p / factor, False
        name, column, values = self._condition_column(
            _PRESSURE_NAMES, "pressure", "give {{P}}, or one column P_MPa or P_bar")
        p = values * _PRESSURE_NAMES[name]
        self._check_pressure(p, values, name[2:].replace("mpa", "MPa"), column)
        if _PRESSURE_NAMES[name] == factor:
            return p, values, str(column) == f"P_{pressure_unit}"
        return p, p / factor, False

    def _check_pressure(self, pa, values, unit, column):
        bad = ~((pa >= _kemtrav.MIN_PRESSURE_PA) & (pa <= _kemtrav.MAX_PRESSURE_PA))
        if bad.any():
            i = int(np.argmax(bad))
            where = (f"{place(self.df, self.df.index[i])}, column {quoted(column)}" if column is not None
                     else "the pressure ({{P}})")
            raise TableError(f"{where}: {values[i]:g} {unit} is no pressure the model takes "
                             "(1 Pa to 1e12 Pa, 1e-5 to 1e7 bar)")

    def _condition_column(self, known, quantity: str, hint: str):
        """The one column of a condition (pressure or temperature) the table
        has among `known`: its name, its header and its numbers."""
        names = [name for name in known if name in self.extra]
        twice = [name for name in names if name in self.extra_twice]
        if twice:
            raise TableError(f"several {quantity} columns: {' '.join(str(c) for c in self.extra_twice[twice[0]])}")
        if len(names) != 1:
            raise TableError(
                f"missing {quantity}: {hint}"
                if not names
                else f"several {quantity} columns: {' '.join(str(self.extra[g]) for g in names)}"
            )
        column = self.extra[names[0]]
        return names[0], column, number_column(self.df, column)

    def temperature(self, T, temperature_unit: str, given_unit=None):
        """The temperatures in K, the same in the output unit, and whether the
        table already has them under the output name.  T: in given_unit
        (default: the output unit), else the column T_C or T_K.  Remembers
        the temperatures as given (self.given_temperature: values, unit)."""
        if T is not None:
            unit = given_unit or temperature_unit
            given = np.full(self.n, float(T))
            kelvin = given + ZERO_CELSIUS_K if unit == "C" else given
            self._check_temperature(kelvin, given, unit, None)
            self.given_temperature = (given, unit)
            if unit == temperature_unit:
                return kelvin, given, False
            return kelvin, (kelvin - ZERO_CELSIUS_K if temperature_unit == "C" else kelvin), False
        name, column, values = self._condition_column(
            _TEMPERATURE_NAMES, "temperature", "give {{T}}, or one column T_C or T_K")
        unit = _TEMPERATURE_NAMES[name]
        t = values + ZERO_CELSIUS_K if unit == "C" else values
        self._check_temperature(t, values, unit, column)
        self.given_temperature = (values, unit)
        if unit == temperature_unit:
            return t, values, str(column) == f"T_{temperature_unit}"
        return t, (t - ZERO_CELSIUS_K if temperature_unit == "C" else t), False

    def _check_temperature(self, kelvin, values, unit, column):
        bad = ~(np.isfinite(kelvin) & (kelvin > 0))
        if bad.any():
            i = int(np.argmax(bad))
            where = (f"{place(self.df, self.df.index[i])}, column {quoted(column)}" if column is not None
                     else "the temperature ({{T}})")
            raise TableError(f"{where}: {values[i]:g} {'°C' if unit == 'C' else 'K'} is no temperature "
                             "(at or below absolute zero)")

    def findings(self, temperature_K=None, pressure_Pa=None, pressure_given=True):
        """The warnings about the inputs of every row (see kemtrav.checks)."""
        return checks.input_findings(self, temperature_K, pressure_Pa if pressure_given else None)


def _missing_hint(df: pd.DataFrame, found: dict) -> str:
    """What may explain missing columns: a workbook's other sheets, a CSV
    whose fields are not separated by commas."""
    source = df.attrs.get("kemtrav_source") or {}
    if source.get("header_candidate") and len(found) < 3:
        line = source["header_candidate"]
        where = f"line {line}" if source.get("sheet") is None else f"row {line}"
        return f"; the header of {source['name']} is on {where}? give {{{{header_row:{line}}}}}"
    sheets = source.get("sheets") or []
    if source.get("sheet") is not None and len(sheets) > 1 and len(found) < 3:
        others = [s for s in sheets if s != source["sheet"]]
        return (f"; the sheet {source['sheet']!r} of {source['name']} has no analyses: choose another with "
                f"{{{{sheet:{others[0]}}}}} (the workbook's sheets: {', '.join(map(str, sheets))})")
    if len(df.columns) == 1 and re.search(r"[;\t|]", str(df.columns[0])):
        return "; the table has one column whose header holds ';', tabs or '|': read the file with read_table"
    return ""


def _part(value, part: slice, n: int):
    """The rows `part` of an argument that is an array of the table's length."""
    if isinstance(value, np.ndarray) and value.ndim >= 1 and len(value) == n:
        return value[part]
    return value


def check_units(pressure_unit, temperature_unit):
    if pressure_unit not in PRESSURE_FACTORS:
        raise ValueError(f"pressure_unit must be 'MPa' or 'bar', not {pressure_unit!r}")
    if temperature_unit not in TEMPERATURE_UNITS:
        raise ValueError(f"temperature_unit must be 'C' or 'K', not {temperature_unit!r}")


def _one(quantity: str, given: list, unit_argument, default: str):
    """The one value of a condition among its spellings (value, unit of the
    value or None for "the output unit"), its unit and the output unit."""
    given = [(v, u) for v, u in given if v is not None]
    if len(given) > 1:
        raise TypeError(f"the {quantity} is given more than once ({', '.join(u or 'plain' for _, u in given)}); "
                        "give it once")
    output = unit_argument
    if not given:
        return None, output or default, output or default
    value, unit = given[0]
    if output is None:
        output = unit or default
    return value, unit or output, output


def temperature_arguments(T, T_C, T_K, temperature_unit):
    """(T, the unit T is in, the output unit) from T (in temperature_unit,
    default degrees C), T_C or T_K; the output is in temperature_unit, else
    in the unit of T_C or T_K."""
    value, unit, output = _one("temperature", [(T, None), (T_C, "C"), (T_K, "K")], temperature_unit, "C")
    check_units("MPa", output)
    return value, unit, output


def pressure_arguments(P, P_MPa, P_bar, pressure_unit):
    """(P, the unit P is in, the output unit) from P (in pressure_unit,
    default MPa), P_MPa or P_bar."""
    value, unit, output = _one("pressure", [(P, None), (P_MPa, "MPa"), (P_bar, "bar")], pressure_unit, "MPa")
    check_units(output, "C")
    return value, unit, output


def condition_columns(pressure_unit, temperature_unit, p=None, t=None) -> dict:
    """The given pressure and temperature columns of the output: their
    numbers in the output unit, or None for one the table already has under
    the same name (kemtrav.columns.build leaves it out)."""
    cols = {}
    if p is not None:
        cols[f"P_{pressure_unit}"] = None if p[2] else p[1]
    if t is not None:
        cols[f"T_{temperature_unit}"] = None if t[2] else t[1]
    return cols


def join(df: pd.DataFrame, cols: dict, findings=None) -> pd.DataFrame:
    """The inputs with the results beside them (a result whose name an input
    column already has gets the suffix _calc, unless it holds the input's
    own numbers: then it is not written twice; always, on a table whose
    attrs["kemtrav_every_result"] is set), and the warnings last."""
    taken = {str(c): c for c in df.columns}
    every = bool(df.attrs.get("kemtrav_every_result"))
    if findings is not None:
        cols = dict(cols)
        cols["warnings"] = findings.column()
    added = {}
    for name, values in cols.items():
        if name in taken and not every and _same_numbers(df[taken[name]], values):
            continue
        key = name if name not in taken else f"{name}_calc"
        added[key] = values
    out = _beside(df, added)
    if out is None:
        out = df.copy()
        for key, values in added.items():
            out[key] = values
    if findings is not None:
        findings.attach(out)
    return out


def _beside(df: pd.DataFrame, added: dict):
    """df.copy() with the columns `added` set one after the other, formed
    at once: the input's blocks copied, the float results in one block and
    the texts in another (a frame's columns set one at a time cost a few
    hundred microseconds each).  None where that does not hold as it is: a
    name df already has, a subclass of DataFrame, columns of several
    levels, a table without rows (an empty list of texts is a column of
    floats then), a result that is neither floats nor texts, or another
    pandas."""
    try:
        from pandas.core.internals import BlockManager
        from pandas.core.internals.api import make_block
    except ImportError:
        return None
    if (type(df) is not pd.DataFrame or isinstance(df.columns, pd.MultiIndex) or not df.columns.is_unique
            or not len(df)):
        return None
    n, width = len(df), df.shape[1]
    floats, texts = [], []
    have = set(df.columns)
    for k, (key, values) in enumerate(added.items()):
        if key in have:
            return None
        if isinstance(values, np.ndarray) and values.ndim == 1 and len(values) == n:
            if values.dtype is _FLOAT64:
                floats.append((width + k, values))
                continue
            if values.dtype is _OBJECT:
                texts.append((width + k, values))
                continue
            return None
        if isinstance(values, list) and len(values) == n and all(type(v) is str for v in values):
            texts.append((width + k, np.array(values, dtype=object)))
            continue
        return None
    try:
        blocks = [b.copy() for b in df._mgr.blocks]
        for group, dtype in ((floats, float), (texts, object)):
            if group:
                stacked = np.empty((len(group), n), dtype=dtype)
                for j, (_, v) in enumerate(group):
                    stacked[j] = v
                places = [k for k, _ in group]
                if places == list(range(places[0], places[-1] + 1)):
                    places = slice(places[0], places[-1] + 1)
                blocks.append(make_block(stacked, placement=places, ndim=2))
        labels = np.empty(width + len(added), dtype=object)
        labels[:width] = list(df.columns)
        labels[width:] = list(added)
        try:
            names = pd.Index._simple_new(labels)
        except AttributeError:
            names = pd.Index(labels, dtype=object, copy=False)
        axes = [names, df.index.copy()]
        out = pd.DataFrame(BlockManager(blocks, axes, verify_integrity=False))
    except (AttributeError, TypeError, ValueError):
        return None
    out.attrs = dict(df.attrs)
    return out


def _same_numbers(column: pd.Series, values) -> bool:
    """Whether a column holds exactly these numbers (NaN where they are NaN)."""
    try:
        a = column.to_numpy(dtype=float)
        b = np.asarray(values, dtype=float)
    except (TypeError, ValueError):
        return False
    return a.shape == b.shape and bool(np.all((a == b) | (np.isnan(a) & np.isnan(b))))


def fluid_compositions(df: pd.DataFrame, a: Analyses, XH2O_fluid):
    """The H2O mole fraction of the fluid of every row, and whether the
    table gave it (the column XH2O_fluid) rather than the argument."""
    if XH2O_fluid is not None:
        x, x_given = np.full(a.n, float(XH2O_fluid)), False
    else:
        found = [c for c in df.columns if str(c).strip().lower() == "xh2o_fluid"]
        if len(found) != 1:
            raise TableError("missing fluid composition: give {{xh2o}} or one column XH2O_fluid")
        x, x_given = number_column(df, found[0]), True
    bad = ~((x >= 0) & (x <= 1))
    if bad.any():
        i = int(np.argmax(bad))
        where = f"{place(df, df.index[i])}, column 'XH2O_fluid'" if x_given else "{{xh2o}}"
        raise TableError(f"{where}: {x[i]:g} is no H2O mole fraction of the fluid (0 to 1)")
    return x, x_given


def melts(df: pd.DataFrame, *, fe3_over_fe_total=None, ignore=()) -> list:
    """The library's Melt of every analysis of a table (its oxides; H2O and
    CO2 columns are not needed), e.g. for the figures of one sample."""
    return Analyses(df, fe3_over_fe_total=fe3_over_fe_total, ignore=ignore, need_volatiles=False).melts()


EXCEL_SUFFIXES = output.EXCEL_SUFFIXES


def _csv_format(head: str) -> dict:
    """The separator and decimal mark of a CSV file from its first lines:
    commas, or semicolons (with decimal commas when the numbers have them),
    or tabs."""
    lines = [line for line in head.splitlines() if line.strip()][:20]
    if not lines:
        return {}
    header = lines[0]
    counts = {sep: header.count(sep) for sep in (",", ";", "\t")}
    sep = max(counts, key=lambda k: counts[k])
    if counts[sep] == 0 or sep == ",":
        return {}
    if sep == "\t":
        return {"sep": "\t"}
    decimal_comma = any(re.search(r"(^|;)\s*[-+]?\d+,\d+\s*(;|$)", line) for line in lines[1:])
    return {"sep": ";", "decimal": ","} if decimal_comma else {"sep": ";"}


_NUMBER_NAMES = None
_NUMBER_SUFFIXES = None


def _number_header(header) -> bool:
    """Whether a column is read as numbers: it holds an input of the
    calculations (an oxide, also with a unit in its header, H2O, CO2,
    Fe3+/FeT, a pressure, a temperature, XH2O_fluid) or a number the package
    writes (P_MPa, rho_melt_kgm3, ..., also with _calc or a model's suffix,
    and the percentiles P_MPa_p2.5).  Every other column is kept as text,
    exactly as written."""
    global _NUMBER_NAMES, _NUMBER_SUFFIXES
    if _NUMBER_NAMES is None:
        _NUMBER_NAMES = {c.name.lower() for c in columns.SPEC if c.unit != columns.TEXT and c.name != "calibrated"}
        _NUMBER_NAMES.update(_PRESSURE_NAMES, _TEMPERATURE_NAMES, ["xh2o_fluid"],
                             (ox.lower() for ox in registry.EXTRA_OXIDES))
        names = "|".join(re.escape(m.lower()) for m in sorted(_kemtrav.model_names(), key=len, reverse=True))
        _NUMBER_SUFFIXES = re.compile(rf"(.+?)(?:_calc)?(?:_(?:{names}))?")
    lower = str(header).strip().lower()
    base = _NUMBER_SUFFIXES.fullmatch(lower).group(1) if lower else lower
    return (base in _NUMBER_NAMES or _header_or_none(base, known_names()) is not None
            or _condition_name(base) is not None
            or bool(re.fullmatch(r"p_(?:mpa|bar)_p\d+(?:\.\d+)?", base)))


def _check_headers(headers, label: str, where) -> None:
    """Two columns of one header are refused, naming both (which one would
    be the analysis?)."""
    seen = {}
    for k, header in enumerate(headers):
        key = str(header).strip()
        if key in seen:
            raise TableError(f"{_safe(label)}: columns {where(seen[key])} and {where(k)} are both headed "
                             f"{quoted(key)}; keep one of them, or name them apart")
        seen[key] = k


# Rows searched for the header below title rows, and the cells a title row holds at most.
HEADER_SEARCH_ROWS = 30
TITLE_CELLS = 2


def _header_score(cells) -> int:
    """How many of a row's cells name an oxide, H2O or CO2."""
    known = known_names()
    return len({_header_or_none(str(c).strip(), known) for c in cells if c is not None and str(c).strip()}
               - {None})


def _header_row(rows, header_row, last: int, what: str):
    """The number (line or row, from 1) of the header among rows (number,
    cells) that hold a cell, and one to suggest in a message: header_row
    when given; else the first row, unless it names fewer than 3 oxides and
    a row below names 3 or more with only title rows (at most TITLE_CELLS
    cells) above it: then that row."""
    if header_row is not None:
        if isinstance(header_row, bool) or not isinstance(header_row, (int, np.integer)) or header_row < 1:
            raise TableError(f"{{{{header_row:{_safe(header_row)}}}}}: the number of the header's {what}, from 1")
        if header_row > last:
            raise TableError(f"{{{{header_row:{header_row}}}}}: the file has {last} {what}s")
        if header_row not in {number for number, _ in rows}:
            raise TableError(f"{{{{header_row:{header_row}}}}}: {what} {header_row} is empty")
        return header_row, None
    head = rows[:HEADER_SEARCH_ROWS]
    if _header_score(head[0][1]) >= 3:
        return head[0][0], None
    for k, (number, cells) in enumerate(head[1:], start=1):
        if _header_score(cells) >= 3:
            titles = all(sum(c is not None and str(c).strip() != "" for c in r) <= TITLE_CELLS for _, r in head[:k])
            return (number, None) if titles else (head[0][0], number)
    return head[0][0], None


def _read_csv(text: str, name: str, digest, header_row=None) -> pd.DataFrame:
    form = _csv_format(text[:65536])
    # Lines without any cell (blank, or only separators: the trailing ',,,,' rows of spreadsheets) are left out.
    separator = form.get("sep", ",")
    lines = text.splitlines()
    empty = [k for k, line in enumerate(lines) if not line.replace(separator, "").replace('"', "").strip()]
    if len(empty) == len(lines):
        raise TableError(f"{_safe(name)}: an empty file, no table")
    blank = set(empty)
    head = []
    for k, line in enumerate(lines):
        if len(head) >= HEADER_SEARCH_ROWS and (header_row is None or k >= header_row):
            break
        if k not in blank:
            head.append((k + 1, next(csv.reader([line], delimiter=separator), [])))
    header_line, candidate = _header_row(head, header_row, len(lines), "line")
    skip = sorted(set(range(header_line - 1)) | blank)
    options = dict(skipinitialspace=True, skiprows=skip or None, **form)
    try:
        first = pd.read_csv(io.StringIO(text), header=None, nrows=1, dtype=str, keep_default_na=False, **options)
        headers = ["" if h is None else str(h) for h in first.iloc[0]] if len(first) else []
        _check_headers(headers, name, lambda k: f"{k + 1} ({reading.column_letter(k + 1)})")
        names = [h if h != "" else f"Unnamed: {k}" for k, h in enumerate(headers)]
        # Columns that are no numbers of the calculations: text as written; only an empty cell is missing.
        kept = {h: str for h in names if not _number_header(h)}
        df = pd.read_csv(io.StringIO(text), float_precision="round_trip", keep_default_na=False, na_values=[""],
                         dtype=kept or None, **options)
    except pd.errors.ParserError as e:
        found = re.search(r"Expected (\d+) fields in line (\d+), saw (\d+)", str(e))
        if found and candidate:
            raise TableError(f"{name} line {found.group(2)}: {found.group(3)} fields where the header has "
                             f"{found.group(1)}; the header of {name} is on line {candidate}? give "
                             f"{{{{header_row:{candidate}}}}}") from None
        if found:
            raise TableError(f"{name} line {found.group(2)}: {found.group(3)} fields where the header has "
                             f"{found.group(1)} (a decimal comma in a comma-separated file? separate the fields "
                             "by ';' there)") from None
        raise TableError(f"{name}: {_safe(e)}") from None
    df.attrs["kemtrav_source"] = {"name": name, "sheet": None, "sheets": None, "first_line": header_line + 1,
                                  "rows": len(df), "skipped": [k + 1 for k in empty if k + 1 > header_line],
                                  "decimal": form.get("decimal", "."), "header_line": header_line,
                                  "header_candidate": candidate, **digest}
    return df


def _sheet_column(header, cells: list) -> pd.Series:
    """A column of a sheet: numbers as the cells hold them (a number written
    as text in a column of numbers read as one), other columns' cells as
    they are, an empty cell missing."""
    if _number_header(header) and any(isinstance(c, str) for c in cells):
        numbers = [c if not isinstance(c, str) else int(c) if re.fullmatch(r"\s*[-+]?\d+\s*", c)
                   else _cell_number(c, ".") for c in cells]
        if all(isinstance(n, (int, float)) or n is None or not isinstance(c, str) for c, n in zip(cells, numbers)):
            cells = numbers
    return pd.Series([np.nan if c is None else c for c in cells], dtype=None if cells else float)


def _read_workbook(data, path, name: str, sheet, digest, header_row=None) -> pd.DataFrame:
    try:
        import openpyxl  # noqa: F401
    except ImportError as e:
        raise TableError(f"{_safe(path)}: reading Excel needs openpyxl (Debian: python3-openpyxl): {e}") from None
    book = reading.open_workbook(data, str(path))
    try:
        sheets = list(book.sheetnames)
        if isinstance(sheet, int) and not 0 <= sheet < len(sheets):
            raise TableError(f"{name}: no sheet number {sheet} (the workbook's sheets, from 0: "
                             f"{', '.join(map(str, sheets))})")
        if isinstance(sheet, str) and sheet not in sheets:
            raise TableError(f"{name}: no sheet {sheet!r} (the workbook's sheets: "
                             f"{', '.join(map(str, sheets))}); choose one with {{{{sheet}}}}")
        sheet_name = sheets[sheet] if isinstance(sheet, int) else sheet
        rows, width = reading.sheet_rows(data, book, sheet_name, name)
    finally:
        book.close()
    if not rows:
        raise TableError(f"{_safe(name)} sheet {sheet_name!r}: no cells, no table")
    header_line, candidate = _header_row(rows, header_row, max(number for number, _ in rows), "row")
    if header_line != 1 or header_row is not None:
        rows = [(number, values) for number, values in rows if number >= header_line]
    header = rows.pop(0)[1] if rows and rows[0][0] == header_line else []
    width = max([len(header)] + [len(v) for _, v in rows])
    header = header + [None] * (width - len(header))
    _check_headers(header, f"{name} sheet {sheet_name!r}", lambda k: reading.column_letter(k + 1))
    names = [f"Unnamed: {k}" if h is None else h for k, h in enumerate(header)]
    index = [number - header_line - 1 for number, _ in rows]
    df = pd.DataFrame({k: _sheet_column(names[k], [v[k] if k < len(v) else None for _, v in rows])
                       for k in range(width)})
    df.columns = names
    if index != list(range(len(index))):
        df.index = index
    df.attrs["kemtrav_source"] = {"name": name, "sheet": sheet_name, "sheets": sheets,
                                  "first_line": header_line + 1, "rows": len(df) and int(df.index.max()) + 1,
                                  "skipped": [], "header_line": header_line, "header_candidate": candidate,
                                  **digest}
    return df


def read_table(path, sheet=0, *, sha256=False, header_row=None) -> pd.DataFrame:
    """A table of analyses: a CSV file, its numbers read to the last bit as
    written, or a sheet of an Excel workbook (.xlsx, .xlsm; sheet: its name
    or position, default the first), its numbers as the cells hold them.

    The columns of the calculations' inputs (oxides, H2O, CO2, Fe3+/FeT,
    pressures, temperatures, XH2O_fluid) and of the numbers the package
    writes (P_MPa, rho_melt_kgm3, ...) are numbers, an empty cell missing;
    every other column (sample names, notes, analytical errors) is kept as
    written: 001, 1E3, NA and N/A stay so.  A CSV file is UTF-8 (or UTF-16
    with its byte order mark); it may separate its fields by commas,
    semicolons (then with decimal points or decimal commas) or tabs.  Rows
    without any cell are left out.  Errors about the rows name them as the
    file's lines (the header is line 1) or the sheet's rows.  Two columns of
    one header, a workbook's formula without a stored value and files
    beyond the limits of kemtrav.reading are refused.

    The header is the first row, or the row header_row (its line of the
    file, or row of the sheet, from 1) with the rows above it left out.
    Without header_row, title rows above the header are passed over: when
    the first row names fewer than 3 oxides, the first of the next
    HEADER_SEARCH_ROWS rows that names 3 or more is the header, provided
    every row above it holds at most TITLE_CELLS cells (a title, "analyst,
    A. B."); rows above that hold more are not passed over (the message of
    the missing columns suggests header_row).  An empty file or sheet is
    refused naming it.

    sha256: also keep the SHA-256 of the bytes read, in
    table.attrs["kemtrav_source"]["sha256"] (the file is read once)."""
    name = pathlib.Path(str(path)).name if isinstance(path, (str, pathlib.Path)) else "table"
    suffix = pathlib.Path(str(path)).suffix.lower() if isinstance(path, (str, pathlib.Path)) else ""
    if suffix == ".xls":
        raise TableError(f"{_safe(path)}: the old Excel format .xls is not read; save the sheet as .xlsx or CSV")
    try:
        data = reading.read_bytes(path, str(path) if isinstance(path, (str, pathlib.Path)) else name)
        digest = {}
        if sha256:
            digest["sha256"] = hashlib.sha256(data if isinstance(data, bytes) else data.encode("utf-8")).hexdigest()
        if suffix in EXCEL_SUFFIXES:
            return _read_workbook(data, path, name, sheet, digest, header_row)
        text = reading.decode(data, name)
        del data  # the text alone while pandas reads it
        return _read_csv(text, name, digest, header_row)
    except reading.InputError as e:
        raise TableError(_safe(e)) from None
    except MemoryError:
        raise TableError(f"{_safe(path)}: not enough memory to read the table") from None


def write_table(df: pd.DataFrame, path) -> None:
    """A table as CSV (floats as the shortest text that reads back to the
    same number) or, for a name ending in .xlsx, as an Excel workbook (its
    cells hold numbers to 16 significant digits, NaN as an empty cell: use
    CSV for results to the last bit).  The file is replaced only once the
    table is complete: an error, a full disk or Ctrl-C leaves the old file
    as it was.  Formats the package cannot write (.xls, .xlsb, .ods) are
    refused with a ValueError."""
    output.write_table(df, path)


# The library's own model, and any model by name.

def _outcome(r: dict, distance) -> dict:
    """The columns of a row's outcome in the library's own model: the
    coverage distance, the status name and the model's messages."""
    return {"coverage_distance": distance, "status": STATUS_NAMES[r["status"]],
            "messages": [m.strip() for m in r["messages"]]}


def _published(function, df, args, model, **kwargs):
    return published(function, df, args, kwargs, model)


def saturation_pressure(df: pd.DataFrame, T=None, *, T_C=None, T_K=None, temperature_unit=None, pressure_unit="MPa",
                        fe3_over_fe_total=None, ignore=(), threads=0, progress=None, model=None,
                        XH2O_fluid=None) -> pd.DataFrame:
    """Saturation pressure of each analysis (H2O and CO2 as dissolved in the
    melt).  T: the temperature of every row (degrees C, or K with
    temperature_unit='K'), or T_C= or T_K=; without any, the column T_C or
    T_K.  The output's temperatures are in temperature_unit, by default the
    unit of the temperature given (degrees C for T and the columns).
    model: the library's own (default), a published model by name, a list
    of names or "all" (see kemtrav.models).  XH2O_fluid: the fixed fluid of
    a model of one volatile (moore-1998: its H2O mole fraction, 1 by
    default; allison-2019: 1 - its CO2 mole fraction, 0 by default); the
    models of both volatiles find the fluid themselves (among several
    models they are not given it)."""
    if not registry.is_default(model):
        extra = {} if XH2O_fluid is None else {"XH2O_fluid": XH2O_fluid}
        return _published(saturation_pressure, df, (T,), model, T_C=T_C, T_K=T_K,
                          temperature_unit=temperature_unit, pressure_unit=pressure_unit,
                          fe3_over_fe_total=fe3_over_fe_total, ignore=ignore, threads=threads, progress=progress,
                          **extra)
    if XH2O_fluid is not None:
        raise TableError("the library's own model finds the fluid of a saturated melt itself: XH2O_fluid= is for "
                         "a model of one volatile (moore-1998, allison-2019, ...)")
    T, given_unit, temperature_unit = temperature_arguments(T, T_C, T_K, temperature_unit)
    check_units(pressure_unit, temperature_unit)
    a = Analyses(df, fe3_over_fe_total=fe3_over_fe_total, ignore=ignore)
    t = a.temperature(T, temperature_unit, given_unit)
    h2o, co2 = a.volatile_fractions()
    r = a.calculate(calculations.saturation_pressure, t[0], h2o, co2, threads=threads, progress=progress)
    findings = a.findings(t[0])
    checks.result_findings(findings, r, pressure_found=r["pressure_Pa"])
    distance = checks.coverage_findings(findings, a.oxide_matrix(), t[0], r["pressure_Pa"], threads)
    cols = columns.build("saturation_pressure", r, pressure_unit, temperature_unit, {
        **condition_columns(pressure_unit, temperature_unit, t=t),
        "H2O_wt": columns.as_given("H2O_wt", r, h2o, a.values["H2O"]),
        "CO2_ppm": columns.as_given("CO2_ppm", r, co2, a.values["CO2"]),
        **_outcome(r, distance),
    })
    return join(df, cols, findings)


def saturation_state(df: pd.DataFrame, P=None, T=None, *, P_MPa=None, P_bar=None, T_C=None, T_K=None,
                     pressure_unit=None, temperature_unit=None, fe3_over_fe_total=None, ignore=(), threads=0,
                     progress=None, model=None) -> pd.DataFrame:
    """Saturation state of each analysis (H2O and CO2 as totals of melt plus
    fluid) at P and T: the dissolved contents, the fluid and the magma's
    properties.  P, T: for every row (MPa or bar, degrees C or K), or
    P_MPa=, P_bar=, T_C=, T_K=; without them, the columns P_MPa or P_bar,
    T_C or T_K.  model: the library's own (default), a published model by
    name, a list of names or "all" (see kemtrav.models)."""
    if not registry.is_default(model):
        return _published(saturation_state, df, (P, T), model, P_MPa=P_MPa, P_bar=P_bar, T_C=T_C, T_K=T_K,
                          pressure_unit=pressure_unit, temperature_unit=temperature_unit,
                          fe3_over_fe_total=fe3_over_fe_total, ignore=ignore, threads=threads, progress=progress)
    P, p_unit, pressure_unit = pressure_arguments(P, P_MPa, P_bar, pressure_unit)
    T, t_unit, temperature_unit = temperature_arguments(T, T_C, T_K, temperature_unit)
    a = Analyses(df, fe3_over_fe_total=fe3_over_fe_total, ignore=ignore)
    p = a.pressure(P, pressure_unit, p_unit)
    t = a.temperature(T, temperature_unit, t_unit)
    h2o, co2 = a.volatile_fractions()
    r = a.calculate(calculations.saturation_state, p[0], t[0], h2o, co2, threads=threads, progress=progress)
    findings = a.findings(t[0], p[0])
    checks.result_findings(findings, r)
    distance = checks.coverage_findings(findings, a.oxide_matrix(), t[0], p[0], threads)
    cols = columns.build("saturation_state", r, pressure_unit, temperature_unit, {
        **condition_columns(pressure_unit, temperature_unit, p=p, t=t),
        "H2O_melt_wt": columns.as_given("H2O_melt_wt", r, h2o, a.values["H2O"]),
        "CO2_melt_ppm": columns.as_given("CO2_melt_ppm", r, co2, a.values["CO2"]),
        **_outcome(r, distance),
    })
    return join(df, cols, findings)


def dissolved_at_fluid(df: pd.DataFrame, P=None, XH2O_fluid=None, T=None, *, P_MPa=None, P_bar=None, T_C=None,
                       T_K=None, pressure_unit=None, temperature_unit=None, fe3_over_fe_total=None, ignore=(),
                       threads=0, progress=None, model=None) -> pd.DataFrame:
    """Dissolved H2O and CO2 of each melt (the table's oxides; its H2O and CO2
    columns, if any, are not used by the library's own model) saturated at
    P and T with a fluid of H2O mole fraction XH2O_fluid.  P, T,
    XH2O_fluid: for every row (or P_MPa=, P_bar=, T_C=, T_K=), or the
    columns P_MPa or P_bar, T_C or T_K, XH2O_fluid.  model: the library's
    own (default), a published model by name, a list of names or "all" (see
    kemtrav.models)."""
    if not registry.is_default(model):
        return _published(dissolved_at_fluid, df, (P, XH2O_fluid, T), model, P_MPa=P_MPa, P_bar=P_bar, T_C=T_C,
                          T_K=T_K, pressure_unit=pressure_unit, temperature_unit=temperature_unit,
                          fe3_over_fe_total=fe3_over_fe_total, ignore=ignore, threads=threads, progress=progress)
    P, p_unit, pressure_unit = pressure_arguments(P, P_MPa, P_bar, pressure_unit)
    T, t_unit, temperature_unit = temperature_arguments(T, T_C, T_K, temperature_unit)
    a = Analyses(df, fe3_over_fe_total=fe3_over_fe_total, ignore=ignore, need_volatiles=False)
    p = a.pressure(P, pressure_unit, p_unit)
    t = a.temperature(T, temperature_unit, t_unit)
    x, x_given = fluid_compositions(df, a, XH2O_fluid)
    r = a.calculate(calculations.dissolved_at_fluid, p[0], t[0], x, threads=threads, progress=progress)
    findings = a.findings(t[0], p[0])
    checks.result_findings(findings, r)
    distance = checks.coverage_findings(findings, a.oxide_matrix(), t[0], p[0], threads)
    cols = columns.build("dissolved_at_fluid", r, pressure_unit, temperature_unit, {
        **condition_columns(pressure_unit, temperature_unit, p=p, t=t),
        "XH2O_fluid": None if x_given else x,
        **_outcome(r, distance),
    })
    return join(df, cols, findings)


# The published models' tables (see kemtrav.models).

def calibration_findings(findings: checks.Findings, a: Analyses, model: str, temperature_K, threads=0) -> None:
    """The calibration warnings of the model's saturation pressure of the
    analyses as given (for tables whose results are not one saturation
    pressure per row, such as the Monte Carlo percentiles)."""
    r = a.calculate(calculations.saturation_pressure, temperature_K, *a.volatile_fractions(), model=model,
                    threads=threads)
    model_findings(findings, r, model)


def model_findings(findings: checks.Findings, r: dict, model: str) -> np.ndarray:
    """The model's notices (a volatile a one-volatile model left out) and
    calibration warnings, one finding each per row; returns whether each row
    lies inside every calibration range."""
    noticed = np.array([bool(n) for n in r["notices"]], dtype=bool)
    findings.add(f"other_volatile:{model}", noticed, lambda i: "; ".join(r["notices"][i]))
    warned = np.array([bool(w) for w in r["warnings"]], dtype=bool)
    # Of the kind "calibration:<model>", so that the command line's summary names the model.
    findings.add(f"calibration:{model}", warned, lambda i: "; ".join(r["warnings"][i]))
    return ~warned


def _with_calibration(out: pd.DataFrame, model: str, inside: np.ndarray) -> pd.DataFrame:
    """The table with attrs["kemtrav_calibrated"]: model -> whether each row
    lies inside the model's calibration ranges (the comparison figure reads it)."""
    out.attrs["kemtrav_calibrated"] = {model: [bool(v) for v in inside]}  # a list: pandas compares attrs
    return out


def _status(r: dict) -> dict:
    return {"status": registry.OUTCOME_NAMES[r["outcome"]], "messages": list(r["detail"])}


def _fluid_and_outcome(r: dict, distance) -> dict:
    """A published model's fluid (H2O and CO2, the rest of its H2O mole
    fraction), the coverage distance and the outcome."""
    x = r["fluid_h2o_mole_fraction"]
    return {"XH2O_fluid": x, "XCO2_fluid": 1.0 - x, "coverage_distance": distance, **_status(r)}


def published(function, df, args, kwargs, model) -> pd.DataFrame:
    """The table function `function` of a model other than the library's
    own alone: one published model, or several."""
    if registry.several(model):
        return each_model(function, df, args, kwargs, model)
    name = registry.names(model)[0]
    return PUBLISHED[function.__name__](df, *args, model=name, **kwargs)


def published_analyses(df, fe3_over_fe_total, ignore, need_volatiles=True) -> Analyses:
    """The analyses of a table for a published model (P2O5 read when the
    table has it)."""
    return Analyses(df, fe3_over_fe_total=fe3_over_fe_total, ignore=ignore, need_volatiles=need_volatiles,
                    extra_oxides=registry.EXTRA_OXIDES)


def fixed_fluid(model: str, XH2O_fluid):
    """The fixed fluid of a saturation pressure: None (the model's own: a
    one-volatile model's pure fluid), or XH2O_fluid for a one-volatile
    model, whose CO2 fraction is 1 - XH2O_fluid; a model of both volatiles
    finds the fluid itself (a TableError)."""
    if XH2O_fluid is None:
        return None
    if not registry.one_volatile(model):
        raise TableError(f"model {model} finds the fluid of a saturated melt itself: XH2O_fluid= is for a model "
                         "of one volatile (moore-1998, allison-2019, ...)")
    x = float(XH2O_fluid)
    if not 0.0 <= x <= 1.0:
        raise TableError(f"XH2O_fluid={x:g} is no H2O mole fraction of the fluid (0 to 1)")
    return x


def published_saturation_pressure(df, T=None, *, model, T_C=None, T_K=None, temperature_unit=None,
                                  pressure_unit="MPa", fe3_over_fe_total=None, ignore=(), threads=0, progress=None,
                                  XH2O_fluid=None) -> pd.DataFrame:
    """saturation_pressure with a published model; a
    one-volatile model's fluid is fixed at XH2O_fluid (by default its pure
    fluid: 1 for a water model, 0 for a carbon model)."""
    T, given_unit, temperature_unit = temperature_arguments(T, T_C, T_K, temperature_unit)
    check_units(pressure_unit, temperature_unit)
    x = fixed_fluid(model, XH2O_fluid)
    a = published_analyses(df, fe3_over_fe_total, ignore)
    t = a.temperature(T, temperature_unit, given_unit)
    r = a.calculate(calculations.saturation_pressure, t[0], *a.volatile_fractions(), model=model,
                    fluid_h2o_mole_fraction=x, threads=threads)
    findings = a.findings(t[0])
    distance = checks.coverage_findings(findings, a.oxide_matrix(), t[0], r["pressure_Pa"], threads)
    inside = model_findings(findings, r, model)
    cols = columns.build("model_saturation_pressure", r, pressure_unit, temperature_unit, {
        **condition_columns(pressure_unit, temperature_unit, t=t),
        "H2O_wt": a.values["H2O"].copy(),
        "CO2_ppm": a.values["CO2"].copy(),
        **_fluid_and_outcome(r, distance),
    })
    return _with_calibration(join(df, cols, findings), model, inside)


def published_saturation_state(df, P=None, T=None, *, model, P_MPa=None, P_bar=None, T_C=None, T_K=None,
                               pressure_unit=None, temperature_unit=None, fe3_over_fe_total=None, ignore=(),
                               threads=0, progress=None) -> pd.DataFrame:
    """saturation_state with a published model."""
    P, p_unit, pressure_unit = pressure_arguments(P, P_MPa, P_bar, pressure_unit)
    T, t_unit, temperature_unit = temperature_arguments(T, T_C, T_K, temperature_unit)
    a = published_analyses(df, fe3_over_fe_total, ignore)
    p = a.pressure(P, pressure_unit, p_unit)
    t = a.temperature(T, temperature_unit, t_unit)
    r = a.calculate(calculations.saturation_state, p[0], t[0], *a.volatile_fractions(), model=model,
                    threads=threads)
    findings = a.findings(t[0], p[0])
    distance = checks.coverage_findings(findings, a.oxide_matrix(), t[0], p[0], threads)
    inside = model_findings(findings, r, model)
    cols = columns.build("model_saturation_state", r, pressure_unit, temperature_unit, {
        **condition_columns(pressure_unit, temperature_unit, p=p, t=t),
        **_fluid_and_outcome(r, distance),
    })
    return _with_calibration(join(df, cols, findings), model, inside)


def published_dissolved_at_fluid(df, P=None, XH2O_fluid=None, T=None, *, model, P_MPa=None, P_bar=None, T_C=None,
                                 T_K=None, pressure_unit=None, temperature_unit=None, fe3_over_fe_total=None,
                                 ignore=(), threads=0, progress=None) -> pd.DataFrame:
    """dissolved_at_fluid with a published model (no check
    columns: the published models' dissolved contents are checked inside)."""
    P, p_unit, pressure_unit = pressure_arguments(P, P_MPa, P_bar, pressure_unit)
    T, t_unit, temperature_unit = temperature_arguments(T, T_C, T_K, temperature_unit)
    a = published_analyses(df, fe3_over_fe_total, ignore, need_volatiles=False)
    p = a.pressure(P, pressure_unit, p_unit)
    t = a.temperature(T, temperature_unit, t_unit)
    x, x_given = fluid_compositions(df, a, XH2O_fluid)
    r = a.calculate(calculations.dissolved_at_fluid, p[0], t[0], x, model=model, carried=True, threads=threads)
    findings = a.findings(t[0], p[0])
    distance = checks.coverage_findings(findings, a.oxide_matrix(), t[0], p[0], threads)
    inside = model_findings(findings, r, model)
    cols = columns.build("model_dissolved_at_fluid", r, pressure_unit, temperature_unit, {
        **condition_columns(pressure_unit, temperature_unit, p=p, t=t),
        "XH2O_fluid": None if x_given else x,
        "coverage_distance": distance,
        **_status(r),
    })
    return _with_calibration(join(df, cols, findings), model, inside)


# Columns of the several-model tables that do not depend on the model, per calculation (a saturation
# pressure's coverage distance is at the model's pressure).
SHARED = {"saturation_pressure": ("T_C", "T_K"),
          "saturation_state": ("T_C", "T_K", "P_MPa", "P_bar", "coverage_distance"),
          "dissolved_at_fluid": ("T_C", "T_K", "P_MPa", "P_bar", "XH2O_fluid", "coverage_distance")}
# Kinds of findings that come from the model (counted per model in a several-model table).
MODEL_KINDS = ("calibration", "qualified", "dropped", "left_out", "other_volatile")
# Arguments of a table function that only the one-volatile models take (the others are not given them
# among several models).
ONE_VOLATILE_ARGUMENTS = ("XH2O_fluid",)


def one_of_several(function, df, args, kwargs, name) -> pd.DataFrame:
    """function(df, *args, model=name, **kwargs) as one model of several
    (each model leaves out the further components it has no term for, such
    as P2O5 for the library's own, and says so in its table's summary; only
    the one-volatile models are given a fixed fluid)."""
    if name == registry.DEFAULT_MODEL or not registry.one_volatile(name):
        kwargs = {k: v for k, v in kwargs.items() if k not in ONE_VOLATILE_ARGUMENTS}
    return function(df, *args, model=name, **kwargs)


def each_model(function, df, args, kwargs, model) -> pd.DataFrame:
    """function(df, *args, model=name, **kwargs) of every model `model`
    names, one column set per model (see the module's text)."""
    chosen = registry.names(model)
    shared = set(SHARED.get(function.__name__, ()))
    taken = {str(c) for c in df.columns}
    out = df.copy()
    counts, notes, calibrated = {}, {}, {}
    for name in chosen:
        part = one_of_several(function, df, args, kwargs, name)
        for column in part.columns:
            if str(column) in taken and column in df.columns:
                continue
            if str(column) in shared:
                if column not in out.columns:
                    out[column] = part[column].to_numpy()
                continue
            out[f"{column}_{name}"] = part[column].to_numpy()
        calibrated.update(part.attrs.get("kemtrav_calibrated", {}))
        checks.gather(counts, notes, part, name, MODEL_KINDS)
    # The warnings of every model last, beside each other.
    warnings = [c for c in out.columns if str(c).startswith("warnings_") and str(c)[9:] in chosen]
    out = out[[c for c in out.columns if c not in warnings] + warnings]
    out.attrs["kemtrav_findings"] = counts
    if notes:
        out.attrs["kemtrav_notes"] = notes
    out.attrs["kemtrav_calibrated"] = calibrated
    out.attrs["kemtrav_models"] = chosen
    return out


# The table functions of one published model, by the name of the table function they stand for.
PUBLISHED = {"saturation_pressure": published_saturation_pressure, "saturation_state": published_saturation_state,
             "dissolved_at_fluid": published_dissolved_at_fluid}
