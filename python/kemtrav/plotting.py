"""The plot command's reading of a file of results: which kind of figure it
calls for, and the figure with a title and caption from its data.

Kinds:
- "decompression": one path (or several, one per analysis) against pressure;
- "temperature": one path (or several) at one pressure against temperature;
- "records": independent records, saturation pressures or states of many
  melts, one point per record.

Files: the batch program's kemtrav.out (see output_table), and the CSV or
Excel tables of the path command (kemtrav.paths: a row per step, the columns
row and step). A kemtrav.out holds one path of the first record (a
decompression or temperature path run) or one row per record (a run of
saturation states or pressures); the kind is read from its rows:

- one row: a record;
- one temperature, pressures falling (or repeated where a step is finer
  than the written 0.1 MPa), and the totals of each row what the row before
  leaves (equal in a closed system, between its dissolved
  contents and its totals in an open one): a decompression path;
- one pressure, temperatures rising or falling in steps, the same check on
  the totals: a temperature path;
- anything else: records.
A file that fits a path with only two rows, or whose pressures (or
temperatures) run like a path's but whose totals do not follow from one row
to the next, is ambiguous: the command asks for --kind and says why.
"""

from __future__ import annotations

import math
import pathlib

import numpy as np
import pandas as pd

from . import columns, output_table, tables, units

KINDS = ("decompression", "temperature", "records")
TABLE_SUFFIXES = (".csv",) + tables.EXCEL_SUFFIXES + (".xls",)
# Half of the last written digit of the batch program's columns, plus a
# margin: totals to 0.0001 wt %, dissolved H2O to 0.01 wt %, dissolved CO2 to
# 1 ppm (0.0001 wt %).
H2O_TOLERANCE_WT = 0.0051 + 0.00005
CO2_TOLERANCE_WT = 0.00005 + 0.00005 + 1e-6
# The same for tables of the path command, written to the last bit.
EXACT_TOLERANCE = 1e-9


class AmbiguousKind(ValueError):
    """A file whose rows fit more than one kind of figure."""


def read_results(path, sheet=0):
    """(source, table): source "kemtrav.out" for a file of the batch program
    (any name not ending in .csv, .xlsx, .xlsm), else "path table" for a CSV
    or Excel table, read as written."""
    p = pathlib.Path(path)
    if p.suffix.lower() in TABLE_SUFFIXES:
        df = tables.read_table(p, sheet=sheet)
        if df.empty:
            raise ValueError(f"{p}: no rows")
        return "path table", df
    table = output_table.read_output_table(p)
    if table.empty:
        raise ValueError(f"{p}: no rows")
    return "kemtrav.out", table


def _follows(total_before, dissolved_before, total, tolerance):
    """Whether each row's total can follow from the row before: at most the
    total before and at least the dissolved content before (NaN passes)."""
    with np.errstate(invalid="ignore"):
        ok = (total <= total_before + tolerance) & (total >= np.minimum(dissolved_before, total_before) - tolerance)
    return ok | np.isnan(total) | np.isnan(total_before) | np.isnan(dissolved_before)


def _totals_follow(t: pd.DataFrame, h2o_tolerance, co2_tolerance) -> np.ndarray:
    """For rows 1.., whether the totals follow from the row before (in the
    output table's columns: H2O in wt %, CO2 totals in wt %, dissolved in ppm)."""
    h_tot, h_mel = t["H2O_total_wt"].to_numpy(float), t["H2O_melt_wt"].to_numpy(float)
    c_tot, c_mel = t["CO2_total_wt"].to_numpy(float), columns.in_unit(t, "CO2_melt_ppm", "wt%").to_numpy(float)
    return (_follows(h_tot[:-1], h_mel[:-1], h_tot[1:], h2o_tolerance)
            & _follows(c_tot[:-1], c_mel[:-1], c_tot[1:], co2_tolerance))


def kind_of_output_table(t: pd.DataFrame) -> str:
    """The kind of a kemtrav.out (see the module's description); raises
    AmbiguousKind when its rows fit a path and records alike."""
    n = len(t)
    if n <= 1:
        return "records"
    P, T = t["P_MPa"].to_numpy(float), t["T_K"].to_numpy(float)
    dP, dT = np.diff(P), np.diff(T)
    follows = _totals_follow(t, H2O_TOLERANCE_WT, CO2_TOLERANCE_WT)
    # Steps finer than the written digits repeat a value: a path's pressure
    # (temperature) never rises (falls, or never falls when heating).
    if np.all(dT == 0) and np.all(dP <= 0) and P[-1] < P[0]:
        kind, varying = "decompression", "pressures fall"
    elif np.all(dP == 0) and ((np.all(dT <= 0) and T[-1] < T[0]) or (np.all(dT >= 0) and T[-1] > T[0])):
        kind, varying = "temperature", "temperatures " + ("fall" if T[-1] < T[0] else "rise")
    else:
        return "records"
    at = "one temperature" if kind == "decompression" else "one pressure"
    if not follows.all():
        row = int(np.nonzero(~follows)[0][0]) + 2
        raise AmbiguousKind(f"its {n} rows are at {at} and their {varying} from row to row as along a {kind} "
                            f"path, but the H2O and CO2 totals of row {row} cannot follow from row {row - 1}: "
                            f"a path, or independent records? give --kind {kind} or --kind records")
    if n == 2:
        raise AmbiguousKind(f"its 2 rows are at {at}, the {varying}, and the totals of the second can follow from "
                            f"the first: a {kind} path of two steps, or two independent records? give --kind {kind} "
                            f"or --kind records")
    return kind


def _pressure_column(df):
    for c in ("P_MPa", "P_bar"):
        if c in df:
            return c
    return None


def _temperature_column(df):
    for c in ("T_C", "T_K"):
        if c in df:
            return c
    return None


PATH_COLUMNS = ("step", "H2O_melt_wt", "CO2_melt_ppm", "gas_vol_frac")


def check_path_table(df: pd.DataFrame, source) -> None:
    """ValueError unless df has the columns of a table of the path command."""
    missing = [c for c in PATH_COLUMNS if c not in df]
    if _pressure_column(df) is None:
        missing.append("P_MPa (or P_bar)")
    if _temperature_column(df) is None:
        missing.append("T_C (or T_K)")
    if missing:
        raise ValueError(f"{source}: not a table of paths (the output of the path command): no column "
                         + ", ".join(missing))


def path_groups(df: pd.DataFrame) -> list:
    """(row, table) of each path of a path table, in order: by the column
    row (the analysis), else the whole table."""
    if "row" not in df:
        return [(None, df)]
    return [(r, g) for r, g in df.groupby("row", sort=False)]


def kind_of_path_table(df: pd.DataFrame) -> str:
    """The kind of a table of the path command: decompression when each
    path's pressure changes at one temperature, temperature when its
    temperature changes at one pressure; AmbiguousKind when no path tells
    (every path a single step, or at one pressure and temperature) or the
    paths disagree."""
    pc, tc = _pressure_column(df), _temperature_column(df)
    kinds = set()
    for _, g in path_groups(df):
        g = g.dropna(subset=[pc, tc])
        p_varies = g[pc].nunique() > 1
        t_varies = g[tc].nunique() > 1
        if p_varies and t_varies:
            raise AmbiguousKind("a path whose pressure and temperature both change: neither a decompression nor a "
                                "temperature path; give --kind records to draw its rows as points")
        if p_varies:
            kinds.add("decompression")
        elif t_varies:
            kinds.add("temperature")
    if len(kinds) == 1:
        return kinds.pop()
    if not kinds:
        raise AmbiguousKind("every path in it has a single pressure and temperature (one step each): a decompression "
                            "or a temperature path? give --kind decompression, --kind temperature or --kind records")
    raise AmbiguousKind("some of its paths change in pressure and others in temperature; give --kind decompression "
                        "or --kind temperature to draw them against one axis")


def kind_of(source: str, table: pd.DataFrame, name=None) -> str:
    """The kind of a file's table (see read_results); name: the file's, for
    the error of a table that is no table of paths."""
    if source == "kemtrav.out":
        return kind_of_output_table(table)
    check_path_table(table, name or "the table")
    return kind_of_path_table(table)


# ---------------------------------------------------------------------------
# Titles and captions from the data.

def _num(x, digits=4):
    return f"{x:.{digits}g}"


def _range_text(first, last, digits=4) -> str:
    """Two numbers at one precision, the decimals that give the larger
    `digits` significant digits (at least one), without trailing zeros:
    "194.2 to 0.1", not "194.2 to 0.1013"."""
    top = max(abs(first), abs(last))
    decimals = max(1, digits - 1 - int(math.floor(math.log10(top)))) if top > 0 and math.isfinite(top) else 1

    def text(x):
        t = f"{x:.{decimals}f}"
        return t.rstrip("0").rstrip(".") if "." in t else t

    return f"{text(first)} to {text(last)}"


def _temperatures_text(T_C) -> str:
    T_C = np.asarray(T_C, dtype=float)
    T_C = T_C[np.isfinite(T_C)]
    if T_C.size == 0:
        return ""
    lo, hi = float(T_C.min()), float(T_C.max())
    return f"{lo:.0f} °C" if round(lo) == round(hi) else f"{lo:.0f}–{hi:.0f} °C"


def _is_open(t) -> bool:
    """Whether a path's totals fall along it (fluid removed)."""
    h, c = t["H2O_total_wt"].to_numpy(float), t["CO2_total_wt"].to_numpy(float)
    return bool(np.nanmax(h) - np.nanmin(h) > H2O_TOLERANCE_WT or np.nanmax(c) - np.nanmin(c) > CO2_TOLERANCE_WT)


def _totals_text(t) -> str:
    r = t.iloc[0]
    co2_ppm = units.between(r["CO2_total_wt"], "wt%", "ppm")
    return f"{r['H2O_total_wt']:.3g} wt % H$_2$O and {co2_ppm:.4g} ppm CO$_2$ in total at the start"


def path_title(t: pd.DataFrame, kind: str) -> str:
    """The title of one path in the output table's columns (see path_table)."""
    system = "Open" if _is_open(t) else "Closed"
    P, T_C = t["P_MPa"].to_numpy(float), columns.in_unit(t, "T_K", "C").to_numpy(float)
    if kind == "decompression":
        head = f"{system}-system decompression at {_temperatures_text(T_C)} from {_range_text(P[0], P[-1])} MPa"
    else:
        way = "Cooling" if T_C[-1] < T_C[0] else "Heating"
        head = (f"{way} at {_num(P[0])} MPa from {T_C[0]:.0f} to {T_C[-1]:.0f} °C, "
                f"{'open' if system == 'Open' else 'closed'} system")
    return f"{head}: {_totals_text(t)}"


def is_saturation_pressures(t: pd.DataFrame) -> bool:
    """Records of saturation pressures: no fluid and totals equal to the
    dissolved contents in every row."""
    from .figures import fluid_present
    h = np.abs(t["H2O_total_wt"].to_numpy(float) - t["H2O_melt_wt"].to_numpy(float)) <= H2O_TOLERANCE_WT
    c_melt = columns.in_unit(t, "CO2_melt_ppm", "wt%").to_numpy(float)
    c = np.abs(t["CO2_total_wt"].to_numpy(float) - c_melt) <= CO2_TOLERANCE_WT
    return bool(np.all(h & c & ~fluid_present(t)))


def records_title(t: pd.DataFrame, noun="melt") -> str:
    """The title of records in the output table's columns: saturation
    pressures or states, how many, at what temperatures (and pressure)."""
    n = len(t)
    what = "Saturation pressures" if is_saturation_pressures(t) else "Saturation states"
    melts = f"1 {noun}" if n == 1 else f"{n} {noun}s"
    T = _temperatures_text(columns.in_unit(t, "T_K", "C").to_numpy(float))
    P = t["P_MPa"].to_numpy(float)
    at = ""
    if what == "Saturation states" and np.nanmin(P) == np.nanmax(P):
        at = f" at {_num(P[0])} MPa"
    return f"{what} of {melts}{at}, {T}" if T else f"{what} of {melts}{at}"


OUTPUT_TABLE_CAPTION = ("Values as written in kemtrav.out: dissolved H$_2$O to 0.01 wt %, dissolved CO$_2$ to 1 ppm, "
                        "gas fractions to 0.01 %, temperature to 1 K")
OUTPUT_TABLE_PATH_CAPTION = OUTPUT_TABLE_CAPTION + (";\nthe steps of the dissolved H$_2$O and CO$_2$ are that "
                                                    "rounding (the library's paths, kemtrav.decompression_path, "
                                                    "give them to full precision)")
FIRST_BUBBLE = ";\nfluid composition and density: those of the first bubble at the saturation pressure"


def figure(source: str, table: pd.DataFrame, kind: str | None = None, name: str | None = None):
    """The figure of a file's table (see read_results) of the given kind, or
    of its own (kind_of), with its title and caption; name: the file's name
    for the caption."""
    from . import figures
    if source != "kemtrav.out":
        check_path_table(table, name or "the table")
    kind = kind or kind_of(source, table, name)
    if kind not in KINDS:
        raise ValueError(f"kind {kind!r}: one of {', '.join(KINDS)}")
    against = "temperature" if kind == "temperature" else "pressure"
    if source == "kemtrav.out":
        if kind == "records":
            caption = OUTPUT_TABLE_CAPTION + (FIRST_BUBBLE if is_saturation_pressures(table) else "")
            fig = figures.records_figure(table, title=records_title(table), caption=caption)
        else:
            fig = figures.path_figure(table, against=against, title=path_title(table, kind),
                                      caption=OUTPUT_TABLE_PATH_CAPTION)
        return fig, kind
    groups = path_groups(table)
    names = _path_names(table, groups)
    if kind == "records":
        t = figures.path_table(table)
        labels = [f"{n}:{s}" for n, s in zip(table["row"], table["step"])] if "row" in table else None
        fig = figures.records_figure(t, labels=labels if len(t) <= 30 else None,
                                     title=records_title(t, "row"))
        return fig, kind
    if len(groups) == 1:
        t = figures.path_table(groups[0][1])
        title = path_title(t, kind)
        if names[0]:
            title = f"{names[0]}: {title}"
        return figures.path_figure(t, against=against, title=title), kind
    paths = {label: g for label, (_, g) in zip(names, groups) if len(g)}
    first = figures.path_table(groups[0][1])
    T_C = columns.in_unit(pd.concat([figures.path_table(g) for _, g in groups]), "T_K", "C").to_numpy(float)
    if kind == "decompression":
        title = f"Decompression paths of {len(groups)} analyses at {_temperatures_text(T_C)}"
    else:
        title = f"Temperature paths of {len(groups)} analyses at {_num(first['P_MPa'].iloc[0])} MPa"
    return figures.path_figure(paths, against=against, title=title), kind


def _path_names(df, groups) -> list:
    """A label per path: the analysis' name (a column of names, see
    figures.name_column) or 'row N'."""
    from .figures import name_column
    column = name_column(df.drop(columns=[c for c in ("status", "messages", "warnings") if c in df]))
    out = []
    for row, g in groups:
        if column is not None and len(g):
            out.append(str(g[column].iloc[0]))
        elif row is not None:
            out.append(f"row {row}")
        else:
            out.append(None)
    return out
