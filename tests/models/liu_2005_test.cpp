// Liu et al. (2005) against the reference values (tests/models/reference/
// liu-2005.csv, computed by an independent implementation of the published
// equations): the dissolved contents at a fluid, the saturation pressure and
// its fluid, the rows where the reference failed, and the calibration
// warnings; then properties no table can show: round trips through the two
// calculations, the maximum of the H2O equation, input errors and the
// closed-system state.
#include "kemtrav/models/liu_2005.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kemtrav/models/registry.hpp"
#include "reference_table.hpp"

namespace {

using namespace kemtrav::models;
using kemtrav::test::ReferenceTable;

constexpr double kZeroCelsiusK = 273.15;

const ReferenceTable& reference() {
  static const ReferenceTable table(KEMTRAV_SOURCE_DIR_DEFAULT "/tests/models/reference/liu-2005.csv");
  return table;
}

// The agreement the reference values are reproduced to.
void expect_close(double actual, double expected, const std::string& what) {
  EXPECT_LE(std::fabs(actual - expected), 1e-6 * std::fabs(expected) + 1e-12)
      << what << ": " << actual << " against " << expected;
}

// The quantities the reference flags as outside the calibration for one
// calculation ("sat" or "diss"), from `notes`: "sat: pressure outside ...;
// SiO2 outside ..." gives {"SiO2", "pressure"}.  The summary "composition
// outside ... oxide ranges" stands for its oxides and is left out.
std::vector<std::string> flagged(const std::string& notes, const std::string& calculation) {
  std::vector<std::string> out;
  const std::string tag = calculation + ": ";
  std::size_t start = 0;
  while (start <= notes.size()) {
    std::size_t end = notes.find(" | ", start);
    if (end == std::string::npos) end = notes.size();
    const std::string part = notes.substr(start, end - start);
    if (part.rfind(tag, 0) == 0) {
      std::stringstream items(part.substr(tag.size()));
      std::string item;
      while (std::getline(items, item, ';')) {
        item.erase(0, item.find_first_not_of(' '));
        const std::string quantity = item.substr(0, item.find(' '));
        if (quantity != "composition") out.push_back(quantity);
      }
    }
    start = end + 3;
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The quantity each warning is about: its first word.
std::vector<std::string> warned(const Diagnostics& d) {
  std::vector<std::string> out;
  for (const std::string& w : d.warnings) out.push_back(w.substr(0, w.find(' ')));
  std::sort(out.begin(), out.end());
  return out;
}

// Maximum relative misfit of the dissolved contents at (P, x) against the
// contents (weight fractions) a saturation pressure was asked for.
double root_misfit(const MeltComposition& melt, double T, double h2o, double co2, const SaturationPressureResult& s) {
  const DissolvedResult d = liu2005::model().dissolved_at_fluid(melt, s.pressure_Pa, T, s.fluid_h2o_mole_fraction);
  double misfit = 0.0;
  if (h2o > 0) misfit = std::max(misfit, std::fabs(d.h2o_wt_fraction - h2o) / h2o);
  if (co2 > 0) misfit = std::max(misfit, std::fabs(d.co2_wt_fraction - co2) / co2);
  return misfit;
}

TEST(Liu2005Reference, HasTheRowsOfEveryGroup) { EXPECT_EQ(reference().size(), 42u); }

// A wrong coefficient or unit (MPa against bar, K against degrees C, ppm
// against wt %) or swapped partial pressures shows on every row.
TEST(Liu2005Reference, DissolvedContentsAtTheFluid) {
  const ReferenceTable& t = reference();
  const SolubilityModel& model = liu2005::model();
  for (std::size_t i = 0; i < t.size(); ++i) {
    const std::string id = t.text(i, "case_id");
    if (t.text(i, "status_diss") == "failed") continue;
    const DissolvedResult d =
        model.dissolved_at_fluid(kemtrav::test::melt_composition(t, i), t.number(i, "P_MPa") * 1e6,
                                 t.number(i, "T_C") + kZeroCelsiusK, t.number(i, "XH2O_fluid"));
    ASSERT_EQ(d.diagnostics.outcome, Outcome::ok) << id << " " << d.diagnostics.detail;
    expect_close(d.h2o_wt_fraction * 100, t.number(i, "H2O_diss_wt"), id + " H2O");
    expect_close(d.co2_wt_fraction * 1e6, t.number(i, "CO2_diss_ppm"), id + " CO2");
    EXPECT_EQ(warned(d.diagnostics), flagged(t.text(i, "notes"), "diss")) << id;
  }
}

// Saturation pressure and fluid of every row the reference solved: the
// branch order, the rising branch of the H2O equation, the coupling of the
// two equations and the fluid taken as pw / P (not pc / P).
TEST(Liu2005Reference, SaturationPressureAndFluid) {
  const ReferenceTable& t = reference();
  const SolubilityModel& model = liu2005::model();
  int checked = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const std::string id = t.text(i, "case_id");
    const std::string status = t.text(i, "status_sat");
    if (status == "failed") continue;
    ASSERT_TRUE(status == "ok" || status == "out_of_calibration") << id << " " << status;
    const double T = t.number(i, "T_C") + kZeroCelsiusK;
    const SaturationPressureResult s = model.saturation_pressure(
        kemtrav::test::melt_composition(t, i), T, t.number(i, "H2O_wt") / 100, t.number(i, "CO2_ppm") / 1e6);
    ASSERT_EQ(s.diagnostics.outcome, Outcome::ok) << id << " " << s.diagnostics.detail;
    expect_close(s.pressure_Pa / 1e6, t.number(i, "Psat_MPa"), id + " Psat");
    // The pure-CO2 fluid is XH2O = 0 (the reference's XCO2 = 0 beside it is its fault, not a fluid).
    expect_close(s.fluid_h2o_mole_fraction, t.number(i, "XH2O_sat"), id + " XH2O");
    EXPECT_EQ(warned(s.diagnostics), flagged(t.text(i, "notes"), "sat")) << id;
    ++checked;
  }
  EXPECT_EQ(checked, 38);
}

// Where the reference failed (no volatile, H2O above the maximum of the H2O
// equation, a mixed solve stalled at a nearly pure-H2O fluid): a root that
// gives back the contents, or a failure outcome without numbers; never the
// reference's value.  The true roots of L41 are known to five digits.
TEST(Liu2005Reference, DoesBetterWhereTheReferenceFailed) {
  struct Expected {
    const char* id;
    Outcome outcome;
    double P_MPa, x;  // the true root, NaN where not given
  };
  const Expected expected[] = {
      {"L33", Outcome::undersaturated, NAN, NAN},
      {"L34", Outcome::no_root, NAN, NAN},
      {"L41", Outcome::ok, 21.667, 0.98365},
      {"L42", Outcome::ok, NAN, NAN},
  };
  const ReferenceTable& t = reference();
  const SolubilityModel& model = liu2005::model();
  int failed_rows = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t.text(i, "status_sat") != "failed") continue;
    ++failed_rows;
    const std::string id = t.text(i, "case_id");
    const auto e =
        std::find_if(std::begin(expected), std::end(expected), [&](const Expected& x) { return id == x.id; });
    ASSERT_NE(e, std::end(expected)) << id;
    const MeltComposition melt = kemtrav::test::melt_composition(t, i);
    const double T = t.number(i, "T_C") + kZeroCelsiusK;
    const double h2o = t.number(i, "H2O_wt") / 100, co2 = t.number(i, "CO2_ppm") / 1e6;
    const SaturationPressureResult s = model.saturation_pressure(melt, T, h2o, co2);
    EXPECT_EQ(s.diagnostics.outcome, e->outcome) << id << " " << s.diagnostics.detail;
    EXPECT_EQ(warned(s.diagnostics), flagged(t.text(i, "notes"), "sat")) << id;
    if (s.diagnostics.outcome != Outcome::ok) {
      EXPECT_FALSE(s.diagnostics.detail.empty()) << id;
      EXPECT_TRUE(std::isnan(s.pressure_Pa)) << id;
      continue;
    }
    EXPECT_LE(root_misfit(melt, T, h2o, co2, s), 1e-8) << id;
    EXPECT_GT(std::fabs(s.pressure_Pa / 1e6 - t.number(i, "Psat_MPa")), 1e-6 * t.number(i, "Psat_MPa")) << id;
    if (!std::isnan(e->P_MPa)) {
      EXPECT_NEAR(s.pressure_Pa / 1e6, e->P_MPa, 5e-4) << id;
      EXPECT_NEAR(s.fluid_h2o_mole_fraction, e->x, 5e-6) << id;
    }
  }
  EXPECT_EQ(failed_rows, 4);
}

const MeltComposition kRhyolite = {77.19, 0.06, 12.8, 0.0, 0.94, 0.0, 0.03, 0.53, 3.98, 4.65, 0.0, 0.0, 0.0};
const MeltComposition kHaplogranite = {76.45, 0.08, 12.56, 0.0, 1.02, 0.0, 0.06, 0.25, 4.21, 4.78, 0.0, 0.0, 0.0};

// Saturation pressure, then the dissolved contents at that pressure and
// fluid, give back the contents: pure and mixed fluids, both sides of
// 950.66 degrees C where the H2O equation loses its maximum, and nearly
// pure fluids of either volatile.
TEST(Liu2005, SaturationPressureRoundTrips) {
  const SolubilityModel& model = liu2005::model();
  const double h2o_wt[] = {0.0, 0.01, 0.5, 2.0, 4.5, 7.0};
  const double co2_ppm[] = {0.0, 0.5, 30.0, 600.0, 2500.0};
  const double T_C[] = {720.0, 900.0, 1000.0, 1180.0};
  for (const MeltComposition& melt : {kRhyolite, kHaplogranite})
    for (double w : h2o_wt)
      for (double c : co2_ppm)
        for (double tc : T_C) {
          if (w == 0 && c == 0) continue;
          const double T = tc + kZeroCelsiusK, h2o = w / 100, co2 = c / 1e6;
          const SaturationPressureResult s = model.saturation_pressure(melt, T, h2o, co2);
          ASSERT_EQ(s.diagnostics.outcome, Outcome::ok) << w << " " << c << " " << tc;
          EXPECT_LE(root_misfit(melt, T, h2o, co2, s), 1e-8) << w << " " << c << " " << tc;
          if (w == 0) {
            EXPECT_EQ(s.fluid_h2o_mole_fraction, 0.0);
          }
          if (c == 0) {
            EXPECT_EQ(s.fluid_h2o_mole_fraction, 1.0);
          }
          const DissolvedResult d = model.dissolved_at_fluid(melt, s.pressure_Pa, T, s.fluid_h2o_mole_fraction);
          if (w == 0) {
            EXPECT_EQ(d.h2o_wt_fraction, 0.0);
          }
          if (c == 0) {
            EXPECT_EQ(d.co2_wt_fraction, 0.0);
          }
        }
}

// Below 950.66 degrees C the solubility of H2O in a pure-H2O fluid has a
// maximum (11.30 wt % at 1044 MPa at 700 degrees C, 17.23 wt % at 2258 MPa at
// 800 degrees C, Liu et al. 2005 as restated for the reference values): just
// below it the root is on the rising branch, just above it there is none, with
// or without CO2.  Near it with CO2 the root can lie above the pressure of the
// maximum (711.836 degrees C), or there can be none although the H2O alone
// saturates (700 degrees C, 2 ppm); a bracket that doubles past the maximum
// misses the root at 683.263 degrees C.  Above 950.66 degrees C any content
// saturates.
TEST(Liu2005, SaturationPressureNearTheMaximumOfTheH2OEquation) {
  const SolubilityModel& model = liu2005::model();
  struct Case {
    double T_C, h2o_wt, co2_ppm;
    Outcome outcome;
    double below_MPa;  // the root lies below this pressure (the maximum)
  };
  const Case cases[] = {
      {700, 11.29, 0, Outcome::ok, 1044.5},
      {700, 11.31, 0, Outcome::no_root, 0},
      {700, 11.31, 10, Outcome::no_root, 0},
      {800, 17.22, 0, Outcome::ok, 2258.5},
      {800, 17.24, 0, Outcome::no_root, 0},
      {700, 11.30, 2, Outcome::no_root, 0},
      {711.836, 11.507, 326.6, Outcome::ok, INFINITY},
      {683.263, 10.2651, 4.22588, Outcome::ok, INFINITY},
      {1000, 25.0, 0, Outcome::ok, INFINITY},
      {1000, 25.0, 100, Outcome::ok, INFINITY},
  };
  for (const Case& c : cases) {
    const double T = c.T_C + kZeroCelsiusK;
    const SaturationPressureResult s = model.saturation_pressure(kRhyolite, T, c.h2o_wt / 100, c.co2_ppm / 1e6);
    ASSERT_EQ(s.diagnostics.outcome, c.outcome) << c.T_C << " " << c.h2o_wt << " " << s.diagnostics.detail;
    if (c.outcome != Outcome::ok) continue;
    EXPECT_LT(s.pressure_Pa / 1e6, c.below_MPa) << c.T_C << " " << c.h2o_wt;
    EXPECT_LE(root_misfit(kRhyolite, T, c.h2o_wt / 100, c.co2_ppm / 1e6, s), 1e-8);
  }
}

// The edges of the dissolved contents: a pure fluid dissolves nothing of the
// other volatile, no pressure dissolves nothing; and the inputs refused.
TEST(Liu2005, DissolvedContentsAtTheEdges) {
  const SolubilityModel& model = liu2005::model();
  const double T = 1100.0;
  const DissolvedResult h2o_fluid = model.dissolved_at_fluid(kRhyolite, 100e6, T, 1.0);
  EXPECT_EQ(h2o_fluid.co2_wt_fraction, 0.0);
  EXPECT_GT(h2o_fluid.h2o_wt_fraction, 0.0);
  const DissolvedResult co2_fluid = model.dissolved_at_fluid(kRhyolite, 100e6, T, 0.0);
  EXPECT_EQ(co2_fluid.h2o_wt_fraction, 0.0);
  EXPECT_GT(co2_fluid.co2_wt_fraction, 0.0);
  const DissolvedResult none = model.dissolved_at_fluid(kRhyolite, 0.0, T, 0.5);
  EXPECT_EQ(none.diagnostics.outcome, Outcome::ok);
  EXPECT_EQ(none.h2o_wt_fraction, 0.0);
  EXPECT_EQ(none.co2_wt_fraction, 0.0);

  struct Bad {
    const char* what;
    double P, T, x;
  };
  const Bad bad[] = {{"negative pressure", -1.0, T, 0.5}, {"pressure not a number", NAN, T, 0.5},
                     {"x above 1", 1e8, T, 1.0000001},    {"x below 0", 1e8, T, -1e-9},
                     {"x not a number", 1e8, T, NAN},     {"temperature 0 K", 1e8, 0.0, 0.5}};
  for (const Bad& b : bad) {
    const DissolvedResult d = model.dissolved_at_fluid(kRhyolite, b.P, b.T, b.x);
    EXPECT_EQ(d.diagnostics.outcome, Outcome::invalid_input) << b.what;
    EXPECT_FALSE(d.diagnostics.detail.empty()) << b.what;
    EXPECT_TRUE(std::isnan(d.h2o_wt_fraction) && std::isnan(d.co2_wt_fraction)) << b.what;
  }
  MeltComposition negative = kRhyolite;
  negative.MgO = -0.1;
  EXPECT_EQ(model.dissolved_at_fluid(negative, 1e8, T, 0.5).diagnostics.outcome, Outcome::invalid_input);
  EXPECT_EQ(model.saturation_pressure(negative, T, 0.02, 1e-4).diagnostics.outcome, Outcome::invalid_input);
  EXPECT_EQ(model.saturation_state(negative, 1e8, T, 0.02, 1e-4).diagnostics.outcome, Outcome::invalid_input);
}

TEST(Liu2005, SaturationPressureRefusesNegativeContents) {
  const SolubilityModel& model = liu2005::model();
  struct Bad {
    double h2o, co2;
  };
  for (const Bad& b : {Bad{-0.01, 1e-4}, Bad{0.02, -1e-6}, Bad{-0.01, -1e-4}, Bad{NAN, 1e-4}, Bad{0.6, 0.5}}) {
    const SaturationPressureResult s = model.saturation_pressure(kRhyolite, 1100.0, b.h2o, b.co2);
    EXPECT_EQ(s.diagnostics.outcome, Outcome::invalid_input) << b.h2o << " " << b.co2;
    EXPECT_TRUE(std::isnan(s.pressure_Pa));
  }
}

// Calibration limits are inclusive, and each calculation warns about its own
// inputs and its result: a fixture at the limits and just past them.
TEST(Liu2005, CalibrationWarningsAtTheLimits) {
  const SolubilityModel& model = liu2005::model();
  const double T_in = 1200.0 + kZeroCelsiusK, T_out = 1200.5 + kZeroCelsiusK;
  EXPECT_TRUE(model.dissolved_at_fluid(kRhyolite, 500e6, T_in, 0.5).diagnostics.warnings.empty());
  EXPECT_TRUE(model.dissolved_at_fluid(kRhyolite, 0.0, 700.0 + kZeroCelsiusK, 0.5).diagnostics.warnings.empty());
  EXPECT_EQ(model.dissolved_at_fluid(kRhyolite, 500e6, T_out, 0.5).diagnostics.warnings,
            std::vector<std::string>{"temperature 1200.5 °C above the calibrated 700-1200 °C of liu-2005"});
  EXPECT_EQ(model.dissolved_at_fluid(kRhyolite, 500.0004e6, T_in, 0.5).diagnostics.warnings,
            std::vector<std::string>{"pressure 500.0004 MPa above the calibrated 0-500 MPa of liu-2005"});

  // One oxide at a time: at its limit no warning, past it one.
  struct Oxide {
    double MeltComposition::*member;
    const char* name;
    double inside, outside;
  };
  using M = MeltComposition;
  const Oxide oxides[] = {
      {&M::SiO2, "SiO2", 71.0, 70.99}, {&M::SiO2, "SiO2", 82.0, 82.01},   {&M::TiO2, "TiO2", 0.21, 0.22},
      {&M::FeO, "FeO", 1.5, 1.51},     {&M::Al2O3, "Al2O3", 11.5, 11.49}, {&M::Al2O3, "Al2O3", 14.2, 14.21},
      {&M::MgO, "MgO", 0.18, 0.19},    {&M::CaO, "CaO", 1.2, 1.21},       {&M::Na2O, "Na2O", 3.2, 3.19},
      {&M::Na2O, "Na2O", 4.9, 4.91},   {&M::K2O, "K2O", 3.4, 3.39},       {&M::K2O, "K2O", 6.0, 6.01}};
  for (const Oxide& o : oxides) {
    MeltComposition melt = kRhyolite;
    melt.*o.member = o.inside;
    EXPECT_TRUE(model.saturation_pressure(melt, 1100.0, 0.03, 5e-4).diagnostics.warnings.empty()) << o.name;
    melt.*o.member = o.outside;
    const std::vector<std::string> expected = {std::string(o.name)};
    EXPECT_EQ(warned(model.saturation_pressure(melt, 1100.0, 0.03, 5e-4).diagnostics), expected) << o.name;
    EXPECT_EQ(warned(model.dissolved_at_fluid(melt, 100e6, 1100.0, 0.5).diagnostics), expected) << o.name;
    EXPECT_EQ(warned(model.saturation_state(melt, 100e6, 1100.0, 0.03, 5e-4).diagnostics), expected) << o.name;
  }

  // A state warns about its own temperature and pressure, with or without
  // fluid, and not about the saturation pressure of its totals.
  EXPECT_EQ(warned(model.saturation_state(kRhyolite, 50e6, 650.0 + kZeroCelsiusK, 0.03, 5e-4).diagnostics),
            std::vector<std::string>{"temperature"});
  const StateResult deep = model.saturation_state(kRhyolite, 600e6, 1100.0, 0.03, 5e-4);
  EXPECT_EQ(deep.diagnostics.outcome, Outcome::undersaturated);
  EXPECT_EQ(deep.diagnostics.warnings,
            std::vector<std::string>{"pressure 600 MPa above the calibrated 0-500 MPa of liu-2005"});
  const StateResult rich = model.saturation_state(kRhyolite, 400e6, 1100.0, 0.09, 3e-3);
  EXPECT_EQ(rich.diagnostics.outcome, Outcome::ok);
  EXPECT_TRUE(rich.diagnostics.warnings.empty());
  EXPECT_FALSE(model.saturation_pressure(kRhyolite, 1100.0, 0.09, 3e-3).diagnostics.warnings.empty());
  // A saturation pressure that fails still warns about its inputs.
  const SaturationPressureResult none = model.saturation_pressure(kRhyolite, 650.0 + kZeroCelsiusK, 0.13, 0.0);
  EXPECT_EQ(none.diagnostics.outcome, Outcome::no_root);
  EXPECT_EQ(warned(none.diagnostics), std::vector<std::string>{"temperature"});
}

// A closed-system state with fluid is saturated at its own pressure: the
// saturation pressure of its dissolved contents is P, and its fluid the
// state's fluid.  Totals of either volatile alone have a pure fluid.
TEST(Liu2005, ClosedSystemStateIsSaturatedAtItsPressure) {
  const SolubilityModel& model = liu2005::model();
  struct Case {
    double W, C, P_MPa, T_C;
  };
  const Case cases[] = {{0.05, 1e-3, 150, 850},  {0.05, 1e-3, 20, 850}, {0.02, 2e-3, 300, 1000}, {0.06, 2e-5, 100, 750},
                        {0.001, 5e-4, 10, 1150}, {0.04, 0.0, 50, 900},  {0.0, 1e-3, 60, 900},    {0.07, 3e-4, 1, 800}};
  for (const Case& c : cases) {
    const double T = c.T_C + kZeroCelsiusK;
    const StateResult s = model.saturation_state(kRhyolite, c.P_MPa * 1e6, T, c.W, c.C);
    ASSERT_EQ(s.diagnostics.outcome, Outcome::ok) << c.W << " " << c.C << " " << c.P_MPa << s.diagnostics.detail;
    EXPECT_GT(s.fluid_wt_fraction, 0.0);
    EXPECT_TRUE(s.diagnostics.warnings.empty());
    const SaturationPressureResult back =
        model.saturation_pressure(kRhyolite, T, s.h2o_dissolved_wt_fraction, s.co2_dissolved_wt_fraction);
    ASSERT_EQ(back.diagnostics.outcome, Outcome::ok);
    EXPECT_NEAR(back.pressure_Pa / 1e6, c.P_MPa, 1e-6 * c.P_MPa) << c.W << " " << c.C << " " << c.P_MPa;
    EXPECT_NEAR(back.fluid_h2o_mole_fraction, s.fluid_h2o_mole_fraction, 1e-6) << c.W << " " << c.C << " " << c.P_MPa;
  }
  // Above the saturation pressure of the totals there is no fluid.
  const StateResult above = model.saturation_state(kRhyolite, 400e6, 850 + kZeroCelsiusK, 0.03, 5e-4);
  EXPECT_EQ(above.diagnostics.outcome, Outcome::undersaturated);
  EXPECT_EQ(above.fluid_wt_fraction, 0.0);
}

TEST(Liu2005, IsFoundByItsName) {
  ASSERT_EQ(find_model("liu-2005"), &liu2005::model());
  EXPECT_EQ(liu2005::model().name(), "liu-2005");
  EXPECT_TRUE(liu2005::model().gives_h2o() && liu2005::model().gives_co2());
}

}  // namespace
