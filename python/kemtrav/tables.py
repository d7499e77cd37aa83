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

import difflib
import math
import re

import numpy as np
import pandas as pd

from . import _kemtrav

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
        melts = []
        for i in range(self.n):
            try:
                if self.total_iron:
                    oxides = {ox: float(self.values[ox][i]) for ox in OXIDES if ox not in ("Fe2O3", "FeO")}
                    oxides["FeOT"] = float(self.values["FeOT"][i])
                    melts.append(_kemtrav.Melt.from_wt_percent_total_iron(oxides, float(self.values["Fe3_FeT"][i])))
                else:
                    melts.append(_kemtrav.Melt.from_wt_percent({ox: float(self.values[ox][i]) for ox in OXIDES}))
            except ValueError as e:
                raise TableError(f"row {self.df.index[i]!r}: {e}") from None
        return melts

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
                        fe3_over_fe_total=None, ignore=(), threads=0) -> pd.DataFrame:
    """Saturation pressure of each analysis (H2O and CO2 as dissolved in the
    melt).  T: the temperature of every row (degrees C, or K with
    temperature_unit='K'); without it, the column T_C or T_K."""
    _check_units(pressure_unit, temperature_unit)
    a = Analyses(df, fe3_over_fe_total=fe3_over_fe_total, ignore=ignore)
    t = a.temperature(T, temperature_unit)
    h2o = a.values["H2O"] / 100.0
    co2 = a.values["CO2"] / 1e6
    results = _kemtrav.saturation_pressure_batch(a.melts(), t[0], h2o, co2, threads)
    cols = {f"P_{pressure_unit}": [r.pressure_Pa / PRESSURE_FACTORS[pressure_unit] for r in results]}
    cols.update(_conditions(pressure_unit, temperature_unit, t=t))
    cols.update({
        "H2O_wt": [r.h2o_dissolved_wt_fraction * 100.0 for r in results],
        "CO2_ppm": [r.co2_dissolved_wt_fraction * 1e6 for r in results],
        "XH2O_fluid": [r.fluid.h2o_mole_fraction for r in results],
        "XCO2_fluid": [r.fluid.co2_mole_fraction for r in results],
        "rho_melt_kgm3": [r.properties.melt_density_kg_m3 for r in results],
        "log10_visc_melt_Pas": _log10(r.properties.melt_viscosity_Pa_s for r in results),
        "status": [r.status for r in results],
        "messages": [r.messages.strip() for r in results],
    })
    return _join(df, cols)


def saturation_state(df: pd.DataFrame, P=None, T=None, *, pressure_unit="MPa", temperature_unit="C",
                     fe3_over_fe_total=None, ignore=(), threads=0) -> pd.DataFrame:
    """Saturation state of each analysis (H2O and CO2 as totals of melt plus
    fluid) at P and T: the dissolved contents, the fluid and the magma's
    properties.  P, T: for every row (MPa or bar, degrees C or K); without
    them, the columns P_MPa or P_bar, T_C or T_K."""
    _check_units(pressure_unit, temperature_unit)
    a = Analyses(df, fe3_over_fe_total=fe3_over_fe_total, ignore=ignore)
    p = a.pressure(P, pressure_unit)
    t = a.temperature(T, temperature_unit)
    h2o = a.values["H2O"] / 100.0
    co2 = a.values["CO2"] / 1e6
    results = _kemtrav.saturation_state_batch(a.melts(), p[0], t[0], h2o, co2, threads)
    cols = _conditions(pressure_unit, temperature_unit, p=p, t=t)
    cols.update({
        "H2O_melt_wt": [r.h2o_dissolved_wt_fraction * 100.0 for r in results],
        "CO2_melt_ppm": [r.co2_dissolved_wt_fraction * 1e6 for r in results],
        "XH2O_fluid": [r.fluid.h2o_mole_fraction for r in results],
        "XCO2_fluid": [r.fluid.co2_mole_fraction for r in results],
        "fluid_wt_frac": [r.properties.fluid_weight_fraction for r in results],
        "gas_vol_frac": [r.properties.fluid_volume_fraction for r in results],
        "rho_melt_kgm3": [r.properties.melt_density_kg_m3 for r in results],
        "rho_fluid_kgm3": [r.properties.fluid_density_kg_m3 for r in results],
        "rho_mix_kgm3": [r.properties.mixture_density_kg_m3 for r in results],
        "log10_visc_melt_Pas": _log10(r.properties.melt_viscosity_Pa_s for r in results),
        "log10_visc_magma_Pas": _log10(r.properties.magma_viscosity_Pa_s for r in results),
        "status": [r.status for r in results],
        "messages": [r.messages.strip() for r in results],
    })
    return _join(df, cols)


def read_table(path) -> pd.DataFrame:
    """A CSV table of analyses, its numbers read to the last bit as written."""
    return pd.read_csv(path, float_precision="round_trip", skipinitialspace=True)
