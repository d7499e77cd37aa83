"""Monte Carlo uncertainty of the saturation pressure of analyses.

Each analysis is drawn `draws` times: every oxide, H2O, CO2 and the
temperature with a normal error of the standard deviation given for its
column, absolute (in the column's unit) or relative ("5%" of the value).
Negative draws of an oxide, H2O or CO2 are set to 0 (the temperature is not
clipped).  The draws of an analysis come from its own random stream, fixed
by the seed and the analysis' position in the whole table, so that any part
of a table (a chunk, a partition on a cluster) gives the rows the whole
table gives.  The draws go to the library in batches of about 65,000
calculations (on `threads` threads, the GIL released); the result is the
table with the percentiles of the saturation pressure over the draws whose
status is ok, and the fraction of such draws.
"""

from __future__ import annotations

import numpy as np
import pandas as pd

from . import _kemtrav, checks, models
from .progress import progress_bar
from .tables import (OXIDES, PRESSURE_FACTORS, TEMPERATURE_UNITS, Analyses, TableError, _join, place,
                     temperature_arguments)

DEFAULT_PERCENTILES = (2.5, 16, 50, 84, 97.5)
# Calculations per batch of the library: large enough to keep every CPU
# busy, small enough for a progress bar that moves and bounded memory.
BATCH_CALCULATIONS = 65536
_OK = list(_kemtrav.STATUS_NAMES).index("ok")


def _percentile_name(q) -> str:
    return f"{float(q):g}"


def _standard_deviation(key, spec, values: np.ndarray) -> np.ndarray:
    """The standard deviation of each row: a number (absolute) or "x%" of the value."""
    if isinstance(spec, str):
        text = spec.strip()
        if not text.endswith("%"):
            raise TableError(f"{{{{sd:{key}={spec}}}}}: give a number or a percentage such as '5%'")
        try:
            fraction = float(text[:-1]) / 100.0
        except ValueError:
            raise TableError(f"{{{{sd:{key}={spec}}}}} is not a percentage") from None
        sd = np.abs(values) * fraction
    else:
        sd = np.full(values.shape, float(spec))
    if not np.all(np.isfinite(sd)) or np.any(sd < 0):
        raise TableError(f"{{{{sd:{key}={spec}}}}}: a standard deviation is finite and not negative")
    return sd


def draw_entropy(seed):
    """The entropy of the random streams: that of the seed (an int, a
    sequence of ints, or a numpy SeedSequence), or fresh entropy for None."""
    if isinstance(seed, np.random.SeedSequence):
        return seed.entropy
    return np.random.SeedSequence(seed).entropy


def monte_carlo_saturation_pressure(df: pd.DataFrame, T=None, *, T_C=None, T_K=None, sd=None, draws=1000, seed=None,
                                    percentiles=DEFAULT_PERCENTILES, temperature_unit=None,
                                    pressure_unit="MPa", fe3_over_fe_total=None, ignore=(),
                                    threads=0, first_row=0, progress=None, model=None) -> pd.DataFrame:
    """Percentiles of the saturation pressure of each analysis under normal
    errors of its oxides, H2O (wt %), CO2 (ppm) and temperature.

    sd: standard deviation per column, e.g. {"SiO2": 0.5, "H2O": "5%",
    "CO2": "10%", "T": 20}: a number in the column's unit (T in the unit of
    temperature_unit) or a percentage of each value; columns not named have
    none.  Names in any case; total iron is "FeOT" (or the table's name).
    Draws below 0 of an oxide, H2O or CO2 are set to 0.
    seed: an int (or None for fresh entropy); the same seed, the same
    result, whatever the threads.  The draws of the analysis in row i are
    those of position first_row + i: a part of a table starting at row k of
    the whole, given first_row=k, gives the whole table's rows.
    progress: a progress bar on standard error (True, False; None: when
    standard error is a terminal and the run is long).
    Returns the table with P_MPa_p2.5 ... (one column per percentile, of
    the draws whose status is ok), ok_fraction and warnings (those of the
    inputs, and a column whose draws were set to 0 for more than 2.5 % of
    an analysis' draws).
    model: the library's own (default), a published model by name (its
    P2O5 is drawn too, after the other oxides; its calibration warnings at
    the analysis as given join the warnings), a list of names or "all"
    (one column set per model, see kemtrav.models).
    """
    published = not models.is_default(model)
    if published and models.several(model):
        return models.each_model(monte_carlo_saturation_pressure, df, (T,), dict(
            T_C=T_C, T_K=T_K, sd=sd, draws=draws, seed=seed, percentiles=percentiles,
            temperature_unit=temperature_unit, pressure_unit=pressure_unit, fe3_over_fe_total=fe3_over_fe_total,
            ignore=ignore, threads=threads, first_row=first_row, progress=progress), model)
    model_name = models.names(model)[0]
    T, t_unit, temperature_unit = temperature_arguments(T, T_C, T_K, temperature_unit)
    if pressure_unit not in PRESSURE_FACTORS:
        raise ValueError(f"pressure_unit must be 'MPa' or 'bar', not {pressure_unit!r}")
    if temperature_unit not in TEMPERATURE_UNITS:
        raise ValueError(f"temperature_unit must be 'C' or 'K', not {temperature_unit!r}")
    draws = int(draws)
    if draws < 1:
        raise ValueError("draws must be at least 1")
    first_row = int(first_row)
    if first_row < 0:
        raise ValueError("first_row is a position, 0 or more")
    qs = [float(q) for q in percentiles]
    if any(not 0 <= q <= 100 for q in qs):
        raise ValueError("percentiles are between 0 and 100")
    a = Analyses(df, fe3_over_fe_total=fe3_over_fe_total, ignore=ignore,
                 extra_oxides=models.EXTRA_OXIDES if published else ())
    t = a.temperature(T, temperature_unit, t_unit)
    n = a.n

    # The columns that are drawn, in a fixed order (the draws depend on it):
    # the oxides in the model's order (FeOT in the FeO place, no Fe2O3 with
    # total iron), H2O, CO2, T.
    ox_drawn = [k for k, ox in enumerate(OXIDES) if not (a.total_iron and ox == "Fe2O3")]
    oxides = ["FeOT" if (a.total_iron and OXIDES[k] == "FeO") else OXIDES[k] for k in ox_drawn]
    extra = list(models.EXTRA_OXIDES) if published else []
    drawn = oxides + extra + ["H2O", "CO2", "T"]
    lookup = {name.lower(): name for name in drawn}
    lookup.update({str(column).strip().lower(): name for name, column in a.columns.items() if name in lookup})
    lookup.update({"t_c": "T", "t_k": "T"})
    sds = {}
    for key, spec in (sd or {}).items():
        name = lookup.get(str(key).strip().lower())
        if name is None:
            raise TableError(f"{{{{sd:{key}}}}}: {key!r} is none of the columns drawn ({' '.join(drawn)})")
        if name in sds:
            raise TableError(f"{{{{sd:{key}}}}}: two standard deviations for {name}")
        base = t[1] if name == "T" else a.values[name]
        sds[name] = _standard_deviation(key, spec, base)

    # Every row's means and standard deviations, columns in the drawn order;
    # temperatures in K (a degree is the same step in C and K).
    means = np.column_stack([a.oxide_matrix()[:, ox_drawn]] + [a.values.get(ox, np.zeros(n)) for ox in extra]
                            + [a.values["H2O"], a.values["CO2"], t[0]])
    sigmas = np.column_stack([sds.get(column, np.zeros(n)) for column in drawn])
    h2o = len(oxides) + len(extra)
    co2, temperature = h2o + 1, h2o + 2
    fe3 = a.iron()["fe3_over_fe_total"]
    entropy = draw_entropy(seed)

    factor = PRESSURE_FACTORS[pressure_unit]
    table = np.full((n, len(qs)), np.nan)
    ok_fraction = np.zeros(n)
    clipped = np.zeros((n, len(drawn) - 1))  # the share of each row's draws below 0, per column but T
    per_batch = max(1, BATCH_CALCULATIONS // draws)
    with progress_bar(progress, total=n * draws, unit="draw", desc="Monte Carlo") as bar:
        for start in range(0, n, per_batch):
            rows = range(start, min(n, start + per_batch))
            x = np.empty((len(rows), draws, len(drawn)))
            for j, i in enumerate(rows):
                stream = np.random.Generator(np.random.PCG64(
                    np.random.SeedSequence(entropy, spawn_key=(first_row + i,))))
                z = stream.standard_normal((len(drawn), draws))
                x[j] = (means[i][:, None] + sigmas[i][:, None] * z).T
            clipped[rows.start:rows.stop] = (x[:, :, :-1] < 0.0).mean(axis=1)
            x[:, :, :-1] = np.maximum(x[:, :, :-1], 0.0)  # every column but T
            calcs = x.reshape(len(rows) * draws, len(drawn))
            ox = np.zeros((calcs.shape[0], len(OXIDES)))
            ox[:, ox_drawn] = calcs[:, :len(ox_drawn)]
            try:
                if published:
                    melts = np.zeros((calcs.shape[0], len(models.MODEL_OXIDES)))
                    melts[:, :len(OXIDES)] = ox
                    melts[:, len(OXIDES):] = calcs[:, len(ox_drawn):h2o]
                    if a.total_iron:
                        models.split_iron(melts, np.repeat(fe3[rows.start:rows.stop], draws))
                    r = _kemtrav.model_saturation_pressure_arrays(
                        model_name, melts, calcs[:, temperature], calcs[:, h2o] / 100.0, calcs[:, co2] / 1e6,
                        threads=threads)
                    good_draws = r["outcome"] == models.OK
                else:
                    r = _kemtrav.saturation_pressure_arrays(
                        ox, calcs[:, temperature], calcs[:, h2o] / 100.0, calcs[:, co2] / 1e6,
                        total_iron=a.total_iron,
                        fe3_over_fe_total=np.repeat(fe3[rows.start:rows.stop], draws) if a.total_iron else fe3,
                        messages=False, threads=threads)
                    good_draws = r["status"] == _OK
            except ValueError as e:
                raise ValueError(f"{place(df, df.index[rows.start])} .. {place(df, df.index[rows.stop - 1])}: "
                                 f"{e}") from None
            pressure = (r["pressure_Pa"] / factor).reshape(len(rows), draws)
            ok = good_draws.reshape(len(rows), draws)
            for j, i in enumerate(rows):
                good = pressure[j, ok[j]]
                if good.size:
                    table[i] = np.percentile(good, qs)
            ok_fraction[rows.start:rows.stop] = ok.mean(axis=1)
            bar.update(len(rows) * draws)

    cols = {f"P_{pressure_unit}_p{_percentile_name(q)}": table[:, k] for k, q in enumerate(qs)}
    cols["ok_fraction"] = ok_fraction
    findings = a.findings(t[0])
    over = clipped > checks.CLIPPED_SHARE
    findings.add("clipped", over.any(axis=1), lambda i: "; ".join(
        f"{drawn[k]} set to 0 in {clipped[i, k] * 100:.3g} % of draws" for k in np.flatnonzero(over[i])))
    if published:
        models.calibration_findings(findings, a, model_name, t[0], threads)
    return _join(df, cols, findings)
