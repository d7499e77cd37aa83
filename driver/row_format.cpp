// The fixed-width output row.

#include "kemtrav/driver/row_format.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace kemtrav::driver {
namespace {

// ---------------------------------------------------------------------------
// Format text
//
// Grammar (blanks ignored, letters in either case):
//   format := '(' list ')'
//   list   := item { ',' item }
//   item   := [r] 'F' w '.' d  |  n 'X'  |  [r] '(' list ')'
// with r, n, w >= 1 and 0 <= d < w.  The row writer puts exactly one blank
// between two fields, so the text must have a total of 1X between every two
// fields and none before the first; blanks after the last field end the row
// and have no effect.

constexpr int kMaxNumber = 1000;            // widths, decimals and counts
constexpr std::size_t kMaxElements = 1000;  // after repeat groups are expanded

struct Element {
  bool is_field;  // a field Fw.d, or else nX
  int width;      // w, or n for nX
  int decimals;
};

[[noreturn]] void malformed(const char* why) { throw std::invalid_argument(std::string("row format: ") + why); }

class FormatParser {
 public:
  explicit FormatParser(std::string_view text) {
    for (const char c : text) {
      if (c != ' ') compact_.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
  }

  std::vector<Element> parse() {
    expect('(');
    std::vector<Element> elements = list(0);
    expect(')');
    if (pos_ != compact_.size()) malformed("text after the closing parenthesis");
    return elements;
  }

 private:
  char peek() const { return pos_ < compact_.size() ? compact_[pos_] : '\0'; }

  void expect(char c) {
    if (peek() != c) malformed("unexpected character");
    ++pos_;
  }

  bool digit_next() const { return peek() >= '0' && peek() <= '9'; }

  int number() {
    if (!digit_next()) malformed("number expected");
    int value = 0;
    while (digit_next()) {
      value = value * 10 + (compact_[pos_++] - '0');
      if (value > kMaxNumber) malformed("number too large");
    }
    return value;
  }

  static void append_repeated(std::vector<Element>& out, const std::vector<Element>& part, int count) {
    for (int k = 0; k < count; ++k) {
      if (out.size() + part.size() > kMaxElements) malformed("too many fields");
      out.insert(out.end(), part.begin(), part.end());
    }
  }

  std::vector<Element> list(int depth) {
    if (depth > 16) malformed("groups nested too deeply");
    std::vector<Element> elements;
    for (;;) {
      int count = 1;
      const bool counted = digit_next();
      if (counted) {
        count = number();
        if (count == 0) malformed("zero repeat count");
      }
      const char c = peek();
      if (c == 'f') {
        ++pos_;
        const int width = number();
        expect('.');
        const int decimals = number();
        if (width == 0 || decimals >= width) malformed("bad field width or decimals");
        append_repeated(elements, {Element{true, width, decimals}}, count);
      } else if (c == 'x') {
        if (!counted) malformed("blank count expected before x");
        ++pos_;
        append_repeated(elements, {Element{false, count, 0}}, 1);
      } else if (c == '(') {
        ++pos_;
        const std::vector<Element> group = list(depth + 1);
        expect(')');
        append_repeated(elements, group, count);
      } else {
        malformed("field, blank or group expected");
      }
      if (peek() != ',') return elements;
      ++pos_;
    }
  }

  std::string compact_;
  std::size_t pos_ = 0;
};

// ---------------------------------------------------------------------------
// Fixed-point field

void append_padded(std::string& out, std::string_view text, int width) {
  const auto w = static_cast<std::size_t>(width);
  if (text.size() > w) {
    out.append(w, '*');
  } else {
    out.append(w - text.size(), ' ');
    out.append(text);
  }
}

// The digits of "%.*f" of a finite, non-negative value, as to_chars writes
// them, for the values of a row (below 2^64 once scaled by 10^decimals, with
// at most 17 decimals); false for any other, which is left to to_chars.
//
// The value is m 2^e exactly (m an integer of at most 53 bits), so the
// scaled value m 10^d 2^e is an integer of at most 110 bits shifted right by
// -e: its rounding to an integer, with ties to even, is exact in 128-bit
// integers.  The digits of that integer, with the point d places from the
// right and a zero before the point when there is no other digit, are those
// of the exact binary value rounded as the C library rounds it.
bool fixed_digits(double value, int decimals, char* out, std::size_t& length) {
  constexpr int kMostDecimals = 17;
  if (decimals > kMostDecimals || !(value < 1e15)) return false;
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>(bits >> 52);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t m = biased == 0 ? fraction : (fraction | (std::uint64_t{1} << 52));
  const int shift = biased == 0 ? 1074 : 1075 - biased;  // value = m / 2^shift; shift >= 1 below 2^52
  std::uint64_t power = 1;
  for (int i = 0; i < decimals; ++i) power *= 10;
  const unsigned __int128 scaled = static_cast<unsigned __int128>(m) * power;  // below 2^110
  unsigned __int128 q = 0;
  if (shift < 111) {
    q = scaled >> shift;
    const unsigned __int128 rest = scaled - (q << shift);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) q += 1;
  }  // else the scaled value is below 1/2: it rounds to 0
  if (q >> 64 != 0) return false;
  const auto n = static_cast<std::uint64_t>(q);
  std::uint64_t integer = n / power;
  std::uint64_t rest = n % power;
  char reversed[24];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + integer % 10);
    integer /= 10;
  } while (integer != 0);
  std::size_t k = 0;
  while (count > 0) out[k++] = reversed[--count];
  if (decimals > 0) {
    out[k++] = '.';
    for (int i = decimals - 1; i >= 0; --i) {
      out[k + static_cast<std::size_t>(i)] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    }
    k += static_cast<std::size_t>(decimals);
  }
  length = k;
  return true;
}

// Appends exactly `width` characters.
//
// The digits come from the C library's "%.*f" on the magnitude, which rounds
// the exact binary value with ties to even.  The sign is taken from the sign
// bit, so a negative value that rounds to zero and negative zero itself are
// both written with their minus sign ("-0.00"), the common convention for
// fixed-point output.  A NaN is written without a sign.
void append_fixed(std::string& out, double value, int width, int decimals) {
  if (width <= 0) return;
  if (decimals < 0) decimals = 0;
  if (std::isnan(value)) {
    append_padded(out, "NaN", width);
    return;
  }
  if (std::isinf(value)) {
    if (value > 0) {
      append_padded(out, width >= 8 ? "Infinity" : "Inf", width);
    } else {
      append_padded(out, width >= 9 ? "-Infinity" : "-Inf", width);
    }
    return;
  }

  const bool negative = std::signbit(value);
  const double magnitude = std::fabs(value);
  // The digits, rounded as the C library's %.*f rounds the exact binary value
  // (ties to even): for the values of a row from fixed_digits, for any other
  // from to_chars, which does exactly that too, without the cost of printf.
  char small[64];
  std::string large;
  const char* digits = small;
  std::size_t length = 0;
  if (!fixed_digits(magnitude, decimals, small, length)) {
    auto printed = std::to_chars(small, small + sizeof small, magnitude, std::chars_format::fixed, decimals);
    if (printed.ec != std::errc()) {  // only for fields wider than the buffer
      large.resize(static_cast<std::size_t>(decimals) + 400);
      printed = std::to_chars(large.data(), large.data() + large.size(), magnitude, std::chars_format::fixed, decimals);
      if (printed.ec != std::errc()) {
        out.append(static_cast<std::size_t>(width), '*');
        return;
      }
      digits = large.data();
    }
    length = static_cast<std::size_t>(printed.ptr - digits);
  }
  const bool point_needed = decimals == 0;  // no point is written for no decimals
  const std::size_t full = (negative ? 1 : 0) + length + (point_needed ? 1 : 0);
  const auto w = static_cast<std::size_t>(width);

  // The zero before the point may be left out when the integer part is zero
  // and there are digits after the point; otherwise the field would show no
  // digit at all.
  std::size_t skip = 0;
  if (full > w) {
    const bool zero_integer_part = length >= 2 && digits[0] == '0' && digits[1] == '.';
    if (!zero_integer_part || full - 1 > w) {
      out.append(w, '*');
      return;
    }
    skip = 1;
  }

  out.append(w - (full - skip), ' ');
  if (negative) out.push_back('-');
  out.append(digits + skip, length - skip);
  if (point_needed) out.push_back('.');
}

// ---------------------------------------------------------------------------
// Row

// How the value of a field is formed from its quantity in the library's
// units: log10 of it (a viscosity in Pa s), or it times a factor.
struct Conversion {
  bool log10;
  double scale;
};

consteval Conversion from_library_units(std::string_view unit) {
  if (unit == kLog10PaS) return {true, 0.0};
  if (unit == "MPa") return {false, 1e-6};
  if (unit == "K" || unit == "kg/m3") return {false, 1.0};
  if (unit == "wt%" || unit == "mol%" || unit == "vol%") return {false, 100.0};
  if (unit == "ppm") return {false, 1e6};
  throw "a row field of a unit the row does not write";
}

consteval std::array<Conversion, kRowFieldCount> row_conversions() {
  std::array<Conversion, kRowFieldCount> conversions{};
  for (std::size_t k = 0; k < kRowFieldCount; ++k) conversions[k] = from_library_units(kRowColumns[k]->unit);
  return conversions;
}
constexpr std::array<Conversion, kRowFieldCount> kConversions = row_conversions();

}  // namespace

const std::array<FieldFormat, kRowFieldCount>& row_layout() { return kRowFields; }

std::string row_format_text() {
  std::string text(1, '(');
  for (const FieldFormat& f : kRowFields) {
    if (text.size() > 1) text.append(",1x,");
    text.push_back('f');
    text.append(std::to_string(f.width));
    text.push_back('.');
    text.append(std::to_string(f.decimals));
  }
  text.push_back(')');
  return text;
}

std::vector<FieldFormat> row_fields(std::string_view format_text, std::size_t count) {
  const std::vector<Element> elements = FormatParser(format_text).parse();
  std::vector<FieldFormat> fields;
  int blanks = 0;  // blanks since the last field
  for (const Element& e : elements) {
    if (!e.is_field) {
      blanks += e.width;
      continue;
    }
    if (fields.empty() ? blanks != 0 : blanks != 1) {
      malformed("fields must be separated by exactly one blank, with none before the first");
    }
    if (fields.size() == count) malformed("more fields than the row has");
    fields.push_back(FieldFormat{e.width, e.decimals});
    blanks = 0;
  }
  if (fields.size() != count) malformed("fewer fields than the row has");
  return fields;
}

std::string format_fixed(double value, int width, int decimals) {
  std::string out;
  append_fixed(out, value, width, decimals);
  return out;
}

std::array<double, kRowFieldCount> shown_values(const RowValues& values) {
  std::array<double, kRowFieldCount> shown{};
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const Conversion& c = kConversions[i];
    shown[i] = c.log10 ? std::log10(values[i]) : c.scale * values[i];
  }
  return shown;
}

std::string format_row(const RowValues& values) { return format_fields(shown_values(values)); }

std::string format_fields(const std::array<double, kRowFieldCount>& shown) {
  const std::array<FieldFormat, kRowFieldCount>& fields = row_layout();
  std::string row;
  row.reserve(kRowWidth + 1);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) row.push_back(' ');
    append_fixed(row, shown[i], fields[i].width, fields[i].decimals);
  }
  row.push_back('\n');
  return row;
}

}  // namespace kemtrav::driver
