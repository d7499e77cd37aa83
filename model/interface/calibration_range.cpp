#include "kemtrav/models/calibration_range.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>


namespace kemtrav::models {

namespace {

std::string formatted(int digits, double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*g", digits, v);
  return buffer;
}

double limit_in_interface_units(const ShownUnit& u, double limit) { return limit * u.scale + u.offset; }

}  // namespace

bool inside(const CalibrationRange& r, double v) {
  if (std::isnan(v)) return true;
  return !(v < limit_in_interface_units(r.unit, r.low) || v > limit_in_interface_units(r.unit, r.high));
}

bool add_range_warning(const CalibrationRange& r, double v, std::string_view model, std::vector<std::string>& warnings,
                       std::string_view suffix) {
  if (inside(r, v)) return false;
  const double shown_value = (v - r.unit.offset) / r.unit.scale;
  const bool below = v < limit_in_interface_units(r.unit, r.low);
  std::string value = formatted(17, shown_value);
  for (int digits = 4; digits < 17; ++digits) {
    std::string text = formatted(digits, shown_value);
    const double shown = std::strtod(text.c_str(), nullptr);
    if (shown < r.low || shown > r.high) {
      value = std::move(text);
      break;
    }
  }
  const std::string unit(r.unit.name);
  std::string text = std::string(r.quantity) + " " + value + " " + unit + (below ? " below " : " above ") +
                     std::string(r.what) + " ";
  if (std::isinf(r.high))
    text += "lowest " + formatted(6, r.low);
  else
    text += formatted(6, r.low) + "-" + formatted(6, r.high);
  text += " " + unit + " of " + std::string(model);
  text += suffix;
  warnings.push_back(std::move(text));
  return true;
}

}  // namespace kemtrav::models
