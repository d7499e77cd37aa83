"""Monte Carlo uncertainty of the saturation pressure of analyses.

Each analysis is drawn `draws` times: every oxide, H2O, CO2 and the
temperature with a normal error of the standard deviation given for its
column, absolute (in the column's unit) or relative ("5%" of the value).
Negative draws of an oxide, H2O or CO2 are set to 0 (the temperature is not
clipped).  All draws of all analyses go to the library in one batch (on
`threads` threads, the GIL released); the result is the table with the
percentiles of the saturation pressure over the draws whose status is ok,
and the fraction of such draws.
"""

from __future__ import annotations

import numpy as np
import pandas as pd

from . import _kemtrav
from .tables import OXIDES, PRESSURE_FACTORS, TEMPERATURE_UNITS, Analyses, _join

DEFAULT_PERCENTILES = (2.5, 16, 50, 84, 97.5)


def _percentile_name(q) -> str:
    return f"{float(q):g}"


def _standard_deviation(key, spec, values: np.ndarray) -> np.ndarray:
    """The standard deviation of each row: a number (absolute) or "x%" of the value."""
    if isinstance(spec, str):
        text = spec.strip()
        if not text.endswith("%"):
            raise ValueError(f"sd[{key!r}] = {spec!r}: give a number or a percentage such as '5%'")
        try:
            fraction = float(text[:-1]) / 100.0
        except ValueError:
            raise ValueError(f"sd[{key!r}] = {spec!r} is not a percentage") from None
        sd = np.abs(values) * fraction
    else:
        sd = np.full(values.shape, float(spec))
    if not np.all(np.isfinite(sd)) or np.any(sd < 0):
        raise ValueError(f"sd[{key!r}] = {spec!r}: a standard deviation is finite and not negative")
    return sd


def monte_carlo_saturation_pressure(df: pd.DataFrame, T=None, *, sd=None, draws=1000, seed=None,
                                    percentiles=DEFAULT_PERCENTILES, temperature_unit="C",
                                    pressure_unit="MPa", fe3_over_fe_total=None, ignore=(),
                                    threads=0) -> pd.DataFrame:
    """Percentiles of the saturation pressure of each analysis under normal
    errors of its oxides, H2O (wt %), CO2 (ppm) and temperature.

    sd: standard deviation per column, e.g. {"SiO2": 0.5, "H2O": "5%",
    "CO2": "10%", "T": 20}: a number in the column's unit (T in the unit of
    temperature_unit) or a percentage of each value; columns not named have
    none.  Names in any case; total iron is "FeOT" (or the table's name).
    Draws below 0 of an oxide, H2O or CO2 are set to 0.
    seed: of numpy's Generator(PCG64(seed)); the same seed, the same result.
    Returns the table with P_MPa_p2.5 ... (one column per percentile, of
    the draws whose status is ok) and ok_fraction.
    """
    if pressure_unit not in PRESSURE_FACTORS:
        raise ValueError(f"pressure_unit must be 'MPa' or 'bar', not {pressure_unit!r}")
    if temperature_unit not in TEMPERATURE_UNITS:
        raise ValueError(f"temperature_unit must be 'C' or 'K', not {temperature_unit!r}")
    draws = int(draws)
    if draws < 1:
        raise ValueError("draws must be at least 1")
    qs = [float(q) for q in percentiles]
    if any(not 0 <= q <= 100 for q in qs):
        raise ValueError("percentiles are between 0 and 100")
    a = Analyses(df, fe3_over_fe_total=fe3_over_fe_total, ignore=ignore)
    t = a.temperature(T, temperature_unit)
    n = a.n

    # The columns that are drawn, in a fixed order (the draws depend on it).
    oxides = [ox for ox in OXIDES if not (a.total_iron and ox in ("Fe2O3", "FeO"))]
    if a.total_iron:
        oxides.insert(3, "FeOT")
    drawn = oxides + ["H2O", "CO2", "T"]
    lookup = {name.lower(): name for name in drawn}
    lookup.update({str(column).strip().lower(): name for name, column in a.columns.items() if name in lookup})
    lookup.update({"t_c": "T", "t_k": "T"})
    sds = {}
    for key, spec in (sd or {}).items():
        name = lookup.get(str(key).strip().lower())
        if name is None:
            raise ValueError(f"sd: {key!r} is none of the columns drawn ({' '.join(drawn)})")
        if name in sds:
            raise ValueError(f"sd: two standard deviations for {name}")
        base = t[1] if name == "T" else a.values[name]
        sds[name] = (spec, _standard_deviation(key, spec, base))

    rng = np.random.Generator(np.random.PCG64(seed))
    values = {}
    for name in drawn:
        # Temperatures are drawn in K (a degree is the same step in C and K).
        base = t[0] if name == "T" else a.values[name]
        z = rng.standard_normal((n, draws))
        if name in sds:
            x = base[:, None] + sds[name][1][:, None] * z
            if name != "T":
                x = np.maximum(x, 0.0)
        else:
            x = np.repeat(base[:, None], draws, axis=1)
        values[name] = x

    # The melts: one per analysis when no oxide is uncertain, else one per draw.
    oxides_drawn = any(name in sds and np.any(sds[name][1] > 0) for name in oxides)
    melts = []
    for i in range(n):
        rows = range(draws) if oxides_drawn else (0,)
        row_melts = []
        for j in rows:
            try:
                if a.total_iron:
                    ox = {o: float(values[o][i, j]) for o in oxides}
                    row_melts.append(_kemtrav.Melt.from_wt_percent_total_iron(ox, float(a.values["Fe3_FeT"][i])))
                else:
                    row_melts.append(_kemtrav.Melt.from_wt_percent({o: float(values[o][i, j]) for o in oxides}))
            except ValueError as e:
                raise ValueError(f"row {df.index[i]!r}, draw {j}: {e}") from None
        melts.extend(row_melts if oxides_drawn else row_melts * draws)

    T_K = values["T"]
    results = _kemtrav.saturation_pressure_batch(
        melts, T_K.ravel(), (values["H2O"] / 100.0).ravel(), (values["CO2"] / 1e6).ravel(), threads)
    factor = PRESSURE_FACTORS[pressure_unit]
    pressure = np.array([r.pressure_Pa / factor for r in results], dtype=float).reshape(n, draws)
    ok = np.array([r.status == "ok" for r in results], dtype=bool).reshape(n, draws)

    cols = {}
    table = np.full((n, len(qs)), np.nan)
    for i in range(n):
        good = pressure[i, ok[i]]
        if good.size:
            table[i] = np.percentile(good, qs)
    for k, q in enumerate(qs):
        cols[f"P_{pressure_unit}_p{_percentile_name(q)}"] = table[:, k]
    cols["ok_fraction"] = ok.mean(axis=1)
    return _join(df, cols)
