"""Degassing paths and saturation curves of a published solubility model.

A published model gives closed-system states, dissolved contents at a fluid
and saturation pressures, but no path of its own.  A path of such a model is
its closed-system state at each pressure (or temperature) of the path, from
the totals of that step; with open_fraction f above 0 the fraction f of the
fluid present after a step is removed before the next: the fluid's H2O and
CO2 are the totals less what the melt holds (the model's own mass balance),
and the next step's totals are

    H2O_total' = (H2O_total - f * H2O_fluid) / (1 - f * fluid_wt_frac)

and the same for CO2; a total that falls below ABSENT_WT_FRACTION (1e-4
ppm) is set to 0, with a warning on that step.  A decompression path without P_start or pressures
starts at the model's saturation pressure of the analysis and follows the
library's schedule of pressures from there.  An isobar is the model's
dissolved contents at `points` fluid compositions from pure H2O to pure CO2;
an isopleth those at one fluid composition over the pressures.

The tables have the columns of kemtrav.paths' tables that a published model
gives (pressure, temperature, totals, dissolved contents, fluid composition
and weight fraction, status, messages; no densities, gas volume fractions or
viscosities), and the model's calibration warnings of each step in its
warnings.  Several models (a list, or "all"): the tables of the models one
after the other, with a column `model` before the others.
"""

from __future__ import annotations

import numpy as np
import pandas as pd

from . import _kemtrav, checks, columns, models, units
from .paths import _decompression_pressures, _frames, _identity, _pressures_Pa, _run, _temperatures_K
from .tables import Analyses, TableError, _check_units, place, pressure_arguments, temperature_arguments


# Total weight fraction of a volatile below which an open-system path takes it as absent from the next step
# (1e-4 ppm, far below any analysis): the fluid's removal step by step leaves ever smaller traces of the
# volatile that degasses first, and at traces of 1e-19 the models' mass balance has no root to find.
ABSENT_WT_FRACTION = 1e-10


def _call(a: Analyses, i: int, function, model, melt, *args):
    try:
        return function(model, melt, *args, threads=1)  # one thread: the analyses run on threads of their own
    except ValueError as e:
        raise TableError(f"{place(a.df, a.df.index[i])}: {e}") from None


def _path(a, i, model, melt, pressures, temperatures, h2o, co2, open_fraction) -> dict:
    """The states of one analysis along (pressure, temperature) steps."""
    n = len(pressures)
    if open_fraction == 0.0:
        # Closed system: every step from the same totals, in one call.
        r = _call(a, i, _kemtrav.model_saturation_state_arrays, model, np.repeat(melt, n, axis=0), pressures,
                  temperatures, np.full(n, h2o), np.full(n, co2))
        r["h2o_total"], r["co2_total"] = np.full(n, h2o), np.full(n, co2)
        r["dropped"] = [""] * n
        return r
    steps = []
    dropped = ""
    # A volatile a one-volatile model does not give is not in its pure fluid: it all stays in the melt.
    gives_h2o, gives_co2 = _kemtrav.model_gives(model)
    for p, t in zip(pressures, temperatures):
        r = _call(a, i, _kemtrav.model_saturation_state_arrays, model, melt, p, t, h2o, co2)
        r["h2o_total"], r["co2_total"] = np.array([h2o]), np.array([co2])
        r["dropped"] = [dropped]
        steps.append(r)
        w = r["fluid_weight_fraction"][0]
        if r["outcome"][0] == models.OK and w > 0.0:
            melt_share = 1.0 - w
            h2o_fluid = h2o - r["h2o_dissolved_wt_fraction"][0] * melt_share if gives_h2o else 0.0
            co2_fluid = co2 - r["co2_dissolved_wt_fraction"][0] * melt_share if gives_co2 else 0.0
            rest = 1.0 - open_fraction * w
            h2o = (h2o - open_fraction * h2o_fluid) / rest
            co2 = (co2 - open_fraction * co2_fluid) / rest
            # A volatile all but gone with the fluid (below ABSENT_WT_FRACTION) is absent from the next step.
            gone = [name for name, v in (("H2O", h2o), ("CO2", co2)) if 0.0 < v < ABSENT_WT_FRACTION]
            h2o = 0.0 if "H2O" in gone else h2o
            co2 = 0.0 if "CO2" in gone else co2
            dropped = "; ".join(f"{name} below {ABSENT_WT_FRACTION * units.PPM:g} ppm after the fluid's removal: "
                                "set to 0" for name in gone)
        else:
            dropped = ""
    if not steps:
        return {}
    return {k: (sum((s[k] for s in steps), []) if isinstance(steps[0][k], list)
                else np.concatenate([s[k] for s in steps])) for k in steps[0]}


def _saturated(r: dict, x: float, h2o: float, co2: float) -> dict:
    """The state of one step as the melt saturated with no fluid yet: its
    contents dissolved, the incipient fluid's composition x, outcome ok."""
    r = dict(r)
    r["outcome"] = np.array([models.OK], dtype=r["outcome"].dtype)
    r["detail"] = [""]
    r["fluid_h2o_mole_fraction"] = np.array([x])
    r["fluid_weight_fraction"] = np.array([0.0])
    # A model of one volatile gives no dissolved content of the other: it stays NaN.
    dissolved = (("h2o_dissolved_wt_fraction", h2o), ("co2_dissolved_wt_fraction", co2))
    for key, total in dissolved:
        r[key] = np.array([np.nan if np.isnan(r[key][0]) else total])
    return r


def _state_columns(r, pressures, temperatures, pressure_unit, temperature_unit, incipient_first=False) -> dict:
    """The columns of path steps; incipient_first: the first step is the
    melt saturated with no fluid yet, whose fluid composition is that of the
    incipient fluid (a later step without fluid has none)."""
    if not r:
        return {}
    x = np.asarray(r["fluid_h2o_mole_fraction"], dtype=float)
    no_fluid = np.asarray(r["fluid_weight_fraction"], dtype=float) == 0.0
    if incipient_first:
        no_fluid[0] = False
    return columns.build("model_state", r, pressure_unit, temperature_unit, {
        **_conditions(pressures, temperatures, pressure_unit, temperature_unit),
        "H2O_total_wt": columns.convert("H2O_total_wt", r["h2o_total"]),
        "CO2_total_ppm": columns.convert("CO2_total_ppm", r["co2_total"]),
        "XH2O_fluid": np.where(no_fluid, np.nan, x),
        "XCO2_fluid": np.where(no_fluid, np.nan, 1.0 - x),
        **_outcome(r),
    })


def _curve_columns(r, pressures, temperatures, x, pressure_unit, temperature_unit) -> dict:
    return columns.build("model_curve", r, pressure_unit, temperature_unit, {
        **_conditions(pressures, temperatures, pressure_unit, temperature_unit),
        "XH2O_fluid": np.asarray(x, dtype=float),
        **_outcome(r),
    })


def _conditions(pressures, temperatures, pressure_unit, temperature_unit) -> dict:
    """The pressure and temperature columns of the steps or points (Pa, K)."""
    p, t = f"P_{pressure_unit}", f"T_{temperature_unit}"
    return {p: columns.convert(p, pressures), t: columns.convert(t, temperatures)}


def _outcome(r: dict) -> dict:
    return {"status": models.OUTCOME_NAMES[r["outcome"]], "messages": np.array(r["detail"], dtype=object)}


def _long_table(a: Analyses, model, blocks, counter, findings, threads) -> pd.DataFrame:
    """The blocks (columns, calibration warnings, pressures and temperatures
    in Pa and K) of every analysis after its identity columns, with `row`,
    the counter from 0, the coverage distance and the warnings."""
    keep = _identity(a)
    lengths = [len(b[2]) for b in blocks]
    starts = np.concatenate([[0], np.cumsum(lengths, dtype=int)]).astype(int)
    total = int(starts[-1])
    f = checks.Findings(total, word="rows")
    f.repeat(findings, starts)
    distance = np.full(total, np.nan)
    if total:
        owner = np.repeat(np.arange(len(blocks)), lengths)
        pressure = np.concatenate([b[2] for b in blocks])
        temperature = np.concatenate([b[3] for b in blocks])
        distance = checks.coverage_findings(f, a.oxide_matrix()[owner], temperature, pressure, threads)
        warnings = [w for b in blocks for w in b[1]]
        f.add(f"calibration:{model}", [bool(w) for w in warnings], lambda i: "; ".join(warnings[i]))
        notes = [d for b in blocks for d in (b[4] if len(b) > 4 else [""] * len(b[2]))]
        f.add("dropped", [bool(d) for d in notes], lambda i: notes[i])
    frames = _frames(a, keep, [b[0] for b in blocks], starts, counter, distance, f.column())
    out = (pd.concat(frames, ignore_index=True) if any(lengths) else
           pd.DataFrame(columns=keep + ["row", counter, "coverage_distance", "warnings"]))
    f.attach(out)
    # Whether each row lies inside the model's calibration ranges (no calibration warning), as the tables of
    # kemtrav.models keep it: the diagram draws the steps outside dashed.
    out.attrs["kemtrav_calibrated"] = {model: [not w for b in blocks for w in b[1]]}
    return out


def stacked(function, df, args, kwargs, model) -> pd.DataFrame:
    """function(df, *args, model=name, **kwargs) of every model named, one
    after the other with a column `model` first."""
    parts, counts, notes = [], {}, {}
    for name in models.names(model):
        part = models.one_of_several(function, df, args, kwargs, name)
        part.insert(0, "model", name)
        checks.gather(counts, notes, part, name, word=True)
        parts.append(part)
    out = pd.concat(parts, ignore_index=True)
    out.attrs["kemtrav_findings"] = counts
    if notes:
        out.attrs["kemtrav_notes"] = notes
    return out


def decompression_paths(df, T=None, P_start=None, *, model, T_C=None, T_K=None, pressures=None, open_fraction=0.0,
                        pressure_unit="MPa", temperature_unit=None, fe3_over_fe_total=None, ignore=(), threads=0,
                        progress=None) -> pd.DataFrame:
    """kemtrav.paths.decompression_paths with a published model."""
    T, t_unit, temperature_unit = temperature_arguments(T, T_C, T_K, temperature_unit)
    _check_units(pressure_unit, temperature_unit)
    a = models.analyses(df, fe3_over_fe_total, ignore)
    t = a.temperature(T, temperature_unit, t_unit)
    h2o, co2 = a.volatile_fractions()
    melts = models.oxide_matrix(a)

    incipient = {}  # analysis -> the H2O mole fraction of the fluid at its saturation pressure

    def saturation_starts():
        sat = _kemtrav.model_saturation_pressure_arrays(model, melts, t[0], h2o, co2, threads=threads)
        incipient.update({i: x for i, (x, o) in enumerate(zip(sat["fluid_h2o_mole_fraction"], sat["outcome"]))
                          if o == models.OK})
        return [p if o == models.OK else None for p, o in zip(sat["pressure_Pa"], sat["outcome"])]

    steps_of = _decompression_pressures(a, pressures, P_start, pressure_unit, saturation_starts)

    def block(i):
        steps = steps_of(i)
        # No saturation pressure to start from: an empty path.
        ps = np.asarray(steps if steps is not None else [], dtype=float)
        ts = np.full(len(ps), float(t[0][i]))
        args = (float(h2o[i]), float(co2[i]), float(open_fraction))
        if i in incipient and len(ps):
            # From the saturation pressure: the first step is the melt saturated with no fluid yet, and
            # the steps below start from the contents.
            first = _saturated(_path(a, i, model, melts[i:i + 1], ps[:1], ts[:1], *args), incipient[i], *args[:2])
            rest = _path(a, i, model, melts[i:i + 1], ps[1:], ts[1:], *args)
            r = {k: (first[k] + rest[k] if isinstance(first[k], list) else np.concatenate([first[k], rest[k]]))
                 for k in first} if rest else first
        else:
            r = _path(a, i, model, melts[i:i + 1], ps, ts, *args)
        return (_state_columns(r, ps, ts, pressure_unit, temperature_unit, i in incipient and len(ps) > 0),
                r.get("warnings", []), ps, ts,
                r.get("dropped", []))

    blocks = _run([lambda stop, i=i: block(i) for i in range(a.n)], threads, progress, "decompression paths")
    return _long_table(a, model, blocks, "step", a.findings(t[0]), threads)


def temperature_paths(df, P=None, *, model, P_MPa=None, P_bar=None, temperatures, open_fraction=0.0,
                      pressure_unit=None, temperature_unit="C", fe3_over_fe_total=None, ignore=(), threads=0,
                      progress=None) -> pd.DataFrame:
    """kemtrav.paths.temperature_paths with a published model."""
    P, p_unit, pressure_unit = pressure_arguments(P, P_MPa, P_bar, pressure_unit)
    _check_units(pressure_unit, temperature_unit)
    a = models.analyses(df, fe3_over_fe_total, ignore)
    p = a.pressure(P, pressure_unit, p_unit)
    h2o, co2 = a.volatile_fractions()
    ts = np.array(_temperatures_K(temperatures, temperature_unit))
    melts = models.oxide_matrix(a)
    def block(i):
        ps = np.full(len(ts), float(p[0][i]))
        r = _path(a, i, model, melts[i:i + 1], ps, ts, float(h2o[i]), float(co2[i]), float(open_fraction))
        return (_state_columns(r, ps, ts, pressure_unit, temperature_unit), r.get("warnings", []), ps, ts,
                r.get("dropped", []))

    blocks = _run([lambda stop, i=i: block(i) for i in range(a.n)], threads, progress, "temperature paths")
    return _long_table(a, model, blocks, "step", a.findings(), threads)


def _curves(a, model, pressures, xs, pressure_unit, temperature_unit, t_K, threads, progress, desc):
    """The model's dissolved contents of every analysis at the (pressure,
    fluid composition) pairs given, as blocks of a long table."""
    carried = models.oxide_matrix(a, carried=True)

    def block(i):
        n = len(pressures)
        ts = np.full(n, float(t_K[i]))
        r = _call(a, i, _kemtrav.model_dissolved_at_fluid_arrays, model, np.repeat(carried[i:i + 1], n, axis=0),
                  pressures, ts, xs)
        return _curve_columns(r, pressures, ts, xs, pressure_unit, temperature_unit), r["warnings"], pressures, ts

    return _run([lambda stop, i=i: block(i) for i in range(a.n)], threads, progress, desc)


def isobars(df, P, T=None, *, model, T_C=None, T_K=None, points=21, pressure_unit="MPa", temperature_unit=None,
            fe3_over_fe_total=None, ignore=(), threads=0, progress=None) -> pd.DataFrame:
    """kemtrav.paths.isobars with a published model: `points` fluid
    compositions evenly from pure H2O (XH2O_fluid 1) to pure CO2 (0)."""
    T, t_unit, temperature_unit = temperature_arguments(T, T_C, T_K, temperature_unit)
    _check_units(pressure_unit, temperature_unit)
    a = models.analyses(df, fe3_over_fe_total, ignore, need_volatiles=False)
    t = a.temperature(T, temperature_unit, t_unit)
    pressures = _pressures_Pa(P, pressure_unit)
    if int(points) < 2:
        raise ValueError("an isobar has at least 2 points")
    x = np.linspace(1.0, 0.0, int(points))
    ps = np.repeat(np.asarray(pressures, dtype=float), len(x))
    xs = np.tile(x, len(pressures))
    blocks = _curves(a, model, ps, xs, pressure_unit, temperature_unit, t[0], threads, progress, "isobars")
    return _long_table(a, model, blocks, "point", a.findings(t[0]), threads)


def isopleths(df, XH2O_fluid, T=None, *, model, T_C=None, T_K=None, pressures, pressure_unit="MPa",
              temperature_unit=None, fe3_over_fe_total=None, ignore=(), threads=0, progress=None) -> pd.DataFrame:
    """kemtrav.paths.isopleths with a published model."""
    T, t_unit, temperature_unit = temperature_arguments(T, T_C, T_K, temperature_unit)
    _check_units(pressure_unit, temperature_unit)
    a = models.analyses(df, fe3_over_fe_total, ignore, need_volatiles=False)
    t = a.temperature(T, temperature_unit, t_unit)
    p = np.asarray(_pressures_Pa(pressures, pressure_unit), dtype=float)
    x = np.array([float(v) for v in np.atleast_1d(np.asarray(XH2O_fluid, dtype=float))])
    ps = np.tile(p, len(x))
    xs = np.repeat(x, len(p))
    blocks = _curves(a, model, ps, xs, pressure_unit, temperature_unit, t[0], threads, progress, "isopleths")
    return _long_table(a, model, blocks, "point", a.findings(t[0]), threads)
