#include "calibration.hpp"

#include <cstdio>

#include "coefficients.hpp"
#include "kemtrav/models/solubility_model.hpp"

namespace kemtrav::models::iacono_marziano_2012 {

namespace {

// A value as a user reads it: six significant digits, no trailing zeros.
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// Compares in the unit of the equations (K, bar) so that a value given at a
// limit is inside it, and writes in the unit users give (degC, MPa):
// shown = value * scale + offset.
struct Display {
  std::string_view unit;
  double scale, offset;
};

void warn_outside(std::string_view model, std::string_view quantity, double value, const Range& range,
                  const Display& display, std::vector<std::string>& warnings) {
  const bool below = value<range.min, above = value> range.max;
  if (!below && !above) return;
  auto in_unit = [&](double v) { return v * display.scale + display.offset; };
  const std::string low = number(in_unit(range.min)), high = number(in_unit(range.max));
  warnings.push_back(outside_calibration(quantity, value_outside(in_unit(value), low, high, 6), display.unit, below,
                                         low, high, model));
}

}  // namespace

void warn_temperature(std::string_view model, double temperature_K, std::vector<std::string>& warnings) {
  const Range kelvin = {kCalibratedTemperatureC.min + kZeroCelsiusK, kCalibratedTemperatureC.max + kZeroCelsiusK};
  warn_outside(model, "temperature", temperature_K, kelvin, {"°C", 1.0, -kZeroCelsiusK}, warnings);
}

void warn_pressure(std::string_view model, std::string_view quantity, double pressure_bar,
                   std::vector<std::string>& warnings) {
  warn_outside(model, quantity, pressure_bar, kCalibratedPressureBar, {"MPa", 1.0 / kBarPerMPa, 0.0}, warnings);
}

}  // namespace kemtrav::models::iacono_marziano_2012
