// The shortest-text conversions of doubles (std::to_chars without a
// precision) for a standard library that lacks them, as Emscripten's does:
// the fewest significant digits that read back to the same double, the
// nearest such text where several have that many digits, in fixed or
// scientific notation (the plain form: the shorter of the two, fixed on a
// tie).  Included before every file of the WebAssembly build, so that the
// library's messages there read as in the native build.
#pragma once

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string>

namespace kemtrav_compat {

// Sign, significant digits and decimal exponent of the shortest text of v (finite).
inline void shortest_digits(double v, bool& negative, std::string& digits, int& exponent) {
  char buf[40];
  for (int precision = 0; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*e", precision, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  negative = buf[0] == '-';
  digits.clear();
  const char* e = std::strchr(buf, 'e');
  for (const char* p = buf; p < e; ++p) {
    if (*p >= '0' && *p <= '9') digits += *p;
  }
  exponent = std::atoi(e + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

inline std::string fixed_text(bool negative, const std::string& digits, int exponent) {
  std::string out = negative ? "-" : "";
  if (digits == "0") return out + "0";
  if (exponent >= 0) {
    std::string d = digits;
    if (d.size() < static_cast<std::size_t>(exponent) + 1) d.append(exponent + 1 - d.size(), '0');
    out += d.substr(0, exponent + 1);
    if (d.size() > static_cast<std::size_t>(exponent) + 1) out += "." + d.substr(exponent + 1);
  } else {
    out += "0." + std::string(-exponent - 1, '0') + digits;
  }
  return out;
}

inline std::string scientific_text(bool negative, const std::string& digits, int exponent) {
  std::string out = negative ? "-" : "";
  out += digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  char tail[8];
  std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
  return out + tail;
}

inline std::to_chars_result put(char* first, char* last, const std::string& text) {
  if (static_cast<std::size_t>(last - first) < text.size()) return {last, std::errc::value_too_large};
  std::memcpy(first, text.data(), text.size());
  return {first + text.size(), std::errc()};
}

inline std::string special(double v) {
  if (v != v) return std::signbit(v) ? "-nan" : "nan";
  return v > 0 ? "inf" : "-inf";
}

}  // namespace kemtrav_compat

namespace std {

inline to_chars_result to_chars(char* first, char* last, double v, chars_format format) {
  using namespace kemtrav_compat;
  if (!(v - v == 0.0)) return put(first, last, special(v));
  bool negative;
  std::string digits;
  int exponent;
  shortest_digits(v, negative, digits, exponent);
  const std::string f = fixed_text(negative, digits, exponent);
  const std::string s = scientific_text(negative, digits, exponent);
  if (format == chars_format::fixed) return put(first, last, f);
  if (format == chars_format::scientific) return put(first, last, s);
  return put(first, last, f.size() <= s.size() ? f : s);
}

inline to_chars_result to_chars(char* first, char* last, double v) {
  return to_chars(first, last, v, chars_format::general);
}

}  // namespace std
