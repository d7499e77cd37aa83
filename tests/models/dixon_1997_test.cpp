// The Dixon (1997) model against its reference values, the checks on its
// answers where the reference values are not answers, its calibration
// warnings, and the consistency of its three calculations with each other.
#include "kemtrav/models/dixon_1997.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "kemtrav/models/registry.hpp"
#include "reference_table.hpp"

namespace {

using namespace kemtrav::models;
using kemtrav::test::ReferenceTable;

constexpr double kZeroCelsiusK = 273.15;
constexpr double kPaPerMPa = 1e6;
constexpr double kPpmPerFraction = 1e6;
constexpr double kWtPercentPerFraction = 100.0;

const SolubilityModel& model() { return dixon1997::instance(); }

std::string reference_path() { return KEMTRAV_SOURCE_DIR_DEFAULT "/tests/models/reference/dixon-1997.csv"; }

// |got - want| <= 1e-6 |want| + floor.
::testing::AssertionResult agrees(double got, double want, double floor = 1e-12) {
  if (std::fabs(got - want) <= 1e-6 * std::fabs(want) + floor) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << got << " against the reference " << want << " (relative "
                                       << (got - want) / want << ")";
}

bool is_reference_failure(const std::string& status) {
  return status == "failed" || status == "reference_nan" || status == "unconverged" || status == "spurious" ||
         status == "error";
}

// The quantities the reference row says lie outside the model's ranges
// ("SiO2>49", "SiO2<40", "T outside 1000-1400 C", "P>1000 bar" ...), and the
// ones the warnings name (each warning starts with its quantity).
std::set<std::string> flagged_quantities(const std::string& notes) {
  std::set<std::string> q;
  if (notes.find("SiO2>") != std::string::npos || notes.find("SiO2<") != std::string::npos) q.insert("SiO2");
  if (notes.find("T outside") != std::string::npos) q.insert("temperature");
  if (notes.find("P>") != std::string::npos) q.insert("pressure");
  return q;
}

std::set<std::string> warned_quantities(const std::vector<std::string>& warnings) {
  std::set<std::string> q;
  for (const std::string& w : warnings) q.insert(w.substr(0, w.find(' ')));
  return q;
}

// The largest relative misfit between the dissolved contents at the
// saturation pressure and fluid found and the contents it was found for.
double saturation_misfit(const MeltComposition& melt, double T, double h2o, double co2,
                         const SaturationPressureResult& s) {
  const DissolvedResult d = model().dissolved_at_fluid(melt, s.pressure_Pa, T, s.fluid_h2o_mole_fraction);
  if (d.diagnostics.outcome != Outcome::ok) return std::nan("");
  double misfit = 0.0;
  if (h2o > 0) misfit = std::fabs(d.h2o_wt_fraction - h2o) / h2o;
  if (co2 > 0) misfit = std::fmax(misfit, std::fabs(d.co2_wt_fraction - co2) / co2);
  return misfit;
}

// The saturation pressures and dissolved contents of the reference rows the
// reference implementation answered, and the fluid of the closed-system state
// just below each saturation pressure (the incipient fluid, which the
// reference gives from a separate routine).
TEST(Dixon1997, ReproducesTheReferenceValues) {
  const ReferenceTable table(reference_path());
  int saturation_rows = 0, dissolved_rows = 0;
  for (const auto& row : table.rows()) {
    const std::string id = row.text("case_id"), status = row.text("status");
    if (status != "ok" && status != "out_of_calibration") continue;
    SCOPED_TRACE(id);
    const MeltComposition melt = kemtrav::test::melt_composition(row);
    const double T = row.number("T_C") + kZeroCelsiusK;
    if (row.text("calc") == "saturation") {
      ++saturation_rows;
      const double h2o = row.number("H2O_wt") / kWtPercentPerFraction;
      const double co2 = row.number("CO2_ppm") / kPpmPerFraction;
      const SaturationPressureResult s = model().saturation_pressure(melt, T, h2o, co2);
      ASSERT_EQ(s.diagnostics.outcome, Outcome::ok) << s.diagnostics.detail;
      EXPECT_TRUE(agrees(s.pressure_Pa / kPaPerMPa, row.number("Psat_MPa")));
      EXPECT_TRUE(agrees(s.fluid_h2o_mole_fraction, row.number("XH2O_fl_sat")));
      const StateResult state = model().saturation_state(melt, s.pressure_Pa * (1 - 1e-10), T, h2o, co2);
      ASSERT_EQ(state.diagnostics.outcome, Outcome::ok) << state.diagnostics.detail;
      EXPECT_TRUE(agrees(state.fluid_h2o_mole_fraction, row.number("XH2O_fl_eqfluid"), 1e-9));
    } else {
      ++dissolved_rows;
      const DissolvedResult d =
          model().dissolved_at_fluid(melt, row.number("P_MPa_in") * kPaPerMPa, T, row.number("XH2O_fl_in"));
      ASSERT_EQ(d.diagnostics.outcome, Outcome::ok) << d.diagnostics.detail;
      EXPECT_TRUE(agrees(d.h2o_wt_fraction * kWtPercentPerFraction, row.number("H2O_liq_wt")));
      EXPECT_TRUE(agrees(d.co2_wt_fraction * kPpmPerFraction, row.number("CO2_liq_ppm")));
    }
  }
  EXPECT_EQ(saturation_rows, 25);
  EXPECT_EQ(dissolved_rows, 17);
}

// Where the reference implementation gave NaN or an unconverged iterate, the
// answer is a saturation pressure that gives back the contents, or a failure
// outcome; the true roots the model's description gives are matched.
TEST(Dixon1997, AnswersWhereTheReferenceFailed) {
  struct TrueRoot {
    const char* id;
    double P_MPa;  // as published, five significant digits
  };
  const TrueRoot true_roots[] = {{"S04", 2.2072}};
  const ReferenceTable table(reference_path());
  int rows = 0;
  for (const auto& row : table.rows()) {
    const std::string id = row.text("case_id");
    if (!is_reference_failure(row.text("status"))) continue;
    ++rows;
    SCOPED_TRACE(id);
    ASSERT_EQ(row.text("calc"), "saturation");
    const MeltComposition melt = kemtrav::test::melt_composition(row);
    const double T = row.number("T_C") + kZeroCelsiusK;
    const double h2o = row.number("H2O_wt") / kWtPercentPerFraction;
    const double co2 = row.number("CO2_ppm") / kPpmPerFraction;
    const SaturationPressureResult s = model().saturation_pressure(melt, T, h2o, co2);
    if (s.diagnostics.outcome != Outcome::ok) {
      EXPECT_TRUE(std::isnan(s.pressure_Pa));
      EXPECT_FALSE(s.diagnostics.detail.empty());
      continue;
    }
    EXPECT_LE(saturation_misfit(melt, T, h2o, co2, s), 1e-8);
    const double reference = row.number("Psat_MPa");
    if (!std::isnan(reference)) {
      EXPECT_FALSE(agrees(s.pressure_Pa / kPaPerMPa, reference, 0.0));
    }
    for (const TrueRoot& t : true_roots) {
      if (id == t.id) {
        EXPECT_NEAR(s.pressure_Pa / kPaPerMPa, t.P_MPa, 0.00005);
      }
    }
  }
  EXPECT_EQ(rows, 3);
}

// The three failure rows one by one: S04 (0.5 wt % H2O alone, where the
// reference's secant overshoots below 0 bar) has its root; S24 (0.5 wt % H2O
// with 1 ppm CO2, where the reference returns its last iterate at the pure-H2O
// pressure) has a root above the pure-H2O one with a fluid that is not pure
// H2O; S25 (neither volatile) saturates at no pressure.
TEST(Dixon1997, FailureRowsOfTheReference) {
  const ReferenceTable table(reference_path());
  MeltComposition basalt;
  for (const auto& row : table.rows())
    if (row.text("case_id") == "S04") basalt = kemtrav::test::melt_composition(row);
  const double T = 1200 + kZeroCelsiusK;
  const SaturationPressureResult water = model().saturation_pressure(basalt, T, 0.005, 0.0);
  ASSERT_EQ(water.diagnostics.outcome, Outcome::ok);
  EXPECT_EQ(water.fluid_h2o_mole_fraction, 1.0);
  const SaturationPressureResult mixed = model().saturation_pressure(basalt, T, 0.005, 1e-6);
  ASSERT_EQ(mixed.diagnostics.outcome, Outcome::ok);
  EXPECT_GT(mixed.pressure_Pa, water.pressure_Pa * (1 + 1e-4));
  EXPECT_LT(mixed.fluid_h2o_mole_fraction, 1 - 1e-3);
  EXPECT_LE(saturation_misfit(basalt, T, 0.005, 1e-6, mixed), 1e-8);
  const SaturationPressureResult none = model().saturation_pressure(basalt, T, 0.0, 0.0);
  EXPECT_EQ(none.diagnostics.outcome, Outcome::undersaturated);
  EXPECT_TRUE(std::isnan(none.pressure_Pa));
}

// An experiment where the reference's two-dimensional solve raised an error
// (0.27 wt % H2O and 126 ppm CO2 in a MORB at 1300 °C): the true root the
// description gives.
TEST(Dixon1997, FindsTheRootOfAnExperimentTheReferenceMissed) {
  MeltComposition morb;
  morb.SiO2 = 52;
  morb.TiO2 = 1.26;
  morb.Al2O3 = 14.33;
  morb.FeO = 9.86;
  morb.MgO = 7.7;
  morb.CaO = 11.7;
  morb.Na2O = 2.1;
  morb.K2O = 0.04;
  morb.P2O5 = 0.1;
  const double h2o = 0.0027, co2 = 125.691e-6;
  const SaturationPressureResult s = model().saturation_pressure(morb, 1573, h2o, co2);
  ASSERT_EQ(s.diagnostics.outcome, Outcome::ok);
  EXPECT_NEAR(s.pressure_Pa / kPaPerMPa, 27.87, 0.005);
  EXPECT_LE(saturation_misfit(morb, 1573, h2o, co2, s), 1e-8);
}

// Every reference row, answered or not, warns about exactly the ranges its
// notes flag: SiO2 outside 40-49 wt %, T outside 1000-1400 °C, P above
// 100 MPa; a row inside all of them gets no warning.
TEST(Dixon1997, WarnsOutsideItsCalibrationOnEveryReferenceRow) {
  const ReferenceTable table(reference_path());
  int inside = 0, outside = 0;
  for (const auto& row : table.rows()) {
    const std::string id = row.text("case_id");
    SCOPED_TRACE(id);
    const MeltComposition melt = kemtrav::test::melt_composition(row);
    const double T = row.number("T_C") + kZeroCelsiusK;
    std::vector<std::string> warnings;
    if (row.text("calc") == "saturation") {
      warnings = model()
                     .saturation_pressure(melt, T, row.number("H2O_wt") / kWtPercentPerFraction,
                                          row.number("CO2_ppm") / kPpmPerFraction)
                     .diagnostics.warnings;
    } else {
      warnings = model()
                     .dissolved_at_fluid(melt, row.number("P_MPa_in") * kPaPerMPa, T, row.number("XH2O_fl_in"))
                     .diagnostics.warnings;
    }
    const std::set<std::string> flagged = flagged_quantities(row.text("notes"));
    EXPECT_EQ(warned_quantities(warnings), flagged);
    EXPECT_EQ(warnings.size(), flagged.size());
    (flagged.empty() ? inside : outside) += 1;
  }
  EXPECT_GT(inside, 5);
  EXPECT_GT(outside, 20);
}

// The warnings of each calculation, with their numbers and the limit named.
TEST(Dixon1997, WarningTextsSayWhatIsOutsideAndWhere) {
  MeltComposition rhyolite;
  rhyolite.SiO2 = 76.5;
  const DissolvedResult d = model().dissolved_at_fluid(rhyolite, 250e6, 850 + kZeroCelsiusK, 0.9);
  ASSERT_EQ(d.diagnostics.outcome, Outcome::ok);
  const std::vector<std::string> expected = {
      "SiO2 76.5 wt % above the calibrated 40-49 wt % of dixon-1997 (its MORB reference values are used)",
      "temperature 850 °C outside the 1000-1400 °C of dixon-1997 (calibrated at 1200 °C)",
      "pressure 250 MPa above the 200 MPa suggested for dixon-1997 by Lesne et al. (2011)"};
  EXPECT_EQ(d.diagnostics.warnings, expected);
  MeltComposition picrite;
  picrite.SiO2 = 39;
  struct Case {
    double P_MPa;
    const char* warning;
  };
  const Case cases[] = {
      {100, ""},
      {150, "pressure 150 MPa above the 100 MPa suggested for dixon-1997 by Iacono-Marziano et al. (2012)"},
      {600, "pressure 600 MPa above the 500 MPa suggested for dixon-1997 by Newman & Lowenstern (2002)"}};
  for (const Case& c : cases) {
    const DissolvedResult r = model().dissolved_at_fluid(picrite, c.P_MPa * kPaPerMPa, 1200 + kZeroCelsiusK, 0.5);
    std::vector<std::string> want = {
        "SiO2 39 wt % below the calibrated 40-49 wt % of dixon-1997 (its SiO2 lines are extrapolated)"};
    if (*c.warning) want.push_back(c.warning);
    EXPECT_EQ(r.diagnostics.warnings, want) << c.P_MPa;
  }
}

// The ends of each range are inside: 40 and 49 wt % SiO2, 1000 and 1400 °C
// (given in °C and converted to K), 100 MPa; just beyond them is outside.
TEST(Dixon1997, EndsOfItsRangesAreInside) {
  struct Case {
    double SiO2, T_C, P_MPa;
    std::size_t warnings;
  };
  const Case cases[] = {{40, 1000, 100, 0},     {49, 1400, 100, 0},       {39.99, 1200, 50, 1},
                        {49.01, 1200, 50, 1},   {46, 999.9, 50, 1},       {46, 1400.1, 50, 1},
                        {46, 1200, 100.001, 1}, {39.9, 1400.1, 200.1, 3}, {48.9, 1200, 0, 0}};
  for (const Case& c : cases) {
    MeltComposition melt;
    melt.SiO2 = c.SiO2;
    const DissolvedResult d = model().dissolved_at_fluid(melt, c.P_MPa * kPaPerMPa, c.T_C + kZeroCelsiusK, 0.5);
    EXPECT_EQ(d.diagnostics.warnings.size(), c.warnings) << c.SiO2 << " " << c.T_C << " " << c.P_MPa;
  }
}

// Natural melts over the model's range and beyond it: the dissolved contents
// at the saturation pressure and incipient fluid found are the contents given.
TEST(Dixon1997, SaturationPressureRoundTripsThroughTheDissolvedContents) {
  const double silica[] = {39.0, 42.5, 46.0, 48.9, 48.91, 50.5, 58.5};
  const double water[] = {0.0, 0.001, 0.005, 0.02, 0.06};
  const double carbon[] = {0.0, 1e-7, 5e-5, 1e-3, 8e-3};
  const double temperatures_C[] = {1000, 1200, 1400};
  int checked = 0;
  for (double SiO2 : silica)
    for (double h2o : water)
      for (double co2 : carbon)
        for (double T_C : temperatures_C) {
          if (h2o == 0 && co2 == 0) continue;
          MeltComposition melt;
          melt.SiO2 = SiO2;
          const double T = T_C + kZeroCelsiusK;
          const SaturationPressureResult s = model().saturation_pressure(melt, T, h2o, co2);
          ASSERT_EQ(s.diagnostics.outcome, Outcome::ok) << SiO2 << " " << h2o << " " << co2 << " " << T_C;
          EXPECT_LE(saturation_misfit(melt, T, h2o, co2, s), 1e-10) << SiO2 << " " << h2o << " " << co2;
          if (co2 == 0) {
            EXPECT_EQ(s.fluid_h2o_mole_fraction, 1.0);
          }
          if (h2o == 0) {
            EXPECT_EQ(s.fluid_h2o_mole_fraction, 0.0);
          }
          ++checked;
        }
  EXPECT_EQ(checked, 7 * 24 * 3);
}

// A closed-system state with fluid: its dissolved contents saturate at its
// own pressure, with its own fluid; and it warns about its own pressure, not
// the saturation pressure of its totals.
TEST(Dixon1997, ClosedSystemStateIsSaturatedAtItsPressure) {
  MeltComposition basalt;
  basalt.SiO2 = 47.5;
  const double T = 1150 + kZeroCelsiusK;
  struct Case {
    double W, C;
  };
  const Case cases[] = {{0.03, 0.002}, {0.05, 0.0005}, {0.01, 0.004}, {0.04, 0.0}, {0.0, 0.003}};
  for (const Case& c : cases) {
    const SaturationPressureResult totals = model().saturation_pressure(basalt, T, c.W, c.C);
    ASSERT_EQ(totals.diagnostics.outcome, Outcome::ok);
    for (double fraction : {0.9, 0.5, 0.1}) {
      const double P = fraction * totals.pressure_Pa;
      const StateResult state = model().saturation_state(basalt, P, T, c.W, c.C);
      ASSERT_EQ(state.diagnostics.outcome, Outcome::ok) << c.W << " " << c.C << " " << fraction;
      EXPECT_GT(state.fluid_wt_fraction, 0.0);
      const SaturationPressureResult back =
          model().saturation_pressure(basalt, T, state.h2o_dissolved_wt_fraction, state.co2_dissolved_wt_fraction);
      ASSERT_EQ(back.diagnostics.outcome, Outcome::ok);
      EXPECT_NEAR(back.pressure_Pa, P, 1e-6 * P) << c.W << " " << c.C << " " << fraction;
      EXPECT_NEAR(back.fluid_h2o_mole_fraction, state.fluid_h2o_mole_fraction, 1e-6);
      const bool above_100_MPa = P > 100e6;
      EXPECT_EQ(state.diagnostics.warnings.size(), above_100_MPa ? 1u : 0u) << P;
    }
  }
  // Totals that saturate above 200 MPa, at 50 MPa with fluid: no warning.
  ASSERT_GT(model().saturation_pressure(basalt, T, 0.06, 0.004).pressure_Pa, 200e6);
  const StateResult deep = model().saturation_state(basalt, 50e6, T, 0.06, 0.004);
  EXPECT_EQ(deep.diagnostics.outcome, Outcome::ok);
  EXPECT_TRUE(deep.diagnostics.warnings.empty());
  const StateResult held = model().saturation_state(basalt, 500e6, T, 0.01, 0.0001);
  EXPECT_EQ(held.diagnostics.outcome, Outcome::undersaturated);
  EXPECT_EQ(held.diagnostics.warnings.size(), 1u);
}

// Only SiO2 enters, and the carried volatiles not at all: rows that differ
// only in these give identical results (S10/S26 differ in the iron split,
// D15/D20 in the volatiles the melt carries).  At P = 0 nothing dissolves.
TEST(Dixon1997, UsesOnlySiO2OfTheMelt) {
  MeltComposition a;
  a.SiO2 = 46;
  a.FeO = 10.5;
  a.Fe2O3 = 1.5;
  MeltComposition b = a;
  b.FeO = 11.85;
  b.Fe2O3 = 0;
  b.H2O = 3;
  b.CO2 = 0.5;
  b.MgO = 8;
  const double T = 1200 + kZeroCelsiusK;
  const SaturationPressureResult sa = model().saturation_pressure(a, T, 0.008, 1.5e-4);
  const SaturationPressureResult sb = model().saturation_pressure(b, T, 0.008, 1.5e-4);
  EXPECT_EQ(sa.pressure_Pa, sb.pressure_Pa);
  EXPECT_EQ(sa.fluid_h2o_mole_fraction, sb.fluid_h2o_mole_fraction);
  const DissolvedResult da = model().dissolved_at_fluid(a, 100e6, T, 0.5);
  const DissolvedResult db = model().dissolved_at_fluid(b, 100e6, T, 0.5);
  EXPECT_EQ(da.h2o_wt_fraction, db.h2o_wt_fraction);
  EXPECT_EQ(da.co2_wt_fraction, db.co2_wt_fraction);
  const DissolvedResult zero = model().dissolved_at_fluid(b, 0.0, T, 0.5);
  EXPECT_EQ(zero.diagnostics.outcome, Outcome::ok);
  EXPECT_EQ(zero.h2o_wt_fraction, 0.0);
  EXPECT_EQ(zero.co2_wt_fraction, 0.0);
  const DissolvedResult water = model().dissolved_at_fluid(a, 100e6, T, 1.0);
  EXPECT_EQ(water.co2_wt_fraction, 0.0);
  const DissolvedResult carbon = model().dissolved_at_fluid(a, 100e6, T, 0.0);
  EXPECT_EQ(carbon.h2o_wt_fraction, 0.0);
}

// The fluid is solved at any pressure: the dissolved contents rise with P
// from 1e-7 bar up to where the melt equations break down (the molecular
// water mole fraction reaching 1, a no_root outcome), beyond the window where
// the fixed-step volume iteration of the reference works (it fails above
// 2.2 GPa for H2O at 600 °C, 4.5 GPa at 1200 °C, and below 2e-6 bar).
TEST(Dixon1997, DissolvedContentsRiseWithPressureUpToTheModelsLimit) {
  MeltComposition basalt;
  basalt.SiO2 = 47;
  struct Case {
    double T_C, highest_valid_Pa, beyond_Pa;
  };
  const Case cases[] = {{600, 2.5e9, 3e9}, {1200, 4.8e9, 6e9}};
  for (const Case& c : cases) {
    const double T = c.T_C + kZeroCelsiusK;
    double h2o = 0, co2 = 0;
    for (double P = 1e-2; P <= c.highest_valid_Pa; P *= 1.5) {
      const DissolvedResult d = model().dissolved_at_fluid(basalt, P, T, 0.5);
      ASSERT_EQ(d.diagnostics.outcome, Outcome::ok) << P;
      EXPECT_GT(d.h2o_wt_fraction, h2o) << P;
      EXPECT_GT(d.co2_wt_fraction, co2) << P;
      h2o = d.h2o_wt_fraction;
      co2 = d.co2_wt_fraction;
    }
    const DissolvedResult beyond = model().dissolved_at_fluid(basalt, c.beyond_Pa, T, 0.5);
    EXPECT_EQ(beyond.diagnostics.outcome, Outcome::no_root);
    EXPECT_TRUE(std::isnan(beyond.h2o_wt_fraction));
    EXPECT_FALSE(beyond.diagnostics.detail.empty());
  }
}

TEST(Dixon1997, RefusesArgumentsOutsideWhatItAccepts) {
  MeltComposition basalt;
  basalt.SiO2 = 47;
  const double nan = std::nan(""), T = 1473.15;
  struct Dissolved {
    double P, T, x;
  };
  const Dissolved dissolved[] = {{-1, T, 0.5},   {nan, T, 0.5}, {1e8, 0, 0.5}, {1e8, nan, 0.5},
                                 {1e8, T, -0.1}, {1e8, T, 1.1}, {1e8, T, nan}};
  for (const Dissolved& c : dissolved)
    EXPECT_EQ(model().dissolved_at_fluid(basalt, c.P, c.T, c.x).diagnostics.outcome, Outcome::invalid_input)
        << c.P << " " << c.T << " " << c.x;
  struct Saturation {
    double T, h2o, co2;
  };
  const Saturation saturation[] = {{T, -0.01, 0.001}, {T, 0.01, nan}, {T, 0.6, 0.5}, {-5, 0.01, 0.001}};
  for (const Saturation& c : saturation)
    EXPECT_EQ(model().saturation_pressure(basalt, c.T, c.h2o, c.co2).diagnostics.outcome, Outcome::invalid_input)
        << c.T << " " << c.h2o << " " << c.co2;
  // Below 23.57 wt % SiO2 the water line is not positive: water cannot be
  // modelled, carbonate still can.
  MeltComposition odd;
  odd.SiO2 = 20;
  EXPECT_EQ(model().saturation_pressure(odd, T, 0.01, 0.0).diagnostics.outcome, Outcome::invalid_input);
  EXPECT_EQ(model().dissolved_at_fluid(odd, 1e8, T, 0.5).diagnostics.outcome, Outcome::invalid_input);
  EXPECT_EQ(model().saturation_pressure(odd, T, 0.0, 0.001).diagnostics.outcome, Outcome::ok);
  EXPECT_EQ(model().dissolved_at_fluid(odd, 1e8, T, 0.0).diagnostics.outcome, Outcome::ok);
  MeltComposition negative;
  negative.SiO2 = -1;
  EXPECT_EQ(model().dissolved_at_fluid(negative, 1e8, T, 0.0).diagnostics.outcome, Outcome::invalid_input);
}

TEST(Dixon1997, IsFoundByItsName) {
  EXPECT_EQ(find_model("dixon-1997"), &dixon1997::instance());
  EXPECT_EQ(dixon1997::instance().name(), "dixon-1997");
  EXPECT_TRUE(dixon1997::instance().gives_h2o());
  EXPECT_TRUE(dixon1997::instance().gives_co2());
}

}  // namespace
