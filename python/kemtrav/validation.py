"""The model against published H2O-CO2 solubility experiments.

The saturation pressure of every experiment of the table of published
experiments (the project's shared data folder, experiments.csv, whose README
gives the sources) from its measured dissolved H2O (wt %) and
CO2 (ppm) at its temperature (K), with its oxides as given (Fe2O3 and FeO
as published); an empty H2O or CO2 cell (not measured) is read as 0.  The
statistics are of ln(P_model / P_exp) over the experiments whose model
pressure is finite and positive.
"""

from __future__ import annotations

import math
import os
import pathlib

import numpy as np
import pandas as pd

from . import _kemtrav

def _shared_table():
    """shared/data/experiments.csv beside the checkout this package was built from."""
    here = pathlib.Path(__file__).resolve()
    for folder in here.parents:
        candidate = folder.parent / "shared" / "data" / "experiments.csv"
        if candidate.is_file():
            return candidate
    return here.parents[2].parent / "shared" / "data" / "experiments.csv"


DATA = _shared_table()
OXIDES = list(_kemtrav.OXIDES)
LN2, LN3 = math.log(2.0), math.log(3.0)


def experiments_path(path=None) -> pathlib.Path:
    """The table of experiments: the given path, else $KEMTRAV_EXPERIMENTS,
    else shared/data/experiments.csv beside the checkout."""
    if path is None:
        path = os.environ.get("KEMTRAV_EXPERIMENTS") or DATA
    path = pathlib.Path(path)
    if not path.exists():
        raise OSError(f"{path}: no table of experiments (give one with --experiments or $KEMTRAV_EXPERIMENTS)")
    return path


def read_experiments(path=None) -> pd.DataFrame:
    return pd.read_csv(experiments_path(path), float_precision="round_trip", keep_default_na=False,
                       na_values={"H2O_wt": [""], "CO2_ppm": [""]})


def model_pressures(experiments: pd.DataFrame, threads=0) -> pd.DataFrame:
    """The experiments' identifiers, groups and conditions with the model's
    saturation pressure (P_model_MPa), its status and ln(P_model / P_exp)."""
    h2o = pd.to_numeric(experiments["H2O_wt"], errors="raise").fillna(0.0).to_numpy(float)
    co2 = pd.to_numeric(experiments["CO2_ppm"], errors="raise").fillna(0.0).to_numpy(float)
    T = experiments["T_K"].to_numpy(float)
    melts = []
    for i in range(len(experiments)):
        melts.append(_kemtrav.Melt.from_wt_percent({ox: float(experiments[ox].iloc[i]) for ox in OXIDES}))
    results = _kemtrav.saturation_pressure_batch(melts, T, h2o / 100.0, co2 / 1e6, threads)
    p = np.array([r.pressure_Pa / 1e6 for r in results], dtype=float)
    out = experiments[["exp_id", "fluid", "comp_class", "reference", "P_MPa", "T_K"]].copy()
    out.insert(6, "H2O_wt", h2o)
    out.insert(7, "CO2_ppm", co2)
    out["P_model_MPa"] = p
    out["status"] = [r.status for r in results]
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
