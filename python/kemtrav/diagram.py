"""The H2O-CO2 diagram of a table of analyses (the diagram command): the
isobars and isopleths of one sample's melt or of the table's mean melt, the
samples as labelled points, and optionally their degassing paths."""

from __future__ import annotations

import numpy as np
import pandas as pd

from . import _kemtrav, paths as _paths
from .figures import h2o_co2_diagram, name_column
from .tables import Analyses, TableError


def _names(df: pd.DataFrame) -> list:
    column = name_column(df)
    if column is None:
        return [str(i) for i in df.index]
    return [str(v) for v in df[column]]


def _find(df: pd.DataFrame, names: list, sample: str) -> int:
    """The position of the sample called `sample` (its name, else its row)."""
    found = [i for i, n in enumerate(names) if n == str(sample)]
    if len(found) > 1:
        raise TableError(f"sample {sample!r}: {len(found)} rows have that name")
    if found:
        return found[0]
    by_row = [i for i, r in enumerate(df.index) if str(r) == str(sample)]
    if by_row:
        return by_row[0]
    shown = ", ".join(names[:10]) + (", ..." if len(names) > 10 else "")
    raise TableError(f"no sample {sample!r} in the table (its samples: {shown})")


def mean_melt(a: Analyses):
    """The melt of the mean of each oxide column (and of Fe3+/FeT)."""
    matrix = a.oxide_matrix().mean(axis=0, keepdims=True)
    iron = a.iron()
    if a.total_iron:
        iron = dict(iron, fe3_over_fe_total=np.array([float(np.mean(iron["fe3_over_fe_total"]))]))
    return _kemtrav.melts_from_oxides(matrix, **iron)[0]


def diagram(df: pd.DataFrame, P_MPa, T: dict, *, sample=None, isopleths=(0.2, 0.4, 0.6, 0.8), paths=False,
            open_fraction=0.0, fe3_over_fe_total=None, ignore=(), threads=0, source=None):
    """The axes of the diagram of a table of analyses at the pressures P_MPa
    (MPa) and T ({"C": value} or {"K": value}; empty: the sample's column
    T_C or T_K, or the table's if all its rows have one temperature). The
    isobars and isopleths are those of the melt of `sample` (a name, see
    figures.name_column, or a row), else of the table's mean melt; the
    title says which. Every sample with H2O and CO2 is a labelled point;
    paths: the decompression path of the sample (or of every sample) from
    its saturation pressure, with its own melt, open_fraction of the fluid
    removed at each step."""
    a = Analyses(df, fe3_over_fe_total=fe3_over_fe_total, ignore=ignore, need_volatiles=False)
    if a.n == 0:
        raise TableError("the table has no analyses")
    names = _names(df)
    chosen = None if sample is None else _find(df, names, sample)
    if T:
        (unit, value), = T.items()
        T_K = float(value) + 273.15 if unit == "C" else float(value)
    else:
        t = a.temperature(None, "C")[0]
        if chosen is not None:
            T_K = float(t[chosen])
        elif np.all(t == t[0]):
            T_K = float(t[0])
        else:
            raise TableError("the analyses have different temperatures: give the diagram's with --T-C or --T-K")
    if chosen is None:
        melt = mean_melt(a)
        whose = f"the mean melt of {a.n} analyses" + (f" ({source})" if source else "")
    else:
        melt = a.melts()[chosen]
        whose = f"the melt of {names[chosen]}"
    has_volatiles = "H2O" in a.columns and "CO2" in a.columns
    samples = None
    if has_volatiles:
        samples = pd.DataFrame({"Sample": names, "H2O_wt": a.values["H2O"], "CO2_ppm": a.values["CO2"]})
    drawn = {}
    if paths:
        if not has_volatiles:
            raise TableError("degassing paths need the columns H2O and CO2")
        rows = df if chosen is None else df.iloc[[chosen]]
        table = _paths.decompression_paths(rows, T_K, open_fraction=open_fraction, temperature_unit="K",
                                           fe3_over_fe_total=fe3_over_fe_total, ignore=ignore, threads=threads)
        system = "closed-system" if open_fraction == 0 else (
            "open-system" if open_fraction == 1 else f"{open_fraction:g} open")
        position = {r: i for i, r in enumerate(df.index)}
        for row, g in table.groupby("row", sort=False):
            if len(g):
                drawn[f"{system} path of {names[position[row]]}"] = g
    title = f"H$_2$O–CO$_2$ saturation of {whose} at {T_K - 273.15:.6g} °C"
    ax = h2o_co2_diagram(melt, isopleths=isopleths, samples=samples, paths=drawn or None, T_K=T_K,
                         pressures_MPa=list(P_MPa), threads=threads, title=title)
    return ax
