// End-to-end tests of what the kemtrav program does on bad input and when
// its output cannot be written or it is stopped: one group of cases for each
// row of the README table "What happens on bad input".

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "scratch.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kemtrav::e2e;
using namespace std::chrono_literals;

// ---------------------------------------------------------------------------
// Records and checks

const std::string kInclusionOxides = "0.495 0.010 0.165 0.020 0.080 0.0015 0.070 0.115 0.030 0.008";
// A hydrous basalt at 100 MPa (saturation state, two volatiles in the fluid)
// and a basaltic melt inclusion (saturation pressure about 150 MPa).
const std::string kOrdinary = record("100e6", "1473.15", "0.030", "0.005");
const std::string kInclusion = record("0", "1423.15", "0.025", "0.0008", kInclusionOxides);
// So little water beside so much CO2 that the saturation-pressure Newton
// solve cannot reach its root within its iteration limit: a hundred Newton
// iterations, then the pressure search.
const std::string kWaterPoorBasalt = record("0", "1473.15", "0.000429", "0.001158");
// A basalt at 1.59 GPa with about 10 wt % H2O and 2.7 wt % CO2: the
// closed-system solve runs into its iteration limit (and keeps the totals).
const std::string kDeepBasalt = record("1.59384e9", "1186.4", "0.0984201", "0.0267103");

const std::string kOldTable = "rows of an earlier run\n";

Launch within(std::chrono::milliseconds deadline) {
  Launch launch;
  launch.deadline = deadline;
  return launch;
}

Launch limited(long long file_size_limit, std::chrono::milliseconds deadline) {
  Launch launch = within(deadline);
  launch.file_size_limit = file_size_limit;
  return launch;
}

std::string repeated(const std::string& text, int n) {
  std::string all;
  for (int i = 0; i < n; ++i) all += text;
  return all;
}

// The lines of standard output that are rows; every message line is shorter.
std::vector<std::string> rows_in(const std::string& out) {
  std::vector<std::string> rows;
  for (const std::string& line : split_lines(out)) {
    if (line.size() == kRowLength) rows.push_back(line);
  }
  return rows;
}

std::string table_of(const std::vector<std::string>& rows) {
  std::string table;
  for (const std::string& r : rows) table += r + "\n";
  return table;
}

// "kemtrav.out" holds whole rows only: 118 characters and a line end each.
bool whole_rows(const std::string& table) {
  if (table.size() % (kRowLength + 1) != 0) return false;
  for (const std::string& line : split_lines(table)) {
    if (line.size() != kRowLength) return false;
  }
  return true;
}

bool is_prefix(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// Standard error holds exactly one line, and it begins with `start`.
void expect_one_line(const std::string& err, const std::string& start) {
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_TRUE(!err.empty() && err.back() == '\n') << err;
  EXPECT_EQ(err.rfind(start, 0), 0u) << "expected to begin with: " << start << "\n" << err;
}

// The row of `records` run alone (records without messages).
std::string row_alone(const std::string& settings_text, const std::string& records) {
  Scratch alone;
  const std::vector<std::string> rows = rows_of_clean_run(alone, alone.run(settings_text, records));
  EXPECT_EQ(rows.size(), 1u);
  return rows.empty() ? std::string() : rows[0];
}

// ---------------------------------------------------------------------------
// Settings that cannot be read: no row, the old table stays

struct SettingsCase {
  const char* name;
  const char* settings;  // nullptr: no settings file
  const char* in_message;
};
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class BadInputSettings : public testing::TestWithParam<SettingsCase> {};

TEST_P(BadInputSettings, StopWithStatusOneBeforeAnyRow) {
  const SettingsCase& c = GetParam();
  Scratch s;
  s.write("kemtrav.out", kOldTable);
  s.write("kt.data", kOrdinary);
  if (c.settings != nullptr) s.write("ktinput.data", c.settings);
  const Outcome o = s.run();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  expect_one_line(o.err, "kemtrav: cannot read \"ktinput.data\"");
  EXPECT_NE(o.err.find(c.in_message), std::string::npos) << o.err;
  EXPECT_EQ(s.read("kemtrav.out"), kOldTable);
  EXPECT_TRUE(s.exists("ktinput.data"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputSettings,
    testing::Values(
        SettingsCase{"NoSettingsFile", nullptr, ", settings: the file ends before the seven settings"},
        SettingsCase{"IntegerTooLargeForKopen", "0 0 1 99999999999 0.0 0.0 0.0\n",
                     ", settings, item 4: \"99999999999\""},
        SettingsCase{"RealTooLargeForTfin", "0 0 2 0 0.0 25 1e999\n", ", settings, item 7: \"1e999\""},
        SettingsCase{"AccumulatedRemovalWithoutFremAndNfac", "0 0 1 2 0.0 0.0 0.0\n",
                     ", accumulated-removal settings: the file ends before frem and nfac"},
        SettingsCase{"NegativeNfac", "0 0 1 2 0.0 0.0 0.0\n0.1 -1\n",
                     ", accumulated-removal settings, item 2: nfac = -1"},
        SettingsCase{"RealForAStepNumber", "0 0 1 2 0.0 0.0 0.0\n0.1 1\n2.5\n0.5\n",
                     ", step numbers ifac, item 1: \"2.5\""}),
    [](const testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A record value that cannot be read: the rows of the records before it stay

struct RecordCase {
  const char* name;
  std::string settings;
  std::string records;
  const char* in_message;
  std::size_t rows;  // rows of the records before the bad one
};
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class BadInputRecords : public testing::TestWithParam<RecordCase> {};

TEST_P(BadInputRecords, StopWithStatusOneAfterTheRowsOfEarlierRecords) {
  const RecordCase& c = GetParam();
  Scratch s;
  s.write("kemtrav.out", kOldTable);
  const Outcome o = s.run(c.settings, c.records);
  EXPECT_EQ(o.status, 1);
  expect_one_line(o.err, "kemtrav: cannot read \"kt.data\", record ");
  EXPECT_NE(o.err.find(c.in_message), std::string::npos) << o.err;
  const std::vector<std::string> lines = split_lines(o.out);
  EXPECT_EQ(lines.size(), c.rows);
  EXPECT_EQ(rows_in(o.out), lines) << "standard output holds more than rows";
  EXPECT_EQ(s.read("kemtrav.out"), c.rows == 0 ? kOldTable : o.out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputRecords,
    testing::Values(
        RecordCase{"RealTooLargeInSecondRecord", settings(0), kOrdinary + record("100e6", "1e999", "0.030", "0.005"),
                   "record 2, item 2: \"1e999\"", 1},
        RecordCase{"ZeroRepeatCountInFirstRecord", settings(0), "100e6 1473.15 0*0.030 0.005 " + kBasalt + "\n",
                   "record 1, item 3: \"0*0.030\"", 0},
        // Records are read in batches of 256, then 1024.
        RecordCase{"AfterTheFirstBatchOfSaturationPressures", settings(-1),
                   repeated(kInclusion, 299) +
                       "0 1423.15 0.025 0.0008 0.495 0.010 0.165.0 0.020 0.080 0.0015 0.070 0.115 0.030 0.008\n",
                   "record 300, item 7: \"0.165.0\"", 299},
        RecordCase{"AfterTwoBatchesOfSaturationStates", settings(0),
                   repeated(kOrdinary, 1300) +
                       "100e6 1473.15 0.030 0.005 0.492 0.018 0.158 0.015 0.085 0.0017 0.080 0.110 0.027 K2O\n",
                   "record 1301, item 14: \"K2O\"", 1300}),
    [](const testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A model pressure outside 1..1e12 Pa ends the run normally

struct PressureCase {
  const char* name;
  std::string settings;
  std::string records;
  std::size_t rows;       // rows before the record
  const char* pressure;   // as the message writes it
};
void PrintTo(const PressureCase& c, std::ostream* os) { *os << c.name; }

class BadInputPressure : public testing::TestWithParam<PressureCase> {};

TEST_P(BadInputPressure, RowsBeforeItThenTwoLinesAndStatusZero) {
  const PressureCase& c = GetParam();
  Scratch s;
  s.write("kemtrav.out", kOldTable);
  const Outcome o = s.run(c.settings, c.records);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  const std::string tail = std::string(" **error in calling kemtrav\n p = ") + c.pressure + " out of range\n";
  ASSERT_GE(o.out.size(), tail.size()) << o.out;
  EXPECT_EQ(o.out.substr(o.out.size() - tail.size()), tail);
  const std::string before = o.out.substr(0, o.out.size() - tail.size());
  const std::vector<std::string> rows = split_lines(before);
  EXPECT_EQ(rows.size(), c.rows);
  EXPECT_EQ(rows_in(before), rows) << "standard output holds more than rows and the two lines";
  EXPECT_EQ(s.read("kemtrav.out"), c.rows == 0 ? kOldTable : before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputPressure,
    testing::Values(
        PressureCase{"AboveTheRangeInSecondRecord", settings(0),
                     kOrdinary + record("1e13", "1473.15", "0.030", "0.005"), 1, "10000000000000"},
        PressureCase{"ZeroAfterTheFirstBatch", settings(0),
                     repeated(kOrdinary, 299) + record("0", "1473.15", "0.030", "0.005"), 299, "0"},
        PressureCase{"NegativeWithGasRemoval", settings(0, 1, "0.5"),
                     kOrdinary + record("-5", "1473.15", "0.030", "0.005"), 1, "-5"},
        PressureCase{"InfiniteStartOfADecompressionPath", settings(1),
                     record("Infinity", "1473.15", "0.030", "0.005"), 0, "Infinity"},
        PressureCase{"NaNStartOfATemperaturePath", settings(2, 0, "0.0", "25", "1400"),
                     record("NaN", "1300", "0.030", "0.005"), 0, "NaN"}),
    [](const testing::TestParamInfo<PressureCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The model cannot solve a record: its messages, still a row, and the next
// record is calculated as if it were alone

struct TroubleCase {
  const char* name;
  int kl;
  std::string record;
  std::string messages;  // the lines before its row
  const char* pressure;  // field 1 of its row; nullptr: not checked
  std::string next;      // an ordinary record after it
};
void PrintTo(const TroubleCase& c, std::ostream* os) { *os << c.name; }

class BadInputModelTrouble : public testing::TestWithParam<TroubleCase> {};

TEST_P(BadInputModelTrouble, MessagesThenARowAndTheRunGoesOn) {
  const TroubleCase& c = GetParam();
  const std::string expected = row_alone(settings(c.kl), c.next);
  Scratch s;
  const Outcome o = s.run(settings(c.kl), c.record + c.next);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  ASSERT_EQ(o.out.substr(0, c.messages.size()), c.messages) << o.out;
  const std::vector<std::string> rows = split_lines(o.out.substr(c.messages.size()));
  ASSERT_EQ(rows.size(), 2u) << o.out;
  EXPECT_EQ(rows[0].size(), kRowLength) << rows[0];
  if (c.pressure != nullptr) {
    EXPECT_EQ(text_of(rows[0], 1), c.pressure) << rows[0];
  }
  EXPECT_EQ(rows[1], expected);
  EXPECT_EQ(s.read("kemtrav.out"), table_of(rows));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputModelTrouble,
    testing::Values(
        TroubleCase{"NoBracketForASingleVolatile", 0,
                    record("100e6", "1473.15", "0.030", "0.005", "0 0 0 0 0 0 0 0 0 0"),
                    " *** error from kemtrav2\n at P = 100000000  and T = 1473.15\n"
                    " the solution cannot be bracketed\n",
                    " 100.0", kOrdinary},
        TroubleCase{"NoSaturationPressureInTheRange", -1, record("0", "300", "1e-9", "0"),
                    " *** error from kemtrav2\n no saturation pressure between 1 and 1e12 Pa at T = 300\n"
                    " the solution cannot be bracketed\n",
                    "   NaN", kInclusion},
        TroubleCase{"NewtonIterationLimit", 0, kDeepBasalt, " ERROR in newt - maxits exceeded in newt\n",
                    "1593.8", kOrdinary},
        TroubleCase{"NoDissolvedVolatile", -1, record("0", "1473.15", "0", "0"),
                    " no dissolved H2O or CO2: the saturation pressure is undefined\n", "   NaN", kInclusion}),
    [](const testing::TestParamInfo<TroubleCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Values that are not finite, or too large for their fields

struct OddRecord {
  const char* name;
  std::string record;
  std::vector<std::pair<int, const char*>> fields;  // field number, text as printed
  bool not_finite;                                  // a value of the record is NaN or infinite
};

const std::string kNaNSilica = "NaN 0.018 0.158 0.015 0.085 0.0017 0.080 0.110 0.027 0.005";
const std::string kInfiniteSilica = "Infinity 0.018 0.158 0.015 0.085 0.0017 0.080 0.110 0.027 0.005";

const std::vector<OddRecord>& odd_records() {
  static const std::vector<OddRecord> records = {
      {"TemperatureNaN", record("100e6", "NaN", "0.030", "0.005"), {{2, "  NaN"}}, true},
      {"TemperatureZero", record("100e6", "0", "0.030", "0.005"), {{2, "   0."}}, false},
      {"TemperatureMinusInfinity", record("100e6", "-Infinity", "0.030", "0.005"), {{2, " -Inf"}}, true},
      {"TemperatureInfinity", record("100e6", "Inf", "0.030", "0.005"), {{2, "  Inf"}}, true},
      {"NegativeTemperature", record("100e6", "-1473.15", "0.030", "0.005"), {{2, "*****"}}, false},
      {"TemperatureTooWideForItsField", record("100e6", "1e5", "0.030", "0.005"), {{2, "*****"}}, false},
      {"WaterNaN", record("100e6", "1473.15", "NaN", "0.005"), {{3, "    NaN"}}, true},
      {"WaterTooWideForItsField", record("100e6", "1473.15", "1e300", "0.005"), {{3, "*******"}}, false},
      {"CarbonDioxideMinusInfinity", record("100e6", "1473.15", "0.030", "-Inf"), {{4, "   -Inf"}}, true},
      {"SilicaNaN", record("100e6", "1473.15", "0.030", "0.005", kNaNSilica), {{3, " 3.0000"}}, true},
      {"SilicaInfinity", record("100e6", "1473.15", "0.030", "0.005", kInfiniteSilica), {{3, " 3.0000"}}, true},
  };
  return records;
}

std::string odd_records_text() {
  std::string text;
  for (const OddRecord& r : odd_records()) text += r.record;
  return text;
}

class BadInputNonFinite : public testing::TestWithParam<int> {};

// In one run: every record gives one row, whatever its values; the record
// after them gives the row it gives alone.
TEST_P(BadInputNonFinite, EveryRecordGivesARowAndTheNextIsCalculatedAsAlone) {
  const int kl = GetParam();
  const std::string next = kl == 0 ? kOrdinary : kInclusion;
  const std::string expected = row_alone(settings(kl), next);
  Scratch s;
  const Outcome o = s.run(settings(kl), odd_records_text() + next);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  for (const std::string& line : split_lines(o.out)) {
    EXPECT_TRUE(line.size() == kRowLength || (!line.empty() && line[0] == ' ')) << "neither row nor message: " << line;
  }
  const std::vector<std::string> rows = rows_in(o.out);
  ASSERT_EQ(rows.size(), odd_records().size() + 1) << o.out;
  EXPECT_EQ(s.read("kemtrav.out"), table_of(rows));
  for (std::size_t i = 0; i < odd_records().size(); ++i) {
    const OddRecord& r = odd_records()[i];
    SCOPED_TRACE(r.name);
    if (kl == 0) {
      EXPECT_EQ(text_of(rows[i], 1), " 100.0") << rows[i];
    }
    for (const auto& [k, text] : r.fields) EXPECT_EQ(text_of(rows[i], k), text) << rows[i];
  }
  EXPECT_EQ(rows.back(), expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, BadInputNonFinite, testing::Values(0, -1),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 0 ? "SaturationState" : "SaturationPressure");
                         });

// A melt whose temperature, CO2 or an oxide is not a finite number has no
// saturation pressure: the row must not show one.  (A Newton solve whose
// residuals are all NaN has not converged; its starting estimate is no
// result.)
TEST(BadInputSaturationPressure, IsNotANumberForAMeltWithAValueThatIsNotFinite) {
  Scratch s;
  const Outcome o = s.run(settings(-1), odd_records_text());
  EXPECT_EQ(o.status, 0);
  const std::vector<std::string> rows = rows_in(o.out);
  ASSERT_EQ(rows.size(), odd_records().size()) << o.out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!odd_records()[i].not_finite) continue;
    EXPECT_FALSE(std::isfinite(value_of(rows[i], 1))) << odd_records()[i].name << ": " << rows[i];
  }
}

// ---------------------------------------------------------------------------
// Temperature paths that could never end

struct EndlessPath {
  const char* name;
  const char* start;  // record temperature, K
  const char* dtem;
  const char* tfin;
  const char* temperature;  // field 2 of the one row
};
void PrintTo(const EndlessPath& c, std::ostream* os) { *os << c.name; }

class BadInputEndlessPath : public testing::TestWithParam<EndlessPath> {};

TEST_P(BadInputEndlessPath, EndsAfterOneRow) {
  const EndlessPath& c = GetParam();
  Scratch s;
  const Outcome o = s.run(settings(2, 0, "0.0", c.dtem, c.tfin), record("100e6", c.start, "0.030", "0.005"),
                          within(5s));
  ASSERT_FALSE(o.timed_out) << "the path did not end";
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  const std::vector<std::string> rows = rows_in(o.out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(text_of(rows[0], 2), c.temperature);
  EXPECT_EQ(s.read("kemtrav.out"), table_of(rows));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputEndlessPath,
    testing::Values(EndlessPath{"StepTooSmallToChangeTheTemperature", "1300", "1e-300", "1400", "1300."},
                    EndlessPath{"InfiniteFinalTemperature", "1300", "25", "Infinity", "1300."},
                    EndlessPath{"CoolingToMinusInfinity", "1300", "-25", "-Inf", "1300."},
                    EndlessPath{"TemperatureTooLargeForItsStep", "1e20", "1", "1e30", "*****"}),
    [](const testing::TestParamInfo<EndlessPath>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// An output file that cannot be opened for writing

struct UnusableTable {
  const char* name;
  void (*make)(const Scratch&);
  const char* why;  // what the message says of kemtrav.out ("": not checked)
};
void PrintTo(const UnusableTable& c, std::ostream* os) { *os << c.name; }

class BadInputOutputFile : public testing::TestWithParam<UnusableTable> {};

TEST_P(BadInputOutputFile, StopsWithStatusTwoBeforeAnyCalculation) {
  const UnusableTable& c = GetParam();
  Scratch s;
  c.make(s);
  if (HasFatalFailure()) return;
  const Outcome o = s.run(settings(0), kOrdinary, within(2s));
  ASSERT_FALSE(o.timed_out) << "still running after 2 s: the program waits on kemtrav.out";
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
  expect_one_line(o.err, std::string("kemtrav: output file \"kemtrav.out\" ") + c.why);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputOutputFile,
    testing::Values(
        UnusableTable{"NamedPipe",
                      [](const Scratch& s) { ASSERT_EQ(::mkfifo(s.file("kemtrav.out").c_str(), 0644), 0); },
                      ""},
        UnusableTable{"LinkToADevice",
                      [](const Scratch& s) { fs::create_symlink("/dev/null", s.file("kemtrav.out")); },
                      "is not a regular file"},
        UnusableTable{"LinkIntoAMissingDirectory",
                      [](const Scratch& s) {
                        fs::create_symlink(s.work() / "missing" / "kemtrav.out", s.file("kemtrav.out"));
                      },
                      "cannot be opened for writing"}),
    [](const testing::TestParamInfo<UnusableTable>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A write that fails part-way: a file size limit the table reaches

struct WriteFailure {
  const char* name;
  const char* example;  // folder under examples/ holding both inputs, or nullptr
  std::string settings;
  std::string records;
};
void PrintTo(const WriteFailure& c, std::ostream* os) { *os << c.name; }

class BadInputWriteFails : public testing::TestWithParam<WriteFailure> {};

TEST_P(BadInputWriteFails, TableKeepsTheWholeRowsBeforeTheFailure) {
  const WriteFailure& c = GetParam();
  std::string settings_text = c.settings;
  std::string records = c.records;
  if (c.example != nullptr) {
    const fs::path dir = source_dir() / "examples" / c.example;
    ASSERT_TRUE(fs::exists(dir / "kt.data")) << "no example at " << dir;
    settings_text = read_file(dir / "ktinput.data");
    records = read_file(dir / "kt.data");
  }
  constexpr long long kLimit = 20480;  // 172 rows and part of the 173rd
  Scratch s;
  const Outcome o = s.run(settings_text, records, limited(kLimit, 60s));
  EXPECT_EQ(o.status, 2);
  expect_one_line(o.err, std::string("kemtrav: output file \"kemtrav.out\" cannot be written: ") +
                             std::strerror(EFBIG));
  const std::string table = s.read("kemtrav.out");
  EXPECT_TRUE(whole_rows(table)) << table.size() << " bytes";
  EXPECT_EQ(table.size(), static_cast<std::size_t>(kLimit / (kRowLength + 1) * (kRowLength + 1)));
  const std::vector<std::string> written = split_lines(table);
  const std::vector<std::string> shown = rows_in(o.out);
  EXPECT_LT(written.size(), shown.size());
  EXPECT_TRUE(is_prefix(written, shown)) << "kemtrav.out is not the first rows of standard output";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputWriteFails,
    testing::Values(WriteFailure{"RowByRowAlongADecompressionPath", "decompression-basalt", "", ""},
                    // The first batch of 256 rows goes to the table in one write.
                    WriteFailure{"BatchOfSaturationPressures", nullptr, settings(-1), repeated(kInclusion, 300)}),
    [](const testing::TestParamInfo<WriteFailure>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Interrupted by a signal

// 20,000 melt inclusions; every fourth is a water-poor basalt whose
// saturation pressure takes a hundred Newton iterations and the pressure
// search, so that the run lasts long enough to be stopped.
std::string many_inclusions() {
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    if (i % 4 == 3) {
      text += kWaterPoorBasalt;
    } else {
      char h2o[16];
      std::snprintf(h2o, sizeof h2o, "%.5f", 0.01 + 0.00001 * (i % 1000));
      text += record("0", "1423.15", h2o, "0.0008", kInclusionOxides);
    }
  }
  return text;
}

// A decompression path from 5 GPa: about ten thousand steps.
std::string deep_start() { return record("5e9", "1473.15", "0.030", "0.005"); }

struct Interruption {
  const char* name;
  int signal;
  std::string settings;
  std::string (*records)();
  std::size_t whole_run_rows;  // fewer than the rows of the whole run
};
void PrintTo(const Interruption& c, std::ostream* os) { *os << c.name; }

class BadInputInterrupted : public testing::TestWithParam<Interruption> {};

TEST_P(BadInputInterrupted, StopsAfterWholeRowsWithStatus128PlusTheSignal) {
  const Interruption& c = GetParam();
  Scratch s;
  bool sent = false;
  Launch launch;
  launch.deadline = 60s;
  launch.while_running = [&](pid_t pid) {
    std::error_code ec;
    if (sent || fs::file_size(s.file("kemtrav.out"), ec) == 0 || ec) return;
    ::kill(pid, c.signal);
    sent = true;
  };
  const Outcome o = s.run(c.settings, c.records(), launch);
  ASSERT_TRUE(sent) << "the run ended before a row reached kemtrav.out";
  EXPECT_EQ(o.status, 128 + c.signal);
  expect_one_line(o.err, "kemtrav: interrupted by signal " + std::to_string(c.signal) + ";");
  const std::string table = s.read("kemtrav.out");
  EXPECT_TRUE(whole_rows(table)) << table.size() << " bytes";
  const std::vector<std::string> written = split_lines(table);
  EXPECT_FALSE(written.empty());
  EXPECT_LT(written.size(), c.whole_run_rows);
  EXPECT_TRUE(is_prefix(written, rows_in(o.out))) << "kemtrav.out is not the first rows of standard output";
  EXPECT_EQ(rows_in(o.out).size(), written.size()) << "standard output shows rows that kemtrav.out lacks";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, BadInputInterrupted,
    testing::Values(Interruption{"TermDuringSaturationPressures", SIGTERM, settings(-1), many_inclusions, 20000},
                    Interruption{"IntDuringADecompressionPath", SIGINT, settings(1), deep_start, 9000},
                    Interruption{"HupDuringADecompressionPath", SIGHUP, settings(1), deep_start, 9000}),
    [](const testing::TestParamInfo<Interruption>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Arbitrary bytes as the two input files

// Pseudo-random input text, reproducible from the seed of its case.
class ArbitraryInput {
 public:
  explicit ArbitraryInput(unsigned seed) : rng_(seed) {}

  // Any bytes.
  std::string bytes(std::size_t longest) {
    std::string text;
    for (std::size_t n = pick(longest); n > 0; --n) text.push_back(any_byte());
    return text;
  }

  // The characters of numbers and separators, now and then any byte.
  std::string characters(std::size_t longest) {
    std::string text;
    for (std::size_t n = pick(longest); n > 0; --n) text.push_back(pick(16) == 0 ? any_byte() : number_character());
    return text;
  }

  // Seven settings of every run mode and gas removal, with the
  // accumulated-removal values where they are needed.
  std::string settings_text() {
    static const std::vector<std::string> irec = {"0", "1", "-1", "12"};
    static const std::vector<std::string> modes = {"-1", "0", "1", "2", "-1", "0", "3"};
    static const std::vector<std::string> kopens = {"0", "0", "1", "2"};
    static const std::vector<std::string> reals = {"0.0", "0.5", "1", "25", "-25", "1400", "1e-300", "Infinity",
                                                   "NaN", "1.0D3"};
    const std::string kopen = one_of(kopens);
    std::string text = one_of(irec) + separator() + one_of(irec) + separator() + one_of(modes) + separator() + kopen +
                       separator() + one_of(reals) + separator() + one_of(reals) + separator() + one_of(reals) + "\n";
    if (kopen == "2") text += one_of(reals) + " 2\n3 " + one_of(irec) + "\n" + one_of(reals) + " 0.5\n";
    return text;
  }

  // One to four records of fourteen values of every form the reader knows,
  // and some it rejects.
  std::string records_text() {
    static const std::vector<std::string> values = {
        "0",     "1",      "-1",    "2",     "0.5",   "25",     "300",  "1473.15",  "0.030",  "0.005", "0.492",
        "0.018", ".5",     "5.",    "+7",    "1e-300", "2.0D8", "2.0d8", "1.5E-2",  "2e6",    "1e8",   "1e12",
        "1e13",  "NaN",    "-Inf",  "Infinity", "3*0.1", "2*",  "14*0.05", "",      "/",      "1e999", "x"};
    // Mostly a pressure within the model's range and a magmatic temperature.
    static const std::vector<std::string> pressures = {"2e6", "1e8", "2.0D8", "100e6", "5e5", "1e12", "1.5d7"};
    static const std::vector<std::string> temperatures = {"1473.15", "1300", "1000.5", "1.4D3"};
    std::string text;
    for (std::size_t r = 1 + pick(4); r > 0; --r) {
      text += (pick(4) == 0 ? one_of(values) : one_of(pressures)) + separator();
      text += (pick(4) == 0 ? one_of(values) : one_of(temperatures)) + separator();
      for (int i = 2; i < 14; ++i) text += one_of(values) + (i == 13 ? "\n" : separator());
    }
    return text;
  }

  // Up to `most` bytes replaced, removed or put in.
  std::string garbled(std::string text, std::size_t most) {
    for (std::size_t k = pick(most + 1); k > 0 && !text.empty(); --k) {
      const std::size_t at = pick(text.size());
      switch (pick(3)) {
        case 0:
          text[at] = any_byte();
          break;
        case 1:
          text.erase(at, 1);
          break;
        default:
          text.insert(at, 1, number_character());
          break;
      }
    }
    return text;
  }

 private:
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  const std::string& one_of(const std::vector<std::string>& list) { return list[pick(list.size())]; }
  char any_byte() { return static_cast<char>(pick(256)); }
  char number_character() {
    static const std::string alphabet =
        "0123456789012345678901234567890123456789     ,,//\n\n\n\r\t..--++**eEdDnNaIf";
    return alphabet[pick(alphabet.size())];
  }
  const std::string& separator() {
    static const std::vector<std::string> separators = {" ", " ", " ", ",", ", ", "\n", "  ", "\t"};
    return one_of(separators);
  }

  std::mt19937 rng_;
};

std::string escaped(const std::string& text) {
  std::string e;
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      e += "\\n";
    } else if (c == '\\') {
      e += "\\\\";
    } else if (c >= 0x20 && c < 0x7f) {
      e += ch;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      e += buf;
    }
  }
  return e;
}

// What every run shows, whatever its input; empty when all holds.
std::string problems_of(const Outcome& o, const std::string& table) {
  std::ostringstream p;
  if (o.timed_out) p << "still running after its deadline; ";
  if (o.status < 0 || o.status > 2) p << "exit status " << o.status << "; ";
  if (!whole_rows(table)) p << "kemtrav.out holds more than whole rows; ";
  if (!o.out.empty() && o.out.back() != '\n') p << "standard output does not end with a line end; ";
  for (const std::string& line : split_lines(o.out)) {
    if (line.size() != kRowLength && (line.empty() || line[0] != ' ')) {
      p << "standard output line neither row nor message: \"" << escaped(line) << "\"; ";
      break;
    }
  }
  const std::vector<std::string> written = split_lines(table);
  const std::vector<std::string> shown = rows_in(o.out);
  // After a failed write (status 2) the table lacks the rows from there on.
  if (o.status == 2 ? !is_prefix(written, shown) : written != shown) {
    p << "rows of standard output and kemtrav.out differ; ";
  }
  const std::size_t lines = static_cast<std::size_t>(std::count(o.err.begin(), o.err.end(), '\n'));
  const char* start = o.status == 1   ? "kemtrav: cannot read \""
                      : o.status == 2 ? "kemtrav: output file \"kemtrav.out\" cannot be written"
                                      : nullptr;
  if (start == nullptr ? !o.err.empty() : (lines != 1 || o.err.rfind(start, 0) != 0)) {
    p << "standard error: \"" << escaped(o.err) << "\"; ";
  }
  return p.str();
}

// The table may grow to 34 rows, which bounds long paths (they end with
// status 2 there).
TEST(BadInputArbitraryBytes, EveryRunEndsWithStatusZeroOneOrTwoAndWholeRows) {
  constexpr int kCases = 400;
  struct Case {
    std::string settings, records, problems;
  };
  std::vector<Case> cases(kCases);
  for (int i = 0; i < kCases; ++i) {
    ArbitraryInput in(static_cast<unsigned>(7919 * i + 1));
    switch (i % 5) {
      case 0:  // both files any bytes
        cases[i].settings = in.bytes(48);
        cases[i].records = in.bytes(240);
        break;
      case 1:  // good settings, records of any bytes
        cases[i].settings = in.settings_text();
        cases[i].records = in.bytes(240);
        break;
      case 2:  // good settings, records of number characters
        cases[i].settings = in.settings_text();
        cases[i].records = in.characters(320);
        break;
      case 3:  // good settings, records of many value forms, garbled
        cases[i].settings = in.settings_text();
        cases[i].records = in.garbled(in.records_text(), 2);
        break;
      default:  // settings garbled, records of many value forms
        cases[i].settings = in.garbled(in.settings_text(), 1);
        cases[i].records = in.records_text();
        break;
    }
  }
  std::atomic<int> next{0};
  const auto work = [&] {
    for (int i = next++; i < kCases; i = next++) {
      Scratch s;
      const Outcome o = s.run(cases[i].settings, cases[i].records, limited(4096, 20s));
      cases[i].problems = problems_of(o, s.read("kemtrav.out"));
    }
  };
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();
  for (int i = 0; i < kCases; ++i) {
    if (cases[i].problems.empty()) continue;
    ADD_FAILURE() << "case " << i << ": " << cases[i].problems << "\nktinput.data: \"" << escaped(cases[i].settings)
                  << "\"\nkt.data: \"" << escaped(cases[i].records) << "\"";
  }
}

}  // namespace
