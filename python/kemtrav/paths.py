"""Degassing paths and saturation curves of the analyses of a table: one
long table, a row per step (or point) of each analysis, the analysis' own
columns that are not oxides or volatiles (sample names, notes) repeated on
each of its rows.

Units as in the other table functions: pressures in MPa (or bar), temperatures
in degrees C (or K), H2O in wt %, CO2 in ppm, the unit in every name.

With a published model (model=), a path is the library's engine's
(_kemtrav.model_path): the model's closed-system state at each pressure (or
temperature) of the path, from the totals of that step; with open_fraction f
above 0 the fraction f of the fluid present after a step is removed before
the next (the fluid's H2O and CO2 from the model's mass balance, the same
removal as the library's own paths); a total that falls below 1e-4 ppm is
set to 0, with a warning on that step.  A decompression path without
P_start or pressures starts at the model's saturation pressure of the
analysis and follows the library's schedule of pressures from there.  An
isobar is the model's dissolved contents at `points` fluid compositions from
pure H2O to pure CO2; an isopleth those at one fluid composition over the
pressures.  The tables have the columns of the library's own tables that a
published model gives (pressure, temperature, totals, dissolved contents,
fluid composition and weight fraction, status, messages; no densities, gas
volume fractions or viscosities), and the model's calibration warnings of
each step in its warnings.  Several models (a list, or "all"): the tables of
the models one after the other, with a column `model` before the others.
"""

from __future__ import annotations

import functools

import numpy as np
import pandas as pd

from . import _kemtrav, checks, columns, models, pool, registry
from .progress import progress_bar
from .tables import (PRESSURE_FACTORS, Analyses, TableError, check_units, place,
                     pressure_arguments, temperature_arguments)
from .units import ZERO_CELSIUS_K


def _published(function, published, df, args, model, **kwargs) -> pd.DataFrame:
    """published(df, *args, model=name, **kwargs), the path or curve function
    `function` of a published model, or of several stacked."""
    if models.several(model):
        return _stacked(function, df, args, kwargs, model)
    return published(df, *args, model=models.names(model)[0], **kwargs)


def _run(tasks, threads, progress, desc):
    """fn(stop) of every task, on threads (the library releases the GIL), in
    order.  On Ctrl-C (or a task's error) the tasks not yet started are
    dropped, the paths under way are stopped between two steps (`stop`, a
    _kemtrav.Stop, is requested) and the exception goes to the caller at once."""
    stop = _kemtrav.Stop()
    with progress_bar(progress, total=len(tasks), unit="task", desc=desc, long_run=200) as bar:
        return pool.in_order([functools.partial(t, stop) for t in tasks], threads, done=lambda: bar.update(1),
                             on_stop=stop.request)


def _per_analysis(a: Analyses, calculate, threads, progress, desc, columns_of, counter="step",
                  findings=None) -> pd.DataFrame:
    """calculate(i, stop) (a list of library results; stop: the paths' Stop)
    for every analysis i on threads, as one long table; a refused argument
    names the table's row.  findings: those of the analyses' inputs,
    repeated on each of their rows."""
    def task(i, stop):
        try:
            return calculate(i, stop)
        except ValueError as e:
            raise TableError(f"{place(a.df, a.df.index[i])}: {e}") from None

    blocks = _run([lambda stop, i=i: task(i, stop) for i in range(a.n)], threads, progress, desc)
    return _long_table(a, blocks, columns_of, counter, findings, threads)


def _identity(a: Analyses) -> list:
    """The table's own columns that the calculations do not read."""
    used = set(a.columns.values()) | set(a.extra.values())
    return [c for c in a.df.columns if c not in used]


def _long_table(a: Analyses, blocks, columns_of, counter="step", findings=None, threads=0) -> pd.DataFrame:
    """The rows of every analysis' block after its identity columns, with
    'row' (the analysis' index in the table) and a counter ('step' of a
    path, 'point' of curves) from 0 in each block; the coverage distance of
    each row and the warnings last (those of the analysis' inputs, then
    those of the row's result)."""
    keep = _identity(a)
    starts = np.concatenate([[0], np.cumsum([len(b) for b in blocks], dtype=int)]).astype(int)
    owner = np.repeat(np.arange(len(blocks)), np.diff(starts))
    results = [r for b in blocks for r in b]
    f = checks.Findings(len(results), word="rows")
    if findings is not None:
        f.repeat(findings, starts)
    distance = np.full(len(results), np.nan)
    if results:
        oxides = a.oxide_matrix()[owner]
        temperature = np.array([r.temperature_K for r in results], dtype=float)
        pressure = np.array([r.pressure_Pa for r in results], dtype=float)
        codes = {name: k for k, name in enumerate(_kemtrav.STATUS_NAMES)}
        found = {"status": np.array([codes[r.status] for r in results], dtype=int)}
        # Flags of the library's results (a volatile dropped by the model), when they have them.
        for flag in (n for n in dir(results[0]) if n.endswith("_dropped")):
            found[flag] = np.array([bool(getattr(r, flag)) for r in results])
        found["result_warnings"] = ["; ".join(r.result_warnings) for r in results]
        checks.result_findings(f, found, pressure_found=pressure)
        distance = checks.coverage_findings(f, oxides, temperature, pressure, threads)
    frames = _frames(a, keep, (columns_of(block, i) for i, block in enumerate(blocks)), starts, counter, distance,
                     f.column())
    if not frames:
        out = pd.DataFrame(columns=keep + ["row", counter, "coverage_distance", "warnings"])
    else:
        out = pd.concat(frames, ignore_index=True)
    f.attach(out)
    return out


def _frames(a: Analyses, keep, parts, starts, counter, distance, warnings) -> list:
    """The frame of each analysis i of a long table: its columns `keep` and
    its index (`row`) on each of its rows starts[i] .. starts[i + 1] - 1, the
    counter from 0, the columns parts[i] of its block, and the coverage
    distance and warnings of its rows."""
    frames = []
    for i, cols in enumerate(parts):
        n = int(starts[i + 1] - starts[i])
        # The columns in one dict, made into a frame at once (a column at a time costs more than the path).
        frame = {c: np.repeat(a.df[c].to_numpy()[i:i + 1], n) for c in keep}
        frame["row"] = np.repeat(a.df.index.to_numpy()[i:i + 1], n)
        frame[counter] = np.arange(n)
        frame.update(cols)
        frame["coverage_distance"] = distance[starts[i]:starts[i + 1]]
        frame["warnings"] = warnings[starts[i]:starts[i + 1]]
        frames.append(pd.DataFrame(frame))
    return frames


def _state_columns(states, pressure_unit, temperature_unit, given=None, incipient_first=False) -> dict:
    """The columns of path steps.  given: the analysis' H2O and CO2 as
    (fraction, number in the table) and its temperature as (K, number in
    the output unit); a step's content or temperature that is exactly the
    given one is written as the table's number.  incipient_first: the first
    step is the melt saturated with no fluid yet, whose fluid composition is
    that of the incipient fluid (a later step without fluid has none)."""
    g = given or {}
    h2o, co2 = g.get("H2O", (np.nan, np.nan)), g.get("CO2", (np.nan, np.nan))
    t = f"T_{temperature_unit}"
    out = _step_columns(states, pressure_unit, temperature_unit, t, g, h2o, co2)
    if incipient_first and states:
        for name in ("XH2O_fluid", "XCO2_fluid"):
            if name in out:
                out[name] = np.array(out[name], dtype=float)
                out[name][0] = columns.form(name, states[:1])[0]
    return out


def _step_columns(states, pressure_unit, temperature_unit, t, g, h2o, co2) -> dict:
    return columns.build("state", states, pressure_unit, temperature_unit, {
        t: columns.as_given(t, states, *g["T"]) if "T" in g else columns.form(t, states),
        "H2O_total_wt": columns.as_given("H2O_total_wt", states, *h2o),
        "CO2_total_ppm": columns.as_given("CO2_total_ppm", states, *co2),
        "H2O_melt_wt": columns.as_given("H2O_melt_wt", states, *h2o),
        "CO2_melt_ppm": columns.as_given("CO2_melt_ppm", states, *co2),
        "status": np.array([s.status for s in states], dtype=object),
        "messages": np.array([s.messages.strip() for s in states], dtype=object),
    })


def _curve_columns(points, pressure_unit, temperature_unit) -> dict:
    return columns.build("curve", points, pressure_unit, temperature_unit,
                         {"status": np.array([p.status for p in points], dtype=object)})


def _given(a: Analyses, h2o, co2, i, t_K=None, t_out=None) -> dict:
    """The given values of analysis i for _state_columns."""
    given = {"H2O": (h2o[i], a.values["H2O"][i]), "CO2": (co2[i], a.values["CO2"][i])}
    if t_K is not None:
        given["T"] = (t_K, t_out)
    return given


def _pressures_Pa(values, pressure_unit) -> list:
    factor = PRESSURE_FACTORS[pressure_unit]
    p = [float(v) * factor for v in np.atleast_1d(np.asarray(values, dtype=float))]
    if not p:
        raise ValueError("no pressures")
    return p


def _temperatures_K(values, temperature_unit) -> list:
    t = [float(v) + (ZERO_CELSIUS_K if temperature_unit == "C" else 0.0)
         for v in np.atleast_1d(np.asarray(values, dtype=float))]
    if not t:
        raise ValueError("no temperatures")
    return t


def _decompression_pressures(a: Analyses, pressures, P_start, pressure_unit, saturation_starts):
    """The pressures (Pa) of the decompression path of each analysis, as a
    function of its position: `pressures` for every analysis, else the
    library's schedule (kemtrav.path_pressures: equal ratios of about 1 %
    down to 0.1 MPa) from P_start (a number in pressure_unit, or "column":
    the column P_MPa or P_bar), else from saturation_starts(), each
    analysis' saturation pressure (Pa) or None; None for an analysis
    without a pressure to start from (an empty path).  The schedules are
    made when asked for, on the threads of the paths."""
    if pressures is not None:
        schedule = _pressures_Pa(pressures, pressure_unit)
        return lambda i: schedule
    if P_start is None:
        starts = saturation_starts()
    else:
        starts = list(a.pressure(None if isinstance(P_start, str) and P_start == "column" else P_start,
                                 pressure_unit)[0])
    return lambda i: None if starts[i] is None else _kemtrav.path_pressures(float(starts[i]))


def decompression_paths(df: pd.DataFrame, T=None, P_start=None, *, T_C=None, T_K=None, pressures=None,
                        open_fraction=0.0, pressure_unit="MPa", temperature_unit=None, fe3_over_fe_total=None,
                        ignore=(), threads=0, progress=None, model=None) -> pd.DataFrame:
    """The decompression path of each analysis, its H2O and CO2 the totals
    of melt plus fluid at the start.  The pressures: `pressures` (the same
    for every analysis, in their order), else the library's schedule
    (kemtrav.path_pressures: pressures falling by equal ratios of about 1 %
    down to 0.1 MPa, under which no curve of a path figure jumps from the
    schedule) from P_start (a number, or the column P_MPa or P_bar when
    P_start is "column"), and without P_start from each analysis' own
    saturation pressure (a melt inclusion's contents are both dissolved and
    total there; its first step is the melt saturated with no fluid yet, see
    kemtrav.decompression_path_from_saturation).  The batch program's
    schedule is kemtrav.standard_decompression_pressures, for `pressures`.  open_fraction: the
    fraction of the fluid exsolved at a step that is removed before the
    next (0: closed system, 1: open).  T: degrees C (or K), T_C=, T_K=, or
    the column.  model: the library's own (default), a published model, a
    list or "all" (see the module's text)."""
    if not registry.is_default(model):
        return _published(decompression_paths, _model_decompression_paths, df, (T, P_start), model,
                          T_C=T_C, T_K=T_K, pressures=pressures,
                          open_fraction=open_fraction, pressure_unit=pressure_unit, temperature_unit=temperature_unit,
                          fe3_over_fe_total=fe3_over_fe_total, ignore=ignore, threads=threads, progress=progress)
    T, t_unit, temperature_unit = temperature_arguments(T, T_C, T_K, temperature_unit)
    check_units(pressure_unit, temperature_unit)
    a = Analyses(df, fe3_over_fe_total=fe3_over_fe_total, ignore=ignore)
    t = a.temperature(T, temperature_unit, t_unit)
    h2o, co2 = a.volatile_fractions()
    melts = a.melts()

    from_saturation = pressures is None and P_start is None
    steps_of = None if from_saturation else _decompression_pressures(a, pressures, P_start, pressure_unit, None)

    def path(i, stop):
        if from_saturation:
            return _kemtrav.decompression_path_from_saturation(melts[i], float(t[0][i]), float(h2o[i]),
                                                               float(co2[i]), float(open_fraction), stop=stop)
        steps = steps_of(i)
        if steps is None:
            return []  # no saturation pressure to start from: an empty path
        return _kemtrav.decompression_path(melts[i], float(t[0][i]), float(h2o[i]), float(co2[i]), steps,
                                           float(open_fraction), stop=stop)

    return _per_analysis(a, path, threads, progress, "decompression paths",
                         lambda s, i: _state_columns(s, pressure_unit, temperature_unit,
                                                     _given(a, h2o, co2, i, t[0][i], t[1][i]), from_saturation),
                         findings=a.findings(t[0]))


def temperature_paths(df: pd.DataFrame, P=None, *, P_MPa=None, P_bar=None, temperatures, open_fraction=0.0,
                      pressure_unit=None, temperature_unit="C", fe3_over_fe_total=None, ignore=(), threads=0,
                      progress=None, model=None) -> pd.DataFrame:
    """The heating or cooling path of each analysis at pressure P (P_MPa=,
    P_bar=, or the column P_MPa or P_bar) over `temperatures` (degrees C or
    K, in their order), its H2O and CO2 the totals at the start.  model: as
    for decompression_paths."""
    if not registry.is_default(model):
        return _published(temperature_paths, _model_temperature_paths, df, (P,), model,
                          P_MPa=P_MPa, P_bar=P_bar, temperatures=temperatures,
                          open_fraction=open_fraction, pressure_unit=pressure_unit, temperature_unit=temperature_unit,
                          fe3_over_fe_total=fe3_over_fe_total, ignore=ignore, threads=threads, progress=progress)
    P, p_unit, pressure_unit = pressure_arguments(P, P_MPa, P_bar, pressure_unit)
    check_units(pressure_unit, temperature_unit)
    a = Analyses(df, fe3_over_fe_total=fe3_over_fe_total, ignore=ignore)
    p = a.pressure(P, pressure_unit, p_unit)
    h2o, co2 = a.volatile_fractions()
    ts = _temperatures_K(temperatures, temperature_unit)
    melts = a.melts()

    def path(i, stop):
        return _kemtrav.temperature_path(melts[i], float(p[0][i]), float(h2o[i]), float(co2[i]), ts,
                                         float(open_fraction), stop=stop)

    return _per_analysis(a, path, threads, progress, "temperature paths",
                         lambda s, i: _state_columns(s, pressure_unit, temperature_unit, _given(a, h2o, co2, i)),
                         findings=a.findings())


def isobars(df: pd.DataFrame, P, T=None, *, T_C=None, T_K=None, points=21, pressure_unit="MPa",
            temperature_unit=None, fe3_over_fe_total=None, ignore=(), threads=0, progress=None,
            model=None) -> pd.DataFrame:
    """The isobars of each analysis' melt: for every pressure of P (a number
    or a list), `points` fluid compositions from pure H2O to pure CO2 and the
    dissolved H2O and CO2 saturated with each.  The table's H2O and CO2, if
    any, are not used (but by iacono-marziano-2012, which carries them).
    model: as for decompression_paths."""
    if not registry.is_default(model):
        return _published(isobars, _model_isobars, df, (P, T), model,
                          T_C=T_C, T_K=T_K, points=points, pressure_unit=pressure_unit,
                          temperature_unit=temperature_unit, fe3_over_fe_total=fe3_over_fe_total, ignore=ignore,
                          threads=threads, progress=progress)
    T, t_unit, temperature_unit = temperature_arguments(T, T_C, T_K, temperature_unit)
    check_units(pressure_unit, temperature_unit)
    a = Analyses(df, fe3_over_fe_total=fe3_over_fe_total, ignore=ignore, need_volatiles=False)
    t = a.temperature(T, temperature_unit, t_unit)
    melts = a.melts()
    pressures = _pressures_Pa(P, pressure_unit)
    if int(points) < 2:
        raise ValueError("an isobar has at least 2 points")

    def curves(i, stop):  # a few dozen points: not stopped
        return [r for p in pressures for r in _kemtrav.isobar(melts[i], p, float(t[0][i]), int(points), 1)]

    return _per_analysis(a, curves, threads, progress, "isobars",
                         lambda c, i: _curve_columns(c, pressure_unit, temperature_unit), "point", a.findings(t[0]))


def isopleths(df: pd.DataFrame, XH2O_fluid, T=None, *, T_C=None, T_K=None, pressures, pressure_unit="MPa",
              temperature_unit=None, fe3_over_fe_total=None, ignore=(), threads=0, progress=None,
              model=None) -> pd.DataFrame:
    """The isopleths of each analysis' melt: for every fluid H2O mole
    fraction of XH2O_fluid (a number or a list), the dissolved H2O and CO2
    saturated with that fluid at each of `pressures`.  model: as for
    decompression_paths."""
    if not registry.is_default(model):
        return _published(isopleths, _model_isopleths, df, (XH2O_fluid, T), model,
                          T_C=T_C, T_K=T_K, pressures=pressures,
                          pressure_unit=pressure_unit, temperature_unit=temperature_unit,
                          fe3_over_fe_total=fe3_over_fe_total, ignore=ignore, threads=threads, progress=progress)
    T, t_unit, temperature_unit = temperature_arguments(T, T_C, T_K, temperature_unit)
    check_units(pressure_unit, temperature_unit)
    a = Analyses(df, fe3_over_fe_total=fe3_over_fe_total, ignore=ignore, need_volatiles=False)
    t = a.temperature(T, temperature_unit, t_unit)
    melts = a.melts()
    ps = _pressures_Pa(pressures, pressure_unit)
    xs = [float(x) for x in np.atleast_1d(np.asarray(XH2O_fluid, dtype=float))]

    def curves(i, stop):  # a few dozen points: not stopped
        return [r for x in xs for r in _kemtrav.isopleth(melts[i], x, float(t[0][i]), ps, 1)]

    return _per_analysis(a, curves, threads, progress, "isopleths",
                         lambda c, i: _curve_columns(c, pressure_unit, temperature_unit), "point", a.findings(t[0]))


# The paths and curves of a published model.


def _model_path(a: Analyses, i: int, model, melt, stop, pressures, temperatures, h2o, co2, open_fraction,
                from_saturation=False) -> dict:
    """The steps of the path of analysis i as columns of the engine (see
    _kemtrav.model_path); a refused argument names the table's row."""
    try:
        return _kemtrav.model_path(model, melt, pressures, temperatures, h2o, co2, open_fraction,
                                   from_saturation=from_saturation, stop=stop)
    except ValueError as e:
        raise TableError(f"{place(a.df, a.df.index[i])}: {e}") from None


def _model_block(r: dict, pressure_unit, temperature_unit, incipient_first=False) -> tuple:
    """The block of one path of a published model for _model_long_table."""
    ps, ts = r["pressure_Pa"], r["temperature_K"]
    return (_model_state_columns(r, ps, ts, pressure_unit, temperature_unit, incipient_first and len(ps) > 0),
            r["warnings"], ps, ts, r["dropped"], r["h2o_set_to_zero"] | r["co2_set_to_zero"])


def _model_state_columns(r, pressures, temperatures, pressure_unit, temperature_unit, incipient_first=False) -> dict:
    """The columns of path steps; incipient_first: the first step is the
    melt saturated with no fluid yet, whose fluid composition is that of the
    incipient fluid (a later step without fluid has none)."""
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


def _model_curve_columns(r, pressures, temperatures, x, pressure_unit, temperature_unit) -> dict:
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


def _model_long_table(a: Analyses, model, blocks, counter, findings, threads) -> pd.DataFrame:
    """The blocks (columns, calibration warnings, pressures and temperatures
    in Pa and K, and for paths the notes of the totals set to 0 and whether
    each step has one) of every analysis after its identity columns, with
    `row`, the counter from 0, the coverage distance and the warnings."""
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
        set_to_zero = np.concatenate([b[5] if len(b) > 5 else np.zeros(len(b[2]), dtype=bool) for b in blocks])
        f.add("dropped", set_to_zero.tolist(), lambda i: notes[i])
    frames = _frames(a, keep, [b[0] for b in blocks], starts, counter, distance, f.column())
    out = (pd.concat(frames, ignore_index=True) if any(lengths) else
           pd.DataFrame(columns=keep + ["row", counter, "coverage_distance", "warnings"]))
    f.attach(out)
    # Whether each row lies inside the model's calibration ranges (no calibration warning), as the tables of
    # kemtrav.models keep it: the diagram draws the steps outside dashed.
    out.attrs["kemtrav_calibrated"] = {model: [not w for b in blocks for w in b[1]]}
    return out


def _stacked(function, df, args, kwargs, model) -> pd.DataFrame:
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


def _model_decompression_paths(df, T=None, P_start=None, *, model, T_C=None, T_K=None, pressures=None,
                               open_fraction=0.0, pressure_unit="MPa", temperature_unit=None, fe3_over_fe_total=None,
                               ignore=(), threads=0, progress=None) -> pd.DataFrame:
    """decompression_paths with a published model."""
    T, t_unit, temperature_unit = temperature_arguments(T, T_C, T_K, temperature_unit)
    check_units(pressure_unit, temperature_unit)
    a = models.analyses(df, fe3_over_fe_total, ignore)
    t = a.temperature(T, temperature_unit, t_unit)
    h2o, co2 = a.volatile_fractions()
    melts = models.oxide_matrix(a)
    from_saturation = pressures is None and P_start is None
    steps_of = None if from_saturation else _decompression_pressures(a, pressures, P_start, pressure_unit, None)

    def block(i, stop):
        args = (float(h2o[i]), float(co2[i]), float(open_fraction))
        if from_saturation:
            # The first step is the melt saturated with no fluid yet, and the steps below start from the contents.
            r = _model_path(a, i, model, melts[i:i + 1], stop, None, float(t[0][i]), *args, from_saturation=True)
        else:
            # No saturation pressure to start from: an empty path.
            steps = steps_of(i)
            ps = np.asarray(steps if steps is not None else [], dtype=float)
            r = _model_path(a, i, model, melts[i:i + 1], stop, ps, np.full(len(ps), float(t[0][i])), *args)
        return _model_block(r, pressure_unit, temperature_unit, from_saturation)

    blocks = _run([lambda stop, i=i: block(i, stop) for i in range(a.n)], threads, progress, "decompression paths")
    return _model_long_table(a, model, blocks, "step", a.findings(t[0]), threads)


def _model_temperature_paths(df, P=None, *, model, P_MPa=None, P_bar=None, temperatures, open_fraction=0.0,
                             pressure_unit=None, temperature_unit="C", fe3_over_fe_total=None, ignore=(), threads=0,
                             progress=None) -> pd.DataFrame:
    """temperature_paths with a published model."""
    P, p_unit, pressure_unit = pressure_arguments(P, P_MPa, P_bar, pressure_unit)
    check_units(pressure_unit, temperature_unit)
    a = models.analyses(df, fe3_over_fe_total, ignore)
    p = a.pressure(P, pressure_unit, p_unit)
    h2o, co2 = a.volatile_fractions()
    ts = np.array(_temperatures_K(temperatures, temperature_unit))
    melts = models.oxide_matrix(a)

    def block(i, stop):
        ps = np.full(len(ts), float(p[0][i]))
        r = _model_path(a, i, model, melts[i:i + 1], stop, ps, ts, float(h2o[i]), float(co2[i]),
                        float(open_fraction))
        return _model_block(r, pressure_unit, temperature_unit)

    blocks = _run([lambda stop, i=i: block(i, stop) for i in range(a.n)], threads, progress, "temperature paths")
    return _model_long_table(a, model, blocks, "step", a.findings(), threads)


def _model_curves(a, model, pressures, xs, pressure_unit, temperature_unit, t_K, threads, progress, desc):
    """The model's dissolved contents of every analysis at the (pressure,
    fluid composition) pairs given, as blocks of a long table."""
    carried = models.oxide_matrix(a, carried=True)

    def block(i):
        n = len(pressures)
        ts = np.full(n, float(t_K[i]))
        try:
            r = _kemtrav.model_dissolved_at_fluid_arrays(model, np.repeat(carried[i:i + 1], n, axis=0), pressures, ts,
                                                         xs, threads=1)  # one thread: the analyses have their own
        except ValueError as e:
            raise TableError(f"{place(a.df, a.df.index[i])}: {e}") from None
        return (_model_curve_columns(r, pressures, ts, xs, pressure_unit, temperature_unit), r["warnings"], pressures,
                ts)

    return _run([lambda stop, i=i: block(i) for i in range(a.n)], threads, progress, desc)


def _model_isobars(df, P, T=None, *, model, T_C=None, T_K=None, points=21, pressure_unit="MPa",
                   temperature_unit=None, fe3_over_fe_total=None, ignore=(), threads=0, progress=None) -> pd.DataFrame:
    """isobars with a published model: `points` fluid compositions evenly
    from pure H2O (XH2O_fluid 1) to pure CO2 (0)."""
    T, t_unit, temperature_unit = temperature_arguments(T, T_C, T_K, temperature_unit)
    check_units(pressure_unit, temperature_unit)
    a = models.analyses(df, fe3_over_fe_total, ignore, need_volatiles=False)
    t = a.temperature(T, temperature_unit, t_unit)
    pressures = _pressures_Pa(P, pressure_unit)
    if int(points) < 2:
        raise ValueError("an isobar has at least 2 points")
    x = np.linspace(1.0, 0.0, int(points))
    ps = np.repeat(np.asarray(pressures, dtype=float), len(x))
    xs = np.tile(x, len(pressures))
    blocks = _model_curves(a, model, ps, xs, pressure_unit, temperature_unit, t[0], threads, progress, "isobars")
    return _model_long_table(a, model, blocks, "point", a.findings(t[0]), threads)


def _model_isopleths(df, XH2O_fluid, T=None, *, model, T_C=None, T_K=None, pressures, pressure_unit="MPa",
                     temperature_unit=None, fe3_over_fe_total=None, ignore=(), threads=0,
                     progress=None) -> pd.DataFrame:
    """isopleths with a published model."""
    T, t_unit, temperature_unit = temperature_arguments(T, T_C, T_K, temperature_unit)
    check_units(pressure_unit, temperature_unit)
    a = models.analyses(df, fe3_over_fe_total, ignore, need_volatiles=False)
    t = a.temperature(T, temperature_unit, t_unit)
    p = np.asarray(_pressures_Pa(pressures, pressure_unit), dtype=float)
    x = np.array([float(v) for v in np.atleast_1d(np.asarray(XH2O_fluid, dtype=float))])
    ps = np.tile(p, len(x))
    xs = np.repeat(x, len(p))
    blocks = _model_curves(a, model, ps, xs, pressure_unit, temperature_unit, t[0], threads, progress, "isopleths")
    return _model_long_table(a, model, blocks, "point", a.findings(t[0]), threads)
