"""The unit conversions of the package, each named once."""

import math

# 0 degrees C in K: T_K = T_C + ZERO_CELSIUS_K.
ZERO_CELSIUS_K = 273.15


def log10(values) -> list:
    """log10 of each value as the C library gives it: -inf for 0, NaN below
    0 or for NaN (the log10 viscosity columns of the tables)."""
    return [math.log10(v) if v > 0 else (-math.inf if v == 0 else math.nan) for v in values]
