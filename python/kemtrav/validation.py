"""The model against published H2O-CO2 solubility experiments.

The saturation pressure of every experiment of the table of published
experiments (the package's data/experiments.csv, a copy of the project's
data/experiments.csv, whose README gives the columns and the sources) from
its measured dissolved H2O (wt %) and CO2 (ppm) at its temperature (K),
with its oxides as given (Fe2O3 and FeO as published); an empty H2O or CO2
cell (not measured) is read as 0.  The statistics are of
ln(P_model / P_exp) over the experiments whose model pressure is finite and
positive.  validation_figure draws the model pressures against the
experimental ones.
"""

from __future__ import annotations

import math
import os
import pathlib

import numpy as np
import pandas as pd

from . import _kemtrav, calculations, columns, units


def _package_table():
    """The package's data/experiments.csv; from the source tree, where the
    package has no copy, the project's data/experiments.csv."""
    here = pathlib.Path(__file__).resolve().parent
    packaged = here / "data" / "experiments.csv"
    if packaged.is_file():
        return packaged
    return here.parents[1] / "data" / "experiments.csv"


DATA = _package_table()
OXIDES = list(_kemtrav.OXIDES)
LN2, LN3 = math.log(2.0), math.log(3.0)


def experiments_path(path=None) -> pathlib.Path:
    """The table of experiments: the given path, else $KEMTRAV_EXPERIMENTS,
    else the package's data/experiments.csv (DATA)."""
    if path is None:
        path = os.environ.get("KEMTRAV_EXPERIMENTS") or DATA
    path = pathlib.Path(path)
    if not path.exists():
        raise OSError(f"{path}: no table of experiments (give one with --experiments or $KEMTRAV_EXPERIMENTS)")
    return path


def read_experiments(path=None) -> pd.DataFrame:
    return pd.read_csv(experiments_path(path), float_precision="round_trip", keep_default_na=False,
                       na_values={"H2O_wt": [""], "CO2_ppm": [""]})


DEFAULT_MODEL = _kemtrav.DEFAULT_MODEL
MODEL_OXIDES = list(_kemtrav.MODEL_OXIDES)


def model_names(model) -> list:
    """The models a `model` argument names: one name, a list of names, or
    "all" (the models kemtrav.models.names gives for it, the library's own
    first)."""
    known = list(_kemtrav.model_names())
    names = (list(_kemtrav.model_names_of_all()) if model == "all"
             else ([model] if isinstance(model, str) else list(model)))
    unknown = [n for n in names if n not in known]
    if unknown:
        raise ValueError(f"unknown model {unknown[0]!r} (the models are {', '.join(known)})")
    return names


def _measured_fluid(experiments: pd.DataFrame, model: str):
    """The fluid a one-volatile model saturates an experiment's volatile in:
    the experiment's measured XH2O_fluid (its pure fluid where none was
    measured); None (the model's own fluid) for a model of both volatiles."""
    if sum(_kemtrav.model_gives(model)) != 1 or "XH2O_fluid" not in experiments:
        return None
    x = pd.to_numeric(experiments["XH2O_fluid"], errors="coerce").to_numpy(float)
    pure = 1.0 if _kemtrav.model_gives(model)[0] else 0.0
    return np.where(np.isfinite(x) & (x >= 0) & (x <= 1), x, pure)


def model_pressures(experiments: pd.DataFrame, threads=0, model=DEFAULT_MODEL) -> pd.DataFrame:
    """The experiments' identifiers, groups and conditions with the model's
    saturation pressure (P_model_MPa), its status and ln(P_model / P_exp).
    With a published model (model="dixon-1997", ...) also its calibration
    warnings and whether the experiment lies inside the model's calibration
    (`calibrated`: no warning), and its notices (the volatile a one-volatile
    model left out; such a model saturates its volatile in the experiment's
    measured fluid, XH2O_fluid); with model="all" (or a list of names) the
    rows of every model one after the other, with a column `model`."""
    names = model_names(model)
    if len(names) > 1 or model == "all":
        parts = [model_pressures(experiments, threads=threads, model=n) for n in names]
        for name, part in zip(names, parts):
            part.insert(0, "model", name)
        return pd.concat(parts, ignore_index=True)
    h2o = pd.to_numeric(experiments["H2O_wt"], errors="raise").fillna(0.0).to_numpy(float)
    co2 = pd.to_numeric(experiments["CO2_ppm"], errors="raise").fillna(0.0).to_numpy(float)
    T = experiments["T_K"].to_numpy(float)
    out = experiments[["exp_id", "fluid", "comp_class", "reference", "P_MPa", "T_K"]].copy()
    out.insert(6, "H2O_wt", h2o)
    out.insert(7, "CO2_ppm", co2)
    model = names[0]
    if model == DEFAULT_MODEL:
        oxides, further = experiments[OXIDES].to_numpy(float), None
    else:
        melts = pd.DataFrame({ox: pd.to_numeric(experiments[ox], errors="coerce") if ox in experiments else 0.0
                              for ox in MODEL_OXIDES}).fillna(0.0).to_numpy(float)
        oxides, further = melts[:, :len(OXIDES)], melts[:, len(OXIDES):]
    results = calculations.saturation_pressure(oxides, T, h2o / units.WT_PERCENT, co2 / units.PPM, model=model,
                                               further=further, fluid_h2o_mole_fraction=_measured_fluid(experiments,
                                                                                                        model),
                                               messages=False, threads=threads)
    p = columns.form("P_model_MPa", results)
    out["P_model_MPa"] = p
    out["status"] = list(calculations.status_names(model, results))
    if "warnings" in results:
        # A published model's calibration warnings and notices.
        out["calibrated"] = [not w for w in results["warnings"]]
        out["warnings"] = ["; ".join(w) for w in results["warnings"]]
        out["notices"] = ["; ".join(w) for w in results["notices"]]
    with np.errstate(divide="ignore", invalid="ignore"):
        ratio = np.where((p > 0) & np.isfinite(p), np.log(p / experiments["P_MPa"].to_numpy(float)), np.nan)
    out["ln_ratio"] = ratio
    return out


def statistics(ln_ratio) -> dict:
    """n, mean, median of ln(P_model / P_exp) and the shares within a factor 2 and 3 (NaN left out)."""
    x = np.asarray(ln_ratio, dtype=float)
    x = x[np.isfinite(x)]
    if x.size == 0:
        return {"n": 0, "mean": math.nan, "median": math.nan, "within_2": math.nan, "within_3": math.nan}
    return {"n": int(x.size), "mean": float(np.mean(x)), "median": float(np.median(x)),
            "within_2": float(np.mean(np.abs(x) <= LN2)), "within_3": float(np.mean(np.abs(x) <= LN3))}


def grouped_statistics(rows: pd.DataFrame, by: str) -> pd.DataFrame:
    groups = [("all", rows)] + [(str(k), g) for k, g in rows.groupby(by, sort=True)]
    table = pd.DataFrame([{by: name, **statistics(g["ln_ratio"])} for name, g in groups])
    table.insert(2, "excluded", [int(len(g) - s) for (_, g), s in zip(groups, table["n"])])
    return table


def _inside_calibration(rows: pd.DataFrame) -> pd.Series:
    """Whether each row of model_pressures lies inside its model's
    calibration ranges (the library's own model states none: all inside)."""
    if "calibrated" not in rows:
        return pd.Series(True, index=rows.index)
    return rows["calibrated"].fillna(True).astype(bool)


def model_comparison(rows: pd.DataFrame) -> pd.DataFrame:
    """Statistics of every model of the rows of model_pressures(model="all"):
    all experiments, those inside the model's calibration and those outside
    (the library's own model states no calibration range: all its rows count
    as inside), with the median |log10(P_model / P_exp)|."""
    table = []
    for name, g in rows.groupby("model", sort=False):
        inside = _inside_calibration(g)
        for part, members in (("all", g), ("inside", g[inside]), ("outside", g[~inside])):
            s = statistics(members["ln_ratio"])
            x = members["ln_ratio"].to_numpy(float)
            x = x[np.isfinite(x)]
            table.append({"model": name, "experiments": part, "rows": len(members), **s,
                          "median_abs_log10": float(np.median(np.abs(x)) / math.log(10)) if x.size else math.nan})
    out = pd.DataFrame(table)
    out.insert(3, "excluded", out["rows"] - out["n"])
    return out


def model_report(rows: pd.DataFrame) -> str:
    fmt = {"mean": "{:+.3f}".format, "median": "{:+.3f}".format, "within_2": "{:.3f}".format,
           "within_3": "{:.3f}".format, "median_abs_log10": "{:.3f}".format}
    return ("Saturation pressure of the experiments from their dissolved H2O and CO2, every model: "
            "ln(P_model / P_exp), and the median |log10(P_model / P_exp)|; 'inside' are the experiments "
            "inside the model's calibration ranges\n\n"
            + model_comparison(rows).to_string(index=False, formatters=fmt) + "\n")


def model_comparison_figure(rows: pd.DataFrame):
    """Model saturation pressure against experimental pressure (MPa, log-log)
    of the rows of model_pressures(model="all"): one panel per model, points
    filled inside the model's calibration and open outside it, the 1:1 line
    and dashed lines at a factor 2, each panel with its statistics inside and
    outside the calibration."""
    from matplotlib.figure import Figure
    from matplotlib.lines import Line2D

    names = list(dict.fromkeys(rows["model"]))
    ncols = min(3, len(names))
    nrows = -(-len(names) // ncols)
    p_all_exp = rows["P_MPa"].to_numpy(float)
    p_all_model = rows["P_model_MPa"].to_numpy(float)
    finite = np.isfinite(p_all_model) & (p_all_model > 0)
    lo, hi = _pressure_limits(p_all_exp[finite], p_all_model[finite])
    fig = Figure(figsize=(4.3 * ncols + 0.4, 4.5 * nrows + 0.6), layout="constrained")
    axes = np.atleast_1d(fig.subplots(nrows, ncols, sharex=True, sharey=True, squeeze=False)).ravel()
    for ax, name in zip(axes, names):
        g = rows[rows["model"] == name]
        inside = _inside_calibration(g).to_numpy()
        pe, pm = g["P_MPa"].to_numpy(float), g["P_model_MPa"].to_numpy(float)
        drawn = np.isfinite(pm) & (pm > 0)
        _reference_lines(ax, lo, hi)
        ax.scatter(pe[drawn & inside], pm[drawn & inside], s=14, color="C0", edgecolors="k", linewidths=0.3,
                   zorder=3)
        ax.scatter(pe[drawn & ~inside], pm[drawn & ~inside], s=14, facecolors="none", edgecolors="C3",
                   linewidths=0.7, zorder=2)
        s_in, s_out = statistics(g["ln_ratio"][inside]), statistics(g["ln_ratio"][~inside])
        if name == DEFAULT_MODEL:
            # The library's own model states no calibration range.
            handles = [Line2D([], [], ls="none", marker="o", ms=5, color="C0", mec="k", mew=0.3,
                              label=f"all ({s_in['n']}, no stated calibration range): "
                                    f"{s_in['within_2']:.0%} within ×2")]
        else:
            handles = [Line2D([], [], ls="none", marker="o", ms=5, color="C0", mec="k", mew=0.3,
                              label=f"inside calibration ({s_in['n']}): "
                                    + (f"{s_in['within_2']:.0%} within ×2" if s_in["n"] else "none")),
                       Line2D([], [], ls="none", marker="o", ms=5, mfc="none", mec="C3",
                              label=f"outside ({s_out['n']}): "
                                    + (f"{s_out['within_2']:.0%} within ×2" if s_out["n"] else "none"))]
        ax.legend(handles=handles, loc="upper left", fontsize=7.5, framealpha=0.92, edgecolor="0.6",
                  title=f"no pressure: {int((~drawn).sum())}", title_fontsize=7.5, alignment="left")
        _pressure_panel(ax, lo, hi, name)
        ax.set_ylabel("model saturation pressure (MPa)")
    for ax in axes[len(names):]:
        ax.set_visible(False)
    fig.suptitle(f"Saturation pressure of the {rows['exp_id'].nunique()} published experiments by every model",
                 fontsize=11)
    return fig


def worst(rows: pd.DataFrame, k=10) -> pd.DataFrame:
    """The k rows farthest from the experiments (no model pressure first)."""
    order = rows["ln_ratio"].abs().fillna(math.inf).sort_values(ascending=False, kind="stable").index
    return rows.loc[order[:k]]


def report(rows: pd.DataFrame) -> str:
    lines = ["Saturation pressure of the experiments from their dissolved H2O and CO2 "
             "(empty H2O or CO2 read as 0): ln(P_model / P_exp)", ""]
    fmt = {"mean": "{:+.3f}".format, "median": "{:+.3f}".format,
           "within_2": "{:.3f}".format, "within_3": "{:.3f}".format}
    for by in ("fluid", "comp_class"):
        lines.append(grouped_statistics(rows, by).to_string(index=False, formatters=fmt))
        lines.append("")
    lines.append("The 10 worst:")
    w = worst(rows)[["exp_id", "fluid", "comp_class", "reference", "P_MPa", "T_K", "H2O_wt", "CO2_ppm",
                     "P_model_MPa", "status", "ln_ratio"]]
    lines.append(w.to_string(index=False, formatters={"ln_ratio": "{:+.3f}".format, "P_model_MPa": "{:.1f}".format}))
    return "\n".join(lines) + "\n"


# Groups of the figure's panels in drawing order: (column, title, [(value, label, colour)]).
FIGURE_PANELS = {
    "fluid": ("by fluid", [("H2O", "H$_2$O", "C0"), ("CO2", "CO$_2$", "C3"),
                           ("mixed", "mixed H$_2$O–CO$_2$", "C2")]),
    "comp_class": ("by composition class", [("basalt", "basalt", "C0"), ("andesite", "andesite", "C1"),
                                            ("dacite", "dacite", "C4"), ("rhyolite", "rhyolite", "C3"),
                                            ("alkaline", "alkaline", "C2")]),
}


def _pressure_limits(*columns, margin=1.6):
    """The range of the finite positive pressures of the columns, widened by margin on both sides."""
    values = np.concatenate([np.asarray(c, dtype=float) for c in columns])
    values = values[np.isfinite(values) & (values > 0)]
    if values.size == 0:
        return 0.1, 1000.0
    return values.min() / margin, values.max() * margin


def _reference_lines(ax, lo, hi):
    """The 1:1 line and the dashed lines at a factor 2, from lo to hi."""
    line = np.array([lo, hi])
    ax.plot(line, line, "-", color="k", lw=1.0, zorder=1)
    ax.plot(line, 2 * line, "--", color="0.4", lw=0.9, zorder=1)
    ax.plot(line, line / 2, "--", color="0.4", lw=0.9, zorder=1)


def _pressure_panel(ax, lo, hi, title):
    """A square log-log panel of model against experimental pressures from lo
    to hi (MPa) on both axes."""
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlim(lo, hi)
    ax.set_ylim(lo, hi)
    ax.set_box_aspect(1)
    ax.grid(True, which="major", lw=0.4, alpha=0.5)
    ax.set_title(title, fontsize=10)
    ax.set_xlabel("experimental pressure (MPa)")


def _signed(x, digits=3):
    """x with a sign and a typographic minus."""
    return f"{x:+.{digits}f}".replace("-", "\u2212")


def validation_figure(rows: pd.DataFrame, by=("fluid", "comp_class")):
    """Model saturation pressure against experimental pressure (MPa, log-log)
    of the rows of model_pressures: one panel per column of by (fluid,
    comp_class), points coloured by group with the group's n and share
    within a factor 2 in the legend, the 1:1 line, dashed lines at a factor
    2, and in a box the statistics of all rows (n, median ln ratio, share
    within a factor 2) with the number left out (no finite positive model
    pressure, not drawn). Points whose status is not ok are drawn as
    crosses. Returns a matplotlib Figure (Agg, no pyplot state)."""
    from matplotlib.figure import Figure
    from matplotlib.lines import Line2D

    by = [by] if isinstance(by, str) else list(by)
    p_exp = rows["P_MPa"].to_numpy(dtype=float)
    p_model = rows["P_model_MPa"].to_numpy(dtype=float)
    drawn = np.isfinite(p_model) & (p_model > 0) & np.isfinite(p_exp) & (p_exp > 0)
    ok = rows["status"].astype(str).str.startswith("ok").to_numpy() if "status" in rows else np.ones(len(rows), bool)
    stats = statistics(rows["ln_ratio"])
    lo, hi = _pressure_limits(p_exp[drawn], p_model[drawn])

    fig = Figure(figsize=(6.2 * len(by) + 0.4, 6.4), layout="constrained")
    axes = np.atleast_1d(fig.subplots(1, len(by), sharex=True, sharey=True))
    for ax, column in zip(axes, by):
        title, groups = FIGURE_PANELS.get(column, (f"by {column}", None))
        if groups is None:
            values = sorted(str(v) for v in rows[column].unique())
            groups = [(v, v, f"C{i % 10}") for i, v in enumerate(values)]
        _reference_lines(ax, lo, hi)
        groups_shown = []
        for value, label, colour in groups:
            member = (rows[column].astype(str) == value).to_numpy()
            if not member.any():
                continue
            s = statistics(rows.loc[member, "ln_ratio"])
            good, bad = member & drawn & ok, member & drawn & ~ok
            ax.scatter(p_exp[good], p_model[good], s=16, color=colour, alpha=0.75, edgecolors="k",
                       linewidths=0.3, zorder=3)
            ax.scatter(p_exp[bad], p_model[bad], s=30, color=colour, marker="x", linewidths=1.2, zorder=4)
            within = f": {s['within_2']:.0%} within ×2" if s["n"] else ""
            groups_shown.append(Line2D([], [], ls="none", marker="o", ms=5, color=colour, mec="k", mew=0.3,
                                       label=f"{label} ({s['n']}){within}"))
        # The statistics of all rows, the groups and the key to the lines in one box, upper left, where
        # (above the 1:1 line at low pressures) there are no points.
        keys = [Line2D([], [], color="k", lw=1.0, label="1:1"),
                Line2D([], [], color="0.4", lw=0.9, ls="--", label="factor 2")]
        if (drawn & ~ok).any():
            keys.append(Line2D([], [], ls="none", marker="x", ms=6, mew=1.2, color="0.3",
                               label=f"solver did not converge: {int((drawn & ~ok).sum())}"))
        summary = (f"n = {stats['n']} (left out, no model P: {len(rows) - stats['n']})\n"
                   f"median ln(P$_{{model}}$/P$_{{exp}}$) = {_signed(stats['median'])}\n"
                   f"within a factor 2: {stats['within_2']:.1%}")
        legend = ax.legend(handles=groups_shown + keys, loc="upper left", fontsize=8, title=summary,
                           title_fontsize=8.5, alignment="left", framealpha=0.92, edgecolor="0.6")
        legend.set_zorder(5)
        _pressure_panel(ax, lo, hi, title)
        ax.tick_params(labelleft=True)
    axes[0].set_ylabel("model saturation pressure (MPa)")
    fig.suptitle(f"Saturation pressure of {len(rows)} published H$_2$O–CO$_2$ solubility experiments: "
                 "model against experiment", fontsize=11)
    return fig
