// Free-format reading of the settings and records files.
//
// Value forms:
//   real     [sign] digits [. [digits]] [exponent]  or  [sign] . digits [exponent]
//            exponent: E, e, D or d, an optional sign and at least one digit;
//            also NaN, Inf and Infinity in any case, with an optional sign.
//   integer  [sign] digits, within the range of int.
//   r*value  the value r times (r a positive integer, no blanks inside);
//   r*       r null values.
//
// Choices made here:
// - A carriage return counts as a blank, so CR LF ends a line like LF alone
//   and a lone CR separates two values on the same line.
// - A real too large for a double is a bad value, like an integer too large
//   for int; a real too small for the smallest subnormal reads as zero with
//   its sign.
// - A value longer than kMaxValueLength characters is a bad value; its text is
//   reported cut at that length.  The line itself may have any length.
// - A repeat count larger than the number of items left fills the rest of
//   the read; the surplus is dropped with the rest of the line.
// - After a bad value the stream stands just behind the offending text.

#include "kemtrav/driver/free_format.hpp"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>
#include <system_error>

namespace kemtrav::driver {
namespace {

constexpr std::size_t kMaxValueLength = std::size_t{1} << 16;
constexpr std::size_t kMaxRestLength = 160;  // of the skipped rest of a line, kept for warnings

using Traits = std::istream::traits_type;

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r'; }

bool is_separator(int c) { return is_blank(c) || c == '\n' || c == ',' || c == '/'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower(text[i]) != word[i]) return false;
  }
  return true;
}

// [sign] digits, within int.
bool parse_integer(std::string_view text, int& out) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return false;
  // Magnitude limit: INT_MAX, or INT_MAX + 1 for a negative value.
  const long long limit = static_cast<long long>(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
  long long magnitude = 0;
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i])) return false;
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > limit) return false;
  }
  out = static_cast<int>(negative ? -magnitude : magnitude);
  return true;
}

bool parse_real(std::string_view text, double& out) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::string_view body = text.substr(i);
  if (equals_ignoring_case(body, "nan")) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    out = negative ? -nan : nan;
    return true;
  }
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
    const double inf = std::numeric_limits<double>::infinity();
    out = negative ? -inf : inf;
    return true;
  }

  // Mantissa.  Track the decimal exponent of the leading nonzero digit so that
  // a result out of range can be told apart as too large or too small.
  // The significant digits are gathered too, as the integer m (while it has
  // at most 15 of them), for the exact conversion below.
  const std::size_t mantissa_begin = i;
  std::size_t digits = 0;
  long long lead_exponent = 0;  // value ~ 0.d1d2... * 10^(lead_exponent + exponent)
  bool nonzero_seen = false;
  std::uint64_t m = 0;
  int significant = 0;
  int after_point = 0;
  const auto gather = [&](char c) {
    if (significant > 0 || c != '0') {
      ++significant;
      if (significant <= 15) m = m * 10 + static_cast<std::uint64_t>(c - '0');
    }
  };
  for (; i < text.size() && is_digit(text[i]); ++i, ++digits) {
    gather(text[i]);
    if (nonzero_seen || text[i] != '0') {
      nonzero_seen = true;
      ++lead_exponent;
    }
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && is_digit(text[i]); ++i, ++digits) {
      gather(text[i]);
      ++after_point;
      if (!nonzero_seen) {
        if (text[i] == '0') {
          --lead_exponent;
        } else {
          nonzero_seen = true;
        }
      }
    }
  }
  if (digits == 0) return false;
  const std::size_t mantissa_end = i;

  long long exponent = 0;
  bool d_exponent = false;
  if (i < text.size()) {
    const char letter = lower(text[i]);
    if (letter != 'e' && letter != 'd') return false;
    d_exponent = letter == 'd';
    ++i;
    bool exponent_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      exponent_negative = text[i] == '-';
      ++i;
    }
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
      if (!is_digit(text[i])) return false;
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (exponent_negative) exponent = -exponent;
  }

  // At most 15 significant digits and a decimal exponent within +-22: the
  // digits are an integer m below 2^53 and 10^|e| a double, both exact, so
  // the one rounding of m * 10^e or m / 10^-e is the correctly rounded value
  // of the text, as the full conversion below gives it.
  const long long e10 = exponent - after_point;
  if (significant <= 15 && e10 >= -22 && e10 <= 22) {
    constexpr double kPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const auto digits_value = static_cast<double>(m);
    const double magnitude = e10 >= 0 ? digits_value * kPowers[e10] : digits_value / kPowers[-e10];
    out = negative ? -magnitude : magnitude;
    return true;
  }
  // The conversion itself (correctly rounded) works on the unsigned text with
  // an E exponent.
  std::string_view unsigned_text = text.substr(mantissa_begin);
  std::string with_e;
  if (d_exponent) {
    with_e.assign(unsigned_text);
    with_e[mantissa_end - mantissa_begin] = 'e';
    unsigned_text = with_e;
  }
  double magnitude = 0.0;
  const char* const first = unsigned_text.data();
  const char* const last = first + unsigned_text.size();
  const auto [end, error] = std::from_chars(first, last, magnitude, std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    if (lead_exponent + exponent > 0) return false;  // too large for a double
    magnitude = 0.0;                                 // below the smallest subnormal
  } else if (error != std::errc() || end != last) {
    return false;
  }
  out = negative ? -magnitude : magnitude;
  return true;
}

bool assign(const ReadTarget& target, std::string_view text) {
  if (double* const* real = std::get_if<double*>(&target)) {
    double value = 0.0;
    if (!parse_real(text, value)) return false;
    **real = value;
    return true;
  }
  int value = 0;
  if (!parse_integer(text, value)) return false;
  *std::get<int*>(target) = value;
  return true;
}

// The repeat count before '*': a positive integer, clamped to `left`.  `left`
// counts span elements, so 10 * left + 9 cannot overflow.
bool parse_repeat(std::string_view text, std::size_t left, std::size_t& count) {
  if (text.empty()) return false;
  std::size_t value = 0;
  for (const char c : text) {
    if (!is_digit(c)) return false;
    if (value <= left) value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  if (value == 0) return false;
  count = value < left ? value : left;
  return true;
}

// Characters of the stream, straight from its buffer.
class Source {
 public:
  explicit Source(std::streambuf& buffer) : buffer_(buffer) {}
  int peek() { return buffer_.sgetc(); }
  void bump() { buffer_.sbumpc(); }

  // Skips up to and including the next line end, keeping the first
  // kMaxRestLength characters skipped in `rest`; false at the end of the stream.
  bool skip_line(std::string& rest) {
    for (;;) {
      const int c = buffer_.sbumpc();
      if (c == Traits::eof()) return false;
      if (c == '\n') return true;
      if (rest.size() < kMaxRestLength) rest.push_back(Traits::to_char_type(c));
    }
  }

  // Reads one value text up to (not including) the next separator.
  void read_value(std::string& text, bool& too_long) {
    text.clear();
    too_long = false;
    for (int c = buffer_.sgetc(); c != Traits::eof() && !is_separator(c); c = buffer_.snextc()) {
      if (text.size() < kMaxValueLength) {
        text.push_back(Traits::to_char_type(c));
      } else {
        too_long = true;
      }
    }
  }

 private:
  std::streambuf& buffer_;
};

}  // namespace

FreeFormatReader::FreeFormatReader(std::istream& in) : in_(in) {}

ReadResult FreeFormatReader::read(std::span<const ReadTarget> items) {
  ReadResult result;
  const std::istream::sentry sentry(in_, true);
  if (!sentry || in_.rdbuf() == nullptr) {
    result.status = ReadResult::Status::end_of_file;
    return result;
  }
  Source source(*in_.rdbuf());
  std::size_t next = 0;  // index of the next item to fill
  const auto end_of_file = [&] {
    in_.setstate(std::ios_base::eofbit);
    result.status = ReadResult::Status::end_of_file;
    result.filled = next < items.size() ? next : items.size();
    return result;
  };
  const auto finish = [&] {
    result.filled = items.size();
    if (source.skip_line(result.rest)) {
      ++line_;
    } else {
      in_.setstate(std::ios_base::eofbit);
    }
    return result;
  };

  if (items.empty()) {
    if (source.peek() == Traits::eof()) return end_of_file();
    return finish();
  }

  bool after_value = false;  // a value has ended and its separator is still to come
  std::string text;
  bool too_long = false;
  while (next < items.size()) {
    const int c = source.peek();
    if (c == Traits::eof()) return end_of_file();
    if (is_blank(c) || c == '\n') {
      source.bump();
      if (c == '\n') ++line_;
      continue;
    }
    if (result.first_line == 0) result.first_line = line_;
    result.last_line = line_;
    if (c == ',') {
      source.bump();
      if (after_value) {
        after_value = false;  // the comma closes the value before it
      } else {
        ++next;  // nothing between two commas: a null value
      }
      continue;
    }
    if (c == '/') {
      source.bump();
      return finish();
    }

    source.read_value(text, too_long);
    after_value = true;
    const auto bad = [&] {
      result.status = ReadResult::Status::bad_value;
      result.item = next + 1;
      result.text = text;
      return result;
    };
    if (too_long) return bad();

    std::size_t count = 1;
    std::string_view value = text;
    if (const std::size_t star = value.find('*'); star != std::string_view::npos) {
      if (!parse_repeat(value.substr(0, star), items.size() - next, count)) return bad();
      value.remove_prefix(star + 1);
      if (value.empty()) {  // r null values
        next += count;
        continue;
      }
    }
    for (std::size_t k = 0; k < count; ++k, ++next) {
      if (!assign(items[next], value)) return bad();
    }
  }
  return finish();
}

}  // namespace kemtrav::driver
