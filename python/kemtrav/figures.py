"""Figures: the H2O-CO2 diagram of a melt (isobars, isopleths, samples,
degassing paths) and the figure of a degassing path against pressure.

matplotlib draws them with its non-interactive Agg backend.
"""

import math

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402

from . import _kemtrav  # noqa: E402
from .output_table import COLUMNS  # noqa: E402

LABEL_BOX = dict(boxstyle="round,pad=0.15", facecolor="white", edgecolor="none", alpha=0.85)


def _curve(points):
    """H2O (wt %) and CO2 (ppm) of the points of a curve whose status is ok."""
    ok = [p for p in points if p.ok]
    return (np.array([p.h2o_dissolved_wt_fraction * 100.0 for p in ok]),
            np.array([p.co2_dissolved_wt_fraction * 1e6 for p in ok]))


def _samples_xy(samples):
    """H2O (wt %), CO2 (ppm) and names of measured samples: a DataFrame (or a
    dict of columns) with H2O_wt or H2O and CO2_ppm or CO2, or pairs."""
    if isinstance(samples, (pd.DataFrame, dict)):
        df = pd.DataFrame(samples)
        by_lower = {str(c).lower(): c for c in df.columns}
        h = by_lower.get("h2o_wt", by_lower.get("h2o"))
        c = by_lower.get("co2_ppm", by_lower.get("co2"))
        if h is None or c is None:
            raise ValueError("samples need the columns H2O_wt (or H2O) and CO2_ppm (or CO2)")
        return df[h].to_numpy(dtype=float), df[c].to_numpy(dtype=float)
    a = np.asarray(samples, dtype=float).reshape(-1, 2)
    return a[:, 0], a[:, 1]


def path_table(states) -> pd.DataFrame:
    """A degassing path as a DataFrame with the columns of the output table:
    a DataFrame (from read_output_table) as it is, or the library's path
    steps (saturation states) converted to the same units."""
    if isinstance(states, pd.DataFrame):
        if "gas_vol_frac" in states.columns:
            return _from_path_rows(states)
        return states
    rows = []
    for s in states:
        p = s.properties
        rows.append({
            "P_MPa": s.pressure_Pa / 1e6, "T_K": s.temperature_K,
            "H2O_total_wt": s.h2o_total_wt_fraction * 100.0, "CO2_total_wt": s.co2_total_wt_fraction * 100.0,
            "H2O_melt_wt": s.h2o_dissolved_wt_fraction * 100.0, "CO2_melt_ppm": s.co2_dissolved_wt_fraction * 1e6,
            "CO2_fluid_wt": s.fluid.co2_weight_fraction * 100.0, "CO2_fluid_mol": s.fluid.co2_mole_fraction * 100.0,
            "gas_wt": p.fluid_weight_fraction * 100.0, "gas_vol": p.fluid_volume_fraction * 100.0,
            "rho_melt_kgm3": p.melt_density_kg_m3, "rho_fluid_kgm3": p.fluid_density_kg_m3,
            "rho_mix_kgm3": p.mixture_density_kg_m3,
            "log10_visc_melt_Pas": _log10(p.melt_viscosity_Pa_s),
            "log10_visc_magma_Pas": _log10(p.magma_viscosity_Pa_s),
        })
    return pd.DataFrame(rows)


def _from_path_rows(rows: pd.DataFrame) -> pd.DataFrame:
    """A path of kemtrav.paths (fractions, P in MPa or bar, T in C or K) in
    the columns of the output table."""
    out = pd.DataFrame(index=rows.index)
    out["P_MPa"] = rows["P_MPa"] if "P_MPa" in rows else rows["P_bar"] / 10.0
    out["T_K"] = rows["T_K"] if "T_K" in rows else rows["T_C"] + 273.15
    for name in ("H2O_total_wt", "H2O_melt_wt", "CO2_melt_ppm", "rho_melt_kgm3", "rho_fluid_kgm3", "rho_mix_kgm3",
                 "log10_visc_melt_Pas", "log10_visc_magma_Pas"):
        out[name] = rows[name]
    out["CO2_total_wt"] = rows["CO2_total_ppm"] / 1e4
    out["CO2_fluid_mol"] = rows["XCO2_fluid"] * 100.0
    out["gas_wt"] = rows["fluid_wt_frac"] * 100.0
    out["gas_vol"] = rows["gas_vol_frac"] * 100.0
    return out


def _log10(x):
    return math.log10(x) if x > 0 and math.isfinite(x) else math.nan


def _paths(paths):
    """(label, table) of each degassing path: one path (list of steps or a
    DataFrame), a list of paths, or a dict label -> path."""
    if paths is None:
        return []
    if isinstance(paths, dict):
        return [(str(k), path_table(v)) for k, v in paths.items()]
    if isinstance(paths, pd.DataFrame) or (len(paths) and not isinstance(paths[0], (list, tuple, pd.DataFrame))):
        return [("degassing path", path_table(paths))]
    return [(f"degassing path {i + 1}" if len(paths) > 1 else "degassing path", path_table(p))
            for i, p in enumerate(paths)]


# Isobars below this pressure (Pa) are no diagram anyone draws: pressures in
# MPa or bar given as Pa.
LEAST_ISOBAR_PA = 1e4


def h2o_co2_diagram(melt, T_K=None, pressures_Pa=None, isopleths=(0.2, 0.4, 0.6, 0.8), samples=None, paths=None,
                    ax=None, points=41, threads=1, *, T_C=None, pressures_MPa=None, pressures_bar=None):
    """Dissolved CO2 (ppm) against dissolved H2O (wt %) of a melt at T_K (or
    T_C=): one isobar (solid) per pressure in pressures_Pa (or
    pressures_MPa=, pressures_bar=), labelled in MPa at its line; one
    isopleth (dashed) per fluid H2O mole fraction in isopleths, from the
    lowest to the highest of the pressures, labelled with the mole fraction;
    samples as points (see _samples_xy); paths as lines. Returns the axes;
    the isobar and isopleth lines have the gid "isobar" and "isopleth".
    Pressures in Pa below 1e4 (0.01 MPa) are refused: they are MPa or bar."""
    temperatures = [(T_K, "T_K", lambda v: v), (T_C, "T_C", lambda v: v + 273.15)]
    given = [(v, n, f) for v, n, f in temperatures if v is not None]
    if len(given) != 1:
        raise TypeError("h2o_co2_diagram: give the temperature once, as T_K= or T_C=")
    T_K = given[0][2](float(given[0][0]))
    forms = [(pressures_Pa, 1.0), (pressures_MPa, 1e6), (pressures_bar, 1e5)]
    given = [(v, f) for v, f in forms if v is not None]
    if len(given) != 1:
        raise TypeError("h2o_co2_diagram: give the pressures once, as pressures_Pa=, pressures_MPa= or pressures_bar=")
    pressures_Pa = [float(p) * given[0][1] for p in np.atleast_1d(given[0][0])]
    low = [p for p in pressures_Pa if p < LEAST_ISOBAR_PA]
    if low:
        raise ValueError(f"h2o_co2_diagram: pressures_Pa holds {low[0]:g} Pa, below 0.01 MPa: are the pressures in "
                         "MPa or bar? give them as pressures_MPa= or pressures_bar=")
    if ax is None:
        _, ax = plt.subplots(figsize=(7.0, 5.5), layout="constrained")
    pressures = sorted(float(p) for p in pressures_Pa)
    for i, P in enumerate(pressures):
        h, c = _curve(_kemtrav.isobar(melt, P, T_K, points, threads))
        if len(h) == 0:
            continue
        ax.plot(h, c, "-", color="C0", lw=1.4, gid="isobar", label="isobars" if i == 0 else None)
        k = int(np.argmax(c))  # the CO2-richest point, on the CO2 axis side
        k = min(max(k, len(h) // 6), len(h) - 1) if c[k] <= 0 else k
        ax.annotate(f"{P / 1e6:g} MPa", (h[k], c[k]), xytext=(4, 3), textcoords="offset points", fontsize=8,
                    color="C0", ha="left", va="bottom", bbox=LABEL_BOX)
    if pressures:
        p_iso = np.linspace(max(pressures[-1] / 200.0, 1e5), pressures[-1], points)
        for i, x in enumerate(isopleths):
            h, c = _curve(_kemtrav.isopleth(melt, float(x), T_K, list(p_iso), threads))
            if len(h) == 0:
                continue
            ax.plot(h, c, "--", color="0.45", lw=1.0, gid="isopleth", label="isopleths" if i == 0 else None)
            ax.annotate(f"X$_{{H_2O}}$ = {x:g}", (h[-1], c[-1]), xytext=(4, 4), textcoords="offset points",
                        fontsize=7.5, color="0.3", ha="left", va="bottom", bbox=LABEL_BOX)
    if samples is not None:
        h, c = _samples_xy(samples)
        ax.plot(h, c, "o", ms=5, color="C3", mec="k", mew=0.5, ls="none", label="samples", gid="samples")
    for j, (label, table) in enumerate(_paths(paths)):
        ax.plot(table["H2O_melt_wt"], table["CO2_melt_ppm"], "-", lw=2.0, color=f"C{(j + 1) % 10}",
                label=label, gid="path")
    ax.set_xlabel("dissolved H$_2$O (wt %)")
    ax.set_ylabel("dissolved CO$_2$ (ppm)")
    ax.set_xlim(left=0)
    ax.set_ylim(bottom=0)
    ax.margins(x=0.12, y=0.08)
    ax.set_xlim(left=0)
    ax.set_ylim(bottom=0)
    ax.set_title(f"H$_2$O–CO$_2$ saturation at {T_K - 273.15:.6g} °C", fontsize=10)
    ax.legend(loc="upper right", fontsize=8, framealpha=0.9)
    return ax


# Panels of the path figure: (title, y label, [(column, legend label)]).
PANELS = [
    ("Dissolved H$_2$O", "H$_2$O in melt (wt %)", [("H2O_melt_wt", None)]),
    ("Dissolved CO$_2$", "CO$_2$ in melt (ppm)", [("CO2_melt_ppm", None)]),
    ("Fluid composition", "CO$_2$ in fluid (mol %)", [("CO2_fluid_mol", None)]),
    ("Gas volume", "gas volume fraction (vol %)", [("gas_vol", None)]),
    ("Densities", "density (kg/m$^3$)", [("rho_melt_kgm3", "melt"), ("rho_fluid_kgm3", "fluid"),
                                         ("rho_mix_kgm3", "melt + fluid")]),
    ("Viscosity", "log$_{10}$ viscosity (Pa s)", [("log10_visc_melt_Pas", "melt"),
                                                  ("log10_visc_crystals_Pas", "with crystals"),
                                                  ("log10_visc_magma_Pas", "magma")]),
]


FLUID_COLUMNS = ("CO2_fluid_mol", "rho_fluid_kgm3")


def path_figure(states, ax=None):
    """The figure of a degassing path against pressure (MPa) in six panels:
    dissolved H2O and CO2, CO2 in the fluid (mol %), gas volume fraction,
    densities and viscosities. states: the library's path steps or a table
    of read_output_table. ax: a Figure (or SubFigure) to draw into, or six
    axes; by default a new figure. Returns the figure."""
    table = path_table(states)
    if ax is None:
        fig = plt.figure(figsize=(10.0, 6.5), layout="constrained")
        axes = fig.subplots(2, 3, sharex=True).ravel()
    elif hasattr(ax, "subplots"):
        fig = ax
        axes = fig.subplots(2, 3, sharex=True).ravel()
    else:
        axes = list(np.ravel(ax))
        if len(axes) != len(PANELS):
            raise ValueError(f"path_figure needs {len(PANELS)} axes, got {len(axes)}")
        fig = axes[0].figure
    P = table["P_MPa"].to_numpy(dtype=float)
    # Steps without fluid have no fluid composition or density (the tables
    # hold 0 or a placeholder there): they are gaps in those lines.
    no_fluid = ~(table["gas_wt"].to_numpy(dtype=float) > 0) if "gas_wt" in table else np.zeros(len(P), bool)
    for a, (title, ylabel, series) in zip(axes, PANELS):
        drawn = 0
        for column, label in series:
            if column in table and np.isfinite(table[column].to_numpy(dtype=float)).any():
                y = table[column].to_numpy(dtype=float).copy()
                if column in FLUID_COLUMNS:
                    y[no_fluid] = np.nan
                a.plot(P, y, "-", lw=1.5, label=label)
                drawn += 1
        a.set_title(title, fontsize=10)
        a.set_ylabel(ylabel)
        a.grid(True, lw=0.4, alpha=0.5)
        if drawn > 1:
            a.legend(fontsize=8, loc="best")
    for a in axes[len(axes) // 2:] if len(axes) == len(PANELS) else axes:
        a.set_xlabel("pressure (MPa)")
    for a in axes:
        a.tick_params(labelbottom=True)
    return fig
