"""Tables of analyses: pandas DataFrames in, DataFrames out.

An analysis is a row: the oxides in wt % (SiO2 TiO2 Al2O3 Fe2O3 FeO MnO MgO
CaO Na2O K2O; total iron as FeOT, FeO* or FeOt in place of Fe2O3 and FeO,
with an optional Fe3+/FeT column), H2O in wt % and CO2 in ppm.  Column names
may be in any case and in any order.  Other columns (sample names, notes)
are kept as they are; a column that looks like an oxide the model does not
know (P2O5, a misspelled Na20) is an error unless it is named in `ignore`.

Pressures are in MPa unless `pressure_unit="bar"`, temperatures in degrees C
unless `temperature_unit="K"`; the unit is in the name of every column.
"""

from __future__ import annotations

import contextlib
import difflib
import math
import pathlib
import re
import zipfile

import numpy as np
import pandas as pd

from . import _kemtrav
from .chunks import timed_chunks
from .progress import _NoBar, progress_bar

OXIDES = list(_kemtrav.OXIDES)
_TOTAL_IRON_NAMES = ("feot", "feo*", "feo_t", "feotot", "feo_tot")
_RATIO_NAMES = ("fe3+/fet", "fe3/fet", "fe3_fet", "fe3+/fe_t", "fe3/fe", "fe3+/fe", "fe3_over_fe_total")
_H2O_NAMES = ("h2o", "h2o_wt", "h2o_wt%", "h2o (wt%)")
_CO2_NAMES = ("co2", "co2_ppm", "co2 (ppm)")
_PRESSURE_NAMES = {"p_mpa": 1e6, "p_bar": 1e5, "p_pa": 1.0}
_TEMPERATURE_NAMES = {"t_c": "C", "t_k": "K"}
# Something written like an oxide: element symbols with counts, and oxygen.
_OXIDE_LIKE = re.compile(r"^(?:[a-z]{1,2}\d*)+o\d*(?:\*|t|_t|tot)?$")
# Cations of oxides (not H, C, N, F, S, Cl, Br, I: a column "No" is a number).
_ELEMENTS = set(
    "li be b na mg al si p k ca sc ti v cr mn fe co ni cu zn ga ge as se rb sr y zr nb mo "
    "ru rh pd ag cd in sn sb te cs ba la ce pr nd sm eu gd tb dy ho er tm yb lu hf ta w re os ir pt au hg "
    "tl pb bi th u".split()
)

PRESSURE_FACTORS = {"MPa": 1e6, "bar": 1e5}
STATUS_NAMES = np.array(_kemtrav.STATUS_NAMES, dtype=object)
# Rows per call of the library when a progress bar is shown.
CHUNK_ROWS = 4096
# Rows from which a table calculation shows a progress bar on a terminal.
LONG_TABLE = 20_000
_MELT_ERROR = re.compile(r"^melt (\d+): (.*)$", re.S)
TEMPERATURE_UNITS = ("C", "K")


class TableError(ValueError):
    """A table of analyses the calculations cannot take."""


def _looks_like_oxide(lower: str) -> bool:
    if not _OXIDE_LIKE.match(lower):
        return False
    symbols = re.findall(r"([a-z]{1,2})\d*", lower[: lower.rfind("o")])
    # Every symbol before the oxygen must be an element (greedy split aside).
    return bool(symbols) and all(s in _ELEMENTS or all(c in _ELEMENTS for c in s) for s in symbols)


def _known_names() -> dict[str, str]:
    names = {ox.lower(): ox for ox in OXIDES}
    names.update({n: "FeOT" for n in _TOTAL_IRON_NAMES})
    names.update({n: "Fe3_FeT" for n in _RATIO_NAMES})
    names.update({n: "H2O" for n in _H2O_NAMES})
    names.update({n: "CO2" for n in _CO2_NAMES})
    return names


def _number_column(df: pd.DataFrame, column: str) -> np.ndarray:
    """The cells of a column as floats; a text or empty cell is an error."""
    values = df[column]
    numbers = pd.to_numeric(values, errors="coerce")
    bad = numbers.isna()
    if bad.any():
        row = bad.idxmax()
        cell = values.loc[row]
        empty = cell is None or (isinstance(cell, float) and math.isnan(cell)) or (
            isinstance(cell, str) and not cell.strip())
        what = "an empty cell" if empty else f"text {cell!r}"
        raise TableError(f"column {column!r}, row {row!r}: {what} where a number is needed")
    return numbers.to_numpy(dtype=float)


class Analyses:
    """The columns of a table of analyses, recognised and checked."""

    def __init__(self, df: pd.DataFrame, *, fe3_over_fe_total=None, ignore=(), need_volatiles=True):
        if not isinstance(df, pd.DataFrame):
            raise TypeError("a table of analyses is a pandas DataFrame")
        known = _known_names()
        ignored = {str(c).lower() for c in ignore}
        self.columns: dict[str, str] = {}  # canonical name -> column of df
        self.extra: dict[str, str] = {}  # lower name -> column of df (pressure, temperature)
        for column in df.columns:
            name = str(column).strip()
            lower = name.lower()
            if lower in ignored:
                continue
            if lower in _PRESSURE_NAMES or lower in _TEMPERATURE_NAMES:
                self.extra[lower] = column
                continue
            canonical = known.get(lower)
            if canonical is None:
                close = difflib.get_close_matches(lower, list(known), n=1, cutoff=0.75)
                if _looks_like_oxide(lower) or close:
                    hint = f" (did you mean {known[close[0]]}?)" if close else ""
                    raise TableError(
                        f"column {name!r} is not an oxide of the model{hint}; the oxides are "
                        f"{' '.join(OXIDES)} (or FeOT for total iron); name it in ignore= to leave it out"
                    )
                continue
            if canonical in self.columns:
                raise TableError(f"columns {self.columns[canonical]!r} and {name!r} both give {canonical}")
            self.columns[canonical] = column
        self.n = len(df)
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
            raise TableError(f"missing column{'s' if len(missing) > 1 else ''}: {' '.join(missing)}")
        if "Fe3_FeT" in self.columns and not self.total_iron:
            raise TableError("an Fe3+/FeT column goes with total iron (FeOT)")
        if "Fe3_FeT" in self.columns and fe3_over_fe_total is not None:
            raise TableError("Fe3+/FeT is given both as a column and as an argument")
        self.values = {name: _number_column(df, column) for name, column in self.columns.items()}
        if self.total_iron and "Fe3_FeT" not in self.values:
            self.values["Fe3_FeT"] = np.full(self.n, 0.0 if fe3_over_fe_total is None else float(fe3_over_fe_total))
        self.df = df

    def melts(self) -> list:
        """One library Melt per row."""
        with self._naming_rows():
            return _kemtrav.melts_from_oxides(self.oxide_matrix(), **self.iron())

    def oxide_matrix(self) -> np.ndarray:
        """The oxides of every row as an (n, 10) array in the order of OXIDES
        (with total iron: FeOT in the FeO column, Fe2O3 0)."""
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

    @contextlib.contextmanager
    def _naming_rows(self, first=0):
        """The library's "melt i: ..." refusal of the melt made from row
        first + i, as a TableError naming that row of the table."""
        try:
            yield
        except ValueError as e:
            found = _MELT_ERROR.match(str(e))
            if not found:
                raise
            row = self.df.index[first + int(found.group(1))]
            raise TableError(f"row {row!r}: {found.group(2)}") from None

    def calculate(self, function, *args, progress=False, **kwargs) -> dict:
        """An array calculation of the library on every row; a melt the
        library refuses is a TableError naming the table's row.  With a
        progress bar, in chunks of a fraction of a second, at most CHUNK_ROWS
        rows (the same numbers).  The library's call stops on Ctrl-C within a
        few hundredths of a second either way."""
        oxides, iron = self.oxide_matrix(), self.iron()
        desc = getattr(function, "__name__", "").removesuffix("_arrays").replace("_", " ")
        with progress_bar(progress, total=self.n, unit="row", desc=desc, long_run=LONG_TABLE) as bar:
            chunks = timed_chunks(self.n, most=CHUNK_ROWS) if self.n and not isinstance(bar, _NoBar) else [(0, self.n)]
            parts = []
            for start, stop in chunks:
                part = slice(start, stop)
                with self._naming_rows(start):
                    parts.append(function(oxides[part], *(_part(v, part, self.n) for v in args),
                                          **{k: _part(v, part, self.n) for k, v in iron.items()}, **kwargs))
                bar.update(stop - start)
        if len(parts) == 1:
            return parts[0]
        return {k: ([m for p in parts for m in p[k]] if isinstance(parts[0][k], list)
                    else np.concatenate([p[k] for p in parts])) for k in parts[0]}

    def pressure(self, P, pressure_unit: str):
        """The pressures in Pa, the same in the output unit, and whether the
        table already has them under the output name."""
        factor = PRESSURE_FACTORS[pressure_unit]
        if P is not None:
            given = np.full(self.n, float(P))
            return given * factor, given, False
        name, column, values = self._condition_column(
            _PRESSURE_NAMES, "pressure", "give P (in MPa, or bar with pressure_unit='bar') or one column P_MPa or P_bar")
        p = values * _PRESSURE_NAMES[name]
        if _PRESSURE_NAMES[name] == factor:
            return p, values, str(column) == f"P_{pressure_unit}"
        return p, p / factor, False

    def _condition_column(self, known, quantity: str, hint: str):
        """The one column of a condition (pressure or temperature) the table
        has among `known`: its name, its header and its numbers."""
        names = [name for name in known if name in self.extra]
        if len(names) != 1:
            raise TableError(
                f"missing {quantity}: {hint}"
                if not names
                else f"several {quantity} columns: {' '.join(str(self.extra[g]) for g in names)}"
            )
        column = self.extra[names[0]]
        return names[0], column, _number_column(self.df, column)

    def temperature(self, T, temperature_unit: str):
        """The temperatures in K, the same in the output unit, and whether the
        table already has them under the output name."""
        if T is not None:
            given = np.full(self.n, float(T))
            return (given + 273.15 if temperature_unit == "C" else given), given, False
        name, column, values = self._condition_column(
            _TEMPERATURE_NAMES, "temperature",
            "give T (in degrees C, or K with temperature_unit='K') or one column T_C or T_K")
        unit = _TEMPERATURE_NAMES[name]
        t = values + 273.15 if unit == "C" else values
        if unit == temperature_unit:
            return t, values, str(column) == f"T_{temperature_unit}"
        return t, (t - 273.15 if temperature_unit == "C" else t), False


def _part(value, part: slice, n: int):
    """The rows `part` of an argument that is an array of the table's length."""
    if isinstance(value, np.ndarray) and value.ndim == 1 and len(value) == n:
        return value[part]
    return value


def _check_units(pressure_unit, temperature_unit):
    if pressure_unit not in PRESSURE_FACTORS:
        raise ValueError(f"pressure_unit must be 'MPa' or 'bar', not {pressure_unit!r}")
    if temperature_unit not in TEMPERATURE_UNITS:
        raise ValueError(f"temperature_unit must be 'C' or 'K', not {temperature_unit!r}")


def _log10(values):
    """log10 as the C library's: -inf for 0, NaN below."""
    return [math.log10(v) if v > 0 else (-math.inf if v == 0 else math.nan) for v in values]


def _conditions(pressure_unit, temperature_unit, p=None, t=None) -> dict:
    """The given pressure and temperature columns of the output (those the
    table does not already have under the same name)."""
    cols = {}
    if p is not None and not p[2]:
        cols[f"P_{pressure_unit}"] = p[1]
    if t is not None and not t[2]:
        cols[f"T_{temperature_unit}"] = t[1]
    return cols


def _join(df: pd.DataFrame, cols: dict) -> pd.DataFrame:
    """The inputs with the results beside them (a result whose name an input
    column already has gets the suffix _calc)."""
    out = df.copy()
    taken = {str(c) for c in df.columns}
    for name, values in cols.items():
        key = name if name not in taken else f"{name}_calc"
        out[key] = values
    return out


def saturation_pressure(df: pd.DataFrame, T=None, *, temperature_unit="C", pressure_unit="MPa",
                        fe3_over_fe_total=None, ignore=(), threads=0, progress=None) -> pd.DataFrame:
    """Saturation pressure of each analysis (H2O and CO2 as dissolved in the
    melt).  T: the temperature of every row (degrees C, or K with
    temperature_unit='K'); without it, the column T_C or T_K."""
    _check_units(pressure_unit, temperature_unit)
    a = Analyses(df, fe3_over_fe_total=fe3_over_fe_total, ignore=ignore)
    t = a.temperature(T, temperature_unit)
    r = a.calculate(_kemtrav.saturation_pressure_arrays, t[0], a.values["H2O"] / 100.0, a.values["CO2"] / 1e6,
                    threads=threads, progress=progress)
    cols = {f"P_{pressure_unit}": r["pressure_Pa"] / PRESSURE_FACTORS[pressure_unit]}
    cols.update(_conditions(pressure_unit, temperature_unit, t=t))
    cols.update({
        "H2O_wt": r["h2o_dissolved_wt_fraction"] * 100.0,
        "CO2_ppm": r["co2_dissolved_wt_fraction"] * 1e6,
        "XH2O_fluid": r["fluid_h2o_mole_fraction"],
        "XCO2_fluid": r["fluid_co2_mole_fraction"],
        "rho_melt_kgm3": r["melt_density_kg_m3"],
        "log10_visc_melt_Pas": _log10(r["melt_viscosity_Pa_s"]),
        "status": STATUS_NAMES[r["status"]],
        "messages": [m.strip() for m in r["messages"]],
    })
    return _join(df, cols)


def saturation_state(df: pd.DataFrame, P=None, T=None, *, pressure_unit="MPa", temperature_unit="C",
                     fe3_over_fe_total=None, ignore=(), threads=0, progress=None) -> pd.DataFrame:
    """Saturation state of each analysis (H2O and CO2 as totals of melt plus
    fluid) at P and T: the dissolved contents, the fluid and the magma's
    properties.  P, T: for every row (MPa or bar, degrees C or K); without
    them, the columns P_MPa or P_bar, T_C or T_K."""
    _check_units(pressure_unit, temperature_unit)
    a = Analyses(df, fe3_over_fe_total=fe3_over_fe_total, ignore=ignore)
    p = a.pressure(P, pressure_unit)
    t = a.temperature(T, temperature_unit)
    r = a.calculate(_kemtrav.saturation_state_arrays, p[0], t[0], a.values["H2O"] / 100.0, a.values["CO2"] / 1e6,
                    threads=threads, progress=progress)
    cols = _conditions(pressure_unit, temperature_unit, p=p, t=t)
    cols.update({
        "H2O_melt_wt": r["h2o_dissolved_wt_fraction"] * 100.0,
        "CO2_melt_ppm": r["co2_dissolved_wt_fraction"] * 1e6,
        "XH2O_fluid": r["fluid_h2o_mole_fraction"],
        "XCO2_fluid": r["fluid_co2_mole_fraction"],
        "fluid_wt_frac": r["fluid_weight_fraction"],
        "gas_vol_frac": r["fluid_volume_fraction"],
        "rho_melt_kgm3": r["melt_density_kg_m3"],
        "rho_fluid_kgm3": r["fluid_density_kg_m3"],
        "rho_mix_kgm3": r["mixture_density_kg_m3"],
        "log10_visc_melt_Pas": _log10(r["melt_viscosity_Pa_s"]),
        "log10_visc_magma_Pas": _log10(r["magma_viscosity_Pa_s"]),
        "status": STATUS_NAMES[r["status"]],
        "messages": [m.strip() for m in r["messages"]],
    })
    return _join(df, cols)


def dissolved_at_fluid(df: pd.DataFrame, P=None, XH2O_fluid=None, T=None, *, pressure_unit="MPa",
                       temperature_unit="C", fe3_over_fe_total=None, ignore=(), threads=0,
                       progress=None) -> pd.DataFrame:
    """Dissolved H2O and CO2 of each melt (the table's oxides; its H2O and CO2
    columns, if any, are not used) saturated at P and T with a fluid of H2O
    mole fraction XH2O_fluid.  P, T, XH2O_fluid: for every row, or the
    columns P_MPa or P_bar, T_C or T_K, XH2O_fluid."""
    _check_units(pressure_unit, temperature_unit)
    a = Analyses(df, fe3_over_fe_total=fe3_over_fe_total, ignore=ignore, need_volatiles=False)
    p = a.pressure(P, pressure_unit)
    t = a.temperature(T, temperature_unit)
    if XH2O_fluid is not None:
        x, x_given = np.full(a.n, float(XH2O_fluid)), False
    else:
        found = [c for c in df.columns if str(c).strip().lower() == "xh2o_fluid"]
        if len(found) != 1:
            raise TableError("missing fluid composition: give XH2O_fluid or one column XH2O_fluid")
        x, x_given = _number_column(df, found[0]), True
    r = a.calculate(_kemtrav.dissolved_at_fluid_arrays, p[0], t[0], x, threads=threads, progress=progress)
    cols = _conditions(pressure_unit, temperature_unit, p=p, t=t)
    if not x_given:
        cols["XH2O_fluid"] = x
    cols.update({
        "H2O_melt_wt": r["h2o_dissolved_wt_fraction"] * 100.0,
        "CO2_melt_ppm": r["co2_dissolved_wt_fraction"] * 1e6,
        f"P_check_{pressure_unit}": r["check_pressure_Pa"] / PRESSURE_FACTORS[pressure_unit],
        "XH2O_fluid_check": r["check_fluid_h2o_mole_fraction"],
        "status": STATUS_NAMES[r["status"]],
        "messages": [m.strip() for m in r["messages"]],
    })
    return _join(df, cols)


def melts(df: pd.DataFrame, *, fe3_over_fe_total=None, ignore=()) -> list:
    """The library's Melt of every analysis of a table (its oxides; H2O and
    CO2 columns are not needed), e.g. for the figures of one sample."""
    return Analyses(df, fe3_over_fe_total=fe3_over_fe_total, ignore=ignore, need_volatiles=False).melts()


EXCEL_SUFFIXES = (".xlsx", ".xlsm")


def read_table(path, sheet=0) -> pd.DataFrame:
    """A table of analyses: a CSV file, its numbers read to the last bit as
    written, or a sheet of an Excel workbook (.xlsx, .xlsm; sheet: its name
    or position, default the first), its numbers as the cells hold them."""
    suffix = pathlib.Path(str(path)).suffix.lower() if isinstance(path, (str, pathlib.Path)) else ""
    if suffix in EXCEL_SUFFIXES:
        try:
            return pd.read_excel(path, sheet_name=sheet, engine="openpyxl")
        except ImportError as e:
            raise TableError(f"{path}: reading Excel needs openpyxl (Debian: python3-openpyxl): {e}") from None
        except (ValueError, KeyError, IndexError, zipfile.BadZipFile) as e:
            # A missing sheet, or a file that is no workbook.
            raise TableError(f"{path}: {e or type(e).__name__}") from None
    if suffix == ".xls":
        raise TableError(f"{path}: the old Excel format .xls is not read; save the sheet as .xlsx or CSV")
    return pd.read_csv(path, float_precision="round_trip", skipinitialspace=True)


def write_table(df: pd.DataFrame, path) -> None:
    """A table as CSV (floats as the shortest text that reads back to the
    same number) or, for a name ending in .xlsx, as an Excel workbook (its
    cells hold numbers to 16 significant digits, NaN as an empty cell: use
    CSV for results to the last bit)."""
    if pathlib.Path(str(path)).suffix.lower() in EXCEL_SUFFIXES:
        df.to_excel(path, index=False, engine="openpyxl")
    else:
        df.to_csv(path, index=False)
