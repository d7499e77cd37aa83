"""Monte Carlo uncertainty of the saturation pressure of analyses.

Each analysis is drawn `draws` times: every oxide, H2O, CO2 and the
temperature with a normal error of the standard deviation given for its
column, absolute (in the column's unit) or relative ("5%" of the value).
Negative draws of an oxide, H2O or CO2 are set to 0 (the temperature is not
clipped).  The draws of an analysis come from its own random stream, fixed
by the seed and the analysis' position in the whole table, so that any part
of a table (a chunk, a partition on a cluster) gives the rows the whole
table gives.  The draws go to the library in chunks of at most 32,768
calculations, each of a fraction of a second (on `threads` threads, the GIL
released), so that memory stays bounded and Ctrl-C stops a run promptly;
the chunks do not change the draws.  The result is the table with the
percentiles of the saturation pressure over the draws whose status is ok
(exact: the pressures of one analysis' draws are kept, 8 bytes each, up to
MAX_DRAWS draws per analysis), and the fraction of such draws.
"""

from __future__ import annotations

import numpy as np
import pandas as pd

from . import calculations, checks, columns, registry, units
from .chunks import timed_chunks
from .progress import progress_bar
from .tables import (ERROR_SUFFIX, OXIDES, Analyses, TableError, calibration_findings, check_units, each_model,
                     is_error_column, join, known_names, number_column, place, quoted, read_header,
                     temperature_arguments)

DEFAULT_PERCENTILES = (2.5, 16, 50, 84, 97.5)
# Calculations at most per call of the library: enough to keep every CPU
# busy, few enough for bounded memory (the calls are also bounded in time,
# so that Ctrl-C stops a run promptly and a progress bar moves).
BATCH_CALCULATIONS = 32768
# Draws of one analysis whose deviates are drawn in one piece; the deviates
# of more draws are drawn a column at a time, in pieces of this many.
DEVIATE_PIECE = 65536
# Draws at most per analysis.  The percentiles are exact, over the pressures
# of all the analysis' draws whose status is ok, which are kept as 8-byte
# numbers: at most 80 MB.
MAX_DRAWS = 10_000_000


class _Deviates:
    """The standard normal deviates of one analysis, the array (columns,
    draws) its stream gives in one call, handed out a piece of draws at a
    time (in order, every column's deviates of the draws d0..d1) in memory
    bounded whatever the number of draws."""

    def __init__(self, entropy, position: int, columns: int, draws: int):
        stream = np.random.Generator(np.random.PCG64(np.random.SeedSequence(entropy, spawn_key=(position,))))
        self.whole = None
        if draws <= DEVIATE_PIECE:
            self.whole = stream.standard_normal((columns, draws))
            return
        # The stream holds the deviates of column 0 for every draw, then those
        # of column 1, ...: one pass over it (in pieces, nothing kept) finds the
        # state at the start of each column, and a generator per column then
        # draws its deviates piece by piece as the one call would have.
        self.columns = []
        for c in range(columns):
            self.columns.append(np.random.Generator(np.random.PCG64()))
            self.columns[-1].bit_generator.state = stream.bit_generator.state
            if c + 1 < columns:
                for d in range(0, draws, DEVIATE_PIECE):
                    stream.standard_normal(min(DEVIATE_PIECE, draws - d))

    def take(self, d0: int, d1: int) -> np.ndarray:
        """The deviates of draws d0..d1 (following those taken before), shape (columns, d1 - d0)."""
        if self.whole is not None:
            return self.whole[:, d0:d1]
        return np.stack([g.standard_normal(d1 - d0) for g in self.columns])


def _standard_deviation(key, spec, values: np.ndarray, a: Analyses = None, name=None) -> np.ndarray:
    """The standard deviation of each row: a number (absolute), "x%" of the
    value, or the name of a column of the table holding each row's (see
    _error_columns)."""
    from_column = isinstance(spec, str) and a is not None and not spec.strip().endswith("%")
    if from_column:
        column = _column_named(a.df, spec)
        if column is None:
            raise TableError(f"{{{{sd:{key}={spec}}}}}: give a number or a percentage such as '5%', or the name "
                             "of a column of the table holding each row's standard deviation")
        sd = _column_sd(a, name, column)
    elif isinstance(spec, str):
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
        i = int(np.argmax(~(np.isfinite(sd) & (sd >= 0))))
        where = f"{place(a.df, a.df.index[i])}: " if from_column else ""
        raise TableError(f"{where}{{{{sd:{key}={spec}}}}}: a standard deviation is finite and not negative")
    return sd


def _column_named(df: pd.DataFrame, name: str):
    """The column of df headed `name` (also in another case), or None."""
    wanted = str(name).strip()
    found = [c for c in df.columns if str(c).strip() == wanted]
    found = found or [c for c in df.columns if str(c).strip().lower() == wanted.lower()]
    return found[0] if len(found) == 1 else None


# A column of errors of two standard deviations: H2O (2σ), CO2_2sd.
_TWO_SIGMA = ("2sd", "2sigma", "2σ", "2 sd", "2 sigma", "2 σ")


def _column_sd(a: Analyses, name: str, column) -> np.ndarray:
    """Each row's standard deviation of the drawn column `name` from a column
    of the table: in the unit of its header's (CO2_ppm_err: ppm; CO2 (wt%)
    err: wt %), else of the column of values; a column of 2σ errors halved."""
    numbers = number_column(a.df, column)
    lower = str(column).strip().lower()
    factor = a.factors.get(name, 1.0)
    found = ERROR_SUFFIX.fullmatch(lower)
    if found:
        base = found.group("name").strip()
        if base not in known_names():
            try:
                factor = read_header(base, known_names())[1] or factor
            except TableError:
                pass
    sd = numbers if factor == 1.0 else numbers * factor
    if lower.rstrip(")]").replace("(", " ").replace("[", " ").replace("_", " ").strip().endswith(_TWO_SIGMA):
        sd = sd / 2.0
    return sd


def _error_columns(a: Analyses, lookup: dict) -> dict:
    """The drawn column -> the column of the table of its errors (SiO2_err,
    CO2_ppm_err, H2O (1σ), Fe3+/FeT_err, T_C_err), for sd_columns=True."""
    known = known_names()
    found = {}
    for column in a.df.columns:
        lower = str(column).strip().lower()
        if not is_error_column(lower, known) and not (lower.startswith(("t_c", "t_k")) and lower[3:4] in "_ ("):
            continue
        match = ERROR_SUFFIX.fullmatch(lower)
        if not match:
            continue
        base = match.group("name").strip()
        try:
            canonical = read_header(base, known)[0] if base not in ("t_c", "t_k") else "T"
        except TableError:
            continue
        name = lookup.get(str(canonical).lower()) if canonical else None
        if name is None:
            continue
        if name in found:
            raise TableError(f"columns {quoted(found[name])} and {quoted(column)} both give the errors of {name}")
        found[name] = column
    return found


def draw_entropy(seed):
    """The entropy of the random streams: that of the seed (an int, a
    sequence of ints, or a numpy SeedSequence), or fresh entropy for None."""
    if isinstance(seed, np.random.SeedSequence):
        return seed.entropy
    return np.random.SeedSequence(seed).entropy


def monte_carlo_saturation_pressure(df: pd.DataFrame, T=None, *, T_C=None, T_K=None, sd=None, draws=1000, seed=None,
                                    percentiles=DEFAULT_PERCENTILES, temperature_unit=None,
                                    pressure_unit="MPa", fe3_over_fe_total=None, ignore=(),
                                    threads=0, first_row=0, progress=None, model=None,
                                    sd_columns=False) -> pd.DataFrame:
    """Percentiles of the saturation pressure of each analysis under normal
    errors of its oxides, H2O (wt %), CO2 (ppm) and temperature.

    sd: standard deviation per column, e.g. {"SiO2": 0.5, "H2O": "5%",
    "CO2": "10%", "T": 20}: a number in the column's unit (T in the unit of
    temperature_unit), a percentage of each value, or the name of a column
    of the table holding each row's ("CO2_ppm_err"; in the unit its header
    names, else that of the column of values; a column of 2σ errors, "H2O
    (2σ)", is halved); columns not named have none.  Names in any case;
    total iron is "FeOT" (or the table's name); with total iron, Fe3+/FeT
    ("Fe3_FeT") may have one too, drawn after every other column (so that
    the other columns' draws stay those without it) and kept within 0..1.
    sd_columns: take every column of errors of the table (SiO2_err,
    CO2_ppm_err, H2O (1σ), Fe3+/FeT_err, T_C_err) as the standard
    deviations of its column.
    Draws below 0 of an oxide, H2O or CO2 are set to 0.
    seed: an int (or None for fresh entropy); the same seed, the same
    result, whatever the threads.  The draws of the analysis in row i are
    those of position first_row + i: a part of a table starting at row k of
    the whole, given first_row=k, gives the whole table's rows (a table of
    some samples from kemtrav.tables.select_samples: first_row plus each
    row's position in the table they were selected from).
    progress: a progress bar on standard error (True, False; None: when
    standard error is a terminal and the run is long).
    Returns the table with P_MPa_nominal (the saturation pressure without
    errors, as saturation_pressure gives it), P_MPa_p2.5 ... (one column per
    percentile, of the draws whose status is ok), ok_fraction and warnings
    (those of the inputs, and a column whose draws were set to 0 for more
    than 2.5 % of an analysis' draws).
    model: the library's own (default), a published model by name (its
    P2O5 is drawn too, after the other oxides; its calibration warnings at
    the analysis as given join the warnings), a list of names or "all"
    (one column set per model, see kemtrav.models).
    """
    published = not registry.is_default(model)
    if published and registry.several(model):
        return each_model(monte_carlo_saturation_pressure, df, (T,), dict(
            T_C=T_C, T_K=T_K, sd=sd, draws=draws, seed=seed, percentiles=percentiles,
            temperature_unit=temperature_unit, pressure_unit=pressure_unit, fe3_over_fe_total=fe3_over_fe_total,
            ignore=ignore, threads=threads, first_row=first_row, progress=progress, sd_columns=sd_columns), model)
    model_name = registry.names(model)[0]
    T, t_unit, temperature_unit = temperature_arguments(T, T_C, T_K, temperature_unit)
    check_units(pressure_unit, temperature_unit)
    draws = int(draws)
    if draws < 1:
        raise ValueError("draws must be at least 1")
    if draws > MAX_DRAWS:
        raise ValueError(f"draws = {draws}: at most {MAX_DRAWS} per analysis (the percentiles are exact, over the "
                         f"pressures of all its draws kept in memory, 8 bytes each)")
    first_row = int(first_row)
    if first_row < 0:
        raise ValueError("first_row is a position, 0 or more")
    qs = [float(q) for q in percentiles]
    if any(not 0 <= q <= 100 for q in qs):
        raise ValueError("percentiles are between 0 and 100")
    a = Analyses(df, fe3_over_fe_total=fe3_over_fe_total, ignore=ignore,
                 extra_oxides=registry.EXTRA_OXIDES if published else ())
    t = a.temperature(T, temperature_unit, t_unit)
    n = a.n

    # The columns that are drawn, in a fixed order (the draws depend on it):
    # the oxides in the model's order (FeOT in the FeO place, no Fe2O3 with
    # total iron), H2O, CO2, T.
    ox_drawn = [k for k, ox in enumerate(OXIDES) if not (a.total_iron and ox == "Fe2O3")]
    oxides = ["FeOT" if (a.total_iron and OXIDES[k] == "FeO") else OXIDES[k] for k in ox_drawn]
    extra = list(registry.EXTRA_OXIDES) if published else []
    drawn = oxides + extra + ["H2O", "CO2", "T"]
    lookup = {name.lower(): name for name in drawn + ["Fe3_FeT"]}
    lookup.update({str(column).strip().lower(): name for name, column in a.columns.items() if name in lookup})
    lookup.update({"t_c": "T", "t_k": "T", "fe3+/fet": "Fe3_FeT", "fe3_over_fe_total": "Fe3_FeT"})
    given = list((sd or {}).items())
    if sd_columns:
        given += [(name, column) for name, column in _error_columns(a, lookup).items()]
    sds = {}
    for key, spec in given:
        name = lookup.get(str(key).strip().lower())
        if name is None:
            raise TableError(f"{{{{sd:{key}}}}}: {key!r} is none of the columns drawn ({' '.join(drawn)}"
                             f"{', Fe3_FeT' if a.total_iron else ''})")
        if name == "Fe3_FeT" and not a.total_iron:
            raise TableError(f"{{{{sd:{key}}}}}: Fe3_FeT is drawn with total iron (FeOT) only; the table gives "
                             "Fe2O3 and FeO: give their errors")
        if name in sds:
            raise TableError(f"{{{{sd:{key}}}}}: two standard deviations for {name}")
        base = t[1] if name == "T" else a.values[name]
        sds[name] = _standard_deviation(key, spec, base, a, name)
    # Fe3+/FeT drawn last, after T: the deviates of the other columns are those without it.
    if "Fe3_FeT" in sds:
        drawn = drawn + ["Fe3_FeT"]

    # Every row's means and standard deviations, columns in the drawn order;
    # temperatures in K (a degree is the same step in C and K).
    means = np.column_stack([a.oxide_matrix()[:, ox_drawn]] + [a.values.get(ox, np.zeros(n)) for ox in extra]
                            + [a.values["H2O"], a.values["CO2"], t[0]]
                            + ([a.values["Fe3_FeT"]] if "Fe3_FeT" in drawn else []))
    sigmas = np.column_stack([sds.get(column, np.zeros(n)) for column in drawn])
    h2o = len(oxides) + len(extra)
    co2, temperature = h2o + 1, h2o + 2
    ferric = temperature + 1 if "Fe3_FeT" in drawn else None
    clip = [k for k in range(len(drawn)) if k != temperature]  # the columns clipped: every one but T
    fe3 = a.iron()["fe3_over_fe_total"]
    entropy = draw_entropy(seed)
    # The position of each analysis in the whole table (a table of some samples of one: their positions there).
    positions = df.attrs.get("kemtrav_positions") or range(n)
    if len(positions) != n:
        positions = range(n)

    # The pressures of the draws are in the unit of the nominal column's.
    nominal_name = columns.names("monte_carlo", pressure_unit)[0]
    table = np.full((n, len(qs)), np.nan)
    ok_fraction = np.zeros(n)
    clipped = np.zeros((n, len(clip)))  # the share of each row's draws below 0 (Fe3+/FeT: or above 1), per column
    total = n * draws
    # The analysis whose draws are under way: its deviates, and the pressures
    # of its draws whose status is ok so far.
    current, deviates, good, count = -1, None, None, 0
    with progress_bar(progress, total=total, unit="draw", desc="Monte Carlo") as bar:
        for g0, g1 in timed_chunks(total, most=BATCH_CALCULATIONS):
            # The chunk's calculations: draws d0 <= d < d1 of the analyses `rows`.
            rows = range(g0 // draws, (g1 - 1) // draws + 1)
            spans = [(max(g0 - i * draws, 0), min(g1 - i * draws, draws)) for i in rows]
            x = np.empty((g1 - g0, len(drawn)))
            at = 0
            for i, (d0, d1) in zip(rows, spans):
                if i != current:
                    current, deviates = i, _Deviates(entropy, first_row + positions[i], len(drawn), draws)
                z = deviates.take(d0, d1)
                if d1 == draws:
                    deviates = None  # all taken
                x[at:at + d1 - d0] = (means[i][:, None] + sigmas[i][:, None] * z).T
                part = x[at:at + d1 - d0]
                if ferric is None:
                    clipped[i] += (part[:, :-1] < 0.0).sum(axis=0) / draws
                else:
                    outside = part[:, clip] < 0.0
                    outside[:, -1] |= part[:, ferric] > 1.0
                    clipped[i] += outside.sum(axis=0) / draws
                at += d1 - d0
            if ferric is None:
                x[:, :-1] = np.maximum(x[:, :-1], 0.0)  # every column but T
            else:
                x[:, clip] = np.maximum(x[:, clip], 0.0)
                x[:, ferric] = np.minimum(x[:, ferric], 1.0)
            ox = np.zeros((x.shape[0], len(OXIDES)))
            ox[:, ox_drawn] = x[:, :len(ox_drawn)]
            # Fe3+/FeT of every draw (of its analysis).
            fe3_draws = np.repeat(fe3[rows.start:rows.stop], [d1 - d0 for d0, d1 in spans]) if a.total_iron else fe3
            if ferric is not None:
                fe3_draws = x[:, ferric].copy()
            try:
                r = calculations.saturation_pressure(
                    ox, x[:, temperature], x[:, h2o] / units.WT_PERCENT, x[:, co2] / units.PPM, model=model_name,
                    total_iron=a.total_iron, fe3_over_fe_total=fe3_draws, further=x[:, len(ox_drawn):h2o],
                    messages=False, threads=threads)
            except ValueError as e:
                raise ValueError(f"{place(df, df.index[rows.start])} .. {place(df, df.index[rows.stop - 1])}: "
                                 f"{e}") from None
            ok = calculations.ok(model_name, r)
            pressure = columns.convert(nominal_name, r["pressure_Pa"])
            at = 0
            for i, (d0, d1) in zip(rows, spans):
                if d0 == 0:
                    good, count = np.empty(draws), 0
                kept = pressure[at:at + d1 - d0][ok[at:at + d1 - d0]]
                good[count:count + kept.size] = kept
                count += kept.size
                at += d1 - d0
                if d1 == draws:
                    # The analysis' last draw: the percentiles over all its draws, the stored pressures
                    # reordered in place (the same numbers as over a copy).
                    if count:
                        table[i] = np.percentile(good[:count], qs, overwrite_input=True)
                    ok_fraction[i] = count / draws
                    good = None
            bar.update(g1 - g0)

    # The nominal saturation pressure (no errors), the one `saturation_pressure`
    # gives, beside the percentiles.
    nominal = a.calculate(calculations.saturation_pressure, t[0], *a.volatile_fractions(), model=model_name,
                          messages=False, threads=threads)
    cols = {nominal_name: columns.form(nominal_name, nominal)}
    cols.update({columns.percentile(pressure_unit, q): table[:, k] for k, q in enumerate(qs)})
    cols["ok_fraction"] = ok_fraction
    findings = a.findings(t[0])
    over = clipped > checks.CLIPPED_SHARE
    clipped_names = [drawn[k] for k in clip]
    findings.add("clipped", over.any(axis=1), lambda i: "; ".join(
        f"{clipped_names[k]} set to {'0 or 1' if clipped_names[k] == 'Fe3_FeT' else '0'} in "
        f"{clipped[i, k] * 100:.3g} % of draws" for k in np.flatnonzero(over[i])))
    if published:
        calibration_findings(findings, a, model_name, t[0], threads)
    return join(df, cols, findings)
