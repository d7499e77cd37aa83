"""The warnings of result tables: inputs that are most likely a mistake of
unit, and results a user should not take as they stand.

Every result table has a column `warnings`: "" for a row with nothing to
say, else one short text per finding, joined with "; ".  Each finding is of
a kind (KINDS); the tables keep the number of rows of each kind in
`table.attrs["kemtrav_findings"]`, which the command line prints as one line
per kind on standard error ("3 of 8 rows: CO2 below 5 ppm ...").

The thresholds, and why:
- CO2 above 0 and below 5 ppm: below the detection limits of the infrared
  and ion-probe analyses of glasses (tens of ppm), and no experiment holds
  less than 20 ppm; a CO2 column in wt % (0.08 for 800 ppm) gives such values.
- CO2 above 30000 ppm (3 wt %): more than any experiment (28500 ppm); a
  column in ppm under a header that says wt % gives such values.
- H2O below 0.1 wt % on every row that has H2O: a column of weight fractions
  (0.025 for 2.5 wt %).  Judged over the table, since a single degassed glass
  or a CO2-only experiment may hold less than 0.1 wt % (26 experiments do).
- H2O above 15 wt %: more than any experiment (12.1 wt %).
- Temperature above 1400 degrees C (1673.15 K): hotter than erupted magmas
  (basalts erupt below about 1250 degrees C) and than all but 2 of the 578
  experiments; a temperature in K given as degrees C lies above it for every
  melt hotter than 1127 degrees C, so a basalt's 1473 K typed as 1473 is
  caught.  (The library's own warning is at the experiments' end, 1773.15 K:
  it judges the range tested, not the unit.)
- Temperature below 550 degrees C (823.15 K): below every experiment (825 K);
  a temperature in degrees C given as K lies there for every melt colder
  than 823 degrees C.  A temperature in degrees C ending in .15 (1473.15) is
  one converted from K.
- Oxide total, anhydrous as given (total iron as given), outside 90-102 wt %:
  an analysis of a glass with up to ~8 wt % H2O and CO2 by difference totals
  90 or more, a good one no more than 102; the model renormalises the oxides,
  so a missing or doubled oxide, or oxides in another unit, would pass unsaid.
- Temperature more than 100 K (kemtrav.coverage.CLASS_MARGIN_K) outside
  the temperatures of the experiments on melts of its composition class
  (the class of the nearest experiment in composition, kemtrav.coverage),
  where its number read in the other unit (a number given in K read as
  degrees C, in degrees C read as K) lies inside them: a basalt's 1150
  typed into a T_K column is 877 degrees C, 168 K below the coldest
  experiment on a basalt (1044.85 degrees C), and 1150 degrees C lies
  among them.  A temperature far outside that no unit explains (a basalt
  at 900 degrees C given as such) is left to the coverage distance.
- Pressure above 1000 MPa: above every experiment.
- Coverage distance above the threshold of kemtrav.coverage (2.11): far
  from every published experiment in composition, temperature and pressure.
- A status named ok_... (a result with a qualification), and a volatile
  dropped by the model's absent threshold (a status ok_..._dropped... or a
  result field *_dropped), when the library reports them.  Not the result of
  the solver's second route (ok_after_fallback): it solves the model's
  equations as the first route's results do, and which route gave it is a
  diagnostic, in the status column (DIAGNOSTIC_STATUSES).
- Monte Carlo: a column whose draws fell below 0 (and were set to 0) for
  more than 2.5 % of an analysis' draws: then the percentiles from 2.5 up are
  no longer those of the errors given (2.5 is the lowest default percentile);
  an absolute standard deviation where a percentage was meant does this.
"""

from __future__ import annotations

import functools

import numpy as np

from . import _kemtrav, coverage, units

LEAST_CO2_PPM = 5.0
MOST_CO2_PPM = 30000.0
LEAST_H2O_WT = 0.1
MOST_H2O_WT = 15.0
LEAST_TOTAL_WT, MOST_TOTAL_WT = 90.0, 102.0
MIN_TEMPERATURE_K = _kemtrav.TESTED_MIN_TEMPERATURE_K
MAX_TEMPERATURE_K = 1673.15  # 1400 degrees C: see above
MAX_PRESSURE_PA = _kemtrav.TESTED_MAX_PRESSURE_PA
CLIPPED_SHARE = 0.025

# Kind -> the one-line summary of the kind (after "k of n rows: ") and what
# the command line adds to it.
KINDS = {
    "co2_low": ("CO2 below 5 ppm — is the CO2 column in wt%? (it is read as ppm; a header 'CO2 (wt%)' reads wt%)",
                ""),
    "co2_high": ("CO2 above 30000 ppm (3 wt%), more than any published experiment — is the CO2 column's unit right?",
                 ""),
    "h2o_low": ("H2O below 0.1 wt% on every row — is the H2O column a weight fraction? (it is read as wt%: 2.5, "
                "not 0.025)", ""),
    "h2o_high": ("H2O above 15 wt%, more than any published experiment — is the H2O column's unit right?", ""),
    "t_high": ("temperature above 1400 °C, hotter than erupted magmas and all but 2 published experiments — a "
               "temperature in K given as °C?",
               " (give a temperature in K with --T-K)"),
    "t_low": ("temperature below 550 °C, colder than every published experiment — a temperature in °C given as K?",
              " (give a temperature in °C with --T-C)"),
    "t_kelvin_like": ("temperature in °C ending in .15, as a temperature in K converted from °C does — is it in K?",
                      " (give a temperature in K with --T-K)"),
    "t_class": ("temperature more than 100 K outside the temperatures of the published experiments on melts of its "
                "composition class — a temperature in °C given as K, or in K given as °C?",
                " (give a temperature in °C with --T-C, in K with --T-K)"),
    "total": ("oxide total (anhydrous, as given) outside 90–102 wt% — an oxide missing or doubled, or not in wt%? "
              "(the model renormalises it to 100)", ""),
    "p_high": ("pressure above 1000 MPa, the highest of the published experiments", ""),
    "coverage": ("melt and conditions far from every published experiment (coverage_distance above the "
                 "distance of 95 % of the experiments from those on other melts)", ""),
    "qualified": ("result whose status qualifies ok (see the library's statuses)", ""),
    "dropped": ("a volatile below the model's absent threshold dropped from the calculation", ""),
    "result": ("values no magma can have, or a viscosity its law does not give: NaN (see the row's warnings)", ""),
    "calibration": ("outside the model's calibration ranges (see the row's warnings)", ""),
    # The text names the columns (Findings.note): "P2O5, Cr2O3 left out: the model has no term for them".
    "left_out": ("a component left out of the model, which has no term for it", ""),
    "other_volatile": ("a volatile left out by a model of the other volatile alone (see the row's warnings)", ""),
    "clipped": (f"draws below 0 set to 0 for more than {CLIPPED_SHARE * 100:g} % of the draws of a column — an "
                "absolute standard deviation where a percentage was meant?", " (--sd H2O=5% is 5 % of the value)"),
}
# Statuses of the library that are a solution like ok, told apart only as a
# diagnostic (the status column): no finding.
DIAGNOSTIC_STATUSES = frozenset({"ok_after_fallback"})


class Findings:
    """The findings of the rows of a table: kind, rows, one text per row."""

    def __init__(self, n: int, word="rows"):
        self.n = n
        self.word = word
        self.items = []
        self.of_analyses = {}  # kind -> (analyses with it, analyses): the findings repeat() took in
        self.notes = {}  # kind -> the summary's text of a finding said once for the table, not on its rows

    def add(self, kind: str, mask, text) -> None:
        """Findings of one kind on the rows of `mask`; text: one text for all
        of them, or a function of the row's position."""
        mask = np.asarray(mask, dtype=bool)
        if not mask.any():
            return
        rows = np.flatnonzero(mask)
        if rows.size:
            self.items.append((kind, rows, [text(int(i)) for i in rows] if callable(text) else [text] * rows.size))

    def note(self, kind: str, mask, text: str) -> None:
        """A finding about the rows of `mask` said once, in the table's
        summary (text), and not in the rows' warnings."""
        rows = np.flatnonzero(np.asarray(mask, dtype=bool))
        if rows.size:
            self.items.append((kind, rows, [None] * rows.size))
            self.notes[kind] = text

    def repeat(self, other: "Findings", starts) -> None:
        """The findings of another table whose row i is our rows
        starts[i] .. starts[i + 1] - 1 (starts: n + 1 positions)."""
        for kind, count in other.counts().items():
            self.of_analyses[kind] = (count, other.n)
        self.notes.update(other.notes)
        for kind, rows, texts in other.items:
            mine = [np.arange(starts[r], starts[r + 1]) for r in rows]
            spread = [t for r, t in zip(rows, texts) for _ in range(starts[r + 1] - starts[r])]
            if spread:
                self.items.append((kind, np.concatenate(mine), spread))

    def column(self) -> np.ndarray:
        out = np.full(self.n, "", dtype=object)
        for _, rows, texts in self.items:
            for i, t in zip(rows, texts):
                if t is None:
                    continue
                out[i] = t if not out[i] else f"{out[i]}; {t}"
        return out

    def counts(self) -> dict:
        """Kind -> number of rows with a finding of that kind."""
        rows = {}
        for kind, r, _ in self.items:
            rows.setdefault(kind, set()).update(int(i) for i in r)
        return {kind: len(r) for kind, r in rows.items()}

    def attach(self, table) -> None:
        """The counts as the table's attrs["kemtrav_findings"]: kind ->
        (rows with it, rows, "rows"), or for the findings of the analyses
        of a long table (analyses with it, analyses, "analyses")."""
        counts = {kind: (count, self.n, self.word) for kind, count in self.counts().items()}
        counts.update({kind: (count, n, "analyses") for kind, (count, n) in self.of_analyses.items()
                       if kind in counts})
        table.attrs["kemtrav_findings"] = counts
        if self.notes:
            table.attrs["kemtrav_notes"] = dict(self.notes)


def gather(counts: dict, notes: dict, part, name: str, model_kinds=None, word=None) -> None:
    """The findings of one model's table `part` into those of a table of
    several models: a kind of the model's own (model_kinds; None: every
    kind) becomes "kind:name"; word: count the rows of the part with it."""
    part_notes = part.attrs.get("kemtrav_notes", {})
    for kind, value in part.attrs.get("kemtrav_findings", {}).items():
        if word is not None:
            value = (value[0], len(part), value[2])
        key = kind
        if ":" not in kind and (model_kinds is None or kind in model_kinds):
            key = f"{kind}:{name}"
        if ":" in kind or key != kind:
            counts[key] = value
        else:
            counts.setdefault(kind, value)
        if kind in part_notes:
            notes[key] = part_notes[kind]


def summary_lines(table, command_line=False) -> list:
    """One line per kind of finding of a result table: "3 of 8 rows: ..."."""
    lines, said = [], {}
    notes = table.attrs.get("kemtrav_notes", {})
    for key, (count, total, word) in table.attrs.get("kemtrav_findings", {}).items():
        # A kind of one model of a table of several is "kind:model".
        kind, _, model = key.partition(":")
        text, hint = KINDS.get(kind, (kind, ""))
        text = notes.get(key, text)
        if model and key in notes:
            # A note of several models alike is one line naming them.
            same = (kind, count, total, word, text)
            if same in said:
                models, at = said[same]
                models.append(model)
                lines[at] = f"{count} of {total} {word}: {', '.join(models)}: {text}{hint if command_line else ''}"
                continue
            said[same] = ([model], len(lines))
        if model:
            text = f"{model}: {text}"
        lines.append(f"{count} of {total} {word}: {text}{hint if command_line else ''}")
    return lines


def _numbers_or_zero(values) -> np.ndarray:
    """A column's numbers, 0 for a cell that holds none (empty, "n.d.", "<0.01")."""
    import pandas as pd
    if isinstance(values, pd.DataFrame):
        values = values.iloc[:, 0]
    numbers = pd.to_numeric(values, errors="coerce")
    return np.nan_to_num(np.asarray(numbers, dtype=float), nan=0.0)


def input_findings(a, temperature_K=None, pressure_Pa=None) -> Findings:
    """The findings about the inputs of the analyses `a` (a tables.Analyses)
    at the temperatures (K) and given pressures (Pa) of its rows."""
    f = Findings(a.n)
    oxides = a.oxide_matrix()
    classes = coverage.composition_classes(oxides) if temperature_K is not None else None
    _input_findings(f, a.values if a.need_volatiles else {}, oxides.sum(axis=1), temperature_K,
                    getattr(a, "given_temperature", None), pressure_Pa, classes)
    left_out = getattr(a, "left_out", ())
    if left_out:
        given = np.zeros(a.n, dtype=bool)
        for column in left_out:
            given |= _numbers_or_zero(a.df[column]) != 0
        them = "it" if len(left_out) == 1 else "them"
        f.note("left_out", given, f"{', '.join(map(str, left_out))} left out: the model has no term for {them}")
    return f


def _beyond(value, low=None, high=None, digits=6) -> str:
    """A value beyond a limit as text: at `digits` significant digits, or at
    the fewest more that read back beyond the limits as the warning writes
    them (low, high), so that a value a hair beyond one is not shown on it
    ("CO2 4.9999999 ppm below 5 ppm", not "5 ppm below 5 ppm"); the
    library's warnings write theirs the same way."""
    value = float(value)
    if not ((low is not None and value < low) or (high is not None and value > high)):
        return f"{value:.{digits}g}"
    for d in range(digits, 18):
        shown = float(f"{value:.{d}g}")
        if (low is not None and shown < low) or (high is not None and shown > high):
            return f"{value:.{d}g}"
    return f"{value:.{digits}g}"


# The text of each finding about an input, for the tables and for one melt.
_TEXTS = {
    "co2_low": lambda co2: f"CO2 {_beyond(co2, low=LEAST_CO2_PPM)} ppm below 5 ppm: in wt%?",
    "co2_high": lambda co2: f"CO2 {_beyond(co2, high=MOST_CO2_PPM)} ppm above 30000 ppm",
    "h2o_low": lambda h2o: f"H2O {_beyond(h2o, low=LEAST_H2O_WT)} wt% below 0.1 wt% on every row: a fraction?",
    "h2o_high": lambda h2o: f"H2O {_beyond(h2o, high=MOST_H2O_WT)} wt% above 15 wt%",
    "total": lambda total: (f"oxide total {_beyond(total, LEAST_TOTAL_WT, MOST_TOTAL_WT, digits=4)} wt% outside "
                            "90-102 wt%"),
    "t_high": lambda said: f"{said} above 1400 °C: in K?",
    "t_low": lambda said: f"{said} below 550 °C: in °C?",
    "t_kelvin_like": lambda said: f"{said} ends in .15: in K?",
    "p_high": lambda pa: f"P {_beyond(pa / units.PA_PER_MPA, high=MAX_PRESSURE_PA / units.PA_PER_MPA)} MPa above "
                         "1000 MPa",
    "coverage": lambda d, limit: (f"coverage distance {_beyond(d, high=float(f'{limit:.2f}'), digits=3)} above "
                                  f"{limit:.2f}: far from the experiments"),
    "t_class": lambda said, off, low, high, name: (
        f"{said} {abs(off):.0f} K {'below' if off < 0 else 'above'} the {low - units.ZERO_CELSIUS_K:.0f}-"
        f"{high - units.ZERO_CELSIUS_K:.0f} °C of the experiments on {name} melts: "
        f"{'in °C?' if off < 0 else 'in K?'}"),
}


def _class_offsets(classes, temperature_K, values, unit):
    """How far (K) each temperature lies below (negative) or above the
    temperatures of the experiments on its melt's class (0 inside them, and
    0 where its number read in the other unit, values as given in °C read
    as K or in K read as °C, lies outside them too: no mistake of unit would
    explain it), and those temperatures."""
    low, high = coverage.class_temperatures(classes)
    t = np.asarray(temperature_K, dtype=float)
    other = np.asarray(values, dtype=float) + (units.ZERO_CELSIUS_K if unit == "K" else 0.0)
    with np.errstate(invalid="ignore"):
        off = np.where(t < low, t - low, np.where(t > high, t - high, 0.0))
        off = np.where((other >= low) & (other <= high), off, 0.0)
    return np.nan_to_num(off), low, high


def _said(value, unit, limit_K=None) -> str:
    """A temperature as given; beyond limit_K (K), written so that it reads
    beyond that limit in the unit given."""
    limit = None if limit_K is None else (limit_K - units.ZERO_CELSIUS_K if unit == "C" else limit_K)
    high = limit if limit is not None and value > limit else None
    low = limit if limit is not None and value < limit else None
    return f"T {_beyond(value, low, high)} {'°C' if unit == 'C' else 'K'}"


def _kelvin_like(values):
    """Temperatures in °C ending in .15, as one converted from K does."""
    fraction = values - np.floor(values)
    return (np.abs(fraction - 0.15) < 1e-6) & (values > 500)


def _input_findings(f: Findings, v: dict, total, temperature_K, given_temperature, pressure_Pa,
                    classes=None) -> None:
    """The findings about inputs: v the volatiles (H2O in wt %, CO2 in ppm)
    where there are, total the oxide total as given, the temperatures (K)
    and as given (values, "C" or "K"), the pressures given (Pa) or None,
    the composition class of each melt (kemtrav.coverage) or None."""
    if "CO2" in v:
        co2 = v["CO2"]
        f.add("co2_low", (co2 > 0) & (co2 < LEAST_CO2_PPM), lambda i: _TEXTS["co2_low"](co2[i]))
        f.add("co2_high", co2 > MOST_CO2_PPM, lambda i: _TEXTS["co2_high"](co2[i]))
    if "H2O" in v:
        h2o = v["H2O"]
        wet = h2o > 0
        if wet.any() and (h2o[wet] < LEAST_H2O_WT).all():
            f.add("h2o_low", wet, lambda i: _TEXTS["h2o_low"](h2o[i]))
        f.add("h2o_high", h2o > MOST_H2O_WT, lambda i: _TEXTS["h2o_high"](h2o[i]))
    f.add("total", ~((total >= LEAST_TOTAL_WT) & (total <= MOST_TOTAL_WT)), lambda i: _TEXTS["total"](total[i]))
    if temperature_K is not None:
        values, unit = given_temperature
        f.add("t_high", temperature_K > MAX_TEMPERATURE_K,
              lambda i: _TEXTS["t_high"](_said(values[i], unit, MAX_TEMPERATURE_K)))
        f.add("t_low", temperature_K < MIN_TEMPERATURE_K,
              lambda i: _TEXTS["t_low"](_said(values[i], unit, MIN_TEMPERATURE_K)))
        if unit == "C":
            f.add("t_kelvin_like", _kelvin_like(values), lambda i: _TEXTS["t_kelvin_like"](_said(values[i], unit)))
        if classes is not None:
            off, low, high = _class_offsets(classes, np.broadcast_to(temperature_K, (f.n,)), values, unit)
            f.add("t_class", np.abs(off) > coverage.CLASS_MARGIN_K,
                  lambda i: _TEXTS["t_class"](_said(values[i], unit), off[i], low[i], high[i], classes[i]))
    if pressure_Pa is not None:
        p = np.broadcast_to(pressure_Pa, (f.n,))
        f.add("p_high", p > MAX_PRESSURE_PA, lambda i: _TEXTS["p_high"](p[i]))


# The kinds of findings about one melt's inputs that the library's own
# warnings do not give already: it warns of CO2 below 5 ppm and above 3 wt %,
# H2O above 15 wt %, temperatures outside the experiments' 825-1773 K and
# pressures above 1000 MPa itself.
MELT_KINDS = ("h2o_low", "t_high", "t_kelvin_like", "t_class", "total", "coverage")


@functools.lru_cache(maxsize=256)
def _class_of(oxides: tuple) -> tuple:
    """The composition class of one melt's oxides and the lowest and highest
    temperature (K) of its experiments (remembered: one melt is often
    calculated at many conditions)."""
    name = str(coverage.composition_classes(np.array([oxides]))[0])
    low, high = coverage.class_temperatures([name])
    return name, float(low[0]), float(high[0])


def melt_warnings(melt, temperature_K, given_temperature, *, h2o_wt=None, co2_ppm=None, pressure_Pa=None,
                  result_pressure_Pa=None, kinds=MELT_KINDS) -> list:
    """The findings of a table of one row about one melt's inputs (a
    kemtrav.Melt, its temperature in K and as given: (value, "C" or "K"),
    its H2O in wt % and CO2 in ppm where the calculation takes them, the
    pressure given, or the saturation pressure found, in Pa), as texts: of
    the `kinds` (by default those the library's own warnings do not give;
    None: every kind, for a published model's result).  The thresholds and
    texts of the tables, in scalars: a few microseconds."""
    out = []

    def add(kind, found, *text_args):
        if found and (kinds is None or kind in kinds):
            out.append(_TEXTS[kind](*text_args))

    if co2_ppm is not None:
        add("co2_low", 0 < co2_ppm < LEAST_CO2_PPM, co2_ppm)
        add("co2_high", co2_ppm > MOST_CO2_PPM, co2_ppm)
    if h2o_wt is not None:
        add("h2o_low", 0 < h2o_wt < LEAST_H2O_WT, h2o_wt)
        add("h2o_high", h2o_wt > MOST_H2O_WT, h2o_wt)
    oxides = list(melt.contents.values())
    total = sum(oxides)
    add("total", not LEAST_TOTAL_WT <= total <= MOST_TOTAL_WT, total)
    value, unit = given_temperature
    add("t_high", temperature_K > MAX_TEMPERATURE_K, _said(value, unit, MAX_TEMPERATURE_K))
    add("t_low", temperature_K < MIN_TEMPERATURE_K, _said(value, unit, MIN_TEMPERATURE_K))
    if unit == "C":
        add("t_kelvin_like", bool(_kelvin_like(np.float64(value))), _said(value, unit))
    if kinds is None or "t_class" in kinds:
        name, low, high = _class_of(tuple(oxides))
        # As _class_offsets, on one number.
        other = value + (units.ZERO_CELSIUS_K if unit == "K" else 0.0)
        off = temperature_K - low if temperature_K < low else temperature_K - high if temperature_K > high else 0.0
        if not low <= other <= high:
            off = 0.0
        add("t_class", abs(off) > coverage.CLASS_MARGIN_K, _said(value, unit), off, low, high, name)
    if pressure_Pa is not None:
        add("p_high", pressure_Pa > MAX_PRESSURE_PA, pressure_Pa)
    if result_pressure_Pa is not None:
        add("p_high", result_pressure_Pa > MAX_PRESSURE_PA, result_pressure_Pa)
    at = pressure_Pa if pressure_Pa is not None else result_pressure_Pa
    if at is not None and (kinds is None or "coverage" in kinds):
        d, limit = coverage.distance_of_one(oxides, temperature_K, at), coverage.threshold()
        add("coverage", d > limit, d, limit)
    return out


def result_findings(f: Findings, r: dict, *, pressure_found=None) -> None:
    """The findings about the library's results r (arrays of a batch):
    qualified statuses, dropped volatiles, and for a saturation pressure
    (pressure_found, Pa) one above every experiment."""
    names = np.asarray(_kemtrav.STATUS_NAMES, dtype=object)[r["status"]]
    for status in sorted(set(str(n) for n in names)):
        if status in DIAGNOSTIC_STATUSES or not status.startswith("ok_"):
            continue
        kind = "dropped" if "dropped" in status else "qualified"
        f.add(kind, names == status, f"status {status}: {KINDS[kind][0].split(' (')[0]}")
    for key in sorted(k for k in r if k.endswith("_dropped")):
        volatile = key[: -len("_dropped")].upper().replace("VOLATILE", "a volatile")
        f.add("dropped", np.asarray(r[key], dtype=bool), f"{volatile} below the absent threshold, dropped")
    if "result_warnings" in r:
        # The library's findings about its results' own values (NaN: impossible values, no viscosity).
        texts = r["result_warnings"]
        f.add("result", [bool(t) for t in texts], lambda i: texts[i])
    if pressure_found is not None:
        p = np.asarray(pressure_found, dtype=float)
        f.add("p_high", p > MAX_PRESSURE_PA, lambda i: _TEXTS["p_high"](p[i]))


def coverage_findings(f: Findings, oxides, temperature_K, pressure_Pa, threads=0) -> np.ndarray:
    """The coverage distance of every row, with a finding where it lies
    beyond the threshold."""
    d = coverage.distances(oxides, temperature_K, pressure_Pa, threads=threads)
    limit = coverage.threshold()
    f.add("coverage", d > limit, lambda i: _TEXTS["coverage"](d[i], limit))
    return d
