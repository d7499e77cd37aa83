"""The H2O-CO2 diagram of a table of analyses (the diagram command): the
isobars and isopleths of one sample's melt or of the table's mean melt, the
samples as labelled points, and optionally their degassing paths."""

from __future__ import annotations

import numpy as np
import pandas as pd

from . import _kemtrav, paths as _paths
from .figures import h2o_co2_diagram, model_isobars, name_column
from .tables import Analyses, TableError
from .units import ZERO_CELSIUS_K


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
            open_fraction=0.0, fe3_over_fe_total=None, ignore=(), threads=0, source=None, model=None):
    """The axes of the diagram of a table of analyses at the pressures P_MPa
    (MPa) and T ({"C": value} or {"K": value}; empty: the sample's column
    T_C or T_K, or the table's if all its rows have one temperature). The
    isobars and isopleths are those of the melt of `sample` (a name, see
    figures.name_column, or a row), else of the table's mean melt; the
    title says which. Every sample with H2O and CO2 is a labelled point;
    paths: the decompression path of the sample (or of every sample) from
    its saturation pressure, with its own melt, open_fraction of the fluid
    removed at each step.  model: the library's own (default), a published
    model, a list or "all": the isobars of every model named on one figure,
    each model in its own colour and labelled in the legend (the isopleths
    are the library's own, when it is named; the paths those of the first
    model named)."""
    from . import models as _models
    chosen_models = _models.names(model)
    published = [m for m in chosen_models if m != _models.DEFAULT_MODEL]
    a = Analyses(df, fe3_over_fe_total=fe3_over_fe_total, ignore=ignore, need_volatiles=False,
                 extra_oxides=_models.EXTRA_OXIDES if published else ())
    if a.n == 0:
        raise TableError("the table has no analyses")
    names = _names(df)
    chosen = None if sample is None else _find(df, names, sample)
    if T:
        (unit, value), = T.items()
        T_K = float(value) + ZERO_CELSIUS_K if unit == "C" else float(value)
    else:
        t = a.temperature(None, "C")[0]
        if chosen is not None:
            T_K = float(t[chosen])
        elif np.all(t == t[0]):
            T_K = float(t[0])
        else:
            raise TableError("the analyses have different temperatures: give the diagram's with --T-C or --T-K")
    own = _models.DEFAULT_MODEL in chosen_models
    # The published models' melt: the mean of the analyses' oxides (iron split row by row), or the sample's.
    carried = _models.oxide_matrix(a, carried=True)
    melt_oxides = carried.mean(axis=0) if chosen is None else carried[chosen]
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
        path_model = chosen_models[0]
        # As one model of several: the library's own model leaves out the oxides only the published ones have.
        table = _models.one_of_several(_paths.decompression_paths, rows, (T_K,), dict(
            open_fraction=open_fraction, temperature_unit="K", fe3_over_fe_total=fe3_over_fe_total, threads=threads,
            ignore=ignore), path_model)
        system = "closed-system" if open_fraction == 0 else (
            "open-system" if open_fraction == 1 else f"{open_fraction:g} open")
        position = {r: i for i, r in enumerate(df.index)}
        for row, g in table.groupby("row", sort=False):
            if len(g):
                drawn[f"{system} path of {names[position[row]]}"
                      + (f" ({path_model})" if len(chosen_models) > 1 else "")] = g
    title = f"H$_2$O–CO$_2$ saturation of {whose} at {T_K - 273.15:.6g} °C"
    if published:
        title += "\nisobars of " + (", ".join(chosen_models) if len(chosen_models) < 4
                                     else f"{len(chosen_models)} models")
    ax = h2o_co2_diagram(melt, isopleths=isopleths if own else (), samples=samples, paths=drawn or None, T_K=T_K,
                         pressures_MPa=list(P_MPa), threads=threads, title=title, isobars=own)
    if published:
        if own:
            for line in ax.get_lines():
                if line.get_gid() in ("isobar", "isopleth") and line.get_label() in ("isobars", "isopleths"):
                    line.set_label(f"{line.get_label()} ({_models.DEFAULT_MODEL})")
        styles = ["--", "-.", ":", (0, (5, 1, 1, 1)), (0, (3, 1)), (0, (1, 1))]
        for k, name in enumerate(published):
            # Colours after those of the paths (C1, C2, ...).
            model_isobars(ax, name, melt_oxides, T_K, list(P_MPa), colour=f"C{(k + 1 + len(drawn)) % 10}",
                          linestyle=styles[k % len(styles)] if own or k else "-", label=f"isobars ({name})")
        ax.set_xlim(left=0)
        ax.set_ylim(bottom=0)
        ax.legend(loc="upper right", fontsize=8, framealpha=0.9)
    return ax
