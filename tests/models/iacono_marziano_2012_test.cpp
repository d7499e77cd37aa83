// Iacono-Marziano et al. (2012): the public reference values of all three
// coefficient sets, the rows where the reference implementation fails, the
// calibration warnings, and the model's own consistency (saturation pressure
// and dissolved contents invert each other; a closed-system state with fluid
// is saturated at its pressure).
#include "kemtrav/models/iacono_marziano_2012.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kemtrav/models/closed_system.hpp"
#include "kemtrav/models/registry.hpp"
#include "reference_table.hpp"

namespace {

using namespace kemtrav::models;
using kemtrav::test::ReferenceRow;
using kemtrav::test::ReferenceTable;

constexpr double kCelsiusZeroK = 273.15;
constexpr double kPaPerMPa = 1e6;

const std::string kReferencePath = KEMTRAV_SOURCE_DIR_DEFAULT "/tests/models/reference/iacono-marziano-2012.csv";

// |got - ref| <= 1e-6 |ref| + 1e-12: the agreement asked of every reference value.
::testing::AssertionResult matches(double got, double ref) {
  if (std::fabs(got - ref) <= 1e-6 * std::fabs(ref) + 1e-12) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << got << " vs reference " << ref << " (relative " << (got - ref) / ref << ")";
}

const SolubilityModel& model_of(const ReferenceRow& row) {
  const std::string& set = row.text("coeffs");
  const std::string name = set == "webapp" ? "iacono-marziano-2012" : "iacono-marziano-2012/" + set;
  const SolubilityModel* model = find_model(name);
  if (model == nullptr) throw std::runtime_error("no model " + name);
  return *model;
}

double kelvin(const ReferenceRow& row) { return row.number("T_C") + kCelsiusZeroK; }

bool is_saturation(const ReferenceRow& row) { return row.text("calc") == "saturation"; }
// Rows whose numbers are the reference implementation's answers.
bool is_answer(const ReferenceRow& row) {
  return row.text("status") == "ok" || row.text("status") == "out_of_calibration";
}
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

SaturationPressureResult saturation_of(const ReferenceRow& row) {
  return model_of(row).saturation_pressure(kemtrav::test::melt_composition(row), kelvin(row),
                                           row.number("H2O_wt") / 100, row.number("CO2_ppm") / 1e6);
}

DissolvedResult dissolved_of(const ReferenceRow& row) {
  return model_of(row).dissolved_at_fluid(kemtrav::test::melt_composition(row), row.number("P_MPa_in") * kPaPerMPa,
                                          kelvin(row), row.number("XH2O_fl_in"));
}

// The dissolved contents at the saturation pressure and fluid found, in the
// melt holding the dissolved contents (its CO2 counts in the mole
// fractions), give back those contents to 1e-8.
::testing::AssertionResult gives_back(const SolubilityModel& model, MeltComposition melt, double T, double w, double c,
                                      const SaturationPressureResult& s) {
  melt.H2O = w * 100;
  melt.CO2 = c * 100;
  const DissolvedResult d = model.dissolved_at_fluid(melt, s.pressure_Pa, T, s.fluid_h2o_mole_fraction);
  if (d.diagnostics.outcome != Outcome::ok)
    return ::testing::AssertionFailure() << "dissolved contents: " << d.diagnostics.detail;
  const bool h_ok = std::fabs(d.h2o_wt_fraction - w) <= 1e-8 * w;
  const bool c_ok = std::fabs(d.co2_wt_fraction - c) <= 1e-8 * c;
  if (h_ok && c_ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "H2O " << d.h2o_wt_fraction << " for " << w << ", CO2 " << d.co2_wt_fraction
                                       << " for " << c << " at " << s.pressure_Pa / kPaPerMPa << " MPa, x "
                                       << s.fluid_h2o_mole_fraction;
}

class IaconoMarziano2012Reference : public ::testing::Test {
 protected:
  ReferenceTable table{kReferencePath};
};

TEST_F(IaconoMarziano2012Reference, CoversEveryCalculationAndCoefficientSet) {
  int saturation = 0, dissolved = 0, manuscript = 0, anhydrous = 0;
  for (const ReferenceRow& row : table.rows()) {
    (is_saturation(row) ? saturation : dissolved) += 1;
    manuscript += row.text("coeffs") == "manuscript";
    anhydrous += row.text("coeffs") == "anhydrous";
  }
  EXPECT_EQ(saturation, 31);
  EXPECT_EQ(dissolved, 20);
  EXPECT_GT(manuscript, 0);
  EXPECT_GT(anhydrous, 0);
}

// Saturation pressures and the fluid at saturation, from both of the
// reference implementation's routines.
TEST_F(IaconoMarziano2012Reference, SaturationPressuresMatch) {
  int checked = 0;
  for (const ReferenceRow& row : table.rows()) {
    if (!is_saturation(row) || !is_answer(row)) continue;
    SCOPED_TRACE(row.text("case_id"));
    const SaturationPressureResult s = saturation_of(row);
    ASSERT_EQ(s.diagnostics.outcome, Outcome::ok) << s.diagnostics.detail;
    EXPECT_TRUE(matches(s.pressure_Pa / kPaPerMPa, row.number("Psat_MPa")));
    EXPECT_TRUE(matches(s.fluid_h2o_mole_fraction, row.number("XH2O_fl_sat")));
    EXPECT_TRUE(matches(s.fluid_h2o_mole_fraction, row.number("XH2O_fl_eqfluid")));
    ++checked;
  }
  EXPECT_EQ(checked, 28);
}

TEST_F(IaconoMarziano2012Reference, DissolvedContentsMatch) {
  int checked = 0;
  for (const ReferenceRow& row : table.rows()) {
    if (is_saturation(row) || !is_answer(row)) continue;
    SCOPED_TRACE(row.text("case_id"));
    const DissolvedResult d = dissolved_of(row);
    ASSERT_EQ(d.diagnostics.outcome, Outcome::ok) << d.diagnostics.detail;
    EXPECT_TRUE(matches(d.h2o_wt_fraction * 100, row.number("H2O_liq_wt")));
    EXPECT_TRUE(matches(d.co2_wt_fraction * 1e6, row.number("CO2_liq_ppm")));
    ++checked;
  }
  EXPECT_EQ(checked, 20);
}

// Where the reference implementation returns NaN, its last unconverged
// iterate or a crossing beyond the largest H2O solubility: a saturation
// pressure that gives back the dissolved contents, or a failure outcome,
// never the reference's number.
TEST_F(IaconoMarziano2012Reference, FailedRowsGiveATrueRootOrAFailure) {
  int checked = 0;
  for (const ReferenceRow& row : table.rows()) {
    if (is_answer(row)) continue;
    SCOPED_TRACE(row.text("case_id"));
    ASSERT_TRUE(is_saturation(row));
    const SaturationPressureResult s = saturation_of(row);
    if (s.diagnostics.outcome == Outcome::ok) {
      EXPECT_TRUE(gives_back(model_of(row), kemtrav::test::melt_composition(row), kelvin(row),
                             row.number("H2O_wt") / 100, row.number("CO2_ppm") / 1e6, s));
      if (row.has_number("Psat_MPa")) {
        EXPECT_FALSE(matches(s.pressure_Pa / kPaPerMPa, row.number("Psat_MPa")));
      }
    } else {
      EXPECT_TRUE(std::isnan(s.pressure_Pa));
      EXPECT_FALSE(s.diagnostics.detail.empty());
    }
    ++checked;
  }
  EXPECT_EQ(checked, 3);
}

// The true roots the model's description gives for those rows.
TEST_F(IaconoMarziano2012Reference, FailedRowsWithAKnownRoot) {
  struct Known {
    const char* case_id;
    double p_MPa, p_tolerance, x, x_tolerance;
  };
  const Known known[] = {
      {"S23", 736.2, 0.05, 0.9851, 5e-5},  // the reference's 2-D solve stops at 721.06 MPa, x = 1
      {"S31", 151.834, 0.0005, 1.0, 0.0},  // the reference returns a crossing at 4569.4 MPa
  };
  for (const Known& k : known) {
    for (const ReferenceRow& row : table.rows()) {
      if (row.text("case_id") != k.case_id) continue;
      SCOPED_TRACE(k.case_id);
      const SaturationPressureResult s = saturation_of(row);
      ASSERT_EQ(s.diagnostics.outcome, Outcome::ok) << s.diagnostics.detail;
      EXPECT_NEAR(s.pressure_Pa / kPaPerMPa, k.p_MPa, k.p_tolerance);
      EXPECT_NEAR(s.fluid_h2o_mole_fraction, k.x, k.x_tolerance);
    }
  }
  for (const ReferenceRow& row : table.rows()) {
    if (row.text("case_id") != "S25") continue;
    const SaturationPressureResult s = saturation_of(row);  // no H2O, no CO2
    EXPECT_EQ(s.diagnostics.outcome, Outcome::undersaturated);
    EXPECT_TRUE(std::isnan(s.pressure_Pa));
  }
}

// A row the reference flags outside the calibrated pressures or
// temperatures gets a warning naming that quantity; a row inside gets none.
// On the failed rows only the temperature flag carries over: the pressure
// flag of S31 is about the reference's spurious 4569 MPa, not the true root.
TEST_F(IaconoMarziano2012Reference, CalibrationWarningsWhereTheReferenceFlagsARange) {
  int flagged = 0, inside = 0;
  for (const ReferenceRow& row : table.rows()) {
    SCOPED_TRACE(row.text("case_id"));
    const std::string& notes = row.text("notes");
    const bool p_flag = contains(notes, "P outside"), t_flag = contains(notes, "T outside");
    const std::vector<std::string> warnings =
        is_saturation(row) ? saturation_of(row).diagnostics.warnings : dissolved_of(row).diagnostics.warnings;
    bool p_warned = false, t_warned = false;
    for (const std::string& w : warnings) {
      p_warned |= contains(w, "pressure") && contains(w, "MPa") && contains(w, "iacono-marziano-2012");
      t_warned |= contains(w, "temperature") && contains(w, "°C") && contains(w, "iacono-marziano-2012");
    }
    EXPECT_EQ(t_warned, t_flag);
    if (is_answer(row)) {
      EXPECT_EQ(p_warned, p_flag);
      EXPECT_EQ(warnings.size(), std::size_t(p_flag) + std::size_t(t_flag));
      (p_flag || t_flag ? flagged : inside) += 1;
    }
  }
  EXPECT_EQ(flagged, 6);
  EXPECT_GT(inside, 30);
}

TEST(IaconoMarziano2012, WarningTextsSayWhatIsOutsideAndByHowMuch) {
  const MeltComposition morb = {.SiO2 = 50.5,
                                .TiO2 = 1.56,
                                .Al2O3 = 15.2,
                                .Fe2O3 = 1,
                                .FeO = 8.9,
                                .MnO = 0.17,
                                .MgO = 7.7,
                                .CaO = 11.4,
                                .Na2O = 2.8,
                                .K2O = 0.15,
                                .P2O5 = 0.16};
  const DissolvedResult d =
      iacono_marziano_2012::default_model().dissolved_at_fluid(morb, 1500e6, 850 + kCelsiusZeroK, 0.5);
  EXPECT_EQ(d.diagnostics.warnings,
            (std::vector<std::string>{"temperature 850 °C below the calibrated 1000-1400 °C of iacono-marziano-2012",
                                      "pressure 1500 MPa above the calibrated 10-1000 MPa of iacono-marziano-2012"}));
  const SaturationPressureResult s =
      iacono_marziano_2012::anhydrous_model().saturation_pressure(morb, 1200 + kCelsiusZeroK, 0.005, 0.0);
  ASSERT_EQ(s.diagnostics.warnings.size(), 1u);
  EXPECT_TRUE(contains(s.diagnostics.warnings[0], "saturation pressure "));
  EXPECT_TRUE(contains(s.diagnostics.warnings[0],
                       " MPa below the calibrated 10-1000 MPa of "
                       "iacono-marziano-2012/anhydrous"));
}

// Natural melts of the reference table: MORB, alkali basalt, basanite,
// K-rich basalt, andesite.
const MeltComposition kMelts[] = {
    {.SiO2 = 50.5,
     .TiO2 = 1.56,
     .Al2O3 = 15.2,
     .Fe2O3 = 1,
     .FeO = 8.9,
     .MnO = 0.17,
     .MgO = 7.7,
     .CaO = 11.4,
     .Na2O = 2.8,
     .K2O = 0.15,
     .P2O5 = 0.16},
    {.SiO2 = 46,
     .TiO2 = 2.9,
     .Al2O3 = 14.6,
     .Fe2O3 = 1.5,
     .FeO = 10.5,
     .MnO = 0.18,
     .MgO = 8.5,
     .CaO = 10.9,
     .Na2O = 3.4,
     .K2O = 1.2,
     .P2O5 = 0.5},
    {.SiO2 = 42.5,
     .TiO2 = 3,
     .Al2O3 = 12.5,
     .Fe2O3 = 2,
     .FeO = 10.8,
     .MnO = 0.2,
     .MgO = 11.5,
     .CaO = 12,
     .Na2O = 3.6,
     .K2O = 1.3,
     .P2O5 = 0.8},
    {.SiO2 = 48,
     .TiO2 = 0.9,
     .Al2O3 = 15.5,
     .Fe2O3 = 0,
     .FeO = 7.5,
     .MnO = 0.13,
     .MgO = 6,
     .CaO = 12,
     .Na2O = 2,
     .K2O = 6.5,
     .P2O5 = 0.7},
    {.SiO2 = 58.5,
     .TiO2 = 0.9,
     .Al2O3 = 17.2,
     .Fe2O3 = 1.5,
     .FeO = 5,
     .MnO = 0.12,
     .MgO = 3.6,
     .CaO = 7,
     .Na2O = 3.8,
     .K2O = 1.6,
     .P2O5 = 0.25},
};

// The rhyolite of reference row S23.
const MeltComposition kRhyolite = {.SiO2 = 76.5,
                                   .TiO2 = 0.08,
                                   .Al2O3 = 12.6,
                                   .Fe2O3 = 0.3,
                                   .FeO = 0.6,
                                   .MnO = 0.05,
                                   .MgO = 0.05,
                                   .CaO = 0.5,
                                   .Na2O = 3.9,
                                   .K2O = 4.9,
                                   .P2O5 = 0.01};

const SolubilityModel* const kModels[] = {&iacono_marziano_2012::default_model(),
                                          &iacono_marziano_2012::manuscript_model(),
                                          &iacono_marziano_2012::anhydrous_model()};

TEST(IaconoMarziano2012, TheRegistryNamesEachCoefficientSet) {
  for (const SolubilityModel* model : kModels) {
    EXPECT_EQ(find_model(model->name()), model);
    const std::vector<std::string_view> names = model_names();
    EXPECT_NE(std::find(names.begin(), names.end(), model->name()), names.end());
  }
  EXPECT_EQ(kModels[0]->name(), "iacono-marziano-2012");
  EXPECT_EQ(kModels[1]->name(), "iacono-marziano-2012/manuscript");
  EXPECT_EQ(kModels[2]->name(), "iacono-marziano-2012/anhydrous");
}

// Saturation pressure, then the dissolved contents at that pressure and
// fluid: the contents come back, in every coefficient set, for one volatile
// or both.
TEST(IaconoMarziano2012, SaturationPressureAndDissolvedContentsInvertEachOther) {
  const double h2o[] = {0.0, 0.005, 0.02, 0.045};
  const double co2[] = {0.0, 2e-4, 1e-3, 5e-3, 0.02};
  int checked = 0;
  for (const SolubilityModel* model : kModels) {
    for (const MeltComposition& melt : kMelts) {
      for (double T_C : {1100.0, 1250.0}) {
        for (double w : h2o) {
          for (double c : co2) {
            if (w == 0 && c == 0) continue;
            SCOPED_TRACE(std::string(model->name()) + " T " + std::to_string(T_C) + " H2O " + std::to_string(w) +
                         " CO2 " + std::to_string(c) + " SiO2 " + std::to_string(melt.SiO2));
            const double T = T_C + kCelsiusZeroK;
            const SaturationPressureResult s = model->saturation_pressure(melt, T, w, c);
            ASSERT_EQ(s.diagnostics.outcome, Outcome::ok) << s.diagnostics.detail;
            EXPECT_EQ(s.fluid_h2o_mole_fraction == 1.0, c == 0);
            EXPECT_EQ(s.fluid_h2o_mole_fraction == 0.0, w == 0);
            EXPECT_TRUE(gives_back(*model, melt, T, w, c, s));
            ++checked;
          }
        }
      }
    }
  }
  EXPECT_EQ(checked, 3 * 5 * 2 * 19);
}

// A closed-system state with fluid is saturated at its own pressure: the
// saturation pressure of its dissolved contents is the state's pressure, and
// its fluid is the state's fluid.  Without fluid, the melt holds the totals.
TEST(IaconoMarziano2012, ClosedSystemStateIsSaturatedAtItsPressure) {
  struct Totals {
    double W, C;
  };
  const Totals totals[] = {{0.03, 0.002}, {0.01, 5e-4}, {0.05, 1e-4}, {0.0, 0.001}, {0.04, 0.0}};
  const double T = 1200 + kCelsiusZeroK;
  for (const SolubilityModel* model : kModels) {
    for (const MeltComposition& melt : kMelts) {
      for (const Totals& t : totals) {
        const SaturationPressureResult total = model->saturation_pressure(melt, T, t.W, t.C);
        ASSERT_EQ(total.diagnostics.outcome, Outcome::ok);
        for (double fraction : {0.1, 0.5, 0.95}) {
          const double P = fraction * total.pressure_Pa;
          SCOPED_TRACE(std::string(model->name()) + " W " + std::to_string(t.W) + " C " + std::to_string(t.C) + " P " +
                       std::to_string(P / kPaPerMPa) + " SiO2 " + std::to_string(melt.SiO2));
          const StateResult s = model->saturation_state(melt, P, T, t.W, t.C);
          ASSERT_EQ(s.diagnostics.outcome, Outcome::ok) << s.diagnostics.detail;
          EXPECT_GT(s.fluid_wt_fraction, 0.0);
          const SaturationPressureResult back =
              model->saturation_pressure(melt, T, s.h2o_dissolved_wt_fraction, s.co2_dissolved_wt_fraction);
          ASSERT_EQ(back.diagnostics.outcome, Outcome::ok) << back.diagnostics.detail;
          EXPECT_NEAR(back.pressure_Pa, P, 1e-6 * P);
          EXPECT_NEAR(back.fluid_h2o_mole_fraction, s.fluid_h2o_mole_fraction, 1e-6);
          const double y = fluid_h2o_weight_fraction(s.fluid_h2o_mole_fraction);
          EXPECT_NEAR((1 - s.fluid_wt_fraction) * s.h2o_dissolved_wt_fraction + s.fluid_wt_fraction * y, t.W, 1e-12);
        }
        const StateResult above = model->saturation_state(melt, 1.01 * total.pressure_Pa, T, t.W, t.C);
        EXPECT_EQ(above.diagnostics.outcome, Outcome::undersaturated);
        EXPECT_EQ(above.h2o_dissolved_wt_fraction, t.W);
        EXPECT_EQ(above.co2_dissolved_wt_fraction, t.C);
      }
    }
  }
}

// The state's own pressure and temperature are checked against the
// calibration even when no fluid forms (no dissolved contents computed there).
TEST(IaconoMarziano2012, StateWarnsOnItsOwnConditions) {
  const SolubilityModel& model = iacono_marziano_2012::default_model();
  const StateResult s = model.saturation_state(kMelts[0], 2000e6, 1450 + kCelsiusZeroK, 0.01, 1e-4);
  EXPECT_EQ(s.diagnostics.outcome, Outcome::undersaturated);
  EXPECT_EQ(s.diagnostics.warnings,
            (std::vector<std::string>{"temperature 1450 °C above the calibrated 1000-1400 °C of iacono-marziano-2012",
                                      "pressure 2000 MPa above the calibrated 10-1000 MPa of iacono-marziano-2012"}));
  const StateResult inside = model.saturation_state(kMelts[0], 15e6, 1200 + kCelsiusZeroK, 0.01, 1e-4);
  EXPECT_EQ(inside.diagnostics.outcome, Outcome::ok);
  EXPECT_TRUE(inside.diagnostics.warnings.empty());
}

// Inputs the model refuses, and contents no pressure saturates.
TEST(IaconoMarziano2012, RefusesBadInputAndSaysWhenThereIsNoSaturationPressure) {
  const SolubilityModel& model = iacono_marziano_2012::default_model();
  const MeltComposition& morb = kMelts[0];
  const double T = 1200 + kCelsiusZeroK;
  MeltComposition negative = morb;
  negative.MgO = -1;
  MeltComposition no_alkali_or_lime = morb;
  no_alkali_or_lime.CaO = no_alkali_or_lime.Na2O = no_alkali_or_lime.K2O = 0;
  struct SaturationCase {
    const char* what;
    MeltComposition melt;
    double T, w, c;
    Outcome outcome;
  };
  const SaturationCase saturation[] = {
      {"T = 0", morb, 0.0, 0.02, 0.0, Outcome::invalid_input},
      {"T not a number", morb, kNaN, 0.02, 0.0, Outcome::invalid_input},
      {"negative H2O", morb, T, -0.01, 0.001, Outcome::invalid_input},
      {"CO2 not a number", morb, T, 0.01, kNaN, Outcome::invalid_input},
      {"negative oxide", negative, T, 0.02, 0.0, Outcome::invalid_input},
      {"no CaO, Na2O, K2O", no_alkali_or_lime, T, 0.02, 0.001, Outcome::invalid_input},
      {"no volatiles", morb, T, 0.0, 0.0, Outcome::undersaturated},
      // H2O above its solubility at P* (2610 MPa at 850 degC), where the
      // hydrous sets' H2O is largest: about 8 wt % in this rhyolite.
      {"rhyolite, 10 wt % H2O", kRhyolite, 850 + kCelsiusZeroK, 0.10, 0.0, Outcome::no_root},
      {"rhyolite, 10 wt % H2O, CO2", kRhyolite, 850 + kCelsiusZeroK, 0.10, 3e-4, Outcome::no_root},
  };
  for (const SaturationCase& k : saturation) {
    SCOPED_TRACE(k.what);
    const SaturationPressureResult s = model.saturation_pressure(k.melt, k.T, k.w, k.c);
    EXPECT_EQ(s.diagnostics.outcome, k.outcome) << s.diagnostics.detail;
    EXPECT_TRUE(std::isnan(s.pressure_Pa));
    EXPECT_FALSE(s.diagnostics.detail.empty());
  }
  // The anhydrous set's H2O rises with pressure throughout: 10 wt % is reached.
  const SolubilityModel& anhydrous = iacono_marziano_2012::anhydrous_model();
  const SaturationPressureResult a = anhydrous.saturation_pressure(kRhyolite, 850 + kCelsiusZeroK, 0.10, 0.0);
  ASSERT_EQ(a.diagnostics.outcome, Outcome::ok) << a.diagnostics.detail;
  EXPECT_TRUE(gives_back(anhydrous, kRhyolite, 850 + kCelsiusZeroK, 0.10, 0.0, a));

  // Far above the calibration eq. 13 gives more H2O than the melt can hold
  // (32 wt % at 1000 MPa, 126 wt % at 2000 MPa in pure H2O).
  const DissolvedResult beyond = model.dissolved_at_fluid(morb, 2000e6, T, 1.0);
  EXPECT_EQ(beyond.diagnostics.outcome, Outcome::no_root);
  EXPECT_TRUE(std::isnan(beyond.h2o_wt_fraction));

  struct DissolvedCase {
    const char* what;
    MeltComposition melt;
    double P, T, x;
  };
  const DissolvedCase dissolved[] = {
      {"negative P", morb, -1.0, T, 0.5},          {"P not a number", morb, kNaN, T, 0.5},
      {"x above 1", morb, 100e6, T, 1.5},          {"x below 0", morb, 100e6, T, -0.1},
      {"x not a number", morb, 100e6, T, kNaN},    {"T = 0", morb, 100e6, 0.0, 0.5},
      {"negative oxide", negative, 100e6, T, 0.5},
  };
  for (const DissolvedCase& k : dissolved) {
    SCOPED_TRACE(k.what);
    const DissolvedResult d = model.dissolved_at_fluid(k.melt, k.P, k.T, k.x);
    EXPECT_EQ(d.diagnostics.outcome, Outcome::invalid_input);
    EXPECT_TRUE(std::isnan(d.h2o_wt_fraction) && std::isnan(d.co2_wt_fraction));
    EXPECT_FALSE(d.diagnostics.detail.empty());
  }
}

// Above the calibrated pressures the H2O equation (eq. 13) can hold three
// roots in a nearly pure silica melt: at 1400 degC and 3062 MPa with the
// printed hydrous set, about 14, 60 and 260 wt %, and a solve bracketing all
// three finds the highest.  The dissolved H2O is the lowest.  The oracle is
// eq. 13 itself, evaluated here from the paper's NBO/O and the molar masses of
// the description, scanned for sign changes.
TEST(IaconoMarziano2012, DissolvedH2OIsTheLowestRootOfItsEquation) {
  const MeltComposition silica = {.SiO2 = 99, .Al2O3 = 0.5, .CaO = 0.3, .Na2O = 0.1, .K2O = 0.1};
  const double T = 1400 + kCelsiusZeroK, P_bar = 30619.634;
  const double si = 99 / 60.09, al = 0.5 / 101.96, ca = 0.3 / 56.08, na = 0.1 / 61.98, k = 0.1 / 94.2;
  auto residual = [&](double h) {  // ln h minus the right side of eq. 13 (0.53, 2.35, -3.37, -0.02), x = 1
    const double w = h / 18.01;
    const double nbo = (2 * (k + na + ca - al) + 2 * w) / (2 * si + 3 * al + ca + na + k + w);
    return std::log(h) - (0.53 * std::log(P_bar) + 2.35 * nbo - 3.37 - 0.02 * P_bar / T);
  };
  std::vector<double> roots;
  for (double h = 1.0; h < 1000.0; h *= 1.001) {
    if ((residual(h) < 0) != (residual(h * 1.001) < 0)) roots.push_back(h);
  }
  ASSERT_EQ(roots.size(), 3u);
  const SolubilityModel& model = iacono_marziano_2012::manuscript_model();
  const DissolvedResult d = model.dissolved_at_fluid(silica, P_bar * 1e5, T, 1.0);
  ASSERT_EQ(d.diagnostics.outcome, Outcome::ok);
  EXPECT_NEAR(d.h2o_wt_fraction * 100, roots[0], 1e-3 * roots[0]);
  EXPECT_NEAR(residual(d.h2o_wt_fraction * 100), 0.0, 1e-12);
  // The middle root solves the saturation equation at this pressure, but the
  // melt's H2O there is the lowest root: no saturation pressure holds it.
  const SaturationPressureResult s = model.saturation_pressure(silica, T, roots[1] / 100, 0.0);
  EXPECT_EQ(s.diagnostics.outcome, Outcome::no_root) << s.pressure_Pa / kPaPerMPa;
  EXPECT_TRUE(std::isnan(s.pressure_Pa));
}

}  // namespace
