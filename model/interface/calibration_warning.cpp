/*
 * Words a warning for a value beyond a calibrated range, taking the limits as text so that the
 * message can quote them verbatim while the digits of the value are chosen against their parsed
 * numbers.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kemtrav/models/solubility_model.hpp"

namespace kemtrav::models {

namespace {

std::string with_digits(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

// An empty text is an open side and yields `none`; the copy gives strtod the terminating null a
// string_view may lack.
double limit(std::string_view text, double none) {
  return text.empty() ? none : std::strtod(std::string(text).c_str(), nullptr);
}

}  // namespace

// Adds digits until the rounded text itself lies outside: 1200.4 against a high of 1200 reads
// "1200" at 4 digits, so "1200.4" is returned. NaN fails both comparisons and is formatted
// plainly.
std::string value_outside(double value, std::string_view low_text, std::string_view high_text, int digits) {
  const double low = limit(low_text, -HUGE_VAL), high = limit(high_text, HUGE_VAL);
  if (!(value < low || value > high)) return with_digits(value, digits);
  for (int d = digits; d <= 17; ++d) {
    std::string text = with_digits(value, d);
    const double shown = std::strtod(text.c_str(), nullptr);
    if (shown < low || shown > high) return text;
  }
  // Reached only when `digits` exceeds 17, since 17 digits reproduce a double exactly.
  return with_digits(value, digits);
}

std::string outside_calibration(std::string_view quantity, std::string_view value, std::string_view unit, bool below,
                                std::string_view low, std::string_view high, std::string_view calibrated) {
  std::string text(quantity);
  text += ' ';
  text += value;
  text += ' ';
  text += unit;
  text += below ? " below" : " above";
  text += " the calibrated ";
  text += low;
  text += '-';
  text += high;
  text += ' ';
  text += unit;
  text += " of ";
  text += calibrated;
  return text;
}

}  // namespace kemtrav::models
