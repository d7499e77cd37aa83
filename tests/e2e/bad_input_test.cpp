// End-to-end tests of what the kemtrav program does on bad input and when
// its output cannot be written or it is stopped: one group of cases for each
// row of the table "What happens on bad input" of docs/batch-program.md.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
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

// "kemtrav.out" holds whole rows only: kRowLength characters and a line end each.
bool whole_rows(const std::string& table) {
  if (table.size() % (kRowLength + 1) != 0) return false;
  for (const std::string& line : split_lines(table)) {
    if (line.size() != kRowLength) return false;
  }
  return true;
}

// The temporary tables in the working directory (".kemtrav.out.XXXXXX").
std::vector<std::string> temporary_tables(const Scratch& s) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(s.work(), ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(".kemtrav.out.", 0) == 0) names.push_back(name);
  }
  return names;
}

// Size of the temporary table of a running program (0: none yet).
std::uintmax_t temporary_table_size(const Scratch& s) {
  std::error_code ec;
  for (const std::string& name : temporary_tables(s)) {
    const std::uintmax_t size = fs::file_size(s.file(name), ec);
    if (!ec && size > 0) return size;
  }
  return 0;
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
    testing::Values(SettingsCase{"NoSettingsFile", nullptr, ", settings: the file ends before the seven settings"},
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
// A record value that cannot be read: the table holds the rows of the
// records before it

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
  // The table is this run's: the rows before the bad record, none if none.
  EXPECT_EQ(s.read("kemtrav.out"), o.out);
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
  std::size_t rows;      // rows before the record
  const char* pressure;  // as the message writes it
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
  EXPECT_EQ(s.read("kemtrav.out"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputPressure,
    testing::Values(PressureCase{"AboveTheRangeInSecondRecord", settings(0),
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
  expect_only_record_warnings(o.err);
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
    testing::Values(TroubleCase{"NoBracketForASingleVolatile", 0,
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
                                " no dissolved H2O or CO2: the saturation pressure is undefined\n", "   NaN",
                                kInclusion}),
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
  expect_only_record_warnings(o.err);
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

INSTANTIATE_TEST_SUITE_P(Modes, BadInputNonFinite, testing::Values(0, -1), [](const testing::TestParamInfo<int>& info) {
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
  const Outcome o =
      s.run(settings(2, 0, "0.0", c.dtem, c.tfin), record("100e6", c.start, "0.030", "0.005"), within(5s));
  ASSERT_FALSE(o.timed_out) << "the path did not end";
  EXPECT_EQ(o.status, 0);
  expect_only_record_warnings(o.err);
  const std::vector<std::string> rows = rows_in(o.out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(text_of(rows[0], 2), c.temperature);
  EXPECT_EQ(s.read("kemtrav.out"), table_of(rows));
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputEndlessPath,
                         testing::Values(EndlessPath{"StepTooSmallToChangeTheTemperature", "1300", "1e-300", "1400",
                                                     "1300."},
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
                      [](const Scratch& s) { ASSERT_EQ(::mkfifo(s.file("kemtrav.out").c_str(), 0644), 0); }, ""},
        UnusableTable{"LinkToADevice", [](const Scratch& s) { fs::create_symlink("/dev/null", s.file("kemtrav.out")); },
                      "is not a regular file"},
        UnusableTable{
            "LinkIntoAMissingDirectory",
            [](const Scratch& s) { fs::create_symlink(s.work() / "missing" / "kemtrav.out", s.file("kemtrav.out")); },
            "cannot be opened for writing"}),
    [](const testing::TestParamInfo<UnusableTable>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A write that fails part-way: a file size limit the table reaches.  The new
// table is a temporary file until the run ends, so the old one stays.

struct WriteFailure {
  const char* name;
  const char* example;  // folder under examples/ holding both inputs, or nullptr
  std::string settings;
  std::string records;
};
void PrintTo(const WriteFailure& c, std::ostream* os) { *os << c.name; }

class BadInputWriteFails : public testing::TestWithParam<WriteFailure> {};

TEST_P(BadInputWriteFails, OldTableStaysWholeAndNoTemporaryFileIsLeft) {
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
  s.write("kemtrav.out", kOldTable);
  const Outcome o = s.run(settings_text, records, limited(kLimit, 60s));
  EXPECT_EQ(o.status, 2);
  expect_one_line(o.err,
                  std::string("kemtrav: output file \"kemtrav.out\" cannot be written: ") + std::strerror(EFBIG));
  EXPECT_EQ(s.read("kemtrav.out"), kOldTable);
  EXPECT_EQ(temporary_tables(s), std::vector<std::string>{});
  // Standard output shows the rows as they were made, up to the failure.
  EXPECT_GE(rows_in(o.out).size(), static_cast<std::size_t>(kLimit / (kRowLength + 1)));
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
  s.write("kemtrav.out", kOldTable);
  bool sent = false;
  Launch launch;
  launch.deadline = 60s;
  launch.while_running = [&](pid_t pid) {
    if (sent || temporary_table_size(s) == 0) return;
    ::kill(pid, c.signal);
    sent = true;
  };
  const Outcome o = s.run(c.settings, c.records(), launch);
  ASSERT_TRUE(sent) << "the run ended before a row reached its table";
  EXPECT_EQ(o.status, 128 + c.signal);
  expect_one_line(o.err, "kemtrav: interrupted by signal " + std::to_string(c.signal) + ";");
  // The table of the interrupted run takes the old one's place.
  const std::string table = s.read("kemtrav.out");
  EXPECT_TRUE(whole_rows(table)) << table.size() << " bytes";
  const std::vector<std::string> written = split_lines(table);
  EXPECT_FALSE(written.empty());
  EXPECT_LT(written.size(), c.whole_run_rows);
  EXPECT_TRUE(is_prefix(written, rows_in(o.out))) << "kemtrav.out is not the first rows of standard output";
  EXPECT_EQ(rows_in(o.out).size(), written.size()) << "standard output shows rows that kemtrav.out lacks";
  EXPECT_EQ(temporary_tables(s), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Signals, BadInputInterrupted,
    testing::Values(Interruption{"TermDuringSaturationPressures", SIGTERM, settings(-1), many_inclusions, 20000},
                    Interruption{"IntDuringADecompressionPath", SIGINT, settings(1), deep_start, 9000},
                    Interruption{"HupDuringADecompressionPath", SIGHUP, settings(1), deep_start, 9000}),
    [](const testing::TestParamInfo<Interruption>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The output file is one of the inputs under another name: refused before
// anything is read or written

struct AliasCase {
  const char* name;
  const char* input;  // the input file kemtrav.out leads to
  bool hard;          // a hard link, or else a symbolic one
};
void PrintTo(const AliasCase& c, std::ostream* os) { *os << c.name; }

class BadInputOutputIsAnInput : public testing::TestWithParam<AliasCase> {};

TEST_P(BadInputOutputIsAnInput, RefusedWithStatusTwoTouchingNothing) {
  const AliasCase& c = GetParam();
  Scratch s;
  const std::string records = repeated(kOrdinary, 50);
  s.write("ktinput.data", settings(0));
  s.write("kt.data", records);
  if (c.hard) {
    fs::create_hard_link(s.file(c.input), s.file("kemtrav.out"));
  } else {
    fs::create_symlink(c.input, s.file("kemtrav.out"));
  }
  const Outcome o = s.run(within(10s));
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
  expect_one_line(o.err, std::string("kemtrav: output file \"kemtrav.out\" is the input file \"") + c.input + "\"");
  EXPECT_EQ(s.read("kt.data"), records);
  EXPECT_EQ(s.read("ktinput.data"), settings(0));
  EXPECT_EQ(fs::is_symlink(s.file("kemtrav.out")), !c.hard);
  EXPECT_EQ(temporary_tables(s), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputOutputIsAnInput,
                         testing::Values(AliasCase{"LinkToTheRecords", "kt.data", false},
                                         AliasCase{"HardLinkToTheRecords", "kt.data", true},
                                         AliasCase{"LinkToTheSettings", "ktinput.data", false},
                                         AliasCase{"HardLinkToTheSettings", "ktinput.data", true}),
                         [](const testing::TestParamInfo<AliasCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A file size limit as a shell sets it (SIGXFSZ not ignored): the write
// fails and is reported, the process is not killed

TEST(BadInputFileSizeLimit, WithTheSignalAsByDefaultTheWriteFailsAndIsReported) {
  const fs::path dir = source_dir() / "examples" / "decompression-basalt";
  ASSERT_TRUE(fs::exists(dir / "kt.data")) << "no example at " << dir;
  Scratch s;
  s.write("kemtrav.out", kOldTable);
  Launch launch = limited(20480, 60s);
  launch.file_size_signal = true;
  const Outcome o = s.run(read_file(dir / "ktinput.data"), read_file(dir / "kt.data"), launch);
  EXPECT_EQ(o.status, 2);
  expect_one_line(o.err,
                  std::string("kemtrav: output file \"kemtrav.out\" cannot be written: ") + std::strerror(EFBIG));
  EXPECT_EQ(s.read("kemtrav.out"), kOldTable);
  EXPECT_EQ(temporary_tables(s), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------
// Two runs in one folder: the second refuses at once

// Whether process `pid` holds a flock on `file`, read from the kernel's
// table of locks (/proc/locks: "1: FLOCK  ADVISORY  WRITE 4242 08:01:131074 0 EOF"),
// so that looking takes no lock: a probe that took the lock for a moment
// would make the run it looks for refuse, as a second run.
bool holds_flock(pid_t pid, const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  std::istringstream locks(read_file("/proc/locks"));
  std::string line;
  std::string owner = " ";  // appended piece by piece: GCC 12 warns wrongly on " " + std::to_string(...)
  owner += std::to_string(pid);
  owner += ' ';
  std::string inode = ":";
  inode += std::to_string(st.st_ino);
  inode += ' ';
  while (std::getline(locks, line)) {
    line += " ";
    if (line.find(" FLOCK ") != std::string::npos && line.find(owner) != std::string::npos &&
        line.find(inode) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// The first run is held at its records, a named pipe the test keeps open
// without writing, so that it is still running, whatever the machine's
// load, when the second starts; closing the pipe then lets it end.
TEST(BadInputTwoRuns, SecondRunInTheSameFolderRefusesAtOnce) {
  Scratch s;
  s.write("ktinput.data", settings(0));
  s.write("kemtrav.out", kOldTable);
  ASSERT_EQ(::mkfifo(s.file("kt.data").c_str(), 0600), 0);
  const int writer = ::open(s.file("kt.data").c_str(), O_RDWR | O_CLOEXEC);  // does not wait for a reader
  ASSERT_GE(writer, 0);
  Outcome second;
  bool started = false;
  Launch launch;
  launch.deadline = 60s;
  launch.while_running = [&](pid_t pid) {
    if (started || !holds_flock(pid, s.file(".kemtrav.lock"))) return;
    started = true;
    second = s.run(within(10s));
    ::close(writer);
  };
  const Outcome first = s.run(launch);
  if (!started) ::close(writer);
  ASSERT_TRUE(started) << "the first run never held the folder's lock";
  EXPECT_FALSE(second.timed_out);
  EXPECT_EQ(second.status, 2);
  EXPECT_EQ(second.out, "");
  expect_one_line(second.err, "kemtrav: another kemtrav run is working in the folder \"" + s.work().string() + "\"");
  EXPECT_EQ(first.status, 0);
  EXPECT_FALSE(first.timed_out);
  // The first run read no record: its table is the empty table of a run without rows.
  EXPECT_EQ(s.read("kemtrav.out"), "");
}

// ---------------------------------------------------------------------------
// A run that does not end well leaves the old table whole: a closed standard
// output, a kill

TEST(BadInputClosedOutput, StandardOutputClosedByItsReaderIsAWriteErrorAndKeepsTheOldTable) {
  Scratch s;
  s.write("kemtrav.out", kOldTable);
  Launch launch = within(60s);
  launch.close_output_after = 1;
  const Outcome o = s.run(settings(1), deep_start(), launch);
  EXPECT_FALSE(o.timed_out);
  EXPECT_EQ(o.status, 2);
  expect_one_line(o.err, "kemtrav: standard output cannot be written");
  EXPECT_EQ(s.read("kemtrav.out"), kOldTable);
  EXPECT_EQ(temporary_tables(s), std::vector<std::string>{});
}

TEST(BadInputKilled, KillDuringARunLeavesTheOldTableWhole) {
  Scratch s;
  s.write("kemtrav.out", kOldTable);
  bool sent = false;
  Launch launch = within(60s);
  launch.while_running = [&](pid_t pid) {
    std::error_code ec;
    const bool rows = temporary_table_size(s) > 0 || fs::file_size(s.file("kemtrav.out"), ec) != kOldTable.size();
    if (sent || !rows) return;
    ::kill(pid, SIGKILL);
    sent = true;
  };
  const Outcome o = s.run(settings(1), deep_start(), launch);
  ASSERT_TRUE(sent);
  EXPECT_EQ(o.status, 128 + SIGKILL);
  EXPECT_EQ(s.read("kemtrav.out"), kOldTable);
}

// ---------------------------------------------------------------------------
// Inputs that are not regular readable files

struct UnusableInput {
  const char* name;
  const char* file;  // the input made unusable
  void (*make)(const Scratch&);
  const char* why;  // what the message says after the file's name
};
void PrintTo(const UnusableInput& c, std::ostream* os) { *os << c.name; }

class BadInputUnusableInput : public testing::TestWithParam<UnusableInput> {};

TEST_P(BadInputUnusableInput, StopsWithStatusOneAndKeepsTheOldTable) {
  const UnusableInput& c = GetParam();
  Scratch s;
  s.write("kemtrav.out", kOldTable);
  s.write("ktinput.data", settings(0));
  s.write("kt.data", kOrdinary);
  fs::remove(s.file(c.file));
  c.make(s);
  if (HasFatalFailure() || IsSkipped()) return;
  const Outcome o = s.run(within(10s));
  ASSERT_FALSE(o.timed_out);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  expect_one_line(o.err, std::string("kemtrav: cannot read \"") + c.file + "\": " + c.why);
  EXPECT_EQ(s.read("kemtrav.out"), kOldTable);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputUnusableInput,
    testing::Values(UnusableInput{"RecordsAFolder", "kt.data",
                                  [](const Scratch& s) { fs::create_directory(s.file("kt.data")); }, "it is a folder"},
                    UnusableInput{"SettingsAFolder", "ktinput.data",
                                  [](const Scratch& s) { fs::create_directory(s.file("ktinput.data")); },
                                  "it is a folder"},
                    UnusableInput{"RecordsADanglingLink", "kt.data",
                                  [](const Scratch& s) { fs::create_symlink("nowhere.data", s.file("kt.data")); },
                                  std::strerror(ENOENT)},
                    UnusableInput{"RecordsUnreadable", "kt.data",
                                  [](const Scratch& s) {
                                    if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads any file";
                                    write_file(s.file("kt.data"), kOrdinary);
                                    fs::permissions(s.file("kt.data"), fs::perms::none);
                                  },
                                  std::strerror(EACCES)}),
    [](const testing::TestParamInfo<UnusableInput>& info) { return std::string(info.param.name); });

// Inputs read as streams that never end or wait: a signal stops the run.
struct EndlessInput {
  const char* name;
  void (*make)(const Scratch&, int& writer);  // writer: a descriptor kept open by the test, or -1
};
void PrintTo(const EndlessInput& c, std::ostream* os) { *os << c.name; }

class BadInputEndlessInput : public testing::TestWithParam<EndlessInput> {};

TEST_P(BadInputEndlessInput, ReadIsStoppedBySigterm) {
  const EndlessInput& c = GetParam();
  Scratch s;
  s.write("ktinput.data", settings(0));
  int writer = -1;
  c.make(s, writer);
  if (HasFatalFailure()) return;
  const auto start = std::chrono::steady_clock::now();
  bool sent = false;
  Launch launch = within(10s);
  launch.while_running = [&](pid_t pid) {
    if (sent || std::chrono::steady_clock::now() - start < 300ms) return;
    ::kill(pid, SIGTERM);
    sent = true;
  };
  const Outcome o = s.run(launch);
  if (writer >= 0) ::close(writer);
  ASSERT_FALSE(o.timed_out) << "SIGTERM did not stop the read";
  EXPECT_EQ(o.status, 128 + SIGTERM);
  expect_one_line(o.err, "kemtrav: interrupted by signal 15;");
  EXPECT_EQ(o.out, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputEndlessInput,
                         testing::Values(EndlessInput{"NamedPipeWithAQuietWriter",
                                                      [](const Scratch& s, int& writer) {
                                                        ASSERT_EQ(::mkfifo(s.file("kt.data").c_str(), 0644), 0);
                                                        // Read and write: opening does not wait for a reader.
                                                        writer = ::open(s.file("kt.data").c_str(), O_RDWR | O_CLOEXEC);
                                                        ASSERT_GE(writer, 0);
                                                      }},
                                         EndlessInput{"EndlessDevice",
                                                      [](const Scratch& s, int&) {
                                                        fs::create_symlink("/dev/zero", s.file("kt.data"));
                                                      }}),
                         [](const testing::TestParamInfo<EndlessInput>& info) { return std::string(info.param.name); });

TEST(BadInputEndlessInput, NamedPipeWithoutWriterReadsAsEmpty) {
  Scratch s;
  s.write("ktinput.data", settings(0));
  ASSERT_EQ(::mkfifo(s.file("kt.data").c_str(), 0644), 0);
  const Outcome o = s.run(within(10s));
  ASSERT_FALSE(o.timed_out) << "the program waits for a writer";
  EXPECT_EQ(rows_of_clean_run(s, o).size(), 0u);
}

// ---------------------------------------------------------------------------
// A calculation the model cannot solve shows NaN after its totals, not the
// results of the record before; the next record is as if alone

struct UnsolvedCase {
  const char* name;
  int kl;
  std::string before;  // an ordinary record before it
  std::string unsolved;
  std::string after;    // an ordinary record after it
  std::string message;  // the model's message before the row
};
void PrintTo(const UnsolvedCase& c, std::ostream* os) { *os << c.name; }

class BadInputUnsolved : public testing::TestWithParam<UnsolvedCase> {};

TEST_P(BadInputUnsolved, RowShowsNaNAfterTheTotalsAndTheNextRowIsAsAlone) {
  const UnsolvedCase& c = GetParam();
  const std::string expected_before = row_alone(settings(c.kl), c.before);
  const std::string expected_after = row_alone(settings(c.kl), c.after);
  Scratch s;
  const Outcome o = s.run(settings(c.kl), c.before + c.unsolved + c.after);
  EXPECT_EQ(o.status, 0);
  expect_only_record_warnings(o.err);
  EXPECT_NE(o.out.find(c.message), std::string::npos) << o.out;
  const std::vector<std::string> rows = rows_in(o.out);
  ASSERT_EQ(rows.size(), 3u) << o.out;
  EXPECT_EQ(s.read("kemtrav.out"), table_of(rows));
  EXPECT_EQ(rows[0], expected_before);
  for (int k = 5; k <= 15; ++k) {
    std::string field = text_of(rows[1], k);
    field.erase(0, field.find_first_not_of(' '));
    EXPECT_EQ(field, "NaN") << "field " << k << " of " << rows[1];
  }
  EXPECT_EQ(rows[2], expected_after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputUnsolved,
    testing::Values(
        UnsolvedCase{"AllOxidesZeroAfterAnOrdinaryRecord", 0, kOrdinary,
                     record("100e6", "1473.15", "0.030", "0.005", "0 0 0 0 0 0 0 0 0 0"), kOrdinary,
                     " the solution cannot be bracketed\n"},
        UnsolvedCase{"HighestPressureAfterA200MPaRecord", 0, record("200e6", "1473.15", "0.030", "0.005"),
                     record("1e12", "1473.15", "0.030", "0.005"), kOrdinary, " the solution cannot be bracketed\n"},
        // The H2O stage solves, H2O is left out as absent, and CO2 alone has no bracket.
        UnsolvedCase{"NoBracketAfterAVolatileWasLeftOut", 0, kOrdinary, record("1e9", "300", "1e-9", "0.01"), kOrdinary,
                     " the solution cannot be bracketed\n"},
        UnsolvedCase{"NoSaturationPressureInTheRangeAfterAnInclusion", -1, kInclusion, record("0", "300", "1e-9", "0"),
                     kInclusion, " no saturation pressure between 1 and 1e12 Pa"},
        // Experiment E0435 of data/experiments.csv: more CO2 than the model dissolves at any pressure with its
        // H2O, where the row showed 2483.9 MPa without a word.
        UnsolvedCase{
            "MoreCO2ThanDissolvesAtAnyPressure", -1, kInclusion,
            record("0", "1673", "0.0122", "0.0114", "0.5455 0.0202 0.145 0 0.116863 0 0.0295 0.0696 0.0395 0.0128"),
            kInclusion,
            " no saturation pressure: more CO2 than the model dissolves at any pressure; largest "
            "solubility 11291.3 ppm at 2482.72 MPa\n"}),
    [](const testing::TestParamInfo<UnsolvedCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Warnings on standard error: what the reader ignores, records with
// implausible values, rows the format cannot hold or no magma can have.  The
// rows stay as they are.

struct WarningCase {
  const char* name;
  std::string settings;
  std::string records;
  std::vector<std::string> warnings;  // the lines of standard error, in order
  std::size_t rows;
};
void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

class BadInputWarnings : public testing::TestWithParam<WarningCase> {};

TEST_P(BadInputWarnings, OnStandardErrorWhileTheRowsStayAsTheyAre) {
  const WarningCase& c = GetParam();
  Scratch s;
  const Outcome o = s.run(c.settings, c.records, within(20s));
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(s.read("kemtrav.out"), table_of(rows_in(o.out)));
  EXPECT_EQ(rows_in(o.out).size(), c.rows) << o.out;
  std::string expected;
  for (const std::string& w : c.warnings) expected += "kemtrav: " + w + "\n";
  EXPECT_EQ(o.err, expected);
}

const std::string kMissingOxide = "100e6 1473.15 0.030 0.005 0.492 0.018 0.158 0.015 0.085 0.0017 0.080 0.110 0.027\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputWarnings,
    testing::Values(
        WarningCase{"LastRecordShortOfOneNumber",
                    settings(0),
                    kOrdinary + kOrdinary + kMissingOxide,
                    {"record 3 has 13 of 14 numbers: ignored"},
                    2},
        WarningCase{"FirstRecordMissingAValueTakesTheNextLinesFirst",
                    settings(0),
                    kMissingOxide + kOrdinary,
                    {"record 1 (lines 1-2) is complete before the end of line 2; ignored there: \"1473.15 0.030 0.005 "
                     "0.492 0.018 0.158 0.015 0.085 0.0017 0.080 0.110 0.027 0.005\""},
                    1},
        WarningCase{"RecordOverTwoLinesAmongOneLineRecords",
                    settings(0),
                    kOrdinary + "100e6 1473.15 0.030 0.005\n" + kBasalt + "\n" + kOrdinary,
                    {"record 2 spans 2 lines (lines 2-3), the record before it 1: is a value missing?"},
                    3},
        WarningCase{"PressureTooWideForItsField",
                    settings(0),
                    record("1e12", "1473.15", "0.030", "0.005"),
                    {"record 1: field 1 (pressure, MPa) does not fit its format (1e+06)"},
                    1},
        WarningCase{"NegativeWaterAndWhatItGives",
                    settings(0),
                    record("100e6", "1473.15", "-0.01", "0.005"),
                    {"record 1: negative H2O (-0.01); calculated as given",
                     "record 1: field 3 (total H2O, wt%) is negative (-1.0000); field 5 (dissolved H2O, wt%) is "
                     "negative (-1.00)"},
                    1},
        WarningCase{"TemperatureBelowTheMagmaticRange",
                    settings(-1),
                    record("0", "300", "0.025", "0.0008"),
                    {"record 1: temperature 300 K outside 500-3000 K; calculated as given"},
                    1},
        WarningCase{"TemperatureAboveTheMagmaticRange",
                    settings(0),
                    record("100e6", "3500", "0.030", "0.005"),
                    {"record 1: temperature 3500 K outside 500-3000 K; calculated as given"},
                    1},
        // One warning per record and field along a path, not one per row.
        WarningCase{"OncePerRecordAlongAPath",
                    settings(2, 0, "0.0", "1000", "12000"),
                    record("100e6", "2500", "0.030", "0.005"),
                    {"record 1: field 10 (fluid, vol%) does not fit its format (237.283, impossible); field 11 "
                     "(melt density, kg/m3) does not fit its format (-16298.2, impossible); field 13 (magma density, "
                     "kg/m3) does not fit its format (22489)",
                     "record 1: field 2 (temperature, K) does not fit its format (10500)"},
                    10},
        // A dry basalt at 1 GPa below the C of its viscosity law, and so little above it that the law
        // passes every number: the viscosities are NaN (they were -220.586 and Infinity).
        WarningCase{"NoViscosityAtOrJustAboveTheLawsC",
                    settings(0),
                    record("1e9", "600", "0", "0") + record("1e9", "630", "0", "0") + record("1e9", "700", "0", "0"),
                    {"record 1: fields 14, 15 (log10 viscosities) are NaN: the melt's viscosity law log10 eta = A + "
                     "B / (T - C) holds only above C, 624.54 K",
                     "record 2: fields 14, 15 (log10 viscosities) are NaN: the melt's viscosity law log10 eta = A + "
                     "B / (T - C) exceeds every number just above C, 624.54 K"},
                    3}),
    [](const testing::TestParamInfo<WarningCase>& info) { return std::string(info.param.name); });

// Where the melt's viscosity law gives no viscosity, the two viscosity fields
// show NaN and the rest of the row is as before.
TEST(BadInputViscosity, RowsShowNaNWhereTheLawGivesNone) {
  Scratch s;
  const Outcome o = s.run(settings(0), record("1e9", "600", "0", "0") + record("1e9", "700", "0", "0"), within(20s));
  ASSERT_EQ(o.status, 0);
  const std::vector<std::string> rows = rows_in(o.out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0],
            "1000.0  600.  0.0000  0.0000  0.00      0.   0.00 100.00  0.00  0.00 2860.38 1376.27 2860.38 "
            "         NaN          NaN");
  EXPECT_EQ(rows[1],
            "1000.0  700.  0.0000  0.0000  0.00      0.   0.00 100.00  0.00  0.00 2840.08 1323.73 2840.08 "
            "      65.707       65.707");
}

// Under a limit on the address space (ulimit -v 100000, 15 CPUs: it aborted
// with status 134 and left its temporary table) the run goes on with the
// threads the limit leaves room for, down to one, and its rows are those of
// a run without the limit.  The sanitizers need more address space.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
TEST(BadInputMemoryLimit, FewerThreadsThenOne) { GTEST_SKIP() << "address-space limits under a sanitizer"; }
#else
TEST(BadInputMemoryLimit, FewerThreadsThenOne) {
  std::string records;
  for (int i = 0; i < 600; ++i) records += (i % 2 == 0 ? kOrdinary : record("200e6", "1373.15", "0.04", "0.002"));
  Scratch free_run;
  const Outcome unlimited = free_run.run(settings(0), records, within(60s));
  ASSERT_EQ(unlimited.status, 0);
  for (const long long limit : {100000LL * 1024, 300000LL * 1024}) {
    Scratch s;
    Launch launch = within(60s);
    launch.address_space_limit = limit;
    const Outcome o = s.run(settings(0), records, launch);
    EXPECT_EQ(o.status, 0) << limit << "\n" << o.err;
    EXPECT_EQ(o.out, unlimited.out) << limit;
    EXPECT_EQ(s.read("kemtrav.out"), free_run.read("kemtrav.out")) << limit;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(s.work())) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".kemtrav.lock", "kemtrav.out", "kt.data", "ktinput.data"})) << limit;
  }
}
#endif

// ---------------------------------------------------------------------------
// Gas removal of more than the fluid, or less than none, is refused

struct FlossCase {
  const char* name;
  const char* floss;
};
void PrintTo(const FlossCase& c, std::ostream* os) { *os << c.name; }

class BadInputFloss : public testing::TestWithParam<FlossCase> {};

TEST_P(BadInputFloss, OutsideZeroToOneIsASettingsError) {
  Scratch s;
  s.write("kemtrav.out", kOldTable);
  const Outcome o = s.run(settings(1, 1, GetParam().floss), kOrdinary);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  expect_one_line(o.err, std::string("kemtrav: cannot read \"ktinput.data\", settings, item 5: floss = ") +
                             GetParam().floss + " must lie between 0 and 1");
  EXPECT_EQ(s.read("kemtrav.out"), kOldTable);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputFloss,
                         testing::Values(FlossCase{"MoreThanTheFluid", "1.5"}, FlossCase{"Negative", "-0.5"},
                                         FlossCase{"NotANumber", "NaN"}),
                         [](const testing::TestParamInfo<FlossCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Paths of more than a million rows are announced before they start; they
// run as before (here until a signal stops them)

struct LongPath {
  const char* name;
  std::string settings;
  std::string record;
  const char* warning;
};
void PrintTo(const LongPath& c, std::ostream* os) { *os << c.name; }

class BadInputLongPath : public testing::TestWithParam<LongPath> {};

TEST_P(BadInputLongPath, AnnouncedOnStandardErrorAndRun) {
  const LongPath& c = GetParam();
  Scratch s;
  bool sent = false;
  Launch launch = within(30s);
  launch.while_running = [&](pid_t pid) {
    if (sent || temporary_table_size(s) < 100 * (kRowLength + 1)) return;
    ::kill(pid, SIGTERM);
    sent = true;
  };
  const Outcome o = s.run(c.settings, c.record, launch);
  ASSERT_TRUE(sent);
  EXPECT_EQ(o.status, 128 + SIGTERM);
  const std::vector<std::string> lines = split_lines(o.err);
  ASSERT_GE(lines.size(), 2u) << o.err;
  EXPECT_EQ(lines.front(), std::string("kemtrav: ") + c.warning);
  EXPECT_EQ(lines.back().rfind("kemtrav: interrupted by signal 15;", 0), 0u) << o.err;
  EXPECT_GE(rows_in(o.out).size(), 100u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputLongPath,
    testing::Values(LongPath{"DecompressionFromTheHighestPressure", settings(1),
                             record("1e12", "1473.15", "0.030", "0.005"),
                             "record 1: the decompression path from 1000000000000 Pa takes about 2000004 rows"},
                    LongPath{"TemperatureStepOfANanokelvin", settings(2, 0, "0.0", "-1e-9", "1000"),
                             record("100e6", "1473.15", "0.030", "0.005"),
                             "record 1: the temperature path from 1473.15 K in steps of -1e-09 K to 1000 K takes "
                             "about 473150000001 rows"}),
    [](const testing::TestParamInfo<LongPath>& info) { return std::string(info.param.name); });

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
    static const std::vector<std::string> reals = {"0.0",  "0.5",    "1",        "25",  "-25",
                                                   "1400", "1e-300", "Infinity", "NaN", "1.0D3"};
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
        "0",     "1",   "-1",   "2",        "0.5",    "25",    "300",     "1473.15", "0.030", "0.005", "0.492",
        "0.018", ".5",  "5.",   "+7",       "1e-300", "2.0D8", "2.0d8",   "1.5E-2",  "2e6",   "1e8",   "1e12",
        "1e13",  "NaN", "-Inf", "Infinity", "3*0.1",  "2*",    "14*0.05", "",        "/",     "1e999", "x"};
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
        case 0: text[at] = any_byte(); break;
        case 1: text.erase(at, 1); break;
        default: text.insert(at, 1, number_character()); break;
      }
    }
    return text;
  }

 private:
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  const std::string& one_of(const std::vector<std::string>& list) { return list[pick(list.size())]; }
  char any_byte() { return static_cast<char>(pick(256)); }
  char number_character() {
    static const std::string alphabet = "0123456789012345678901234567890123456789     ,,//\n\n\n\r\t..--++**eEdDnNaIf";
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
  // After a failed write (status 2) the old table stays: here, none.
  if (o.status == 2 ? !table.empty() : written != shown) {
    p << "rows of standard output and kemtrav.out differ; ";
  }
  // Warnings on records may come before the one line of an error.
  std::string errors;
  for (const std::string& line : split_lines(o.err)) {
    if (line.rfind("kemtrav: record ", 0) != 0) errors += line + "\n";
  }
  const std::size_t lines = static_cast<std::size_t>(std::count(errors.begin(), errors.end(), '\n'));
  const char* start = o.status == 1   ? "kemtrav: cannot read \""
                      : o.status == 2 ? "kemtrav: output file \"kemtrav.out\" cannot be written"
                                      : nullptr;
  if (start == nullptr ? !errors.empty() : (lines != 1 || errors.rfind(start, 0) != 0)) {
    p << "standard error: \"" << escaped(o.err) << "\"; ";
  }
  return p.str();
}

// The table may grow to 34 rows, which bounds long paths (they end with
// status 2 there, leaving no table).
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
