// Iacono-Marziano et al. (2012): the public reference values of all three
// coefficient sets, the rows where the reference implementation fails, the
// calibration warnings, and the model's own consistency (saturation pressure
// and dissolved contents invert each other; a closed-system state with fluid
// is saturated at its pressure).
#include "kemtrav/models/iacono_marziano_2012.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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
  return ::testing::AssertionFailure() << got << " vs reference " << ref << " (relative "
                                       << (got - ref) / ref << ")";
}

MeltComposition melt_of(const ReferenceRow& row) {
  MeltComposition m;
  m.SiO2 = row.number("SiO2");
  m.TiO2 = row.number("TiO2");
  m.Al2O3 = row.number("Al2O3");
  m.Fe2O3 = row.number("Fe2O3");
  m.FeO = row.number("FeO");
  m.MnO = row.number("MnO");
  m.MgO = row.number("MgO");
  m.CaO = row.number("CaO");
  m.Na2O = row.number("Na2O");
  m.K2O = row.number("K2O");
  m.P2O5 = row.number("P2O5");
  m.H2O = row.number("H2O_wt");
  m.CO2 = row.number("CO2_ppm") / 1e4;
  return m;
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
  return model_of(row).saturation_pressure(melt_of(row), kelvin(row), row.number("H2O_wt") / 100,
                                           row.number("CO2_ppm") / 1e6);
}

DissolvedResult dissolved_of(const ReferenceRow& row) {
  return model_of(row).dissolved_at_fluid(melt_of(row), row.number("P_MPa_in") * kPaPerMPa, kelvin(row),
                                          row.number("XH2O_fl_in"));
}

// The dissolved contents at the saturation pressure and fluid found, in the
// melt holding the dissolved contents (its CO2 counts in the mole
// fractions), give back those contents to 1e-8.
::testing::AssertionResult gives_back(const SolubilityModel& model, MeltComposition melt, double T, double w,
                                      double c, const SaturationPressureResult& s) {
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
      EXPECT_TRUE(gives_back(model_of(row), melt_of(row), kelvin(row), row.number("H2O_wt") / 100,
                             row.number("CO2_ppm") / 1e6, s));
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
      {"S23", 736.2, 0.05, 0.9851, 5e-5},      // the reference's 2-D solve stops at 721.06 MPa, x = 1
      {"S31", 151.834, 0.0005, 1.0, 0.0},      // the reference returns a crossing at 4569.4 MPa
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
  const MeltComposition morb = {.SiO2 = 50.5, .TiO2 = 1.56, .Al2O3 = 15.2, .Fe2O3 = 1, .FeO = 8.9, .MnO = 0.17,
                                .MgO = 7.7, .CaO = 11.4, .Na2O = 2.8, .K2O = 0.15, .P2O5 = 0.16};
  const DissolvedResult d = iacono_marziano_2012::default_model().dissolved_at_fluid(morb, 1500e6, 850 + kCelsiusZeroK, 0.5);
  EXPECT_EQ(d.diagnostics.warnings,
            (std::vector<std::string>{"temperature 850 °C below the calibrated 1000-1400 °C of iacono-marziano-2012",
                                      "pressure 1500 MPa above the calibrated 10-1000 MPa of iacono-marziano-2012"}));
  const SaturationPressureResult s = iacono_marziano_2012::anhydrous_model().saturation_pressure(
      morb, 1200 + kCelsiusZeroK, 0.005, 0.0);
  ASSERT_EQ(s.diagnostics.warnings.size(), 1u);
  EXPECT_TRUE(contains(s.diagnostics.warnings[0], "saturation pressure "));
  EXPECT_TRUE(contains(s.diagnostics.warnings[0], " MPa below the calibrated 10-1000 MPa of "
                                                  "iacono-marziano-2012/anhydrous"));
}

}  // namespace
