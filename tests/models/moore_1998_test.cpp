// Moore et al. (1998) against the reference values (tests/models/reference/
// moore-1998.csv, computed by a public implementation): the pure-H2O
// fugacity, the dissolved H2O, the saturation pressure in a fixed fluid, the
// rows where the reference failed, and the calibration warnings; then what
// no table shows: round trips, the CO2 a water model leaves out, input
// errors and the closed-system state.
#include "kemtrav/models/moore_1998.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "flagged_ranges.hpp"
#include "kemtrav/models/registry.hpp"
#include "reference_table.hpp"

namespace {

using namespace kemtrav::models;
using kemtrav::test::ReferenceTable;

constexpr double kZeroCelsiusK = 273.15;
// The reference values are reproduced to this relative difference (an
// independent implementation agrees to 1e-14).
constexpr double kTolerance = 1e-9;

const ReferenceTable& reference() {
  static const ReferenceTable table(KEMTRAV_SOURCE_DIR_DEFAULT "/tests/models/reference/moore-1998.csv");
  return table;
}

double relative(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

TEST(Moore1998Reference, HasEveryRow) { EXPECT_EQ(reference().size(), 50u); }

// The equation of state alone, at every pressure of the table (both roots
// of the cubic, the rounded constants).
TEST(Moore1998Reference, PureH2OFugacity) {
  int checked = 0;
  for (const auto& row : reference().rows()) {
    if (!row.has_number("fH2O_pure_bar") || row.number("fH2O_pure_bar") == 0.0) continue;
    const double P_bar = (row.text("calc") == "saturation" ? row.number("Psat_MPa") : row.number("P_MPa_in")) * 10;
    const double f = moore1998::pure_h2o_fugacity_bar(P_bar, row.number("T_C") + kZeroCelsiusK);
    EXPECT_LE(relative(f, row.number("fH2O_pure_bar")), kTolerance) << row.text("case_id");
    ++checked;
  }
  EXPECT_GE(checked, 40);
}

// Dissolved H2O at (P, T, X): coefficients and signs, bar against MPa, K
// against °C, the 0.8998 of Fe2O3, f = X f°, exact zeros at P = 0 and X = 0.
TEST(Moore1998Reference, DissolvedH2O) {
  const SolubilityModel& model = moore1998::model();
  int checked = 0;
  for (const auto& row : reference().rows()) {
    if (row.text("calc") != "dissolved") continue;
    const std::string id = row.text("case_id");
    const DissolvedResult d =
        model.dissolved_at_fluid(kemtrav::test::melt_composition(row), row.number("P_MPa_in") * 1e6,
                                 row.number("T_C") + kZeroCelsiusK, row.number("XH2O_fl_in"));
    ASSERT_EQ(d.diagnostics.outcome, Outcome::ok) << id << " " << d.diagnostics.detail;
    const double expected = row.number("H2O_liq_wt");
    if (expected == 0.0)
      EXPECT_EQ(d.h2o_wt_fraction, 0.0) << id;
    else
      EXPECT_LE(relative(d.h2o_wt_fraction * 100, expected), kTolerance) << id;
    EXPECT_TRUE(std::isnan(d.co2_wt_fraction)) << id;
    EXPECT_EQ(kemtrav::test::warned_ranges(d.diagnostics.warnings), kemtrav::test::flagged_ranges(row.text("notes")))
        << id;
    ++checked;
  }
  EXPECT_EQ(checked, 16);
}

// Saturation pressure in the row's fixed fluid of every row the reference
// solved, with the ranges it flags.
TEST(Moore1998Reference, SaturationPressure) {
  const SolubilityModel& model = moore1998::model();
  int checked = 0;
  for (const auto& row : reference().rows()) {
    if (row.text("calc") != "saturation" || row.text("status") != "ok") continue;
    const std::string id = row.text("case_id");
    const SaturationPressureResult s = model.saturation_pressure_in_fluid(
        kemtrav::test::melt_composition(row), row.number("T_C") + kZeroCelsiusK, row.number("H2O_wt") / 100,
        row.number("CO2_ppm") / 1e6, row.number("XH2O_fl_in"));
    ASSERT_EQ(s.diagnostics.outcome, Outcome::ok) << id << " " << s.diagnostics.detail;
    EXPECT_LE(relative(s.pressure_Pa / 1e6, row.number("Psat_MPa")), kTolerance) << id;
    EXPECT_EQ(s.fluid_h2o_mole_fraction, row.number("XH2O_fl_in")) << id;
    EXPECT_EQ(kemtrav::test::warned_ranges(s.diagnostics.warnings), kemtrav::test::flagged_ranges(row.text("notes")))
        << id;
    ++checked;
  }
  EXPECT_EQ(checked, 26);
}

// Where the reference's secant stepped below 0 bar and gave NaN: the true
// roots (known to the digits given), and no saturation pressure for a melt
// without H2O.
TEST(Moore1998Reference, TrueRootsWhereTheReferenceFailed) {
  struct Expected {
    const char* id;
    Outcome outcome;
    double P_MPa;  // the true root, to 5e-5 relative
  };
  const Expected expected[] = {
      {"S12", Outcome::ok, 0.25077},
      {"S18", Outcome::ok, 4.1126175},
      {"S20", Outcome::ok, 0.0052362},
      {"S21", Outcome::undersaturated, NAN},
  };
  const SolubilityModel& model = moore1998::model();
  int failed = 0;
  for (const auto& row : reference().rows()) {
    if (row.text("status") != "failed") continue;
    ++failed;
    const std::string id = row.text("case_id");
    const auto e =
        std::find_if(std::begin(expected), std::end(expected), [&](const Expected& x) { return id == x.id; });
    ASSERT_NE(e, std::end(expected)) << id;
    const MeltComposition melt = kemtrav::test::melt_composition(row);
    const double T = row.number("T_C") + kZeroCelsiusK, h2o = row.number("H2O_wt") / 100;
    const SaturationPressureResult s = model.saturation_pressure(melt, T, h2o, 0.0);
    ASSERT_EQ(s.diagnostics.outcome, e->outcome) << id << " " << s.diagnostics.detail;
    if (e->outcome != Outcome::ok) {
      EXPECT_TRUE(std::isnan(s.pressure_Pa)) << id;
      EXPECT_FALSE(s.diagnostics.detail.empty()) << id;
      continue;
    }
    EXPECT_LE(relative(s.pressure_Pa / 1e6, e->P_MPa), 5e-5) << id;
    const DissolvedResult d = model.dissolved_at_fluid(melt, s.pressure_Pa, T, 1.0);
    EXPECT_LE(relative(d.h2o_wt_fraction, h2o), 1e-12) << id;
  }
  EXPECT_EQ(failed, 4);
}

const MeltComposition kMorb = {49.5, 1.5, 15.5, 1.2, 8.5, 0.17, 8.0, 11.5, 2.6, 0.2, 0.15, 0.0, 0.0};
const MeltComposition kRhyolite = {77.0, 0.1, 12.8, 0.3, 0.6, 0.05, 0.1, 0.6, 4.0, 4.5, 0.0, 0.0, 0.0};

// Saturation pressure, then the dissolved H2O at it, give back the H2O:
// from traces to 20 wt %, pure and mixed fluids, 700-1300 °C.
TEST(Moore1998, SaturationPressureRoundTrips) {
  const OneVolatileModel& model = moore1998::model();
  for (const MeltComposition& melt : {kMorb, kRhyolite})
    for (double w : {1e-4, 0.05, 0.6, 3.0, 8.0, 20.0})
      for (double x : {1.0, 0.5, 0.05})
        for (double tc : {700.0, 1000.0, 1300.0}) {
          const double T = tc + kZeroCelsiusK;
          const SaturationPressureResult s = model.saturation_pressure_in_fluid(melt, T, w / 100, 0.0, x);
          ASSERT_EQ(s.diagnostics.outcome, Outcome::ok) << w << " " << x << " " << tc;
          const DissolvedResult d = model.dissolved_at_fluid(melt, s.pressure_Pa, T, x);
          EXPECT_LE(relative(d.h2o_wt_fraction * 100, w), 1e-12) << w << " " << x << " " << tc;
          // The explicit inverse gives back the fluid.
          EXPECT_LE(std::fabs(model.own_fraction_for(melt, s.pressure_Pa, T, w / 100) - x), 1e-12 * x);
        }
}

// A water model leaves the CO2 of a melt out, says so, and gives no CO2.
TEST(Moore1998, LeavesCO2OutAndSaysSo) {
  const SolubilityModel& model = moore1998::model();
  const double T = 1150 + kZeroCelsiusK;
  const SaturationPressureResult without = model.saturation_pressure(kMorb, T, 0.03, 0.0);
  const SaturationPressureResult with = model.saturation_pressure(kMorb, T, 0.03, 0.002);
  EXPECT_EQ(with.pressure_Pa, without.pressure_Pa);
  EXPECT_EQ(with.fluid_h2o_mole_fraction, 1.0);
  EXPECT_EQ(with.diagnostics.warnings, without.diagnostics.warnings);
  EXPECT_TRUE(without.diagnostics.notices.empty());
  EXPECT_EQ(with.diagnostics.notices,
            std::vector<std::string>{"CO2 2000 ppm left out: moore-1998 is a model of H2O alone"});
  EXPECT_FALSE(model.gives_co2());
  EXPECT_TRUE(model.gives_h2o());

  const StateResult state = model.saturation_state(kMorb, 50e6, T, 0.03, 0.002);
  ASSERT_EQ(state.diagnostics.outcome, Outcome::ok) << state.diagnostics.detail;
  EXPECT_EQ(state.fluid_h2o_mole_fraction, 1.0);
  EXPECT_TRUE(std::isnan(state.co2_dissolved_wt_fraction));
  EXPECT_EQ(state.diagnostics.notices.size(), 1u);
  const DissolvedResult at = model.dissolved_at_fluid(kMorb, 50e6, T, 1.0);
  EXPECT_NEAR(state.h2o_dissolved_wt_fraction, at.h2o_wt_fraction, 1e-15);
  // The fluid holds the rest of the H2O.
  EXPECT_NEAR((1 - state.fluid_wt_fraction) * state.h2o_dissolved_wt_fraction + state.fluid_wt_fraction, 0.03, 1e-14);
}

TEST(Moore1998, RefusesArgumentsOutOfRange) {
  const SolubilityModel& model = moore1998::model();
  const double T = 1100 + kZeroCelsiusK;
  EXPECT_EQ(model.saturation_pressure(kMorb, T, -0.01, 0.0).diagnostics.outcome, Outcome::invalid_input);
  EXPECT_EQ(model.saturation_pressure(kMorb, 0.0, 0.01, 0.0).diagnostics.outcome, Outcome::invalid_input);
  EXPECT_EQ(model.saturation_pressure_in_fluid(kMorb, T, 0.01, 0.0, 1.5).diagnostics.outcome, Outcome::invalid_input);
  EXPECT_EQ(model.saturation_pressure_in_fluid(kMorb, T, 0.01, 0.0, 0.0).diagnostics.outcome, Outcome::no_root);
  EXPECT_EQ(model.dissolved_at_fluid(kMorb, -1.0, T, 1.0).diagnostics.outcome, Outcome::invalid_input);
  EXPECT_EQ(model.dissolved_at_fluid(MeltComposition{}, 1e8, T, 1.0).diagnostics.outcome, Outcome::invalid_input);
}

TEST(Moore1998, IsInTheRegistry) { EXPECT_EQ(find_model("moore-1998"), &moore1998::model()); }

}  // namespace
