"""The unit conversions of the package, each named once."""

# 0 degrees C in K: T_K = T_C + ZERO_CELSIUS_K.
ZERO_CELSIUS_K = 273.15
