/*
 * Doubles become text through printf and are checked by reading them back with strtod: shortest
 * looks for digits that give the same double and lays them out itself, decimal_shift moves the
 * exponent of that text, and beyond asks general for more digits until the shown number lies
 * outside its limit. For strings, quoted escapes a cell and hands the result to safe, while
 * stripped and is_space share one idea of white space. No state is kept between calls.
 */
#include "text.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kemtrav::web {

std::string shortest(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  // The fewest significant digits that read back to x: x rounded to 15
  // digits less its trailing zeros when that reads back (every text of 15
  // digits or fewer that reads back is that one), else 16, else 17 digits.
  char buf[40];
  std::string s;
  // %e counts the digits after the point, so 14 here means 15 significant digits.
  for (const int precision : {14, 15, 16}) {
    std::snprintf(buf, sizeof buf, "%.*e", precision, x);
    s = buf;
    if (precision == 14) {
      // 1.5 is printed as 1.50000000000000e+00 and cut to 1.5e+00; 100 loses its bare point too
      // and becomes 1e+02.
      std::size_t e = s.find('e'), end = e;
      while (end > 0 && s[end - 1] == '0') --end;
      if (end > 0 && s[end - 1] == '.') --end;
      s.erase(end, e - end);
    }
    // 0.1 + 0.2 reads back as 0.3 at 15 and 16 digits, so it runs on to 0.30000000000000004; 17
    // digits identify any double.
    if (std::strtod(s.c_str(), nullptr) == x) break;
  }
  const std::size_t e = s.find('e');
  const int exponent = std::atoi(s.c_str() + e + 1);
  std::string digits;
  bool negative = false;
  for (std::size_t i = 0; i < e; ++i) {
    if (s[i] == '-') negative = true;
    if (s[i] >= '0' && s[i] <= '9') digits += s[i];
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = negative ? "-" : "";
  // Plain notation covers 0.0001 up to just below 1e16; other magnitudes get an exponent of at
  // least two digits.
  if (exponent >= -4 && exponent < 16) {
    if (exponent >= 0) {
      // 100 arrives as the digit 1 with exponent 2, is padded to 100 and then given ".0", so a
      // whole number still reads as a float.
      if (digits.size() < static_cast<std::size_t>(exponent) + 1) digits.append(exponent + 1 - digits.size(), '0');
      out += digits.substr(0, exponent + 1) + ".";
      const std::string rest = digits.substr(exponent + 1);
      out += rest.empty() ? "0" : rest;
    } else {
      // 0.0015 has exponent -3 and digits 15: two zeros go between the point and the digits.
      out += "0." + std::string(-exponent - 1, '0') + digits;
    }
    return out;
  }
  out += digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  char tail[8];
  std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return out + tail;
}

double decimal_shift(double x, int places) {
  if (!std::isfinite(x) || x == 0) return x;
  std::string s = shortest(x);
  // In scientific form: digits and an exponent moved by `places`.
  std::string mantissa = s, exponent = "0";
  if (const std::size_t e = s.find('e'); e != std::string::npos) {
    mantissa = s.substr(0, e);
    exponent = s.substr(e + 1);
  }
  // strtod rounds once, from the exact decimal text; multiplying by 0.1, which is itself inexact,
  // could round differently. 1e+16 moved by -1 is read as 1e15.
  return std::strtod((mantissa + "e" + std::to_string(std::atoi(exponent.c_str()) + places)).c_str(), nullptr);
}

std::string general(double x, int precision) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", precision, x);
  return buf;
}

std::string beyond(double x, std::optional<double> low, std::optional<double> high, int digits) {
  // Both limits are strict, so a value equal to a limit is inside, and an absent limit excludes
  // nothing.
  const auto outside = [&](double v) { return (low && v < *low) || (high && v > *high); };
  if (!outside(x)) return general(x, digits);
  // With a low limit of 5, 4.9999999 prints as 5 at six and seven digits and is returned at eight.
  // At 17 digits the text reads back to x itself, so the search succeeds by then.
  for (int d = digits; d < 18; ++d) {
    const std::string shown = general(x, d);
    if (outside(std::strtod(shown.c_str(), nullptr))) return shown;
  }
  return general(x, digits);
}

std::string fixed(double x, int decimals) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  // The largest double has 309 digits before the point, which leaves room here for a sign and 88
  // decimals.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
  return buf;
}

std::string quoted(std::string_view text) {
  const bool single = text.find('\'') != std::string_view::npos;
  const bool dbl = text.find('"') != std::string_view::npos;
  // Double quotes are used only when the text holds a single quote and no double one; with both,
  // single quotes stay and the inner ones are escaped.
  const char quote = single && !dbl ? '"' : '\'';
  std::string out(1, quote);
  for (const char ch : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up would compare below 0x20 and be escaped as
    // control characters; unsigned, they pass through unchanged.
    const auto c = static_cast<unsigned char>(ch);
    if (ch == '\\') {
      out += "\\\\";
    } else if (ch == quote) {
      out += '\\';
      out += ch;
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (ch == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  out += quote;
  return safe(out);
}

std::string safe(std::string_view text) {
  std::string out(text);
  for (const char* pair : {"{{", "}}"}) {
    std::size_t at = 0;
    const std::string spaced = std::string(1, pair[0]) + " " + pair[1];
    while ((at = out.find(pair, at)) != std::string::npos) {
      out.replace(at, 2, spaced);
      at += 3;
    }
  }
  return out;
}

// Python's strip also removes the separators 0x1c to 0x1f, which C's isspace leaves out in the
// default locale.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f'); }

std::string stripped(std::string_view text) {
  std::size_t a = 0, b = text.size();
  while (a < b && is_space(text[a])) ++a;
  while (b > a && is_space(text[b - 1])) --b;
  return std::string(text.substr(a, b - a));
}

// Only ASCII letters change, so the bytes of other UTF-8 characters stay as they are.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace kemtrav::web
