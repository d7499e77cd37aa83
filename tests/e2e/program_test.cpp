// End-to-end tests of the kemtrav program: every case writes "ktinput.data"
// and "kt.data" into a scratch directory of its own, runs the built executable
// there and looks at its exit status, standard output, standard error and
// "kemtrav.out" (the fixture is in scratch.hpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "scratch.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kemtrav::e2e;

// Half a unit in the last printed place of the totals (F7.4, weight %), of
// field 5 (F5.2, weight %) and of field 6 (F7.0, ppm), each in its own unit.
constexpr double kHalfTotal = 0.00005;
constexpr double kHalfH2oMelt = 0.005;
constexpr double kHalfCo2Melt = 0.5;
constexpr double kSlack = 1e-9;

// Totals of `row` equal the dissolved contents of `before` to the precision
// of the coarser field.
void expect_totals_equal_dissolved(const std::string& row, const std::string& before) {
  EXPECT_NEAR(value_of(row, 3), value_of(before, 5), kHalfTotal + kHalfH2oMelt + kSlack) << row << "\n" << before;
  EXPECT_NEAR(value_of(row, 4) * 1e4, value_of(before, 6), kHalfTotal * 1e4 + kHalfCo2Melt + kSlack) << row << "\n"
                                                                                                     << before;
}

// ---------------------------------------------------------------------------
// Decompression paths

struct DecompressionCase {
  const char* name;
  const char* start;                   // record pressure, Pa
  std::vector<std::string> pressures;  // field 1 of every row, in order
};
void PrintTo(const DecompressionCase& c, std::ostream* os) { *os << c.name; }

// 200.0 down to 2.0 in steps of 0.5 MPa, as printed in F6.1.
std::vector<std::string> half_megapascal_steps_from_200() {
  std::vector<std::string> p;
  for (int k = 0; k <= 396; ++k) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%6.1f", 200.0 - 0.5 * k);
    p.emplace_back(buf);
  }
  return p;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ProgramDecompression : public testing::TestWithParam<DecompressionCase> {};

// The small steps below 2 MPa are 150000.006 Pa: 1849999.994, 1699999.988,
// 1549999.982, 1399999.976, 1249999.970, 1099999.964 Pa, then the next one
// falls below 1 MPa and is replaced by 101325 Pa, the last row.
TEST_P(ProgramDecompression, RowsAndPressuresOfThePath) {
  const DecompressionCase& c = GetParam();
  Scratch s;
  const Outcome o = s.run(settings(1), record(c.start, "1473.15", "0.030", "0.005"));
  const std::vector<std::string> rows = rows_of_clean_run(s, o);
  ASSERT_EQ(rows.size(), c.pressures.size());
  EXPECT_EQ(column(rows, 1), c.pressures);
  for (const std::string& r : rows) {
    EXPECT_EQ(text_of(r, 2), "1473.") << r;
    // Closed system: the totals of every step are those of the record.
    EXPECT_EQ(text_of(r, 3), " 3.0000") << r;
    EXPECT_EQ(text_of(r, 4), " 0.5000") << r;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ProgramDecompression,
    testing::Values(DecompressionCase{"From200MPa", "200e6",
                                      concat(half_megapascal_steps_from_200(),
                                             {"   1.8", "   1.7", "   1.5", "   1.4", "   1.2", "   1.1", "   0.1"})},
                    DecompressionCase{"From2MPa",
                                      "2e6",
                                      {"   2.0", "   1.8", "   1.7", "   1.5", "   1.4", "   1.2", "   1.1", "   0.1"}},
                    // 2.3 MPa is above 2 MPa: one step of 0.5 MPa to 1.8 MPa, then small
                    // steps 1649999.994 ... 1049999.97 Pa.
                    DecompressionCase{"From2p3MPa",
                                      "2.3e6",
                                      {"   2.3", "   1.8", "   1.6", "   1.5", "   1.3", "   1.2", "   1.0", "   0.1"}},
                    DecompressionCase{"From1MPa", "1e6", {"   1.0", "   0.1"}},
                    DecompressionCase{"From500kPa", "5e5", {"   0.5", "   0.1"}},
                    DecompressionCase{"FromAtmosphere", "101325", {"   0.1", "   0.1"}}),
    [](const testing::TestParamInfo<DecompressionCase>& info) { return std::string(info.param.name); });

// A CO2 total so small that the model drops it: the first row still shows
// the record's total, every later step starts from zero CO2, and no row has
// CO2 in the fluid.
TEST(ProgramDecompressionCarry, NegligibleCo2StaysDroppedAlongThePath) {
  Scratch s;
  const Outcome o = s.run(settings(1), record("2e6", "1473.15", "0.030", "0.000001"));
  const std::vector<std::string> rows = rows_of_clean_run(s, o);
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(text_of(rows[0], 4), " 0.0001");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) {
      EXPECT_EQ(text_of(rows[i], 4), " 0.0000") << rows[i];
    }
    EXPECT_EQ(text_of(rows[i], 6), "     0.") << rows[i];
    EXPECT_EQ(text_of(rows[i], 7), "  0.00") << rows[i];
    EXPECT_EQ(text_of(rows[i], 8), "  0.00") << rows[i];
  }
}

// ---------------------------------------------------------------------------
// Temperature paths

struct TemperatureCase {
  const char* name;
  const char* start;  // record temperature, K
  const char* dtem;
  const char* tfin;
  std::vector<std::string> temperatures;  // field 2 of every row
};
void PrintTo(const TemperatureCase& c, std::ostream* os) { *os << c.name; }

class ProgramTemperaturePath : public testing::TestWithParam<TemperatureCase> {};

TEST_P(ProgramTemperaturePath, RowsAndTemperaturesOfThePath) {
  const TemperatureCase& c = GetParam();
  Scratch s;
  const Outcome o = s.run(settings(2, 0, "0.0", c.dtem, c.tfin), record("100e6", c.start, "0.030", "0.005"));
  const std::vector<std::string> rows = rows_of_clean_run(s, o);
  EXPECT_EQ(column(rows, 2), c.temperatures);
  for (const std::string& r : rows) EXPECT_EQ(text_of(r, 1), " 100.0") << r;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ProgramTemperaturePath,
    testing::Values(TemperatureCase{"Heating", "1273", "25", "1373", {"1273.", "1298.", "1323.", "1348.", "1373."}},
                    TemperatureCase{"ZeroStep", "1273", "0", "1373", {"1273."}},
                    TemperatureCase{"StartAboveEnd", "1400", "25", "1373", {"1400."}},
                    TemperatureCase{"Cooling", "1273", "-25", "1200", {"1273.", "1248.", "1223."}},
                    TemperatureCase{"CoolingStartBelowEnd", "1273", "-25", "1300", {"1273."}}),
    [](const testing::TestParamInfo<TemperatureCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Path runs follow the first record only; later records are not even read.

struct FirstRecordCase {
  const char* name;
  std::string settings;
  std::vector<std::string> pressures;     // field 1
  std::vector<std::string> temperatures;  // field 2
};
void PrintTo(const FirstRecordCase& c, std::ostream* os) { *os << c.name; }

class ProgramPathRun : public testing::TestWithParam<FirstRecordCase> {};

TEST_P(ProgramPathRun, OnlyTheFirstRecordIsCalculated) {
  const FirstRecordCase& c = GetParam();
  Scratch s;
  const std::string records = record("2e6", "1273", "0.030", "0.005") +
                              record("150e6", "1473.15", "0.010", "0.001", kRhyolite) + "this is not a record\n";
  const Outcome o = s.run(c.settings, records);
  const std::vector<std::string> rows = rows_of_clean_run(s, o);
  EXPECT_EQ(column(rows, 1), c.pressures);
  EXPECT_EQ(column(rows, 2), c.temperatures);
  for (const std::string& r : rows) {
    EXPECT_EQ(text_of(r, 3), " 3.0000") << r;
    EXPECT_EQ(text_of(r, 4), " 0.5000") << r;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ProgramPathRun,
    testing::Values(FirstRecordCase{"Decompression",
                                    settings(1),
                                    {"   2.0", "   1.8", "   1.7", "   1.5", "   1.4", "   1.2", "   1.1", "   0.1"},
                                    std::vector<std::string>(8, "1273.")},
                    FirstRecordCase{"TemperaturePath",
                                    settings(2, 0, "0.0", "25", "1323"),
                                    {"   2.0", "   2.0", "   2.0"},
                                    {"1273.", "1298.", "1323."}}),
    [](const testing::TestParamInfo<FirstRecordCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Gas removal

// A water-rich rhyolite decompressed from 20 MPa: fluid is present at every
// step.  44 rows: 20.0 ... 2.0 MPa (37), six small steps, 0.1 MPa.
const std::string kDegassingRecord = record("20e6", "1123.15", "0.050", "0.0005", kRhyolite);
constexpr std::size_t kDegassingRows = 44;

TEST(ProgramGasRemoval, RemovingAllFluidStartsEachStepFromThePreviousMelt) {
  Scratch s;
  const Outcome o = s.run(settings(1, 1, "1.0"), kDegassingRecord);
  const std::vector<std::string> rows = rows_of_clean_run(s, o);
  ASSERT_EQ(rows.size(), kDegassingRows);
  EXPECT_EQ(text_of(rows[0], 3), " 5.0000");
  EXPECT_EQ(text_of(rows[0], 4), " 0.0500");
  for (std::size_t i = 1; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    expect_totals_equal_dissolved(rows[i], rows[i - 1]);
  }
  // Fluid is lost at every step, so the last totals lie well below the record's.
  EXPECT_LT(value_of(rows.back(), 3), 1.0);
}

TEST(ProgramGasRemoval, RemovingNoFluidKeepsTheRecordsTotals) {
  Scratch s;
  const Outcome o = s.run(settings(1, 1, "0.0"), kDegassingRecord);
  const std::vector<std::string> rows = rows_of_clean_run(s, o);
  ASSERT_EQ(rows.size(), kDegassingRows);
  for (const std::string& r : rows) {
    // The totals rebuilt from melt and fluid are the record's (mass balance).
    EXPECT_NEAR(value_of(r, 3), 5.0, kHalfTotal + kSlack) << r;
    EXPECT_NEAR(value_of(r, 4), 0.05, kHalfTotal + kSlack) << r;
    EXPECT_GT(value_of(r, 9), 0.0) << r;
  }
}

// Range of the removal formula ((1-g)*r + g*(1-floss)*rf)/(1-floss*g) over
// the rounding intervals of its printed inputs g, r (melt) and rf (fluid).
struct Range {
  double lo = INFINITY;
  double hi = -INFINITY;
};

Range removal_range(double g, double dg, double r, double dr, double rf, double drf, double floss) {
  Range out;
  for (int corner = 0; corner < 8; ++corner) {
    const double gg = g + ((corner & 1) ? dg : -dg);
    const double rr = r + ((corner & 2) ? dr : -dr);
    const double ff = rf + ((corner & 4) ? drf : -drf);
    const double v = ((1 - gg) * rr + gg * (1 - floss) * ff) / (1 - floss * gg);
    out.lo = std::min(out.lo, v);
    out.hi = std::max(out.hi, v);
  }
  return out;
}

// With kl = 0 the step counter runs over the whole run, so the second record
// starts from what the removal leaves of the first record's magma; its own
// totals (1 wt% H2O, 0.1 wt% CO2) are replaced.
TEST(ProgramGasRemoval, SecondRecordStartsFromTheFirstRecordsDegassedMagma) {
  Scratch s;
  const double floss = 0.5;
  const Outcome o = s.run(settings(0, 1, "0.5"),
                          record("100e6", "1473.15", "0.030", "0.005") + record("50e6", "1473.15", "0.010", "0.001"));
  const std::vector<std::string> rows = rows_of_clean_run(s, o);
  ASSERT_EQ(rows.size(), 2u);
  const std::string& first = rows[0];
  EXPECT_EQ(text_of(first, 3), " 3.0000");
  EXPECT_EQ(text_of(first, 4), " 0.5000");
  const double g = value_of(first, 9) / 100;
  ASSERT_GT(g, 0.001) << "the first record must hold fluid: " << first;
  const double dg = 0.005 / 100;
  const double h2o_melt = value_of(first, 5) / 100;
  const double co2_melt = value_of(first, 6) * 1e-6;
  const double co2_fluid = value_of(first, 7) / 100;
  const double h2o_fluid = 1 - co2_fluid;
  const double d = 0.005 / 100;  // half a unit of fields 5 and 7 as a fraction
  const Range h2o = removal_range(g, dg, h2o_melt, d, h2o_fluid, d, floss);
  const Range co2 = removal_range(g, dg, co2_melt, 0.5e-6, co2_fluid, d, floss);
  const double half = kHalfTotal / 100;
  const double h2o_total = value_of(rows[1], 3) / 100;
  const double co2_total = value_of(rows[1], 4) / 100;
  EXPECT_GE(h2o_total, h2o.lo - half - kSlack) << rows[1];
  EXPECT_LE(h2o_total, h2o.hi + half + kSlack) << rows[1];
  EXPECT_GE(co2_total, co2.lo - half - kSlack) << rows[1];
  EXPECT_LE(co2_total, co2.hi + half + kSlack) << rows[1];
}

// Accumulated-removal rule: "frem nfac" on the line after the seven settings,
// then nfac step numbers, then nfac factors.  A removal of the whole initial
// mass per step is capped at the fluid present, so it removes all fluid at
// every step, like floss = 1.
TEST(ProgramGasRemoval, AccumulatedRemovalOfEverythingRemovesAllFluid) {
  Scratch full;
  const std::vector<std::string> expected = rows_of_clean_run(full, full.run(settings(1, 1, "1.0"), kDegassingRecord));
  Scratch s;
  const Outcome o = s.run(settings(1, 2) + "1.0 0\n", kDegassingRecord);
  const std::vector<std::string> rows = rows_of_clean_run(s, o);
  ASSERT_EQ(rows.size(), kDegassingRows);
  EXPECT_EQ(rows, expected);
}

// With the factor 0 from step number 3 on, removals 1, 2 and 3 (before steps
// 2, 3 and 4) take all fluid and the later ones nothing: from step 5 on the
// totals are rebuilt from melt and fluid and stay at those of step 4.
TEST(ProgramGasRemoval, AccumulatedRemovalFollowsItsFactorList) {
  Scratch s;
  const Outcome o = s.run(settings(1, 2) + "1.0 1\n3\n0.0\n", kDegassingRecord);
  const std::vector<std::string> rows = rows_of_clean_run(s, o);
  ASSERT_EQ(rows.size(), kDegassingRows);
  EXPECT_EQ(text_of(rows[0], 3), " 5.0000");
  for (std::size_t i = 1; i < 4; ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    expect_totals_equal_dissolved(rows[i], rows[i - 1]);
  }
  EXPECT_LT(value_of(rows[3], 3), 4.9) << rows[3];
  for (std::size_t i = 4; i < rows.size(); ++i) {
    EXPECT_NEAR(value_of(rows[i], 3), value_of(rows[3], 3), 2 * kHalfTotal + kSlack) << rows[i];
    EXPECT_NEAR(value_of(rows[i], 4), value_of(rows[3], 4), 2 * kHalfTotal + kSlack) << rows[i];
  }
}

struct MissingRemovalSettings {
  const char* name;
  std::string settings;
};
void PrintTo(const MissingRemovalSettings& c, std::ostream* os) { *os << c.name; }

class ProgramAccumulatedRemovalSettings : public testing::TestWithParam<MissingRemovalSettings> {};

TEST_P(ProgramAccumulatedRemovalSettings, FileWithoutThemStopsTheRun) {
  Scratch s;
  const Outcome o = s.run(GetParam().settings, kDegassingRecord);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("ktinput.data"), std::string::npos) << o.err;
  EXPECT_EQ(s.read("kemtrav.out"), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramAccumulatedRemovalSettings,
                         testing::Values(MissingRemovalSettings{"NoFremNfac", settings(1, 2)},
                                         MissingRemovalSettings{"NoStepNumbers", settings(1, 2) + "0.1 2\n"},
                                         MissingRemovalSettings{"NoFactors", settings(1, 2) + "0.1 2\n3 5\n"},
                                         MissingRemovalSettings{"NfacNotANumber", settings(1, 2) + "0.1 two\n"}),
                         [](const testing::TestParamInfo<MissingRemovalSettings>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Settings check

class ProgramKlCheck : public testing::TestWithParam<int> {};

TEST_P(ProgramKlCheck, OutOfRangeWritesTheTwoMessagesAndNothingElse) {
  Scratch s;
  const std::string old = "rows of an earlier run\n";
  s.write("kemtrav.out", old);
  // The records file is not read at all.
  const Outcome o = s.run(settings(GetParam()), "not a record\n");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, " kl in ktinput.data out of range\n kl cannot be < -1 or > 2\n");
  EXPECT_EQ(o.err, "");
  // The run's table, without rows, takes the old one's place.
  EXPECT_EQ(s.read("kemtrav.out"), "");
}

INSTANTIATE_TEST_SUITE_P(Values, ProgramKlCheck, testing::Values(3, -2), [](const testing::TestParamInfo<int>& info) {
  return info.param < 0 ? "Minus" + std::to_string(-info.param) : std::to_string(info.param);
});

// ---------------------------------------------------------------------------
// Unreadable input

struct InputErrorCase {
  const char* name;
  std::string settings;
  std::string records;
  std::vector<std::string> in_message;  // texts the message on standard error contains
  std::size_t rows;                     // rows written before the stop
};
void PrintTo(const InputErrorCase& c, std::ostream* os) { *os << c.name; }

class ProgramInputError : public testing::TestWithParam<InputErrorCase> {};

TEST_P(ProgramInputError, StopsWithStatusOneAndKeepsEarlierRows) {
  const InputErrorCase& c = GetParam();
  Scratch s;
  const std::string old = "rows of an earlier run\n";
  s.write("kemtrav.out", old);
  const Outcome o = s.run(c.settings, c.records);
  EXPECT_EQ(o.status, 1);
  for (const std::string& text : c.in_message) EXPECT_NE(o.err.find(text), std::string::npos) << o.err;
  const std::vector<std::string> rows = split_lines(o.out);
  EXPECT_EQ(rows.size(), c.rows) << o.out;
  for (const std::string& r : rows) EXPECT_EQ(r.size(), kRowLength) << r;
  // Settings that cannot be read leave the old table; a record that cannot
  // be read ends a run whose table holds the rows before it.
  const bool settings_error = c.in_message.front() == "ktinput.data";
  EXPECT_EQ(s.read("kemtrav.out"), settings_error ? old : o.out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramInputError,
    testing::Values(
        InputErrorCase{"WordInSecondRecord",
                       settings(0),
                       record("100e6", "1473.15", "0.030", "0.005") +
                           "50e6 1473.15 0.030 0.005 abc 0.018 0.158 0.015 0.085 0.0017 0.080 0.110 0.027 0.005\n",
                       {"kt.data", "record 2", "item 5", "\"abc\""},
                       1},
        InputErrorCase{"BadPressureOfFirstRecord",
                       settings(0),
                       record("2.0x8", "1473.15", "0.030", "0.005"),
                       {"kt.data", "record 1", "item 1", "\"2.0x8\""},
                       0},
        InputErrorCase{"WordInAPath",
                       settings(1),
                       "2e6 1473.15 0.030 0.005 0.492 0.018 0.158 0.015 0.085 0.0017 0.080 0.110 0.027 K2O\n",
                       {"kt.data", "record 1", "item 14", "\"K2O\""},
                       0},
        InputErrorCase{"WordInSettings",
                       "0 0 x 0 0.0 0.0 0.0\n",
                       record("100e6", "1473.15", "0.030", "0.005"),
                       {"ktinput.data", "settings", "item 3", "\"x\""},
                       0},
        InputErrorCase{"RealForAnIntegerSetting",
                       "0 0 1 1.0 0.0 0.0 0.0\n",
                       record("100e6", "1473.15", "0.030", "0.005"),
                       {"ktinput.data", "item 4", "\"1.0\""},
                       0},
        InputErrorCase{"TooFewSettings", "0 0 1\n", record("100e6", "1473.15", "0.030", "0.005"), {"ktinput.data"}, 0},
        InputErrorCase{"EmptySettings", "", record("100e6", "1473.15", "0.030", "0.005"), {"ktinput.data"}, 0}),
    [](const testing::TestParamInfo<InputErrorCase>& info) { return std::string(info.param.name); });

TEST(ProgramSettingsFile, MissingOneIsCreatedEmptyAndStopsTheRun) {
  Scratch s;
  s.write("kt.data", record("100e6", "1473.15", "0.030", "0.005"));
  const Outcome o = s.run();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("ktinput.data"), std::string::npos) << o.err;
  EXPECT_TRUE(s.exists("ktinput.data"));
  EXPECT_EQ(s.read("ktinput.data"), "");
}

// ---------------------------------------------------------------------------
// Reading the input files

TEST(ProgramReader, RecordOverThreeLinesIgnoresTheRestOfItsLastLineAndSaysSo) {
  const std::string second = record("50e6", "1373.15", "0.020", "0.001", kRhyolite);
  Scratch one_line;
  const std::vector<std::string> expected =
      rows_of_clean_run(one_line, one_line.run(settings(0), record("100e6", "1473.15", "0.030", "0.005") + second));
  Scratch s;
  const Outcome o = s.run(settings(0),
                          "100e6 1473.15 0.030\n"
                          "0.005 0.492 0.018 0.158 0.015\n"
                          "0.085 0.0017 0.080 0.110 0.027 0.005 90e6\n" +
                              second);
  const std::vector<std::string> rows = rows_of_warned_run(s, o);
  EXPECT_EQ(o.err,
            "kemtrav: record 1 (lines 1-3) is complete before the end of line 3; ignored there: \"90e6\"\n"
            "kemtrav: record 1 spans 3 lines (lines 1-3), the record after it 1: is a value missing?\n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(text_of(rows[0], 1), " 100.0");
  EXPECT_EQ(text_of(rows[1], 1), "  50.0");
  EXPECT_EQ(text_of(rows[1], 2), "1373.");
  EXPECT_EQ(rows, expected);
}

TEST(ProgramReader, SettingsOnSevenLines) {
  Scratch s;
  const Outcome o = s.run("0\n0\n2\n0\n0.0\n25\n1323\n", record("100e6", "1273", "0.030", "0.005"));
  const std::vector<std::string> rows = rows_of_clean_run(s, o);
  EXPECT_EQ(column(rows, 2), (std::vector<std::string>{"1273.", "1298.", "1323."}));
}

TEST(ProgramReader, ShortLastRecordEndsTheRunNormallyAndIsNamedAsIgnored) {
  Scratch s;
  const Outcome o = s.run(settings(0), record("100e6", "1473.15", "0.030", "0.005") +
                                           "50e6 1473.15 0.030 0.005 0.492 0.018 0.158 0.015 0.085 0.0017\n");
  const std::vector<std::string> rows = rows_of_warned_run(s, o);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(text_of(rows[0], 1), " 100.0");
  EXPECT_EQ(o.err, "kemtrav: record 2 has 10 of 14 numbers: ignored\n");
}

TEST(ProgramReader, MissingRecordsFileIsCreatedEmptyAndGivesNoRows) {
  Scratch s;
  s.write("ktinput.data", settings(0));
  const Outcome o = s.run();
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(s.exists("kt.data"));
  EXPECT_EQ(s.read("kt.data"), "");
  EXPECT_TRUE(s.exists("kemtrav.out"));
  EXPECT_EQ(s.read("kemtrav.out"), "");
}

// The same record with its numbers written in different ways gives the same
// row (kl = 0: every record is calculated on its own).
TEST(ProgramReader, NumberFormsGiveTheSameRecord) {
  Scratch s;
  const std::string tail = " 0.030 0.005 " + kBasalt + "\n";
  const Outcome o = s.run(settings(0), "2.0E8 1473.15" + tail +          //
                                           "2.0D8 1473.15" + tail +      //
                                           "200000000 1473.15" + tail +  //
                                           "2.0D+08 1.47315D3" + tail +  //
                                           "2.0E8,1473.15,0.030,0.005," + "0.492,0.018,0.158,0.015,0.085," +
                                           "0.0017,0.080,0.110,0.027,0.005\n");
  const std::vector<std::string> rows = rows_of_clean_run(s, o);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(text_of(rows[0], 1), " 200.0");
  EXPECT_EQ(text_of(rows[0], 2), "1473.");
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i], rows[0]) << "record " << i + 1;
}

// ---------------------------------------------------------------------------
// Pressure outside the model's range

TEST(ProgramPressureRange, RecordBelowOnePascalStopsTheRun) {
  Scratch alone;
  const std::vector<std::string> first =
      rows_of_clean_run(alone, alone.run(settings(0), record("100e6", "1473.15", "0.030", "0.005")));
  ASSERT_EQ(first.size(), 1u);
  Scratch s;
  const Outcome o =
      s.run(settings(0), record("100e6", "1473.15", "0.030", "0.005") + record("0.5", "1473.15", "0.030", "0.005") +
                             record("50e6", "1473.15", "0.030", "0.005"));
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, first[0] + "\n **error in calling kemtrav\n p = 0.5 out of range\n");
  EXPECT_EQ(s.read("kemtrav.out"), first[0] + "\n");
}

// ---------------------------------------------------------------------------
// The output file

TEST(ProgramOutputFile, OldLongerContentIsReplacedByThisRunsRows) {
  Scratch s;
  std::string old;
  for (int i = 0; i < 50; ++i) old += std::string(200, 'x') + "\n";
  s.write("kemtrav.out", old);
  const Outcome o =
      s.run(settings(0), record("100e6", "1473.15", "0.030", "0.005") + record("50e6", "1473.15", "0.030", "0.005"));
  const std::vector<std::string> rows = rows_of_clean_run(s, o);
  EXPECT_EQ(rows.size(), 2u);
}

// A run without records has an empty table: the old one is not this run's.
TEST(ProgramOutputFile, RunWithoutRowsLeavesAnEmptyTable) {
  Scratch s;
  const std::string old = "rows of an earlier run\nand more of them\n";
  s.write("kemtrav.out", old);
  const Outcome o = s.run(settings(0), "");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "");
  EXPECT_TRUE(s.exists("kemtrav.out"));
  EXPECT_EQ(s.read("kemtrav.out"), "");
}

TEST(ProgramOutputFile, DirectoryInItsPlaceStopsWithStatusTwo) {
  Scratch s;
  fs::create_directory(s.file("kemtrav.out"));
  const Outcome o = s.run(settings(0), record("100e6", "1473.15", "0.030", "0.005"));
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("kemtrav.out"), std::string::npos) << o.err;
}

// ---------------------------------------------------------------------------
// Saturation-state runs (kl = 0): records are independent

struct FailingRecord {
  const char* name;
  std::string record;
};
void PrintTo(const FailingRecord& c, std::ostream* os) { *os << c.name; }

class ProgramSaturationState : public testing::TestWithParam<FailingRecord> {};

// A record whose first stage cannot bracket the dissolved water leaves the
// model in its H2O-only mode; the next record must still be solved for both
// volatiles, exactly as when it is run alone.
TEST_P(ProgramSaturationState, RecordAfterABracketingFailureIsCalculatedAsAlone) {
  const std::string ordinary = record("100e6", "1473.15", "0.030", "0.005");
  Scratch alone;
  const std::vector<std::string> expected = rows_of_clean_run(alone, alone.run(settings(0), ordinary));
  ASSERT_EQ(expected.size(), 1u);
  // CO2 in the fluid: the ordinary record is a two-volatile case.
  ASSERT_GT(value_of(expected[0], 7), 1.0) << expected[0];

  Scratch s;
  const Outcome o = s.run(settings(0), GetParam().record + ordinary);
  EXPECT_EQ(o.status, 0);
  expect_only_record_warnings(o.err);
  EXPECT_NE(o.out.find(" *** error from kemtrav2\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find(" the solution cannot be bracketed\n"), std::string::npos) << o.out;
  std::vector<std::string> rows;
  for (const std::string& line : split_lines(o.out)) {
    if (line.size() == kRowLength) rows.push_back(line);
  }
  ASSERT_EQ(rows.size(), 2u) << o.out;
  EXPECT_EQ(rows[1], expected[0]);
  std::string table;
  for (const std::string& r : rows) table += r + "\n";
  EXPECT_EQ(s.read("kemtrav.out"), table);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ProgramSaturationState,
    testing::Values(FailingRecord{"NoOxides", record("100e6", "1473.15", "0.030", "0.005", "0 0 0 0 0 0 0 0 0 0")},
                    FailingRecord{"TemperatureNearZero", record("100e6", "1e-3", "0.030", "0.005")}),
    [](const testing::TestParamInfo<FailingRecord>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Saturation-pressure runs (kl = -1)

// Melt inclusions: basalt, dacite, rhyolite with 100 ppm CO2 and the same
// rhyolite without CO2.
const std::string kBasaltInclusion =
    record("0.0", "1423.15", "0.025", "0.0008", "0.495 0.010 0.165 0.020 0.080 0.0015 0.070 0.115 0.030 0.008");
const std::string kInclusions =
    kBasaltInclusion +
    record("0.0", "1173.15", "0.045", "0.0002", "0.670 0.004 0.155 0.010 0.025 0.0008 0.012 0.035 0.042 0.025") +
    record("0.0", "1073.15", "0.055", "0.0001", kRhyolite) + record("0.0", "1073.15", "0.055", "0.0", kRhyolite);

TEST(ProgramSaturationPressure, MeltsHoldTheGivenContentsAtTheirSaturationPressure) {
  Scratch s;
  const Outcome o = s.run(settings(-1), kInclusions);
  const std::vector<std::string> rows = rows_of_clean_run(s, o);
  ASSERT_EQ(rows.size(), 4u);
  for (const std::string& r : rows) {
    const double p = value_of(r, 1);
    EXPECT_TRUE(std::isfinite(p)) << r;
    EXPECT_GT(p, 1.0) << r;
    EXPECT_LT(p, 1000.0) << r;
    EXPECT_NEAR(value_of(r, 5), value_of(r, 3), kHalfTotal + kHalfH2oMelt + kSlack) << r;
    EXPECT_NEAR(value_of(r, 6), value_of(r, 4) * 1e4, kHalfTotal * 1e4 + kHalfCo2Melt + kSlack) << r;
    EXPECT_EQ(text_of(r, 9), " 0.00") << r;
  }
  EXPECT_EQ(text_of(rows[0], 3), " 2.5000");
  EXPECT_EQ(text_of(rows[0], 4), " 0.0800");
  // Melt without CO2: saturated with pure water.
  EXPECT_EQ(text_of(rows[3], 7), "  0.00");
  EXPECT_EQ(text_of(rows[3], 8), "  0.00");
  EXPECT_GT(value_of(rows[2], 8), 0.0) << rows[2];
  // Dissolved CO2 raises the saturation pressure of the same hydrous melt.
  EXPECT_GT(value_of(rows[2], 1), value_of(rows[3], 1));
}

// The printed saturation pressure separates undersaturated from saturated
// conditions of the same melt in a saturation-state run.
TEST(ProgramSaturationPressure, IsWhereTheMeltBeginsToExsolve) {
  Scratch sat;
  const std::vector<std::string> at = rows_of_clean_run(sat, sat.run(settings(-1), kBasaltInclusion));
  ASSERT_EQ(at.size(), 1u);
  const double p_sat = value_of(at[0], 1) * 1e6;
  ASSERT_TRUE(std::isfinite(p_sat) && p_sat > 1e6) << at[0];
  const std::string oxides = "0.495 0.010 0.165 0.020 0.080 0.0015 0.070 0.115 0.030 0.008";
  Scratch s;
  const Outcome o = s.run(settings(0), record(std::to_string(1.1 * p_sat), "1423.15", "0.025", "0.0008", oxides) +
                                           record(std::to_string(0.9 * p_sat), "1423.15", "0.025", "0.0008", oxides));
  const std::vector<std::string> rows = rows_of_clean_run(s, o);
  ASSERT_EQ(rows.size(), 2u);
  // Above: no fluid, the melt holds the totals.
  EXPECT_EQ(text_of(rows[0], 9), " 0.00") << rows[0];
  EXPECT_EQ(text_of(rows[0], 5), " 2.50") << rows[0];
  EXPECT_EQ(text_of(rows[0], 6), "   800.") << rows[0];
  // Below: fluid has formed (CO2-rich, so the melt loses CO2 first).
  EXPECT_GT(value_of(rows[1], 9), 0.0) << rows[1];
  EXPECT_LE(value_of(rows[1], 5), 2.5) << rows[1];
  EXPECT_LT(value_of(rows[1], 6), 800.0) << rows[1];
}

// ---------------------------------------------------------------------------
// Bundled examples

struct ExampleCase {
  const char* dir;
  std::size_t rows;
  bool all_fluid_removed = false;  // open system with floss = 1
};
void PrintTo(const ExampleCase& c, std::ostream* os) { *os << c.dir; }

class ProgramExample : public testing::TestWithParam<ExampleCase> {};

TEST_P(ProgramExample, RunsAsItsReadmeSays) {
  const fs::path dir = source_dir() / "examples" / GetParam().dir;
  ASSERT_TRUE(fs::exists(dir / "kt.data")) << "no example at " << dir;
  Scratch s;
  const Outcome o = s.run(read_file(dir / "ktinput.data"), read_file(dir / "kt.data"));
  const std::vector<std::string> rows = rows_of_clean_run(s, o);
  EXPECT_EQ(rows.size(), GetParam().rows);
  if (GetParam().all_fluid_removed) {
    for (std::size_t i = 1; i < rows.size(); ++i) {
      SCOPED_TRACE("row " + std::to_string(i + 1));
      expect_totals_equal_dissolved(rows[i], rows[i - 1]);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, ProgramExample,
                         testing::Values(ExampleCase{"decompression-basalt", 404}, ExampleCase{"melt-inclusions", 5},
                                         // 150.0 ... 2.0 MPa (297 rows), six small steps, 0.1 MPa.
                                         ExampleCase{"open-system-rhyolite", 304, true},
                                         ExampleCase{"temperature-path", 9}),
                         [](const testing::TestParamInfo<ExampleCase>& info) {
                           std::string name = info.param.dir;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
