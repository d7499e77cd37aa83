// Unit conversions between the interface of the published models (Pa, K,
// weight fractions) and the units their equations and messages are written
// in (bar or MPa, °C, wt % for H2O, ppm by weight for CO2).
#pragma once

namespace kemtrav::models {

inline constexpr double kPaPerBar = 1e5;
inline constexpr double kPaPerMPa = 1e6;
inline constexpr double kBarPerMPa = 10.0;
inline constexpr double kZeroCelsiusK = 273.15;         // T_K = T_C + 273.15
inline constexpr double kWtPercentPerFraction = 100.0;  // wt % in a weight fraction of 1
inline constexpr double kPpmPerFraction = 1e6;          // ppm by weight in a weight fraction of 1
inline constexpr double kPpmPerWtPercent = 1e4;

}  // namespace kemtrav::models
