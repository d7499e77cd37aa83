/*
 * Writes a double as the shortest text that reads back to the same value, for use in messages.
 */
#include "kemtrav/model/number_text.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace kemtrav::model {

std::string number_text(double value) {
  std::array<char, 64> buf;
  const double magnitude = std::fabs(value);
  // 1e-4 prints as 0.0001 but 1e15 as 1e+15; these bounds keep fixed text well within the buffer.
  const bool plain = magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e15);
  const auto format = plain ? std::chars_format::fixed : std::chars_format::scientific;
  if (!std::isfinite(value)) {
    return std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
  }
  const auto result = std::to_chars(buf.data(), buf.data() + buf.size(), value, format);
  return std::string(buf.data(), result.ptr);
}

}  // namespace kemtrav::model
