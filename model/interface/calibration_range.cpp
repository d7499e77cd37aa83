#include "kemtrav/models/calibration_range.hpp"

#include <charconv>
#include <cmath>

namespace kemtrav::models {

namespace {

// %.<digits>g, by std::to_chars (a warning is formatted on every result
// outside a range: snprintf would be most of a fast model's time).
void append_formatted(std::string& out, int digits, double v) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, digits);
  out.append(buffer, r.ptr);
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
  // The value in the fewest digits (at least 4) that still show it outside.
  std::string value;
  for (int digits = 4; digits <= 17; ++digits) {
    value.clear();
    append_formatted(value, digits, shown_value);
    double shown = 0.0;
    std::from_chars(value.data(), value.data() + value.size(), shown);
    if (shown < r.low || shown > r.high) break;
  }
  std::string text;
  text.reserve(96);
  text.append(r.quantity).append(" ").append(value).append(" ").append(r.unit.name);
  text.append(below ? " below " : " above ").append(r.what).append(" ");
  if (std::isinf(r.high)) {
    text.append("lowest ");
    append_formatted(text, 6, r.low);
  } else {
    append_formatted(text, 6, r.low);
    text.append("-");
    append_formatted(text, 6, r.high);
  }
  text.append(" ").append(r.unit.name).append(" of ").append(model);
  text += suffix;
  warnings.push_back(std::move(text));
  return true;
}

}  // namespace kemtrav::models
