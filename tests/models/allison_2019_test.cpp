// Allison et al. (2019) against the reference values (tests/models/
// reference/allison-2019.csv, computed by a public implementation): every
// thermodynamic and power-law fit, the pure-CO2 fugacity on both sides of
// 4000 bar, the dissolved CO2, the saturation pressure in a fixed fluid, the
// rows where the reference failed, and the calibration warnings; then what
// no table shows: the largest solubility of the fits that have one, round
// trips, the H2O a carbon model leaves out and the names.
#include "kemtrav/models/allison_2019.hpp"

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
constexpr double kTolerance = 1e-9;

const ReferenceTable& reference() {
  static const ReferenceTable table(KEMTRAV_SOURCE_DIR_DEFAULT "/tests/models/reference/allison-2019.csv");
  return table;
}

double relative(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

// The fit of a row: its `coeffs`, the Vesuvius fit being the default.
const OneVolatileModel& fit(const kemtrav::test::ReferenceRow& row) {
  const std::string coeffs = row.text("coeffs");
  const OneVolatileModel* m = allison2019::find(coeffs == "vesuvius" ? "allison-2019" : "allison-2019/" + coeffs);
  if (m == nullptr) throw std::runtime_error("no fit " + coeffs);
  return *m;
}

TEST(Allison2019Reference, HasEveryRow) { EXPECT_EQ(reference().size(), 52u); }

TEST(Allison2019Reference, PureCO2Fugacity) {
  int checked = 0;
  for (const auto& row : reference().rows()) {
    if (!row.has_number("fCO2_pure_bar")) continue;
    const double P_bar = (row.text("calc") == "saturation" ? row.number("Psat_MPa") : row.number("P_MPa_in")) * 10;
    const double f = allison2019::pure_co2_fugacity_bar(P_bar, row.number("T_C") + kZeroCelsiusK);
    EXPECT_LE(relative(f, row.number("fCO2_pure_bar")), kTolerance) << row.text("case_id");
    ++checked;
  }
  EXPECT_GE(checked, 40);
}

// The dV / ln K0 and A / n of each fit, the 10 x 8.3141, ppm against wt %,
// X applied to f, the strict 4000 bar of the virial, the temperature given
// (not 1200 °C), exact zeros at P = 0 and X_CO2 = 0.
TEST(Allison2019Reference, DissolvedCO2) {
  int checked = 0;
  for (const auto& row : reference().rows()) {
    if (row.text("calc") != "dissolved") continue;
    const std::string id = row.text("case_id");
    const DissolvedResult d =
        fit(row).dissolved_at_fluid(kemtrav::test::melt_composition(row), row.number("P_MPa_in") * 1e6,
                                    row.number("T_C") + kZeroCelsiusK, 1.0 - row.number("XCO2_fl_in"));
    ASSERT_EQ(d.diagnostics.outcome, Outcome::ok) << id << " " << d.diagnostics.detail;
    const double expected = row.number("CO2_liq_ppm");
    if (expected == 0.0)
      EXPECT_EQ(d.co2_wt_fraction, 0.0) << id;
    else
      EXPECT_LE(relative(d.co2_wt_fraction * 1e6, expected), kTolerance) << id;
    EXPECT_TRUE(std::isnan(d.h2o_wt_fraction)) << id;
    EXPECT_EQ(kemtrav::test::warned_ranges(d.diagnostics.warnings), kemtrav::test::flagged_ranges(row.text("notes")))
        << id;
    ++checked;
  }
  EXPECT_EQ(checked, 18);
}

TEST(Allison2019Reference, SaturationPressure) {
  int checked = 0;
  for (const auto& row : reference().rows()) {
    if (row.text("calc") != "saturation" || row.text("status") != "ok") continue;
    const std::string id = row.text("case_id");
    const SaturationPressureResult s = fit(row).saturation_pressure_in_fluid(
        kemtrav::test::melt_composition(row), row.number("T_C") + kZeroCelsiusK, row.number("H2O_wt") / 100,
        row.number("CO2_ppm") / 1e6, 1.0 - row.number("XCO2_fl_in"));
    ASSERT_EQ(s.diagnostics.outcome, Outcome::ok) << id << " " << s.diagnostics.detail;
    EXPECT_LE(relative(s.pressure_Pa / 1e6, row.number("Psat_MPa")), kTolerance) << id;
    EXPECT_EQ(kemtrav::test::warned_ranges(s.diagnostics.warnings), kemtrav::test::flagged_ranges(row.text("notes")))
        << id;
    ++checked;
  }
  EXPECT_EQ(checked, 30);
}

// 5 wt % CO2 is above the largest Vesuvius solubility (4.5956 wt % at 1200
// °C, 43.4 kbar): no root, and the detail gives the largest; a melt without CO2 has no
// saturation pressure (the reference gave its secant's residue).
TEST(Allison2019Reference, NoRootsWhereTheReferenceFailed) {
  int failed = 0;
  for (const auto& row : reference().rows()) {
    if (row.text("status") != "failed") continue;
    ++failed;
    const std::string id = row.text("case_id");
    const SaturationPressureResult s = fit(row).saturation_pressure(
        kemtrav::test::melt_composition(row), row.number("T_C") + kZeroCelsiusK, 0.0, row.number("CO2_ppm") / 1e6);
    EXPECT_TRUE(std::isnan(s.pressure_Pa)) << id;
    if (row.number("CO2_ppm") == 0.0) {
      EXPECT_EQ(s.diagnostics.outcome, Outcome::undersaturated) << id;
    } else {
      EXPECT_EQ(s.diagnostics.outcome, Outcome::no_root) << id;
      EXPECT_NE(s.diagnostics.detail.find("largest solubility 45955.7 ppm"), std::string::npos) << s.diagnostics.detail;
    }
  }
  EXPECT_EQ(failed, 2);
}

const MeltComposition kBasalt = {47.95, 1.67, 17.32, 2.0, 8.5, 0.17, 6.2, 10.93, 3.45, 1.99, 0.51, 0.0, 0.0};

// The largest solubilities of the Vesuvius and Etna fits at 1000, 1200 and
// 1400 °C: just below each, a root that gives the CO2 back; just above, none.
TEST(Allison2019, LargestSolubilityOfTheFitsThatHaveOne) {
  struct Case {
    const char* fit;
    double T_C, largest_wt;  // to the digits of the model's description
  };
  const Case cases[] = {{"allison-2019", 1200, 4.5956},     {"allison-2019", 1000, 4.840},
                        {"allison-2019", 1400, 4.391},      {"allison-2019/etna", 1200, 15.54},
                        {"allison-2019/etna", 1000, 20.23}, {"allison-2019/etna", 1400, 12.78}};
  for (const Case& c : cases) {
    const OneVolatileModel& m = *allison2019::find(c.fit);
    const double T = c.T_C + kZeroCelsiusK;
    const double below = c.largest_wt * (1 - 2e-3) / 100, above = c.largest_wt * (1 + 2e-3) / 100;
    const SaturationPressureResult s = m.saturation_pressure(kBasalt, T, 0.0, below);
    ASSERT_EQ(s.diagnostics.outcome, Outcome::ok) << c.fit << " " << c.T_C << " " << s.diagnostics.detail;
    EXPECT_LE(relative(m.dissolved_own(kBasalt, s.pressure_Pa, T, 1.0), below), 1e-12) << c.fit << " " << c.T_C;
    EXPECT_EQ(m.saturation_pressure(kBasalt, T, 0.0, above).diagnostics.outcome, Outcome::no_root)
        << c.fit << " " << c.T_C;
  }
}

// Every fit, from 1 ppm to several wt %, pure and mixed fluids, both sides
// of 4000 bar: the saturation pressure gives the CO2 back.
TEST(Allison2019, SaturationPressureRoundTrips) {
  for (std::string_view name : allison2019::names()) {
    const OneVolatileModel& m = *allison2019::find(name);
    for (double ppm : {1.0, 40.0, 1000.0, 4000.0, 12000.0, 30000.0})
      for (double x_co2 : {1.0, 0.3})
        for (double tc : {1000.0, 1200.0}) {
          const double T = tc + kZeroCelsiusK;
          const SaturationPressureResult s = m.saturation_pressure_in_fluid(kBasalt, T, 0.0, ppm / 1e6, 1 - x_co2);
          if (s.diagnostics.outcome == Outcome::no_root) continue;  // above a largest solubility
          ASSERT_EQ(s.diagnostics.outcome, Outcome::ok) << name << " " << ppm << " " << s.diagnostics.detail;
          const DissolvedResult d = m.dissolved_at_fluid(kBasalt, s.pressure_Pa, T, 1 - x_co2);
          EXPECT_LE(relative(d.co2_wt_fraction * 1e6, ppm), 1e-12) << name << " " << ppm << " " << x_co2 << " " << tc;
        }
  }
}

TEST(Allison2019, LeavesH2OOutAndSaysSo) {
  const OneVolatileModel& m = *allison2019::find("allison-2019/etna");
  const double T = 1200 + kZeroCelsiusK;
  const SaturationPressureResult s = m.saturation_pressure(kBasalt, T, 0.02, 0.002);
  ASSERT_EQ(s.diagnostics.outcome, Outcome::ok);
  EXPECT_EQ(s.fluid_h2o_mole_fraction, 0.0);
  EXPECT_EQ(s.pressure_Pa, m.saturation_pressure(kBasalt, T, 0.0, 0.002).pressure_Pa);
  EXPECT_EQ(s.diagnostics.notices,
            std::vector<std::string>{"H2O 2 wt % left out: allison-2019/etna is a model of CO2 alone"});
  // Left out of the solve, the H2O still counts against the fit's 0.5 wt %.
  EXPECT_EQ(s.diagnostics.warnings,
            std::vector<std::string>{"H2O 2 wt % above the calibrated 0-0.5 wt % of allison-2019/etna"});
  EXPECT_TRUE(m.gives_co2());
  EXPECT_FALSE(m.gives_h2o());
  const StateResult state = m.saturation_state(kBasalt, 100e6, T, 0.02, 0.002);
  ASSERT_EQ(state.diagnostics.outcome, Outcome::ok) << state.diagnostics.detail;
  EXPECT_EQ(state.fluid_h2o_mole_fraction, 0.0);
  EXPECT_TRUE(std::isnan(state.h2o_dissolved_wt_fraction));
  EXPECT_EQ(state.diagnostics.notices.size(), 1u);
}

// Each name gives its fit; the default and "/vesuvius" are the same fit.
TEST(Allison2019, NamesEveryFit) {
  EXPECT_EQ(allison2019::names().size(), 13u);
  for (std::string_view name : allison2019::names()) {
    ASSERT_NE(find_model(name), nullptr) << name;
    EXPECT_EQ(find_model(name)->name(), name);
  }
  const double T = 1200 + kZeroCelsiusK;
  EXPECT_EQ(find_model("allison-2019")->saturation_pressure(kBasalt, T, 0, 0.003).pressure_Pa,
            find_model("allison-2019/vesuvius")->saturation_pressure(kBasalt, T, 0, 0.003).pressure_Pa);
  EXPECT_NE(find_model("allison-2019")->saturation_pressure(kBasalt, T, 0, 0.003).pressure_Pa,
            find_model("allison-2019/vesuvius-power")->saturation_pressure(kBasalt, T, 0, 0.003).pressure_Pa);
  EXPECT_EQ(allison2019::find("allison-2019/nowhere"), nullptr);
}

}  // namespace
