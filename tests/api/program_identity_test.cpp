// The library's saturation states, saturation pressures and path steps are
// the batch program's calculations: the rows the program writes for a table
// of records are the rows of the library's results, and the numbers the
// program's record workers keep are the library's numbers, bit for bit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kemtrav/driver/parallel.hpp"
#include "kemtrav/driver/run.hpp"
#include "support.hpp"

namespace {

using namespace kemtrav_api_test;
using kemtrav::Melt;
using kemtrav::Status;

// One calculation on one melt: pressure in Pa, temperature in K, and H2O and CO2 as weight
// fractions. The contents are totals as state_cases() builds them, but the bit-for-bit test
// overwrites them with dissolved contents before it asks for saturation pressures. The cases are
// built by position, so the field order matters.
struct StateCase {
  Melt melt;
  double p, t, h2o, co2;
};

// Pressures and totals, each on every natural melt at its temperature: fluid
// of both volatiles, of one volatile, and melts that stay undersaturated.
std::vector<StateCase> state_cases() {
  struct Load {
    double p, h2o, co2;
  };
  // The fourth load has H2O alone and the fifth CO2 alone; the others carry both. The tests need
  // at least one load to leave some melt undersaturated, which SaturationStatesAreTheProgramsRows
  // checks.
  const Load loads[] = {{2e8, 0.03, 0.005}, {5e7, 0.02, 0.001},   {3e8, 0.06, 0.0005},
                        {1e7, 0.04, 0.0},   {1e8, 0.0, 0.002},    {5e8, 0.01, 0.0001},
                        {2e7, 0.001, 0.05}, {1e6, 0.005, 0.0002}, {4e8, 0.08, 0.02}};
  std::vector<StateCase> cases;
  for (const NaturalMelt& m : kNaturalMelts) {
    for (const Load& l : loads) cases.push_back({melt_of(m), l.p, m.temperature_K, l.h2o, l.co2});
  }
  // The same basalt given in weight fractions, and with its iron as FeOT.
  const auto& b = kNaturalMelts[0].oxides_wt_percent;
  std::array<double, 10> fractions;
  for (int i = 0; i < 10; ++i) fractions[i] = b[i] / 100.0;
  cases.push_back({Melt::from_weight_fractions(kemtrav::Oxides::from_array(fractions)), 2e8, 1473.15, 0.03, 0.005});
  // The indices jump from b[2] to b[5] because FeOT replaces both Fe2O3 and FeO. With a ratio of
  // 0.1, the 9.4 wt % FeOT becomes 8.46 wt % FeO and about 1.04 wt % Fe2O3, which keeps the moles
  // of iron.
  cases.push_back({Melt::from_wt_percent_total_iron({.SiO2 = b[0],
                                                     .TiO2 = b[1],
                                                     .Al2O3 = b[2],
                                                     .FeOT = 9.4,
                                                     .MnO = b[5],
                                                     .MgO = b[6],
                                                     .CaO = b[7],
                                                     .Na2O = b[8],
                                                     .K2O = b[9]},
                                                    0.1),
                   2e8, 1473.15, 0.03, 0.005});
  return cases;
}

// Records follow the order of the cases, which is what lets the tests match output row i with case
// i.
std::string records_of(const std::vector<StateCase>& cases) {
  std::string text;
  for (const StateCase& c : cases) text += record(c.p, c.t, c.h2o, c.co2, c.melt);
  return text;
}

TEST(LibraryProgramIdentity, SaturationStatesAreTheProgramsRows) {
  const std::vector<StateCase> cases = state_cases();
  // The third setting is the kind of calculation (kl in settings_of): 0 asks for the saturation
  // state of each record.
  const std::vector<std::string> rows = run_program("0 0 0 0 0 0 0\n", records_of(cases));
  // One row per record is required before rows[i] is read; otherwise the loop could run past the
  // end or compare shifted rows.
  ASSERT_EQ(rows.size(), cases.size());
  int undersaturated = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const StateCase& c = cases[i];
    const kemtrav::SaturationState s = kemtrav::saturation_state(c.melt, c.p, c.t, c.h2o, c.co2);
    // An undersaturated melt is a valid answer though ok() is false for it; any other failure
    // stops the test with the solver's messages.
    ASSERT_TRUE(s.ok() || s.status == Status::undersaturated) << "case " << i << ": " << to_string(s.status) << "\n"
                                                              << s.messages;
    undersaturated += s.status == Status::undersaturated;
    EXPECT_EQ(row_of(s), rows[i]) << "case " << i;
  }
  // Guards the table itself: if no case were undersaturated, the rows of melts without fluid would
  // go unchecked.
  EXPECT_GT(undersaturated, 0);
}

TEST(LibraryProgramIdentity, SaturationPressuresAreTheProgramsRows) {
  // Dissolved contents: those of the saturated states above, the single
  // volatiles, and a water-poor basalt whose Newton solve cannot reach its
  // root (the pressure search gives it).
  struct PressureCase {
    Melt melt;
    double t, h2o, co2;
  };
  std::vector<PressureCase> cases;
  for (const StateCase& c : state_cases()) {
    const kemtrav::SaturationState s = kemtrav::saturation_state(c.melt, c.p, c.t, c.h2o, c.co2);
    // Undersaturated states are left out here, so the contents taken from the table are those of
    // melts that coexist with a fluid.
    if (s.ok()) cases.push_back({c.melt, c.t, s.h2o_dissolved_wt_fraction, s.co2_dissolved_wt_fraction});
  }
  const Melt basalt = melt_of(kNaturalMelts[0]);
  cases.push_back({basalt, 1473.15, 0.03, 0.0});
  cases.push_back({basalt, 1473.15, 0.0, 0.001});
  const kemtrav::SaturationState poor = kemtrav::saturation_state(basalt, 1e8, 1473.15, 0.0005, 0.05);
  cases.push_back({basalt, 1473.15, poor.h2o_dissolved_wt_fraction, poor.co2_dissolved_wt_fraction});

  std::string records;
  // The record has a field for pressure, so 1e8 fills it in every case; the library call below
  // takes no pressure, since that is its result.
  for (const PressureCase& c : cases) records += record(1e8, c.t, c.h2o, c.co2, c.melt);
  // A kl of -1 asks for saturation pressures.
  const std::vector<std::string> rows = run_program("0 0 -1 0 0 0 0\n", records);
  ASSERT_EQ(rows.size(), cases.size());
  bool second_route = false;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const PressureCase& c = cases[i];
    const kemtrav::SaturationPressure s = kemtrav::saturation_pressure(c.melt, c.t, c.h2o, c.co2);
    second_route = second_route || s.status == Status::ok_after_fallback;
    EXPECT_EQ(row_of(s, c.h2o, c.co2), rows[i]) << "case " << i << " " << to_string(s.status);
  }
  // Makes sure at least one case really went through the fallback, so its rows are compared too
  // and not only those of the Newton solve.
  EXPECT_TRUE(second_route);
}

// Paths: the program's schedules, closed and open systems.
struct PathCase {
  const char* name;
  // Index into kNaturalMelts.
  int melt;
  // Start of the path for the quantity that varies, and the constant value for the other:
  // decompression starts at p and holds t, cooling starts at t and holds p.
  double p, t, h2o, co2;
  // Share of each step's fluid that leaves before the next step: 0 is a closed system, 1 removes
  // all of it.
  double open_fraction;
};
// GoogleTest finds this by argument-dependent lookup and shows the case name on failure in place
// of the raw bytes of the struct.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

// Builds the program's settings line. The flag after kl is 1 only for an open system, so
// settings_of(1, 0.5, 0.0, 0.0) gives "0 0 1 1 0.5 0 0". Seventeen significant digits bring each
// double back unchanged when it is read, so the program and the library work from the same
// numbers.
std::string settings_of(int kl, double open_fraction, double dtem, double tfin) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "0 0 %d %d %.17g %.17g %.17g\n", kl, open_fraction > 0.0 ? 1 : 0, open_fraction, dtem,
                tfin);
  return buf;
}

// Decompression and cooling have separate fixtures because each instantiation feeds its cases to
// every test of its fixture.
class LibraryProgramDecompression : public testing::TestWithParam<PathCase> {};

TEST_P(LibraryProgramDecompression, StepsAreTheProgramsRows) {
  const PathCase& c = GetParam();
  const Melt melt = melt_of(kNaturalMelts[c.melt]);
  // A single record yields one row per step, so the row count also checks that the library's
  // schedule has as many steps as the program's.
  const std::vector<std::string> rows =
      run_program(settings_of(1, c.open_fraction, 0.0, 0.0), record(c.p, c.t, c.h2o, c.co2, melt));
  const std::vector<double> pressures = kemtrav::standard_decompression_pressures(c.p);
  const std::vector<kemtrav::SaturationState> path =
      kemtrav::decompression_path(melt, c.t, c.h2o, c.co2, pressures, c.open_fraction);
  ASSERT_EQ(path.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Stops at the first differing step: in an open system each step's totals come from the step
    // before, so later rows would mostly repeat the same difference.
    ASSERT_EQ(row_of(path[i]), rows[i]) << "step " << i;
    EXPECT_EQ(path[i].pressure_Pa, pressures[i]);
  }
}

// The two basalt cases differ only in the open fraction, 0 against 0.5.
INSTANTIATE_TEST_SUITE_P(Paths, LibraryProgramDecompression,
                         testing::Values(PathCase{"basalt_closed", 0, 2e8, 1473.15, 0.03, 0.005, 0.0},
                                         PathCase{"rhyolite_closed", 3, 1.5e8, 1073.15, 0.05, 0.001, 0.0},
                                         PathCase{"basalt_open_half", 0, 2e8, 1473.15, 0.03, 0.005, 0.5},
                                         PathCase{"dacite_open_all", 2, 2.5e8, 1173.15, 0.04, 0.002, 1.0}));

class LibraryProgramTemperaturePath : public testing::TestWithParam<PathCase> {};

TEST_P(LibraryProgramTemperaturePath, StepsAreTheProgramsRows) {
  const PathCase& c = GetParam();
  const Melt melt = melt_of(kNaturalMelts[c.melt]);
  // Cooling by 300 K in steps of 10 K gives 31 temperatures, both ends included; the size check
  // below pins that number.
  const double step = -10.0, final_t = c.t - 300.0;
  const std::vector<std::string> rows =
      run_program(settings_of(2, c.open_fraction, step, final_t), record(c.p, c.t, c.h2o, c.co2, melt));
  const std::vector<double> temperatures = kemtrav::standard_temperatures(c.t, step, final_t);
  const std::vector<kemtrav::SaturationState> path =
      kemtrav::temperature_path(melt, c.p, c.h2o, c.co2, temperatures, c.open_fraction);
  ASSERT_EQ(path.size(), rows.size());
  ASSERT_EQ(path.size(), 31u);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(row_of(path[i]), rows[i]) << "step " << i;
}

INSTANTIATE_TEST_SUITE_P(Paths, LibraryProgramTemperaturePath,
                         testing::Values(PathCase{"andesite_closed", 1, 1e8, 1373.15, 0.04, 0.003, 0.0},
                                         PathCase{"phonolite_open", 4, 1.5e8, 1123.15, 0.05, 0.001, 0.3}));

// The program's record workers keep the numbers of each calculation: the
// library's are the same bits.
TEST(LibraryProgramIdentity, NumbersAreTheProgramsBitForBit) {
  for (const int kl : {0, -1}) {
    SCOPED_TRACE(kl == 0 ? "saturation states" : "saturation pressures");
    // Built afresh in each pass, because the pass for saturation pressures overwrites the
    // contents.
    std::vector<StateCase> cases = state_cases();
    if (kl == -1) {
      for (StateCase& c : cases) {
        // Replaces the totals by the dissolved contents at the case's pressure. Every case is
        // kept, undersaturated ones included, so both passes run the same number of records.
        const kemtrav::SaturationState s = kemtrav::saturation_state(c.melt, c.p, c.t, c.h2o, c.co2);
        c.h2o = s.h2o_dissolved_wt_fraction;
        c.co2 = s.co2_dissolved_wt_fraction;
      }
    }
    kemtrav::driver::Settings settings;
    settings.kl = kl;
    std::vector<kemtrav::driver::RecordInput> inputs;
    for (const StateCase& c : cases) {
      kemtrav::driver::RecordInput in;
      in.values = {c.p, c.t, c.h2o, c.co2};
      // The record's values are pressure, temperature, H2O and CO2, then the ten oxides in the
      // order of Melt::contents(), at indices 4 to 13.
      for (int i = 0; i < 10; ++i) in.values[4 + i] = c.melt.contents()[i];
      in.assigned.fill(true);
      inputs.push_back(in);
    }
    // Sized before the pool starts, with outcome i read below as the result of input i.
    std::vector<kemtrav::driver::RecordOutcome> outcomes(inputs.size());
    {
      // The inner block ends the pool's life before any outcome is read; wait() has to come first
      // so that the records are finished.
      kemtrav::driver::RecordPool pool(2, settings, kl == -1);
      pool.start(inputs, outcomes);
      pool.wait();
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const StateCase& c = cases[i];
      const kemtrav::driver::RecordOutcome& o = outcomes[i];
      ASSERT_TRUE(o.usable) << "case " << i;
      // Both branches below fill all of these, so one set of comparisons serves states and
      // pressures alike.
      double dissolved[2], fluid_w[2], fluid_x[2], wg, p;
      std::string messages;
      if (kl == 0) {
        const kemtrav::SaturationState s = kemtrav::saturation_state(c.melt, c.p, c.t, c.h2o, c.co2);
        dissolved[0] = s.h2o_dissolved_wt_fraction, dissolved[1] = s.co2_dissolved_wt_fraction;
        fluid_w[0] = s.fluid.h2o_weight_fraction, fluid_w[1] = s.fluid.co2_weight_fraction;
        fluid_x[0] = s.fluid.h2o_mole_fraction, fluid_x[1] = s.fluid.co2_mole_fraction;
        wg = s.properties.fluid_weight_fraction, p = s.pressure_Pa, messages = s.messages;
        EXPECT_EQ(row_of(s), o.row) << "case " << i;
      } else {
        const kemtrav::SaturationPressure s = kemtrav::saturation_pressure(c.melt, c.t, c.h2o, c.co2);
        dissolved[0] = s.h2o_dissolved_wt_fraction, dissolved[1] = s.co2_dissolved_wt_fraction;
        fluid_w[0] = s.fluid.h2o_weight_fraction, fluid_w[1] = s.fluid.co2_weight_fraction;
        fluid_x[0] = s.fluid.h2o_mole_fraction, fluid_x[1] = s.fluid.co2_mole_fraction;
        wg = s.properties.fluid_weight_fraction, p = s.pressure_Pa, messages = s.messages;
        EXPECT_EQ(row_of(s, c.h2o, c.co2), o.row) << "case " << i;
      }
      // Comparing bits is stricter than ==, since it tells 0.0 from -0.0, and it also accepts a
      // NaN that both sides hold with the same pattern.
      EXPECT_EQ(bits(p), bits(o.end.p)) << "case " << i;
      for (int k = 0; k < 2; ++k) {
        // The program's res array holds dissolved H2O and CO2 at 0 and 1, then the fluid's weight
        // fractions at 2 and 3; the mole fractions are kept apart in fluid.
        EXPECT_EQ(bits(dissolved[k]), bits(o.end.res[k])) << "case " << i;
        EXPECT_EQ(bits(fluid_w[k]), bits(o.end.res[2 + k])) << "case " << i;
        EXPECT_EQ(bits(fluid_x[k]), bits(o.fluid[k])) << "case " << i;
      }
      EXPECT_EQ(bits(wg), bits(o.end.wg)) << "case " << i;
      // The messages must agree as exact text, so the library has to report the same solver events
      // in the same order as the record worker.
      EXPECT_EQ(messages, o.messages) << "case " << i;
    }
  }
}

}  // namespace
