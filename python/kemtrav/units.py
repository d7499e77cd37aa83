"""The unit conversions of the package, each named once."""

import math

# 0 degrees C in K: T_K = T_C + ZERO_CELSIUS_K.
ZERO_CELSIUS_K = 273.15

# Pa in one unit of pressure: p_Pa = p * PA_PER[unit], p = p_Pa / PA_PER[unit].
PA_PER = {"Pa": 1.0, "MPa": 1e6, "bar": 1e5}
PA_PER_MPA = PA_PER["MPa"]
PA_PER_BAR = PA_PER["bar"]

# A content of 1 (a weight, mole or volume fraction) in each unit of content:
# wt % = weight fraction * PER_FRACTION["wt%"], ppm = weight fraction * PER_FRACTION["ppm"].
PER_FRACTION = {"fraction": 1.0, "wt%": 100.0, "ppm": 1e6, "mol%": 100.0, "vol%": 100.0}
WT_PERCENT = PER_FRACTION["wt%"]
PPM = PER_FRACTION["ppm"]
# ppm in 1 wt % (a header "CO2 (wt%)", H2O in ppm).
PPM_PER_WT_PERCENT = PPM / WT_PERCENT


def log10(values) -> list:
    """log10 of each value as the C library gives it: -inf for 0, NaN below
    0 or for NaN (the log10 viscosity columns of the tables)."""
    return [math.log10(v) if v > 0 else (-math.inf if v == 0 else math.nan) for v in values]


def between(values, unit: str, to: str):
    """Numbers of one quantity from `unit` into `to` (units of one kind:
    pressures of PA_PER, contents of PER_FRACTION, or temperatures "C" and
    "K").  Into a coarser unit the numbers are divided by the exact ratio
    of the two units, into a finer one multiplied by it (so that ppm to wt %
    is x / 1e4 and a fraction to mol % is x * 100.0, with the rounding of
    one operation)."""
    if unit == to:
        return values
    if {unit, to} == {"C", "K"}:
        return values + ZERO_CELSIUS_K if to == "K" else values - ZERO_CELSIUS_K
    table = PA_PER if unit in PA_PER else PER_FRACTION
    if unit not in table or to not in table:
        raise ValueError(f"no conversion from {unit} to {to}")
    if table is PA_PER:  # a larger number of Pa per unit is a coarser unit
        coarser = table[to] > table[unit]
        ratio = table[to] / table[unit] if coarser else table[unit] / table[to]
    else:  # a larger number per fraction is a finer unit
        coarser = table[to] < table[unit]
        ratio = table[unit] / table[to] if coarser else table[to] / table[unit]
    return values / ratio if coarser else values * ratio
