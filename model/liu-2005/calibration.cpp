// Calibration warnings of Liu et al. (2005), one short text per range a
// calculation's inputs or result lie outside, for example
//   "pressure 620 MPa above the calibrated 0-500 MPa of liu-2005".
// The limits are compared in the interface's units (Pa, K) so that a value
// given exactly at a limit (1200 degrees C as 1200 + 273.15 K) is inside.
#include "calibration.hpp"

#include <cstdio>

#include "coefficients.hpp"

namespace kemtrav::models::liu2005 {

namespace {

constexpr std::string_view kModelName = "liu-2005";

std::string format_number(const char* format, int precision, double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, precision, v);
  return buffer;
}

std::string out_of_range(std::string_view quantity, double v, std::string_view unit, Range r) {
  const std::string low = format_number("%.*g", 6, r.low), high = format_number("%.*g", 6, r.high);
  return outside_calibration(quantity, value_outside(v, low, high, 4), unit, v < r.low, low, high, kModelName);
}

}  // namespace

void add_composition_warnings(const MeltComposition& melt, std::vector<std::string>& warnings) {
  for (const OxideRange& o : kOxideRanges) {
    const double v = melt.*o.wt_percent;
    if (v < o.range.low || v > o.range.high) warnings.push_back(out_of_range(o.oxide, v, "wt %", o.range));
  }
}

void add_temperature_warning(double T, std::vector<std::string>& warnings) {
  if (T < kTemperatureC.low + kZeroCelsiusK || T > kTemperatureC.high + kZeroCelsiusK)
    warnings.push_back(out_of_range("temperature", T - kZeroCelsiusK, "°C", kTemperatureC));
}

void add_pressure_warning(double P, std::vector<std::string>& warnings) {
  if (P < kPressureMPa.low * kPaPerMPa || P > kPressureMPa.high * kPaPerMPa)
    warnings.push_back(out_of_range("pressure", P / kPaPerMPa, "MPa", kPressureMPa));
}

}  // namespace kemtrav::models::liu2005
