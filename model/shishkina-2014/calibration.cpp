#include "calibration.hpp"

#include <cstdio>

#include "coefficients.hpp"
#include "kemtrav/models/solubility_model.hpp"

namespace kemtrav::models::shishkina2014 {

namespace {

// Which side of a range a value lies on (never for NaN).
enum class Side { inside, below, above };

Side side_of(double value, double low, double high) {
  if (value < low) return Side::below;
  if (value > high) return Side::above;
  return Side::inside;
}

// "temperature 1150 °C below the calibrated 1200-1300 °C of the
// shishkina-2014 CO2 equation".
std::string outside_text(std::string_view label, double value, std::string_view unit, Side side, const Range& range,
                         std::string_view equations) {
  std::string calibrated = "the ";
  calibrated += kModelName;
  calibrated += ' ';
  calibrated += equations;
  const std::string low = format_number(range.low), high = format_number(range.high);
  return outside_calibration(label, value_outside(value, low, high, 4), unit, side == Side::below, low, high,
                             calibrated);
}

// The sides of `value` (compared in the units of `compared`) against the
// ranges of the two equations; one warning where they share a range and are
// both exceeded, else one per equation exceeded.
template <class Compare>
void check_both(std::string_view label, double shown, std::string_view unit, Range EquationCalibration::*range,
                Compare side_in, std::vector<std::string>& warnings) {
  const Range& h = kH2OCalibration.*range;
  const Range& c = kCO2Calibration.*range;
  const Side sh = side_in(h), sc = side_in(c);
  if (sh != Side::inside && sh == sc && h.low == c.low && h.high == c.high) {
    warnings.push_back(outside_text(label, shown, unit, sh, h, "H2O and CO2 equations"));
    return;
  }
  if (sh != Side::inside) warnings.push_back(outside_text(label, shown, unit, sh, h, "H2O equation"));
  if (sc != Side::inside) warnings.push_back(outside_text(label, shown, unit, sc, c, "CO2 equation"));
}

}  // namespace

std::string format_number(double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", value);
  return buf;
}

void check_pressure(std::string_view label, double p, std::vector<std::string>& warnings) {
  check_both(
      label, p, "MPa", &EquationCalibration::pressure_MPa, [p](const Range& r) { return side_of(p, r.low, r.high); },
      warnings);
}

// Compared in kelvin, with the limits converted as the temperatures given in
// °C are, so that a limit given exactly is inside.
void check_temperature(double t, std::vector<std::string>& warnings) {
  check_both(
      "temperature", t - kZeroCelsiusK, "°C", &EquationCalibration::temperature_C,
      [t](const Range& r) { return side_of(t, r.low + kZeroCelsiusK, r.high + kZeroCelsiusK); }, warnings);
}

void check_silica(double s, std::vector<std::string>& warnings) {
  check_both(
      "SiO2", s, "wt %", &EquationCalibration::SiO2_wt_percent,
      [s](const Range& r) { return side_of(s, r.low, r.high); }, warnings);
}

void check_fluid(double x, std::vector<std::string>& warnings) {
  if (!(x > 0.0 && x < 1.0)) return;
  // The same text whatever the composition, so that the many fluids a mass
  // balance tries leave one warning.
  std::string text = "mixed H2O-CO2 fluid: ";
  text += kModelName;
  text += " is calibrated for pure H2O or CO2 fluids; ideal mixing assumed, use with caution";
  warnings.push_back(std::move(text));
}

}  // namespace kemtrav::models::shishkina2014
