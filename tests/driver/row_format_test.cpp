/*
 * Pins down how numbers become the text of an output row, from a single fixed-point field up to a
 * complete line. The layout tests compare the format text, the fields parsed from it and the
 * built-in layout with one expected table, and feed the parser both valid and malformed texts. The
 * number tests call the formatter directly with a value, width and decimals, and compare it with
 * hand-written strings or with snprintf. The row tests start from two sample sets of values, with
 * and without fluid, and read the finished row by column, so they rely on the same widths as the
 * layout tests.
 */
#include "kemtrav/driver/row_format.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace kemtrav::driver {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Width and decimals of the fifteen fields, in row order.
const FieldFormat kExpectedFields[15] = {
    {6, 1}, {5, 0}, {7, 4}, {7, 4}, {5, 2}, {7, 0},  {6, 2},  {6, 2},
    {5, 2}, {5, 2}, {7, 2}, {7, 2}, {7, 2}, {12, 3}, {12, 3},
};

// First column of each field in the row (widths above plus one blank each).
const std::size_t kFieldStart[15] = {0, 7, 13, 21, 29, 35, 43, 50, 57, 63, 69, 77, 85, 93, 106};

// Cuts one field out of a row by its fixed columns, padding included. The field number counts from
// 1: field 6 uses start 35 and width 7, so it returns the columns 35 to 41.
std::string field_of(const std::string& row, std::size_t field) {
  return row.substr(kFieldStart[field - 1], static_cast<std::size_t>(kExpectedFields[field - 1].width));
}

// Builds an expected row from fields already padded to their widths. The blank is added only once
// the row has text, so there is none before the first field or after the last.
std::string join(const std::vector<std::string>& fields) {
  std::string row;
  for (const std::string& f : fields) {
    if (!row.empty()) row += ' ';
    row += f;
  }
  return row + '\n';
}

// ---------------------------------------------------------------------------
// Format text and field table

// The row's layout as the frozen rows have it (tests/golden); a change of
// the table of output quantities that moves a field shows here first.
TEST(RowFormatText, IsWrittenFromTheTableOfOutputQuantities) {
  EXPECT_EQ(row_format_text(),
            "(f6.1,1x,f5.0,1x,f7.4,1x,f7.4,1x,f5.2,1x,f7.0,1x,f6.2,1x,f6.2,1x,f5.2,1x,f5.2,1x,f7.2,1x,f7.2,1x,f7.2,1x,"
            "f12.3,1x,f12.3)");
  // The fifteen widths add up to 104 and the blanks between them to 14, which gives 118. The
  // newline is not counted, so a written row is one character longer.
  EXPECT_EQ(kRowWidth, 118u);
}

// The expected table is compared with two sources, the fields parsed from the text and the layout
// from row_layout(), so the two cannot drift apart unnoticed. The size is asserted first because
// the loop indexes the parsed vector.
TEST(RowFormatFields, RowTextGivesTheFieldTable) {
  const std::vector<FieldFormat> fields = row_fields(row_format_text(), kRowFieldCount);
  ASSERT_EQ(fields.size(), 15u);
  for (std::size_t i = 0; i < 15; ++i) {
    EXPECT_EQ(fields[i].width, kExpectedFields[i].width) << "field " << i + 1;
    EXPECT_EQ(fields[i].decimals, kExpectedFields[i].decimals) << "field " << i + 1;
    EXPECT_EQ(row_layout()[i].width, kExpectedFields[i].width) << "field " << i + 1;
    EXPECT_EQ(row_layout()[i].decimals, kExpectedFields[i].decimals) << "field " << i + 1;
  }
}

// Covers what the parser accepts beyond the row's own text: upper case, blanks even inside a
// descriptor, nested repeats and trailing blanks after the last field. In the nested case, 2 times
// (one f3.0 and two f4.1) gives the six fields in head, and the 9 fields f6.2 bring the total to
// 15.
TEST(RowFormatFields, OtherWellFormedTexts) {
  struct Case {
    const char* text;
    std::vector<FieldFormat> head;  // leading fields
    FieldFormat rest;               // all the others
  };
  const Case cases[] = {
      {"(15(f5.1,1x))", {}, {5, 1}},
      {"( F6.1 , 1X , 14 ( F 7 . 2 , 1 X ) )", {{6, 1}}, {7, 2}},
      {"(f6.1,14(1x,f7.2))", {{6, 1}}, {7, 2}},
      {"(2(f3.0,1x,2(f4.1,1x)),9(f6.2,1x))", {{3, 0}, {4, 1}, {4, 1}, {3, 0}, {4, 1}, {4, 1}}, {6, 2}},
      {"(f6.1,1x,14(f12.11,1x),10x)", {{6, 1}}, {12, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<FieldFormat> fields = row_fields(c.text, 15);
    ASSERT_EQ(fields.size(), 15u);
    for (std::size_t i = 0; i < 15; ++i) {
      const FieldFormat want = i < c.head.size() ? c.head[i] : c.rest;
      EXPECT_EQ(fields[i].width, want.width) << "field " << i + 1;
      EXPECT_EQ(fields[i].decimals, want.decimals) << "field " << i + 1;
    }
  }
}

// A text must give exactly the requested number of fields with one blank between neighbours,
// otherwise row_fields throws. Decimals must leave a column for the point: f5.5 is refused here,
// while f12.11 is accepted in the test above. The last two cases have huge repeat counts, one too
// large for a 32-bit integer and one that would expand to a million blanks without a field.
TEST(RowFormatFields, MalformedTextsAreRejected) {
  const char* const cases[] = {
      "",
      "15(f5.1,1x)",
      "(",
      "()",
      "(15(f5.1,1x)",
      "(15(f5.1,1x)))",
      "(15(f5.1,1x))x",
      "(15(g5.1,1x))",
      "(15(f5,1x))",
      "(15(f5.,1x))",
      "(15(f.1,1x))",
      "(15(f0.0,1x))",
      "(15(f5.5,1x))",
      "(0(f5.1,1x))",
      "(15(f5.1,1x),)",
      "(15(f5.1;1x))",
      "(15(f5.1,x))",
      "(14(f5.1,1x))",     // too few fields
      "(16(f5.1,1x))",     // too many fields
      "(15(f5.1,2x))",     // two blanks between fields
      "(15(f5.1))",        // no blank between fields
      "(f5.1,1x,14f5.1)",  // no blank between the repeated fields
      "(1x,15(f5.1,1x))",  // blank before the first field
      "(99999999999(f5.1,1x))",
      "(1000(1000(1x)))",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_THROW(row_fields(text, 15), std::invalid_argument);
  }
}

// ---------------------------------------------------------------------------
// Fixed-point fields

struct FixedCase {
  double value;
  int width;
  int decimals;
  const char* expected;
};

// The array is taken by reference so that its length is deduced and no count has to be passed.
// EXPECT lets the remaining cases run after a mismatch, and the trace names the value and format
// that failed.
template <std::size_t N>
void check_all(const FixedCase (&cases)[N]) {
  for (const FixedCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " as F" << c.width << "." << c.decimals);
    EXPECT_EQ(format_fixed(c.value, c.width, c.decimals), c.expected);
  }
}

// The point takes a column even without decimals, so 7.0 fits width 2 as "7." but not width 1.
// Shorter results are padded with blanks on the left.
TEST(FormatFixed, PointSignAndPadding) {
  const FixedCase cases[] = {
      {1473.0, 5, 0, "1473."},       {1273.15, 5, 0, "1273."}, {200.0, 6, 1, " 200.0"},  {0.101325, 6, 1, "   0.1"},
      {1200.0, 7, 0, "  1200."},     {12.5, 7, 4, "12.5000"},  {-3.25, 7, 2, "  -3.25"}, {4.0, 12, 3, "       4.000"},
      {-2.0, 12, 3, "      -2.000"}, {0.0, 5, 2, " 0.00"},     {7.0, 1, 0, "*"},         {7.0, 2, 0, "7."},
  };
  check_all(cases);
}

// The zero before the point is the first thing given up when the field is narrow. For -0.5 with
// two decimals, width 5 holds "-0.50", width 4 holds "-.50", and width 3 cannot hold the sign,
// point and digits, so it is filled with asterisks.
TEST(FormatFixed, ZeroBeforeThePointOnlyWhereThereIsRoom) {
  const FixedCase cases[] = {
      {0.5, 5, 2, " 0.50"},
      {0.5, 4, 2, "0.50"},
      {0.5, 3, 2, ".50"},
      {0.5, 2, 2, "**"},
      {-0.5, 5, 2, "-0.50"},
      {-0.5, 4, 2, "-.50"},
      {-0.5, 3, 2, "***"},
      {0.0, 3, 2, ".00"},
      // With no decimals the zero is the only digit and must be written.
      {0.3, 2, 0, "0."},
      {0.3, 1, 0, "*"},
      {-0.3, 3, 0, "-0."},
      {-0.3, 2, 0, "**"},
  };
  check_all(cases);
}

// The sign comes from the value before rounding. Negative zero needs its sign bit examined, since
// a comparison with zero does not tell it from positive zero.
TEST(FormatFixed, NegativeValueRoundingToZeroKeepsItsSign) {
  const FixedCase cases[] = {
      {-0.001, 5, 2, "-0.00"}, {-0.004, 4, 2, "-.00"}, {-0.0, 5, 2, "-0.00"},
      {-0.0, 5, 0, "  -0."},   {-0.4, 5, 0, "  -0."},  {-1e-300, 7, 4, "-0.0000"},
  };
  check_all(cases);
}

// 0.125 and 0.375 are exact in binary, so they are true ties and go to the even digit, 0.12 and
// 0.38. Multiplying by a power of ten before rounding would spoil the other kind: 2.675 * 100
// becomes exactly 267.5 in double arithmetic and would round up to 2.68.
TEST(FormatFixed, HalfwayCasesRoundToEvenOnTheBinaryValue) {
  const FixedCase cases[] = {
      {0.125, 5, 2, " 0.12"},
      {0.375, 5, 2, " 0.38"},
      {0.0625, 7, 3, "  0.062"},
      {2.5, 6, 0, "    2."},
      {3.5, 6, 0, "    4."},
      {0.5, 3, 0, " 0."},
      {1.5, 3, 0, " 2."},
      {-2.5, 4, 0, " -2."},
      {1850.125, 7, 2, "1850.12"},
      // Not halfway in binary: 2.675 is 2.67499999..., 1.005 is 1.00499999...
      {2.675, 5, 2, " 2.67"},
      {1.005, 5, 2, " 1.00"},
      {9999.5, 5, 0, "*****"},  // rounds to 10000.
  };
  check_all(cases);
}

// The digits of every finite value, in a field wide enough for all of them,
// are those of the C library's "%.*f" (with the point the row's fields write
// after a value without decimals): four million values, drawn as random bit
// patterns (every exponent, subnormals), as magnitudes spread evenly in log
// over the range of row values, as values exactly halfway between two
// roundings (odd multiples of a power of two below one unit of the last
// decimal: ties to even), and next to those ties, with 0 to 20 decimals.
TEST(FormatFixed, DigitsAreThoseOfPrintfForMillionsOfValues) {
  constexpr int kWidth = 420;  // more than %.20f of the largest double
  // The fixed seed repeats the same values on each run with the same standard library, so a
  // failure can be reproduced.
  std::mt19937_64 random(20270101);
  std::uniform_int_distribution<int> decimals_of(0, 20);
  std::uniform_real_distribution<double> log10_of(-12.0, 16.0);
  const auto draw = [&](int kind, int d) {
    switch (kind) {
      case 0: {  // any finite double
        // A random pattern with all exponent bits set, about one in 2048, is an infinity or NaN
        // and is drawn again. Those values have their own test.
        for (;;) {
          const std::uint64_t bits = random();
          double v;
          std::memcpy(&v, &bits, sizeof v);
          if (std::isfinite(v)) return v;
        }
      }
      case 1: {  // row magnitudes, both signs
        const double v = std::pow(10.0, log10_of(random));
        return (random() & 1) != 0 ? -v : v;
      }
      default: {  // a tie at d decimals in binary: (2k + 1) / 2^j with 2^j above 10^d, and its neighbours
        const int j = d + 1 + static_cast<int>(random() % 40);
        const double k = static_cast<double>(random() % (std::uint64_t{1} << 20));
        // Scaling by a power of two is exact, and 2k + 1 stays below 2^21, so nothing is rounded
        // here. For d = 2, k = 0 and j = 3 the value is 1/8 = 0.125, halfway between 0.12 and
        // 0.13.
        double v = std::ldexp(2.0 * k + 1.0, -j);
        // The value is still positive at this point, so 0.0 moves it one step down and infinity
        // one step up. The sign is drawn afterwards.
        if (kind == 3) v = std::nextafter(v, (random() & 1) != 0 ? kInf : 0.0);
        return (random() & 1) != 0 ? -v : v;
      }
    }
  };
  char expected[kWidth + 8];
  int failures = 0;
  // Stops after ten mismatches, so that a general error does not flood the log with millions of
  // messages.
  for (int n = 0; n < 4'000'000 && failures < 10; ++n) {
    const int d = decimals_of(random);
    // One value in eight any double (their hundreds of digits are slow to print), three row
    // magnitudes, two ties and two next to ties.
    static constexpr int kKinds[8] = {0, 1, 1, 1, 2, 2, 3, 3};
    const double v = draw(kKinds[n % 8], d);
    const int printed = std::snprintf(expected, sizeof expected, "%.*f", d, v);
    ASSERT_GT(printed, 0);
    std::string want(expected);
    if (d == 0) want += '.';
    // A field just wide enough for the digits.
    const std::string got = format_fixed(v, static_cast<int>(want.size()), d);
    if (got != want) {
      ++failures;
      // Hexadecimal output shows the exact bits of the value, which a short decimal print would
      // lose.
      ADD_FAILURE() << "value " << std::hexfloat << v << " with " << std::dec << d << " decimals: printf " << want
                    << ", here " << got;
    }
  }
}

// Whether a value fits is decided after rounding: 99.996 becomes 100.00, which fills width 6 and
// overflows width 5, while 9999.4 rounds down and still fits width 5.
TEST(FormatFixed, ValuesTooWideBecomeAsterisks) {
  const FixedCase cases[] = {
      {10000.0, 5, 0, "*****"},   {9999.4, 5, 0, "9999."},        {99.996, 5, 2, "*****"},
      {99.996, 6, 2, "100.00"},   {-99.99, 6, 2, "-99.99"},       {-99.99, 5, 2, "*****"},
      {123456.7, 6, 1, "******"}, {1e300, 12, 3, "************"}, {-1e300, 12, 3, "************"},
  };
  check_all(cases);
}

// The value is far beyond 64-bit integers, so its digits need wider arithmetic. With the point and
// five decimals it takes 67 columns: three blanks are left in width 70, and width 66 is one too
// few.
TEST(FormatFixed, WideFieldsHoldManyDigits) {
  // 2^200 has 61 digits.
  const double value = std::ldexp(1.0, 200);
  EXPECT_EQ(format_fixed(value, 70, 5), "   1606938044258990275541962092341162602522202993782792835301376.00000");
  EXPECT_EQ(format_fixed(-value, 66, 3), "-1606938044258990275541962092341162602522202993782792835301376.000");
  EXPECT_EQ(format_fixed(value, 66, 5), std::string(66, '*'));
}

// NaN is written without a sign and needs three columns. Infinity is spelled out from width 8 and
// shortened to "Inf" from width 3; a minus sign raises both limits by one.
TEST(FormatFixed, NonFiniteValuesInSeveralWidths) {
  const FixedCase cases[] = {
      {kNaN, 3, 2, "NaN"},
      {kNaN, 5, 2, "  NaN"},
      {kNaN, 12, 3, "         NaN"},
      {-kNaN, 5, 2, "  NaN"},
      {kNaN, 2, 0, "**"},
      {kNaN, 1, 0, "*"},
      {kInf, 8, 2, "Infinity"},
      {kInf, 12, 3, "    Infinity"},
      {kInf, 7, 2, "    Inf"},
      {kInf, 3, 0, "Inf"},
      {kInf, 2, 0, "**"},
      {-kInf, 9, 2, "-Infinity"},
      {-kInf, 12, 3, "   -Infinity"},
      {-kInf, 8, 2, "    -Inf"},
      {-kInf, 4, 0, "-Inf"},
      {-kInf, 3, 0, "***"},
  };
  check_all(cases);
}

// ---------------------------------------------------------------------------
// Rows

RowValues no_fluid_row() {
  // Fractions are stored here, and format_row scales them by column: the same 0.0012 appears as
  // 0.1200 for total CO2 and as 1200. for dissolved CO2. The viscosities are stored as plain
  // values, so 1.0e4 is printed as 4.000.
  RowValues v{};
  v[row_index("P_MPa")] = 2.0e8;
  v[row_index("T_K")] = 1273.15;
  v[row_index("H2O_total_wt")] = 0.04;
  v[row_index("CO2_total_wt")] = 0.0012;
  v[row_index("H2O_melt_wt")] = 0.04;
  v[row_index("CO2_melt_ppm")] = 0.0012;
  v[row_index("CO2_fluid_wt")] = 0.0;
  v[row_index("CO2_fluid_mol")] = 0.0;
  v[row_index("gas_wt")] = 0.0;
  v[row_index("gas_vol")] = 0.0;
  v[row_index("rho_melt_kgm3")] = 2345.678;
  v[row_index("rho_fluid_kgm3")] = 0.0;
  v[row_index("rho_mix_kgm3")] = 2345.678;
  v[row_index("log10_visc_crystals_Pas")] = 1.0e4;
  v[row_index("log10_visc_magma_Pas")] = 1.0e4;
  return v;
}

// Gives nonzero fluid quantities that differ from one another, so a swapped column shows. The edge
// case tests below also start from this row and change single values.
RowValues fluid_row() {
  RowValues v{};
  v[row_index("P_MPa")] = 1.5e7;
  v[row_index("T_K")] = 1373.0;
  v[row_index("H2O_total_wt")] = 0.05;
  v[row_index("CO2_total_wt")] = 0.002;
  v[row_index("H2O_melt_wt")] = 0.0321;
  v[row_index("CO2_melt_ppm")] = 0.000345;
  v[row_index("CO2_fluid_wt")] = 0.4567;
  v[row_index("CO2_fluid_mol")] = 0.3;
  v[row_index("gas_wt")] = 0.0123;
  v[row_index("gas_vol")] = 0.2345;
  v[row_index("rho_melt_kgm3")] = 2400.5;
  v[row_index("rho_fluid_kgm3")] = 512.25;
  v[row_index("rho_mix_kgm3")] = 1850.125;
  v[row_index("log10_visc_crystals_Pas")] = 1234.5;  // log10 = 3.0915
  v[row_index("log10_visc_magma_Pas")] = 0.01;
  return v;
}

TEST(RowFormatRow, WholeRowsWithAndWithoutFluid) {
  const std::string no_fluid = format_row(no_fluid_row());
  EXPECT_EQ(no_fluid, join({" 200.0", "1273.", " 4.0000", " 0.1200", " 4.00", "  1200.", "  0.00", "  0.00", " 0.00",
                            " 0.00", "2345.68", "   0.00", "2345.68", "       4.000", "       4.000"}));

  const std::string fluid = format_row(fluid_row());
  EXPECT_EQ(fluid, join({"  15.0", "1373.", " 5.0000", " 0.2000", " 3.21", "   345.", " 45.67", " 30.00", " 1.23",
                         "23.45", "2400.50", " 512.25", "1850.12", "       3.091", "      -2.000"}));

  for (const std::string& row : {no_fluid, fluid}) {
    ASSERT_EQ(row.size(), kRowWidth + 1);
    EXPECT_EQ(row.back(), '\n');
  }
}

// Uses values that overflow or are not finite: 10000 K becomes asterisks, and a viscosity of zero
// or below becomes -Infinity or NaN. Later columns must not shift, because readers find fields by
// position.
TEST(RowFormatRow, EveryRowHasTheSameLengthAndColumns) {
  RowValues v = fluid_row();
  v[row_index("P_MPa")] = 101325.0;
  v[row_index("T_K")] = 10000.0;
  v[row_index("rho_melt_kgm3")] = kNaN;
  v[row_index("log10_visc_crystals_Pas")] = 0.0;
  v[row_index("log10_visc_magma_Pas")] = -1.0;
  const std::string row = format_row(v);
  ASSERT_EQ(row.size(), kRowWidth + 1);
  EXPECT_EQ(row.back(), '\n');
  // Here field counts from 0 and starts at 1, as the first field has no blank before it.
  for (std::size_t field = 1; field < 15; ++field) {
    EXPECT_EQ(row[kFieldStart[field] - 1], ' ') << "blank before field " << field + 1;
  }
  // Fields are right-aligned, so the last column holds a character of the last field, here the
  // final letter of NaN.
  EXPECT_NE(row[kRowWidth - 1], ' ');
}

TEST(RowFormatRow, FieldEdgeCases) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*change)(RowValues&);
    std::size_t field;
    const char* expected;
  };
  const Case cases[] = {
      {"atmospheric pressure", [](RowValues& v) { v[row_index("P_MPa")] = 101325.0; }, 1, "   0.1"},
      {"200 MPa", [](RowValues& v) { v[row_index("P_MPa")] = 2.0e8; }, 1, " 200.0"},
      {"1273.15 K", [](RowValues& v) { v[row_index("T_K")] = 1273.15; }, 2, "1273."},
      {"10000 K", [](RowValues& v) { v[row_index("T_K")] = 10000.0; }, 2, "*****"},
      {"dissolved CO2 0.0012", [](RowValues& v) { v[row_index("CO2_melt_ppm")] = 0.0012; }, 6, "  1200."},
      {"total CO2 in wt%", [](RowValues& v) { v[row_index("CO2_total_wt")] = 0.0012; }, 4, " 0.1200"},
      {"dissolved H2O rounded", [](RowValues& v) { v[row_index("H2O_melt_wt")] = 0.04567; }, 5, " 4.57"},
      {"mole fraction", [](RowValues& v) { v[row_index("CO2_fluid_mol")] = 1.0; }, 8, "100.00"},
      {"volume fraction", [](RowValues& v) { v[row_index("gas_vol")] = 0.999; }, 10, "99.90"},
      {"melt density not a number", [](RowValues& v) { v[row_index("rho_melt_kgm3")] = kNaN; }, 11, "    NaN"},
      {"fluid density infinite", [](RowValues& v) { v[row_index("rho_fluid_kgm3")] = kInf; }, 12, "    Inf"},
      {"mixture density", [](RowValues& v) { v[row_index("rho_mix_kgm3")] = 999.999; }, 13, "1000.00"},
      {"viscosity 1e10", [](RowValues& v) { v[row_index("log10_visc_crystals_Pas")] = 1.0e10; }, 14, "      10.000"},
      {"zero viscosity", [](RowValues& v) { v[row_index("log10_visc_magma_Pas")] = 0.0; }, 15, "   -Infinity"},
      {"negative viscosity", [](RowValues& v) { v[row_index("log10_visc_magma_Pas")] = -5.0; }, 15, "         NaN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh row, so a change made by one case cannot reach the next.
    RowValues v = fluid_row();
    c.change(v);
    const std::string row = format_row(v);
    ASSERT_EQ(row.size(), kRowWidth + 1);
    EXPECT_EQ(field_of(row, c.field), c.expected);
  }
}

}  // namespace
}  // namespace kemtrav::driver
