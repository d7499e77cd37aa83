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

// The value (interface units) in the unit shown, in the fewest digits (at
// least 4) that still show it outside the range; returns the end of the text.
char* shown_outside(const CalibrationRange& r, double v, char* out, std::size_t size) {
  const double shown_value = (v - r.unit.offset) / r.unit.scale;
  char* end = out;
  for (int digits = 4; digits <= 17; ++digits) {
    end = std::to_chars(out, out + size, shown_value, std::chars_format::general, digits).ptr;
    double shown = 0.0;
    std::from_chars(out, end, shown);
    if (shown < r.low || shown > r.high) break;
  }
  return end;
}

void append_outside(std::string& text, const CalibrationRange& r, double v) {
  char value[64];
  char* value_end = shown_outside(r, v, value, sizeof value);
  text.append(r.quantity).append(" ").append(value, value_end).append(" (");
  append_formatted(text, 6, r.low);
  text.append("-");
  append_formatted(text, 6, r.high);
  text.append(")");
}

bool add_range_warning(const CalibrationRange& r, double v, std::string_view model, std::vector<std::string>& warnings,
                       std::string_view suffix) {
  if (inside(r, v)) return false;
  const bool below = v < limit_in_interface_units(r.unit, r.low);
  char value[64];
  char* value_end = shown_outside(r, v, value, sizeof value);
  std::string text;
  text.reserve(96 + model.size() + suffix.size());
  text.append(r.quantity).append(" ").append(value, value_end).append(" ").append(r.unit.name);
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
