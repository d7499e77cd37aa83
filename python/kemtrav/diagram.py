"""The H2O-CO2 diagram of a table of analyses (the diagram command): the
isobars and isopleths of one sample's melt or of the table's mean melt, the
samples as labelled points, and optionally their degassing paths."""

from __future__ import annotations

import numpy as np
import pandas as pd

from . import _kemtrav, models as _models, paths as _paths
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


class MixedMeltWarning(UserWarning):
    """The isobars of a table's mean melt, whose analyses differ too much
    in composition for the mean to stand for them (basalts and rhyolites)."""


# The spread of SiO2 (wt %, anhydrous, renormalised to 100) across a table
# beyond which its mean melt stands for none of its analyses: about the
# width of one composition class (basalts 45-52 wt %).
MIXED_SIO2_SPREAD = 5.0


def _mixed_silica(a: Analyses):
    """The lowest, highest and mean SiO2 (wt %, anhydrous, renormalised) of
    the analyses, when they spread by more than MIXED_SIO2_SPREAD."""
    ox = a.oxide_matrix()
    with np.errstate(invalid="ignore", divide="ignore"):
        silica = ox[:, 0] * 100.0 / ox.sum(axis=1)
        mean = ox.mean(axis=0)
    silica = silica[np.isfinite(silica)]
    if silica.size and silica.max() - silica.min() > MIXED_SIO2_SPREAD:
        return float(silica.min()), float(silica.max()), float(mean[0] * 100.0 / mean.sum())
    return None


def diagram(df: pd.DataFrame, P_MPa, T: dict, *, sample=None, isopleths=(0.2, 0.4, 0.6, 0.8), paths=False,
            open_fraction=0.0, fe3_over_fe_total=None, ignore=(), threads=0, source=None, model=None):
    """The axes of the diagram of a table of analyses at the pressures P_MPa
    (MPa) and T ({"C": value} or {"K": value}; empty: the sample's column
    T_C or T_K, or the table's if all its rows have one temperature). The
    isobars and isopleths are those of the melt of `sample` (a name, see
    figures.name_column, or a row), drawn as a star apart from the other
    samples (grey: their melts differ), else of the table's mean melt; the
    title says which, and a table whose SiO2 spreads by more than
    MIXED_SIO2_SPREAD (5 wt %, anhydrous: basalts and rhyolites) warns
    (MixedMeltWarning) that its mean melt stands for none of them. Every sample with H2O and CO2 is a labelled point; paths: the
    decompression path of the sample (or of every sample) from its
    saturation pressure, with its own melt, open_fraction of the fluid
    removed at each step.  model: the library's own (default), a published
    model, a list or "all": one model on one panel; several, one panel per
    model on one figure, with the same axes (the isopleths are the library's
    own, on its panel; the paths those of the first model named, on every
    panel).  A published model's isobars and paths are dashed where they lie
    outside its calibration ranges, and the legend says so.  Returns the
    (first) axes; ax.figure is the figure."""
    import warnings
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
        mixed = _mixed_silica(a)
        if mixed:
            warnings.warn(f"the analyses' SiO2 spans {mixed[0]:.1f}-{mixed[1]:.1f} wt % (anhydrous): the isobars are "
                          f"those of their mean melt ({mixed[2]:.1f} wt % SiO2), which stands for none of them; draw "
                          "those of one sample's melt with --sample NAME (sample= in Python)", MixedMeltWarning,
                          stacklevel=2)
    else:
        melt = a.melts()[chosen]
        whose = f"the melt of {names[chosen]}"
    has_volatiles = "H2O" in a.columns and "CO2" in a.columns
    samples = None
    if has_volatiles:
        samples = pd.DataFrame({"Sample": names, "H2O_wt": a.values["H2O"], "CO2_ppm": a.values["CO2"]})
    drawn, outside = {}, {}
    if paths:
        if not has_volatiles:
            raise TableError("degassing paths need the columns H2O and CO2")
        rows = df if chosen is None else df.iloc[[chosen]]
        path_model = chosen_models[0]
        # As one model of several: the library's own model leaves out the oxides only the published ones have.
        table = _models.one_of_several(_paths.decompression_paths, rows, (T_K,), dict(
            open_fraction=open_fraction, temperature_unit="K", fe3_over_fe_total=fe3_over_fe_total, threads=threads,
            ignore=ignore), path_model)
        inside = table.attrs.get("kemtrav_calibrated", {}).get(path_model)
        system = "closed-system" if open_fraction == 0 else (
            "open-system" if open_fraction == 1 else f"{open_fraction:g} open")
        position = {r: i for i, r in enumerate(df.index)}
        for row, g in table.groupby("row", sort=False):
            if len(g):
                label = (f"{system} path of {names[position[row]]}"
                         + (f" ({path_model})" if len(chosen_models) > 1 else ""))
                drawn[label] = g
                if inside is not None:
                    outside[label] = ~np.asarray(inside, dtype=bool)[g.index.to_numpy()]
    title = f"H$_2$O–CO$_2$ saturation of {whose} at {T_K - 273.15:.6g} °C"
    pressures = list(P_MPa)
    highlight = chosen if samples is not None else None
    if len(chosen_models) == 1:
        if published:
            title += f"\nisobars of {published[0]}"
        ax = h2o_co2_diagram(melt, isopleths=isopleths if own else (), samples=samples, paths=drawn or None,
                             T_K=T_K, pressures_MPa=pressures, threads=threads, title=title, isobars=own,
                             sample=highlight, outside=outside)
        if published:
            model_isobars(ax, published[0], melt_oxides, T_K, pressures, colour="C0", label=f"isobars ({published[0]})")
            ax.set_xlim(left=0)
            ax.set_ylim(bottom=0)
            ax.legend(loc="upper right", fontsize=8, framealpha=0.9)
        return ax
    return _panels(chosen_models, melt, melt_oxides, T_K, pressures, isopleths, samples, drawn, outside, highlight,
                   title, threads)


def _panels(chosen_models, melt, melt_oxides, T_K, pressures, isopleths, samples, drawn, outside, highlight, title,
            threads):
    """One panel per model, the same axes on all, one legend for the figure."""
    import matplotlib.pyplot as plt
    n = len(chosen_models)
    ncols = min(n, 4)
    nrows = -(-n // ncols)
    fig, grid = plt.subplots(nrows, ncols, figsize=(3.4 * ncols, 3.0 * nrows + 1.2), sharex=True, sharey=True,
                             squeeze=False, layout="constrained")
    axes = list(grid.ravel())
    for ax, name in zip(axes, chosen_models):
        own = name == _models.DEFAULT_MODEL
        h2o_co2_diagram(melt, isopleths=isopleths if own else (), samples=samples, paths=drawn or None, T_K=T_K,
                        pressures_MPa=pressures, threads=threads, title=name, isobars=own, sample=highlight,
                        outside=outside, ax=ax, legend=False)
        if not own:
            model_isobars(ax, name, melt_oxides, T_K, pressures, colour="C0", label="isobars")
    for ax in axes[n:]:
        ax.axis("off")
    for ax in axes[:n]:
        ax.set_xlim(left=0)
        ax.set_ylim(bottom=0)
        ax.label_outer()
    # One entry per kind of line, whichever panel drew it first.
    entries = {}
    for ax in axes[:n]:
        for line in ax.lines:
            label = str(line.get_label())
            if not label.startswith("_"):
                label = {"isopleths": f"isopleths ({_models.DEFAULT_MODEL})"}.get(label, label)
                if line.get_gid() == "isobar outside":
                    label = "isobars: dashed outside the model's calibration"
                entries.setdefault(label, line)
    if axes[n:]:
        # In the first free place of the grid.
        axes[n].legend(list(entries.values()), list(entries), loc="center", fontsize=8, frameon=False)
    else:
        fig.get_layout_engine().set(rect=(0, 0.1, 1, 0.9))
        fig.legend(list(entries.values()), list(entries), loc="lower center", ncols=min(len(entries), 3),
                   fontsize=8, frameon=False)
    fig.suptitle(title + f" — {n} models", fontsize=11)
    return axes[0]
