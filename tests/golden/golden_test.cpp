// Frozen outputs.  The program's standard output, kemtrav.out and exit
// status for every bundled example and for the generated cases of
// tests/golden/cases, and the library's results for the same melts, are
// stored in the repository and compared here byte for byte (tolerance 0: the
// same build must give the same bits).  These files freeze behaviour so that
// a refactor that moves a digit fails; they were made by the program itself
// and prove nothing about correctness (the model and end-to-end tests do).
//
// After an intended change of results, `scripts/golden --update` writes the
// files anew from the build; the commit then says which rows changed and why.
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "../e2e/scratch.hpp"
#include "library_lines.hpp"
#include "kemtrav/kemtrav.hpp"

namespace {

using namespace kemtrav::e2e;

// Only the exact value "1" turns on rewriting; unset, empty or "true" all mean compare. The null
// test must come first, since building a std::string from a null pointer is undefined.
bool updating() {
  const char* env = std::getenv("KEMTRAV_GOLDEN_UPDATE");
  return env != nullptr && std::string(env) == "1";
}

fs::path golden_dir() { return source_dir() / "tests" / "golden"; }

// The first line where two texts differ, for the failure message.
std::string first_difference(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> e = split_lines(expected), a = split_lines(actual);
  for (std::size_t i = 0; i < std::max(e.size(), a.size()); ++i) {
    const std::string el = i < e.size() ? e[i] : "<no line>";
    const std::string al = i < a.size() ? a[i] : "<no line>";
    if (el != al) return "line " + std::to_string(i + 1) + "\n  expected: " + el + "\n  actual:   " + al;
  }
  // Here all split lines agree, so if the texts still differ, it is in something the splitting
  // dropped.
  return expected == actual ? "" : "line ends differ";
}

// In update mode this stores the text and checks nothing, so the calling test cannot fail on a
// changed result.
void compare_or_update(const fs::path& expected_file, const std::string& actual) {
  if (updating()) {
    fs::create_directories(expected_file.parent_path());
    write_file(expected_file, actual);
    return;
  }
  // ASSERT_TRUE returns from this function only; check_run still goes on to its remaining files,
  // so one run can report several missing ones.
  ASSERT_TRUE(fs::exists(expected_file)) << expected_file << " is missing: run scripts/golden --update";
  const std::string expected = read_file(expected_file);
  // Comparing inside EXPECT_TRUE keeps both whole texts out of the failure message;
  // first_difference is evaluated only when the check fails.
  EXPECT_TRUE(expected == actual) << expected_file << " differs at " << first_difference(expected, actual);
}

// One program run: inputs from `inputs`, expected outputs in `expected`.
void check_run(const fs::path& inputs, const fs::path& expected) {
  Scratch s;
  s.write("ktinput.data", read_file(inputs / "ktinput.data"));
  s.write("kt.data", read_file(inputs / "kt.data"));
  const Outcome o = s.run();
  // Returning here, before anything is stored, means a run that timed out cannot replace the
  // expected files during an update.
  ASSERT_FALSE(o.timed_out) << inputs;
  fs::create_directories(expected);
  compare_or_update(expected / "stdout", o.out);
  compare_or_update(expected / "kemtrav.out", s.read("kemtrav.out"));
  // The exit status is frozen like the other outputs: a nonzero status is no failure in itself,
  // only a changed one is.
  compare_or_update(expected / "status", std::to_string(o.status) + "\n");
}

// A test's name from its folder's name ("path-closed": path_closed).
std::string folder_test_name(const testing::TestParamInfo<const char*>& i) {
  std::string n = i.param;
  // GoogleTest accepts only letters, digits and underscores in parameter names. Names must also be
  // unique within a suite, so two folders may not differ only in '-' against '_'.
  for (char& c : n) c = c == '-' ? '_' : c;
  return n;
}

class GoldenExample : public testing::TestWithParam<const char*> {};
TEST_P(GoldenExample, ProgramOutputIsUnchanged) {
  check_run(source_dir() / "examples" / GetParam(), golden_dir() / "examples" / GetParam());
}
INSTANTIATE_TEST_SUITE_P(Examples, GoldenExample,
                         testing::Values("decompression-basalt", "melt-inclusions", "open-system-rhyolite",
                                         "temperature-path"),
                         folder_test_name);

class GoldenCase : public testing::TestWithParam<const char*> {};
TEST_P(GoldenCase, ProgramOutputIsUnchanged) {
  // Inputs and expected outputs share one folder here. An update writes stdout, kemtrav.out and
  // status, and so leaves ktinput.data and kt.data as they were.
  check_run(golden_dir() / "cases" / GetParam(), golden_dir() / "cases" / GetParam());
}
INSTANTIATE_TEST_SUITE_P(Generated, GoldenCase,
                         testing::Values("pressures", "states-closed", "states-open-half", "states-open-all",
                                         "states-accumulated", "path-closed", "path-open-half", "path-open-all",
                                         "path-water-poor", "path-temperature", "path-temperature-open",
                                         "pressure-stop"),
                         folder_test_name);

// ---------------------------------------------------------------------------
// The library on the same records: every field printed to the last bit.

using namespace kemtrav::golden;

std::vector<Record> read_records(const fs::path& file) { return records_of(read_file(file)); }

TEST(GoldenLibrary, SaturationPressuresAreUnchanged) {
  const std::vector<Record> records = read_records(golden_dir() / "cases" / "pressures" / "kt.data");
  // read_records stops without an error, so this count catches a missing or cut-off input before
  // an update could store a shortened result.
  ASSERT_EQ(records.size(), 1500u);
  std::string out;
  for (const Record& r : records) {
    // Records without volatiles get no row, so row numbers can fall behind record numbers.
    if (r.h2o + r.co2 <= 0.0) continue;
    const auto s = kemtrav::saturation_pressure(kemtrav::Melt::from_weight_fractions(r.oxides), r.t, r.h2o, r.co2);
    Line l;
    l.put("P", s.pressure_Pa).put("h2o", s.h2o_dissolved_wt_fraction).put("co2", s.co2_dissolved_wt_fraction);
    put_fluid(l, s.fluid);
    put_properties(l, s.properties);
    out += l.put("status", kemtrav::to_string(s.status)).done(s.messages);
  }
  compare_or_update(golden_dir() / "library" / "saturation_pressure.txt", out);
}

TEST(GoldenLibrary, SaturationStatesAreUnchanged) {
  const std::vector<Record> records = read_records(golden_dir() / "cases" / "states-closed" / "kt.data");
  std::string out;
  for (const Record& r : records) {
    // Both limits are included. The negated form also skips a pressure that is not a number, which
    // two plain "outside" tests would let through.
    if (!(r.p >= kemtrav::kMinPressure_Pa && r.p <= kemtrav::kMaxPressure_Pa)) continue;
    const auto s = kemtrav::saturation_state(kemtrav::Melt::from_weight_fractions(r.oxides), r.p, r.t, r.h2o, r.co2);
    Line l;
    l.put("h2o", s.h2o_dissolved_wt_fraction).put("co2", s.co2_dissolved_wt_fraction);
    put_fluid(l, s.fluid);
    put_properties(l, s.properties);
    out += l.put("status", kemtrav::to_string(s.status)).done(s.messages);
  }
  compare_or_update(golden_dir() / "library" / "saturation_state.txt", out);
}

TEST(GoldenLibrary, DissolvedContentsAtAFluidAreUnchanged) {
  const std::vector<Record> records = read_records(golden_dir() / "cases" / "states-open-half" / "kt.data");
  std::string out;
  int k = 0;
  for (const Record& r : records) {
    // Steps through 0, 0.1 and so on to 1.0, then starts again at the twelfth record. The value
    // depends on a record's position, so inserting one shifts the fluid of all that follow.
    const double x = (k++ % 11) / 10.0;  // pure CO2 to pure H2O
    const auto d = kemtrav::dissolved_at_fluid(kemtrav::Melt::from_weight_fractions(r.oxides), r.p, r.t, x);
    Line l;
    l.put("h2o", d.h2o_dissolved_wt_fraction).put("co2", d.co2_dissolved_wt_fraction);
    l.put("xh2o_melt", d.h2o_dissolved_mole_fraction).put("xco2_melt", d.co2_dissolved_mole_fraction);
    l.put("check_P", d.check_pressure_Pa).put("check_x", d.check_fluid_h2o_mole_fraction);
    put_fluid(l, d.fluid);
    out += l.put("status", kemtrav::to_string(d.status)).done(d.messages);
  }
  compare_or_update(golden_dir() / "library" / "dissolved_at_fluid.txt", out);
}

TEST(GoldenLibrary, PathsAreUnchanged) {
  // These are percentages, adding up to 99.08, hence from_wt_percent where the tests above use
  // from_weight_fractions.
  const kemtrav::Melt melt =
      kemtrav::Melt::from_wt_percent(kemtrav::Oxides{50.2, 1.6, 15.1, 1.2, 8.9, 0.18, 7.6, 11.3, 2.8, 0.2});
  std::string out;
  // Starts from 150 MPa; the same list serves all three paths.
  const std::vector<double> pressures = kemtrav::standard_decompression_pressures(150e6);
  for (double open : {0.0, 0.5, 1.0}) {
    for (const auto& s : kemtrav::decompression_path(melt, 1473.15, 0.04, 0.0012, pressures, open)) {
      Line l;
      // The three paths follow one another in a single file, so each row carries its open value to
      // tell them apart.
      l.put("open", open).put("P", s.pressure_Pa).put("h2o_total", s.h2o_total_wt_fraction);
      l.put("co2_total", s.co2_total_wt_fraction).put("h2o", s.h2o_dissolved_wt_fraction);
      l.put("co2", s.co2_dissolved_wt_fraction);
      put_fluid(l, s.fluid);
      put_properties(l, s.properties);
      out += l.put("status", kemtrav::to_string(s.status)).done(s.messages);
    }
  }
  compare_or_update(golden_dir() / "library" / "paths.txt", out);
}

}  // namespace
