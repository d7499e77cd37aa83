// The conversions of doubles to and from text (std::to_chars, shortest and
// with a precision, and std::from_chars) for a standard library that lacks
// them, as Emscripten's does.  The shortest text is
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
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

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

// With a precision: as printf's %.*f, %.*e and %.*g (which round the exact
// binary value), the forms the standard gives these overloads.
inline to_chars_result to_chars(char* first, char* last, double v, chars_format format, int precision) {
  using namespace kemtrav_compat;
  if (!(v - v == 0.0)) return put(first, last, special(v));
  if (precision < 0) precision = 6;
  const char* spec = format == chars_format::fixed ? "%.*f" : format == chars_format::scientific ? "%.*e" : "%.*g";
  const int n = std::snprintf(nullptr, 0, spec, precision, v);
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), spec, precision, v);
  text.resize(static_cast<std::size_t>(n));
  return put(first, last, text);
}

// Reads a double as the standard's from_chars does: no leading space, no
// plus sign, no hexadecimal prefix; in fixed form no exponent, in scientific
// form one required; infinity and nan in any form; on a value out of range
// the target is left as it was.
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format format = chars_format::general) {
  const char* p = first;
  if (p < last && *p == '-') ++p;
  const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
  const auto word = [&](const char* q, const char* w) {
    std::size_t n = std::strlen(w);
    if (static_cast<std::size_t>(last - q) < n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (lower(q[i]) != w[i]) return false;
    return true;
  };
  const char* end = p;
  if (word(p, "inf") || word(p, "nan")) {
    // infinity, inf, nan and nan(chars), as strtod reads them
  } else {
    const char* q = p;
    bool digits = false;
    while (q < last && *q >= '0' && *q <= '9') ++q, digits = true;
    if (q < last && *q == '.') {
      ++q;
      while (q < last && *q >= '0' && *q <= '9') ++q, digits = true;
    }
    if (!digits) return {first, errc::invalid_argument};
    bool has_exponent = false;
    if (format != chars_format::fixed && q < last && (*q == 'e' || *q == 'E')) {
      const char* r = q + 1;
      if (r < last && (*r == '+' || *r == '-')) ++r;
      const char* exponent_digits = r;
      while (r < last && *r >= '0' && *r <= '9') ++r;
      if (r > exponent_digits) {
        q = r;
        has_exponent = true;
      }
    }
    if (format == chars_format::scientific && !has_exponent) return {first, errc::invalid_argument};
    end = q;
  }
  std::string text(first, last);
  if (end != p) text.resize(static_cast<std::size_t>(end - first));
  char* parsed = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &parsed);
  const std::ptrdiff_t used = parsed - text.c_str();
  if (used == 0) return {first, errc::invalid_argument};
  if (errno == ERANGE && (v == HUGE_VAL || v == -HUGE_VAL || v == 0.0)) {  // a subnormal result is kept
    return {first + used, errc::result_out_of_range};
  }
  value = v;
  return {first + used, errc()};
}

}  // namespace std
