"""How far a melt and its conditions lie from the published H2O-CO2
solubility experiments (the package's data/experiments.csv, 578 rows).

Each melt and its conditions are a point of ten numbers: the eight oxides
SiO2 TiO2 Al2O3 FeOT MgO CaO Na2O K2O in wt % of the anhydrous melt
renormalised to 100 (total iron as FeOT = FeO + 0.8998 Fe2O3, so that the
split of iron does not count; MnO counts in the total only), the
temperature in K and log10 of the pressure in MPa.  Each number is divided
by its standard deviation over the experiments, so that one unit is as far
as the experiments typically spread in that direction (about 9.8 wt % SiO2,
133 K, a factor of 5.9 in pressure).
The coverage distance of a point is its Euclidean distance to the nearest
experiment in those units.  The threshold is the distance within which 95 %
of the experiments lie from their nearest experiment on another melt: each
experiment is left out in turn together with every experiment on the same
melt (the same ten oxides as published), since a melt of a user's table is
in general none of the experiments' melts, and experiments on one melt at
neighbouring pressures would otherwise stand close to each other (95 % of
them within 0.57, against 2.1 with their melt left out).  A point further
than the threshold is further from every experiment than all but 5 % of
the experiments are from the experiments on other melts.

The composition class of a melt (basalt, andesite, dacite, rhyolite,
alkaline: the classes of data/experiments.csv, from total alkalis against
silica) is that of the experiment nearest to it in the eight oxides alone,
in the same units; the temperatures of a class are those of its
experiments (basalt 1044.85-1500 degrees C, andesite 1099.85-1400,
dacite 1000-1100, rhyolite 552-1200, alkaline 875-1450).  A temperature
more than CLASS_MARGIN_K (100 K) outside them is far from every experiment
on such melts: a basalt at 1150 K (877 degrees C, 168 K below, while 1150
degrees C lies among them) is most likely a temperature in degrees C typed
as K (kemtrav.checks warns).

What it means: the model has not been tried against a measurement near such
a melt and conditions; its numbers there are an extrapolation.  What it does
not mean: a distance inside the threshold is no proof that the result is
right there (the model misfits some experiments by a factor of two or more,
docs/validation.md), and a distance outside is no proof that it is wrong.
The pressure of a saturation pressure is the calculated one (the result);
a result without a pressure has no distance (NaN).
"""

from __future__ import annotations

import functools
import math

import numpy as np

from . import pool, units, validation

# The share of the experiments whose nearest other experiment lies within the threshold.
COVERED_SHARE = 0.95
# FeO of the iron of Fe2O3: 2 M(FeO) / M(Fe2O3).
FEO_PER_FE2O3 = 2.0 * 71.846 / 159.69
# How far (K) outside the temperatures of the experiments on a melt's class
# a temperature lies before it is warned of.
CLASS_MARGIN_K = 100.0
FEATURES = ["SiO2", "TiO2", "Al2O3", "FeOT", "MgO", "CaO", "Na2O", "K2O", "T_K", "log10_P_MPa"]


def features(oxides: np.ndarray, temperature_K, pressure_Pa) -> np.ndarray:
    """The ten numbers of each row (before scaling): oxides an (n, 10)
    array in the order of kemtrav.OXIDES, in wt % or any scale."""
    ox = np.asarray(oxides, dtype=float)
    out = np.empty((len(ox), 10))
    feot = ox[:, 4] + FEO_PER_FE2O3 * ox[:, 3]
    # MnO counts in the total, not as a direction: many experiments do not
    # give it (0), and its spread (0.08 wt %) would make it weigh most.
    total = (feot + ox[:, 5] + ox[:, [0, 1, 2, 6, 7, 8, 9]].sum(axis=1))[:, None]
    out[:, :3] = ox[:, :3]
    out[:, 3] = feot
    out[:, 4:8] = ox[:, 6:10]
    with np.errstate(invalid="ignore", divide="ignore"):
        out[:, :8] *= 100.0 / total
        out[:, 9] = np.log10(np.asarray(pressure_Pa, dtype=float) / units.PA_PER_MPA)
    out[:, 8] = temperature_K
    return out


@functools.lru_cache(maxsize=1)
def _experiments():
    """The experiments' scaled points, the scale and the threshold (read once)."""
    e = validation.read_experiments()
    ox = e[list(validation.OXIDES)].to_numpy(dtype=float)
    raw = features(ox, e["T_K"].to_numpy(dtype=float), e["P_MPa"].to_numpy(dtype=float) * units.PA_PER_MPA)
    scale = raw.std(axis=0)
    points = raw / scale
    _, melt = np.unique(ox, axis=0, return_inverse=True)
    melt = melt.ravel()
    nearest = np.empty(len(points))
    for i in range(len(points)):
        d = np.sqrt(((points - points[i]) ** 2).sum(axis=1))
        d[melt == melt[i]] = math.inf
        nearest[i] = d.min()
    threshold = float(np.quantile(nearest, COVERED_SHARE))
    return points, scale, threshold, (points * points).sum(axis=1), -2.0 * points.T


def threshold() -> float:
    """The coverage distance within which 95 % of the experiments lie from
    their nearest experiment on another melt."""
    return _experiments()[2]


def distance_of_one(oxides, temperature_K: float, pressure_Pa: float) -> float:
    """The coverage distance of one melt (its ten oxides in the order of
    kemtrav.OXIDES) and conditions: the number distances() gives its row,
    without the arrays' overhead (a few microseconds)."""
    points, scale, _, squares, minus_twice = _experiments()
    ox = [float(v) for v in oxides]
    feot = ox[4] + FEO_PER_FE2O3 * ox[3]
    total = (feot + ox[5]) + (ox[0] + ox[1] + ox[2] + ox[6] + ox[7] + ox[8] + ox[9])  # as features() adds
    if not (math.isfinite(total) and total != 0 and pressure_Pa > 0 and math.isfinite(pressure_Pa)
            and math.isfinite(temperature_K)):
        return math.nan
    f = 100.0 / total
    raw = [ox[0] * f, ox[1] * f, ox[2] * f, feot * f, ox[6] * f, ox[7] * f, ox[8] * f, ox[9] * f,
           float(temperature_K), math.log10(pressure_Pa / units.PA_PER_MPA)]
    x = np.array(raw) / scale
    # The nearest experiment as distances() finds it, then its distance exactly.
    screen = x @ minus_twice
    screen += squares
    near = points[int(np.argmin(screen))]
    return float(np.sqrt(((x - near) ** 2).sum()))


def distances(oxides, temperature_K, pressure_Pa, *, threads=0, chunk=4096) -> np.ndarray:
    """The coverage distance of every row (NaN where the pressure or the
    temperature is not a positive finite number), on `threads` threads (0:
    every CPU; numpy releases the GIL); the same numbers on any number."""
    points, scale, _, squares, minus_twice = _experiments()
    x = features(oxides, temperature_K, pressure_Pa) / scale
    out = np.full(len(x), math.nan)
    rows = np.flatnonzero(np.isfinite(x).all(axis=1))

    def nearest(start):
        part = rows[start:start + chunk]
        # The nearest experiment by |p|^2 - 2 x.p (|x|^2 is the same for all), then its distance exactly.
        screen = x[part] @ minus_twice
        screen += squares
        k = np.argmin(screen, axis=1)
        out[part] = np.sqrt(((x[part] - points[k]) ** 2).sum(axis=1))

    starts = range(0, len(rows), chunk)
    if len(starts) <= 1:
        for start in starts:
            nearest(start)
    else:
        pool.in_order([functools.partial(nearest, start) for start in starts], threads)
    return out


@functools.lru_cache(maxsize=1)
def _classes():
    """The experiments' points in the eight oxides (scaled as the distances),
    their class names, the temperatures (K) of each class, and the points'
    squared lengths and -2 times their transpose (for the nearest one by
    |p|^2 - 2 x.p, formed once)."""
    e = validation.read_experiments()
    points = _experiments()[0][:, :8]
    names = e["comp_class"].astype(str).to_numpy()
    t = e["T_K"].to_numpy(dtype=float)
    ranges = {c: (float(t[names == c].min()), float(t[names == c].max())) for c in sorted(set(names))}
    return points, names, ranges, (points * points).sum(axis=1), -2.0 * points.T


def composition_classes(oxides, chunk=4096) -> np.ndarray:
    """The composition class of each melt (an (n, 10) array of oxides in the
    order of kemtrav.OXIDES): that of the nearest experiment in the eight
    oxides; "" for a melt whose oxides are not numbers."""
    _, names, _, squares, minus_twice = _classes()
    scale = _experiments()[1][:8]
    x = features(np.asarray(oxides, dtype=float), 1.0, 1e6)[:, :8] / scale
    out = np.full(len(x), "", dtype=object)
    rows = np.flatnonzero(np.isfinite(x).all(axis=1))
    for start in range(0, len(rows), chunk):
        part = rows[start:start + chunk]
        out[part] = names[np.argmin(x[part] @ minus_twice + squares, axis=1)]
    return out


def class_temperatures(classes) -> tuple:
    """The lowest and highest temperature (K) of the experiments of each
    class named (NaN for "")."""
    ranges = _classes()[2]
    low = np.array([ranges.get(c, (math.nan, math.nan))[0] for c in classes], dtype=float)
    high = np.array([ranges.get(c, (math.nan, math.nan))[1] for c in classes], dtype=float)
    return low, high
