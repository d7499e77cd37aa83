/*
 * Checks how FreeFormatReader turns text into numbers and where it leaves the stream afterwards. A
 * test puts a text in a string stream, hands the reader a list of ReadTargets pointing at
 * variables preset to a sentinel, and then compares the status, the reported item and text, and
 * the variables, where a surviving sentinel means the item was not assigned. Several reads on one
 * reader share its position, so a later read shows what an earlier one consumed. Fixed cases cover
 * value forms, records and list syntax; seeded random texts compare reals with strtod and throw
 * arbitrary bytes at the reader.
 */
#include "kemtrav/driver/free_format.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kemtrav::driver {
namespace {

using Status = ReadResult::Status;

// Sentinel for "left as it was": no input below contains it.
constexpr double kUnset = -12345.5;
// The same sentinel for integer items.
constexpr int kUnsetInt = -999;

std::vector<double> reals(std::size_t n) { return std::vector<double>(n, kUnset); }

// The targets point into `values`, so the vector must neither be resized nor destroyed before the
// read is done.
std::vector<ReadTarget> targets(std::vector<double>& values) {
  std::vector<ReadTarget> out;
  for (double& v : values) out.emplace_back(&v);
  return out;
}

// Reads `n` reals with one read.
struct RealRead {
  ReadResult result;
  // Always n long, whatever the status: items the read did not reach, or that were null values,
  // still hold kUnset.
  std::vector<double> values;
};

// Leaves the reader where the read ended, so calls in a row on one reader read successive records.
RealRead read_reals(FreeFormatReader& reader, std::size_t n) {
  RealRead r{{}, reals(n)};
  const std::vector<ReadTarget> items = targets(r.values);
  r.result = reader.read(items);
  return r;
}

// Builds a reader for this one read; what follows in the text is lost. Tests that look at the next
// record use the overload above.
RealRead read_reals(const std::string& text, std::size_t n) {
  std::istringstream in(text);
  FreeFormatReader reader(in);
  return read_reals(reader, n);
}

// ---------------------------------------------------------------------------
// Value forms

struct RealCase {
  const char* text;
  double expected;
};

TEST(FreeFormatValues, RealFormsReadAsTheNumbersTheyName) {
  // Compared exactly, so the extremes must round correctly: 4.9e-324 is nearest to the smallest
  // subnormal, and one step off would fail. Underflow to 0 is accepted here, whereas overflow such
  // as 1e400 is a bad value (see the malformed reals below).
  const RealCase cases[] = {
      {"2.0E8", 2.0e8},
      {"2.0D8", 2.0e8},
      {"2.0e8", 2.0e8},
      {"2.0d-3", 0.002},
      {"2.0D+3", 2000.0},
      {"200000000", 2.0e8},
      {".5", 0.5},
      {"5.", 5.0},
      {"-1.25", -1.25},
      {"+7", 7.0},
      {"1273.15", 1273.15},
      {"0.1", 0.1},
      {"5E-1", 0.5},
      {".5d0", 0.5},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"4.9e-324", std::numeric_limits<double>::denorm_min()},
      {"1e-400", 0.0},  // below the smallest subnormal
      {"0000012", 12.0},
      {"Inf", std::numeric_limits<double>::infinity()},
      {"-inf", -std::numeric_limits<double>::infinity()},
      {"+Infinity", std::numeric_limits<double>::infinity()},
      {"INFINITY", std::numeric_limits<double>::infinity()},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.text);
    const RealRead r = read_reals(c.text, 1);
    ASSERT_EQ(r.result.status, Status::ok);
    EXPECT_EQ(r.values[0], c.expected);
  }
}

// Every real the grammar allows reads as the correctly rounded double of the
// number it names, here the C library's strtod of the same text (D exponent
// written as E), bit for bit: two million texts with an optional sign, 0 to
// 20 digits before the point (leading zeros among them), an optional point
// with 0 to 20 digits, and an optional exponent (e, E, d or D, a sign, 1 to
// 3 digits), from which the values lie between 1e-140 and 1e140.  Short texts
// with small exponents are the common case (as in every input file); long
// mantissas and exponents beyond 22 are the others.
TEST(FreeFormatValues, RealsReadAsStrtodReadsThem) {
  // The fixed seed gives the same texts in every run, so a failure can be repeated. The numbers
  // are reduced by a remainder because the results of the standard distributions differ between
  // libraries.
  std::mt19937_64 random(7);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<std::uint64_t>(n)); };
  constexpr int kPerRead = 1000;
  int failures = 0;
  // The limit of ten failures is tested between rounds; the round that reaches it still reports
  // all of its own.
  for (int round = 0; round < 2000 && failures < 10; ++round) {
    std::vector<std::string> texts;
    std::string all;
    for (int k = 0; k < kPerRead; ++k) {
      std::string t;
      const int sign = pick(3);
      if (sign == 1) t += '-';
      if (sign == 2) t += '+';
      // One text in four takes the long form, with up to 20 digits on either side of the point and
      // an exponent up to 99.
      const bool long_form = pick(4) == 0;
      int before = long_form ? pick(21) : pick(5);
      int after = long_form ? pick(21) : pick(8);
      // A mantissa without a digit is a bad value, which would end the read and lose the rest of
      // the round.
      if (before + after == 0) before = 1;
      // Zeros put in front of the digits do not change the number, but add to the digits the
      // reader has to pass.
      if (pick(5) == 0) t.append(static_cast<std::size_t>(pick(3)), '0');
      for (int i = 0; i < before; ++i) t += static_cast<char>('0' + pick(10));
      if (after > 0 || pick(2) == 0) {
        t += '.';
        for (int i = 0; i < after; ++i) t += static_cast<char>('0' + pick(10));
      }
      if (pick(2) == 0) {
        t += "eEdD"[pick(4)];
        const int exponent_sign = pick(3);
        if (exponent_sign == 1) t += '-';
        if (exponent_sign == 2) t += '+';
        // The short form stops at 22, the largest power of ten that a double holds exactly.
        const int exponent = long_form ? pick(100) : pick(23);
        t += std::to_string(exponent);
      }
      texts.push_back(t);
      all += t;
      // A line ends after each 14th value (k = 13, 27, ...), so the single read of 1000 values
      // runs over 71 full lines and a last one of 6 values without a line end.
      all += k % 14 == 13 ? '\n' : ' ';
    }
    std::istringstream in(all);
    FreeFormatReader reader(in);
    const RealRead r = read_reals(reader, kPerRead);
    ASSERT_EQ(r.result.status, Status::ok);
    for (int k = 0; k < kPerRead; ++k) {
      std::string c = texts[static_cast<std::size_t>(k)];
      // strtod does not know the D exponent and would stop in front of it, giving the mantissa
      // alone.
      for (char& ch : c) ch = (ch == 'd' || ch == 'D') ? 'e' : ch;
      const double expected = std::strtod(c.c_str(), nullptr);
      const double got = r.values[static_cast<std::size_t>(k)];
      // Compares the bits because == takes -0.0 and 0.0 as equal, and a text such as "-0" must
      // keep its sign.
      if (std::memcmp(&expected, &got, sizeof got) != 0) {
        ++failures;
        ADD_FAILURE() << texts[static_cast<std::size_t>(k)] << ": strtod " << std::hexfloat << expected << ", read "
                      << got;
      }
    }
  }
}

TEST(FreeFormatValues, SignedZeroAndNaNKeepTheirSign) {
  const RealRead zero = read_reals("-0.0", 1);
  ASSERT_EQ(zero.result.status, Status::ok);
  // This holds for either zero; only the sign bit below tells them apart.
  EXPECT_EQ(zero.values[0], 0.0);
  EXPECT_TRUE(std::signbit(zero.values[0]));

  for (const char* text : {"NaN", "nan", "+NAN", "-NaN"}) {
    SCOPED_TRACE(text);
    const RealRead r = read_reals(text, 1);
    ASSERT_EQ(r.result.status, Status::ok);
    EXPECT_TRUE(std::isnan(r.values[0]));
    // A NaN compares unequal even to itself, so the sign bit is what can be checked: set for
    // "-NaN", clear for the other three.
    EXPECT_EQ(std::signbit(r.values[0]), text[0] == '-');
  }
}

TEST(FreeFormatValues, MalformedRealsAreBadValuesReportedAsWritten) {
  // Among them are an exponent without its letter (1.0+5), a letter without its digits (1e),
  // hexadecimal, and numbers beyond the largest double: 1e400 does not become infinity, which has
  // to be spelled out.
  const char* const cases[] = {
      "abc",  "1.2.3", "1e",     "e5",   "1.5e+",   "+",      "-",     ".",        "1.0+5", "--1",   "1d2.0",
      "0x10", "1e400", "-1e400", "nana", "infinit", "2.5ee1", "1_000", "\x80\xff", "12abc", "1.5q0",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    // The good values on both sides show that the read stops at the bad one: item 1 has its 7,
    // while item 2 and the 8 meant for item 3 are not stored.
    const RealRead r = read_reals(std::string("7 ") + text + " 8", 3);
    ASSERT_EQ(r.result.status, Status::bad_value);
    EXPECT_EQ(r.result.item, 2u);
    EXPECT_EQ(r.result.text, text);
    EXPECT_EQ(r.values[0], 7.0);
    EXPECT_EQ(r.values[1], kUnset);
    EXPECT_EQ(r.values[2], kUnset);
  }
}

TEST(FreeFormatValues, IntegerItemsTakeOnlyIntegers) {
  struct Case {
    const char* text;
    bool ok;
    int expected;
  };
  // A point or an exponent makes the text a bad value even where the number is whole (3.0, 3e0).
  // The limits of int are tried on both sides: 2147483647 is read, 2147483648 is refused and not
  // wrapped. Where ok is false, `expected` is not used.
  const Case cases[] = {
      {"3", true, 3},
      {"-2", true, -2},
      {"+12", true, 12},
      {"007", true, 7},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, std::numeric_limits<int>::min()},
      {"3.0", false, 0},
      {"3.", false, 0},
      {"3e0", false, 0},
      {"3D0", false, 0},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999999", false, 0},
      {"0x3", false, 0},
      {"Inf", false, 0},
      {"NaN", false, 0},
      {"+", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::istringstream in(c.text);
    FreeFormatReader reader(in);
    int value = kUnsetInt;
    // The pointer's type makes this an integer item; the same text "3.0" given to a double would
    // be read.
    const ReadTarget items[] = {&value};
    const ReadResult r = reader.read(items);
    if (c.ok) {
      ASSERT_EQ(r.status, Status::ok);
      EXPECT_EQ(value, c.expected);
    } else {
      ASSERT_EQ(r.status, Status::bad_value);
      EXPECT_EQ(r.item, 1u);
      EXPECT_EQ(r.text, c.text);
      EXPECT_EQ(value, kUnsetInt);
    }
  }
}

// ---------------------------------------------------------------------------
// Records and settings

TEST(FreeFormatRecords, FourteenNumbersOverThreeLinesIgnoringAFifteenth) {
  // The first three lines hold 3 + 6 + 5 = 14 wanted values. The 99.0 and the words after them
  // stand on the line where the read ends and are dropped with it, so the words are no bad value.
  const std::string text =
      "2.0e8 1273.15 0.04\n"
      "0.001, 0.5 0.01 0.15 0.02 0.06\n"
      "0.001 0.05 0.1 0.03 0.02 99.0 trailing words\n"
      "1.0e8 1200 12*0.0\n";
  std::istringstream in(text);
  FreeFormatReader reader(in);

  const RealRead first = read_reals(reader, 14);
  ASSERT_EQ(first.result.status, Status::ok);
  const std::vector<double> expected = {2.0e8, 1273.15, 0.04,  0.001, 0.5, 0.01, 0.15,
                                        0.02,  0.06,    0.001, 0.05,  0.1, 0.03, 0.02};
  EXPECT_EQ(first.values, expected);

  // Starts on the fourth line, not at 99.0. Two values and 12*0.0 make up the 14 items.
  const RealRead second = read_reals(reader, 14);
  ASSERT_EQ(second.result.status, Status::ok);
  EXPECT_EQ(second.values[0], 1.0e8);
  EXPECT_EQ(second.values[1], 1200.0);
  for (std::size_t i = 2; i < 14; ++i) EXPECT_EQ(second.values[i], 0.0) << i;

  EXPECT_EQ(read_reals(reader, 14).result.status, Status::end_of_file);
}

struct Settings {
  int irec1 = kUnsetInt, irec2 = kUnsetInt, kl = kUnsetInt, kopen = kUnsetInt;
  double floss = kUnset, dtem = kUnset, tfin = kUnset;

  ReadResult read_from(const std::string& text) {
    std::istringstream in(text);
    FreeFormatReader reader(in);
    // The order here is the order of the values in the text, and the types matter: the first four
    // items refuse a real, the last three take either form.
    const ReadTarget items[] = {&irec1, &irec2, &kl, &kopen, &floss, &dtem, &tfin};
    return reader.read(items);
  }
};

TEST(FreeFormatRecords, SettingsOnOneLineOrOnSevenLinesReadTheSame) {
  // The layouts differ in line ends, commas, tabs, CRLF, leading blank lines, trailing words and a
  // missing last line end; none of these may change a value.
  const char* const layouts[] = {
      "1 10 -1 0 0.5 -10. 1.1e3\n",
      "1\n10\n-1\n0\n0.5\n-10.\n1.1e3\n",
      "1,10,-1,0,0.5,-10.,1.1D3 nothing after this is read\n",
      "1\t10\r\n-1 0\r\n0.5 -10. 1.1e3\r\n",
      "\n\n   1 10 -1 0 0.5 -10. 1.1e3",
  };
  for (const char* text : layouts) {
    SCOPED_TRACE(text);
    Settings s;
    ASSERT_EQ(s.read_from(text).status, Status::ok);
    EXPECT_EQ(s.irec1, 1);
    EXPECT_EQ(s.irec2, 10);
    EXPECT_EQ(s.kl, -1);
    EXPECT_EQ(s.kopen, 0);
    EXPECT_EQ(s.floss, 0.5);
    EXPECT_EQ(s.dtem, -10.0);
    EXPECT_EQ(s.tfin, 1100.0);
  }
}

TEST(FreeFormatRecords, IntegerSettingWrittenAsRealIsABadValue) {
  Settings s;
  // The 0.0 falls on the third item, an integer one. The two items before it are already stored
  // and stay so; the third keeps its sentinel.
  const ReadResult r = s.read_from("1 10 0.0 0 0.5 -10 1100\n");
  ASSERT_EQ(r.status, Status::bad_value);
  EXPECT_EQ(r.item, 3u);
  EXPECT_EQ(r.text, "0.0");
  EXPECT_EQ(s.irec1, 1);
  EXPECT_EQ(s.irec2, 10);
  EXPECT_EQ(s.kl, kUnsetInt);
}

TEST(FreeFormatRecords, TooFewSettingsIsEndOfFile) {
  Settings s;
  // Five values for seven items: the fifth is stored although the read as a whole fails, and the
  // sixth is left alone.
  EXPECT_EQ(s.read_from("1 10 0 0 0.5\n").status, Status::end_of_file);
  EXPECT_EQ(s.floss, 0.5);
  EXPECT_EQ(s.dtem, kUnset);
}

TEST(FreeFormatRecords, IncompleteLastRecordIsEndOfFileKeepingWhatWasRead) {
  std::istringstream in(
      "1 2 3 4 5 6 7 8 9 10 11 12 13 14\n"
      "21 22 23 24 25 26 27 28 29 30\n");
  FreeFormatReader reader(in);
  ASSERT_EQ(read_reals(reader, 14).result.status, Status::ok);
  // Ten values are left for 14 items, so indices 0 to 9 are filled and index 10 is the first one
  // untouched. A caller has to go by the status, since the values alone look like a started
  // record.
  const RealRead last = read_reals(reader, 14);
  ASSERT_EQ(last.result.status, Status::end_of_file);
  EXPECT_EQ(last.values[0], 21.0);
  EXPECT_EQ(last.values[9], 30.0);
  EXPECT_EQ(last.values[10], kUnset);
  EXPECT_TRUE(in.eof());
}

TEST(FreeFormatRecords, EmptyOrBlankStreamIsEndOfFile) {
  // Blank lines are passed over in search of a value; they do not count as null values, which
  // would have given the status ok.
  for (const char* text : {"", "\n", "   \n\t\r\n  "}) {
    // PrintToString shows line ends and tabs as escapes, which keeps these blank texts readable in
    // a failure message.
    SCOPED_TRACE(testing::PrintToString(text));
    const RealRead r = read_reals(text, 2);
    EXPECT_EQ(r.result.status, Status::end_of_file);
    EXPECT_EQ(r.values[0], kUnset);
  }
}

TEST(FreeFormatRecords, LastLineWithoutLineEndIsReadThenEndOfFile) {
  std::istringstream in("1 2\n3 4");
  FreeFormatReader reader(in);
  EXPECT_EQ(read_reals(reader, 2).result.status, Status::ok);
  const RealRead second = read_reals(reader, 2);
  ASSERT_EQ(second.result.status, Status::ok);
  EXPECT_EQ(second.values, (std::vector<double>{3.0, 4.0}));
  EXPECT_EQ(read_reals(reader, 2).result.status, Status::end_of_file);
  // Reading on after the end gives the same status again.
  EXPECT_EQ(read_reals(reader, 2).result.status, Status::end_of_file);
}

// ---------------------------------------------------------------------------
// Repeat counts, null values, slash: each case is one read of four reals
// followed by a read of one real, which shows where the first read left the
// stream.

struct ListCase {
  const char* name;
  const char* text;
  // kUnset stands for an item the list leaves as it was.
  std::array<double, 4> first;
  double next;
};

TEST(FreeFormatLists, RepeatCountsNullValuesAndSlash) {
  constexpr double u = kUnset;
  // A repeat count beyond the last item is cut off: in "1 5*0.5 7" three of the five copies fill
  // items 2 to 4, and neither the other two nor the 7 reach the next read. A line end separates
  // like a blank, so "1,2,\n3,4" has no null, while "1,\n,3 4" has two commas with nothing between
  // them and leaves item 2 alone. A slash ends the read with status ok, leaves the remaining items
  // alone and drops the rest of its line.
  const ListCase cases[] = {
      {"repeat", "3*2.5 1\n9", {2.5, 2.5, 2.5, 1.0}, 9.0},
      {"repeat fills the rest", "1 5*0.5 7\n9", {1.0, 0.5, 0.5, 0.5}, 9.0},
      {"repeat with exponent", "2*1d2,2*-3\n9", {100.0, 100.0, -3.0, -3.0}, 9.0},
      {"repeated nulls", "2* 3 4\n9", {u, u, 3.0, 4.0}, 9.0},
      {"repeated nulls then comma", "1,2*,4\n9", {1.0, u, u, 4.0}, 9.0},
      {"null between commas", "1,,3,4\n9", {1.0, u, 3.0, 4.0}, 9.0},
      {"null between blanked commas", "1 , , 3 4\n9", {1.0, u, 3.0, 4.0}, 9.0},
      {"leading comma", ",2 3 4\n9", {u, 2.0, 3.0, 4.0}, 9.0},
      {"leading comma on a later line", "\n  ,2 3 4\n9", {u, 2.0, 3.0, 4.0}, 9.0},
      {"comma closing a line", "1,2,\n3,4\n9", {1.0, 2.0, 3.0, 4.0}, 9.0},
      {"comma after a line end", "1\n,2 3 4\n9", {1.0, 2.0, 3.0, 4.0}, 9.0},
      {"null across a line end", "1,\n,3 4\n9", {1.0, u, 3.0, 4.0}, 9.0},
      {"last item null", "1 2 3,,5\n9", {1.0, 2.0, 3.0, u}, 9.0},
      {"slash", "1 2 / 8 8\n9", {1.0, 2.0, u, u}, 9.0},
      {"slash closing a value", "1 2/\n9", {1.0, 2.0, u, u}, 9.0},
      {"slash first", "/ 1 2 3 4\n9", {u, u, u, u}, 9.0},
      {"slash on a later line", "1\n2,/\n9", {1.0, 2.0, u, u}, 9.0},
      {"nulls then slash", "2*/\n9", {u, u, u, u}, 9.0},
      {"rest of line skipped", "1 2 3 4 5 6\n9", {1.0, 2.0, 3.0, 4.0}, 9.0},
      {"tabs and lone CR", "1\t2\r3\t\t4\n9", {1.0, 2.0, 3.0, 4.0}, 9.0},
      {"CRLF", "1 2\r\n3 4 5\r\n9\r\n", {1.0, 2.0, 3.0, 4.0}, 9.0},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.text);
    FreeFormatReader reader(in);
    const RealRead first = read_reals(reader, 4);
    ASSERT_EQ(first.result.status, Status::ok);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(first.values[i], c.first[i]) << "item " << i + 1;
    // Goes on with the same reader: getting the 9 proves that the first read consumed its last
    // line whole and nothing beyond it.
    const RealRead next = read_reals(reader, 1);
    ASSERT_EQ(next.result.status, Status::ok);
    EXPECT_EQ(next.values[0], c.next);
  }
}

TEST(FreeFormatLists, BadRepeatCountsAndRepeatedBadValues) {
  struct Case {
    const char* text;
    std::size_t item;
    const char* reported;
  };
  // The text reported is the whole of r*c, not just its wrong half, and the item is the first one
  // the repeat would have filled. In "1 2 *3 4" the blank splits "2" from "*3", so 2 is a value of
  // its own and the bad item is the third.
  const Case cases[] = {
      {"1 0*5 3", 2, "0*5"},   {"1 x*5 3", 2, "x*5"},   {"1 *5 3", 2, "*5"},   {"1 -2*5 3", 2, "-2*5"},
      {"1 2*3*4", 2, "2*3*4"}, {"1 2*abc", 2, "2*abc"}, {"1 2 *3 4", 3, "*3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const RealRead r = read_reals(c.text, 4);
    ASSERT_EQ(r.result.status, Status::bad_value);
    EXPECT_EQ(r.result.item, c.item);
    EXPECT_EQ(r.result.text, c.reported);
  }

  // A repeated real reaches an integer item: the real item takes it, the
  // integer item is the bad one.
  std::istringstream in("2*3.0\n");
  FreeFormatReader reader(in);
  double real = kUnset;
  int integer = kUnsetInt;
  // Two items of different type for one repeated value: the text is converted for each item by
  // itself, not once for both.
  const ReadTarget items[] = {&real, &integer};
  const ReadResult r = reader.read(items);
  ASSERT_EQ(r.status, Status::bad_value);
  EXPECT_EQ(r.item, 2u);
  EXPECT_EQ(r.text, "2*3.0");
  EXPECT_EQ(real, 3.0);
  EXPECT_EQ(integer, kUnsetInt);
}

TEST(FreeFormatLists, BadValueItemNumberCountsWithinTheRead) {
  std::istringstream in("1 2 3\n4 5\n6 7\n8 oops 9\n");
  FreeFormatReader reader(in);
  // Takes 1 to 5 from the first two lines. The next read gets 6, 7 and 8, so "oops" is its item 4,
  // although it is the ninth value of the stream.
  ASSERT_EQ(read_reals(reader, 5).result.status, Status::ok);
  const RealRead r = read_reals(reader, 4);
  ASSERT_EQ(r.result.status, Status::bad_value);
  EXPECT_EQ(r.result.item, 4u);
  EXPECT_EQ(r.result.text, "oops");
  EXPECT_EQ(r.values[2], 8.0);
}

// ---------------------------------------------------------------------------
// Robustness

TEST(FreeFormatRobustness, OddBytesAndLongLines) {
  // A NUL inside a value makes it a bad value, reported with the NUL.
  constexpr char kWithNul[] = "1 2\0003 4\n";
  // The length is given because a string made from the pointer alone would end at the NUL; the - 1
  // leaves out the literal's own terminator.
  const std::string with_nul(kWithNul, sizeof kWithNul - 1);
  const RealRead nul = read_reals(with_nul, 3);
  ASSERT_EQ(nul.result.status, Status::bad_value);
  EXPECT_EQ(nul.result.item, 2u);
  // Three characters: 2, the NUL and 3, since an octal escape takes at most three digits.
  EXPECT_EQ(nul.result.text, std::string("2\0003", 3));

  // Very long runs of blanks and very long ignored tails.
  const std::string blanks = std::string(1'000'000, ' ') + "5 " + std::string(1'000'000, 'z') + "\n6\n";
  std::istringstream in(blanks);
  FreeFormatReader reader(in);
  // The blanks in front of the 5 are skipped and the z's after it belong to the ignored tail, so
  // the next read finds the 6.
  EXPECT_EQ(read_reals(reader, 1).values[0], 5.0);
  EXPECT_EQ(read_reals(reader, 1).values[0], 6.0);

  // A value of a million characters is a bad value, not a crash.
  const RealRead huge = read_reals(std::string(1'000'000, '7'), 1);
  // A million sevens name a number far beyond the largest double, so this is the overflow case
  // again. How much of the text is reported is left open; it only must not be empty.
  EXPECT_EQ(huge.result.status, Status::bad_value);
  EXPECT_EQ(huge.result.item, 1u);
  EXPECT_FALSE(huge.result.text.empty());

  // A million commas: the first is a null for the only item, the rest is
  // the skipped tail of the line.
  std::istringstream commas(std::string(1'000'000, ',') + "\n4\n");
  FreeFormatReader comma_reader(commas);
  EXPECT_EQ(read_reals(comma_reader, 1).values[0], kUnset);
  EXPECT_EQ(read_reals(comma_reader, 1).values[0], 4.0);
}

TEST(FreeFormatRobustness, RandomBytesAlwaysEndWithAValidResult) {
  // Bytes biased towards the characters the reader treats specially.
  constexpr char kBytes[] = "0123456789+-.eEdD*/,, \t\r\n\n\0nNaAiIfF\x80\xff";
  // Keeps the NUL among the bytes, hence the explicit length. The comma and the line feed stand
  // twice in the list and are drawn twice as often as the others.
  const std::string alphabet(kBytes, sizeof kBytes - 1);
  std::mt19937 random(20240611u);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<std::size_t> length(0, 60);
  for (int trial = 0; trial < 3000; ++trial) {
    std::string text;
    for (std::size_t n = length(random); n > 0; --n) text.push_back(alphabet[pick(random)]);
    SCOPED_TRACE(testing::PrintToString(text));
    std::istringstream in(text);
    FreeFormatReader reader(in);
    // The cap bounds the work on one text; a text may hold more records than this, and the rest is
    // then left unread.
    for (int pass = 0; pass < 20; ++pass) {
      double a = kUnset;
      int b = kUnsetInt;
      double c = kUnset;
      // Real, integer, real, so that both conversions meet the random bytes.
      const ReadTarget items[] = {&a, &b, &c};
      const ReadResult r = reader.read(items);
      if (r.status == Status::bad_value) {
        EXPECT_GE(r.item, 1u);
        EXPECT_LE(r.item, 3u);
        EXPECT_FALSE(r.text.empty());
        // The reported text must occur in the input byte for byte, NUL and non-ASCII bytes
        // included.
        EXPECT_NE(text.find(r.text), std::string::npos);
        // A bad value ends the trial; what a further read would give is not tested here.
        break;
      }
      if (r.status == Status::end_of_file) break;
    }
  }
}

}  // namespace
}  // namespace kemtrav::driver
