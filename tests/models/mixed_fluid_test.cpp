// The mixed fluid of the water model of Moore et al. (1998) and the carbon
// fits of Allison et al. (2019) against the reference values (tests/models/
// reference/mixed-moore-allison.csv, computed by a public implementation's
// two-dimensional solve): saturation pressure and fluid of every branch,
// dissolved contents, the fluid of a closed system, the rows where the
// reference failed, and the warnings of both models; then what no table
// shows: round trips on melts where a two-dimensional solve stalls, and the
// names of every combination.
#include "kemtrav/models/mixed_fluid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "flagged_ranges.hpp"
#include "kemtrav/models/allison_2019.hpp"
#include "kemtrav/models/closed_system.hpp"
#include "kemtrav/models/moore_1998.hpp"
#include "kemtrav/models/registry.hpp"
#include "reference_table.hpp"

namespace {

using namespace kemtrav::models;
using kemtrav::test::ReferenceTable;

constexpr double kZeroCelsiusK = 273.15;

const ReferenceTable& reference() {
  static const ReferenceTable table(KEMTRAV_SOURCE_DIR_DEFAULT "/tests/models/reference/mixed-moore-allison.csv");
  return table;
}

double relative(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

const SolubilityModel& mixed(const kemtrav::test::ReferenceRow& row) {
  const std::string coeffs = row.text("coeffs");
  const std::string name = "moore-1998+allison-2019" + (coeffs == "vesuvius" ? std::string() : "/" + coeffs);
  const SolubilityModel* m = find_model(name);
  if (m == nullptr) throw std::runtime_error("no model " + name);
  return *m;
}

TEST(MixedFluidReference, HasEveryRow) { EXPECT_EQ(reference().size(), 51u); }

// The reference's solve stops at a relative change of 1.5e-8 in (P, X): the
// pressures and fluids agree to 1e-8 relative (1e-11 absolute for X).
TEST(MixedFluidReference, SaturationPressureAndFluid) {
  int checked = 0;
  for (const auto& row : reference().rows()) {
    if (row.text("calc") != "saturation" || row.text("status") != "ok") continue;
    const std::string id = row.text("case_id");
    const SaturationPressureResult s =
        mixed(row).saturation_pressure(kemtrav::test::melt_composition(row), row.number("T_C") + kZeroCelsiusK,
                                       row.number("H2O_wt") / 100, row.number("CO2_ppm") / 1e6);
    ASSERT_EQ(s.diagnostics.outcome, Outcome::ok) << id << " " << s.diagnostics.detail;
    EXPECT_LE(relative(s.pressure_Pa / 1e6, row.number("Psat_MPa")), 1e-8) << id;
    const double x = row.number("XH2O_fl_sat");
    EXPECT_LE(std::fabs(s.fluid_h2o_mole_fraction - x), 1e-8 * x + 1e-11) << id;
    EXPECT_EQ(kemtrav::test::warned_ranges(s.diagnostics.warnings), kemtrav::test::flagged_ranges(row.text("notes")))
        << id;
    ++checked;
  }
  EXPECT_EQ(checked, 28);
}

TEST(MixedFluidReference, DissolvedContents) {
  int checked = 0;
  for (const auto& row : reference().rows()) {
    if (row.text("calc") != "dissolved") continue;
    const std::string id = row.text("case_id");
    const DissolvedResult d =
        mixed(row).dissolved_at_fluid(kemtrav::test::melt_composition(row), row.number("P_MPa_in") * 1e6,
                                      row.number("T_C") + kZeroCelsiusK, row.number("XH2O_fl_in"));
    ASSERT_EQ(d.diagnostics.outcome, Outcome::ok) << id << " " << d.diagnostics.detail;
    for (const auto& [value, column, scale] :
         {std::tuple{d.h2o_wt_fraction, "H2O_liq_wt", 100.0}, std::tuple{d.co2_wt_fraction, "CO2_liq_ppm", 1e6}}) {
      const double expected = row.number(column);
      if (expected == 0.0)
        EXPECT_EQ(value, 0.0) << id << " " << column;
      else
        EXPECT_LE(relative(value * scale, expected), 1e-9) << id << " " << column;
    }
    EXPECT_EQ(kemtrav::test::warned_ranges(d.diagnostics.warnings), kemtrav::test::flagged_ranges(row.text("notes")))
        << id;
    ++checked;
  }
  EXPECT_EQ(checked, 13);
}

// The fluid of a closed system at P, from the system's totals.  Above the
// saturation pressure of the totals there is none; a one-volatile system
// has a pure fluid (the reference gives its water model's f / P and its
// carbon model's 1 / 0 instead).  With both volatiles the mass balance of
// melt and fluid is closed exactly by weight; the reference's takes the
// melt's H2O mole fraction proportional to its wt %, and its fluid differs
// from the exact one by up to 0.008 in X.
TEST(MixedFluidReference, FluidOfAClosedSystem) {
  int checked = 0;
  for (const auto& row : reference().rows()) {
    if (row.text("calc") != "eqfluid") continue;
    const std::string id = row.text("case_id");
    const double W = row.number("H2O_wt") / 100, C = row.number("CO2_ppm") / 1e6;
    const StateResult s = mixed(row).saturation_state(
        kemtrav::test::melt_composition(row), row.number("P_MPa_in") * 1e6, row.number("T_C") + kZeroCelsiusK, W, C);
    const double x_ref = row.number("XH2O_fl_eqfluid"), xco2_ref = row.number("XCO2_fl_eqfluid");
    ++checked;
    if (x_ref == 0.0 && xco2_ref == 0.0) {
      EXPECT_EQ(s.diagnostics.outcome, Outcome::undersaturated) << id;
      EXPECT_EQ(s.fluid_wt_fraction, 0.0) << id;
      continue;
    }
    ASSERT_EQ(s.diagnostics.outcome, Outcome::ok) << id << " " << s.diagnostics.detail;
    const double x = s.fluid_h2o_mole_fraction, phi = s.fluid_wt_fraction;
    if (W <= 0 || C <= 0) {
      EXPECT_EQ(x, W <= 0 ? 0.0 : 1.0) << id;
      continue;
    }
    const double y = fluid_h2o_weight_fraction(x);
    EXPECT_NEAR((1 - phi) * s.h2o_dissolved_wt_fraction + phi * y, W, 1e-14) << id;
    EXPECT_NEAR((1 - phi) * s.co2_dissolved_wt_fraction + phi * (1 - y), C, 1e-14) << id;
    EXPECT_NEAR(x, x_ref, 0.01) << id;
  }
  EXPECT_EQ(checked, 7);
}

// Where the reference failed: CO2 above what the Vesuvius fit dissolves
// beside 2 wt % H2O has no root (the reference returned its stalled
// iterate, 4669 MPa); no volatiles, no saturation pressure; 0.5 wt % H2O
// alone saturates at Moore's true root (the reference's secant gave NaN).
TEST(MixedFluidReference, DoesBetterWhereTheReferenceFailed) {
  struct Expected {
    const char* id;
    Outcome outcome;
    double P_MPa;
  };
  const Expected expected[] = {
      {"S24", Outcome::no_root, NAN}, {"S29", Outcome::undersaturated, NAN}, {"S30", Outcome::ok, 4.1126175}};
  int failed = 0;
  for (const auto& row : reference().rows()) {
    if (row.text("status") != "failed") continue;
    ++failed;
    const std::string id = row.text("case_id");
    const auto e =
        std::find_if(std::begin(expected), std::end(expected), [&](const Expected& x) { return id == x.id; });
    ASSERT_NE(e, std::end(expected)) << id;
    const SaturationPressureResult s =
        mixed(row).saturation_pressure(kemtrav::test::melt_composition(row), row.number("T_C") + kZeroCelsiusK,
                                       row.number("H2O_wt") / 100, row.number("CO2_ppm") / 1e6);
    EXPECT_EQ(s.diagnostics.outcome, e->outcome) << id << " " << s.diagnostics.detail;
    if (e->outcome == Outcome::ok) {
      EXPECT_LE(relative(s.pressure_Pa / 1e6, e->P_MPa), 5e-8) << id;
      EXPECT_EQ(s.fluid_h2o_mole_fraction, 1.0) << id;
    } else {
      EXPECT_TRUE(std::isnan(s.pressure_Pa)) << id;
      EXPECT_FALSE(s.diagnostics.detail.empty()) << id;
    }
  }
  EXPECT_EQ(failed, 3);
}

const MeltComposition kBasalt = {47.95, 1.67, 17.32, 2.0, 8.5, 0.17, 6.2, 10.93, 3.45, 1.99, 0.51, 0.0, 0.0};
const MeltComposition kAndesite = {59.5, 0.8, 17.0, 2.5, 3.9, 0.1, 3.3, 6.6, 3.8, 1.6, 0.2, 0.0, 0.0};

// Saturation pressure and fluid, then the dissolved contents there, give
// both volatiles back: traces of either volatile beside much of the other
// (where a two-dimensional solve stalls), the Saxena branch, every fit.
TEST(MixedFluid, SaturationPressureRoundTrips) {
  for (std::string_view fit : allison2019::names()) {
    const MixedFluid model(moore1998::model(), *allison2019::find(fit));
    for (const MeltComposition& melt : {kBasalt, kAndesite})
      for (double w : {0.01, 0.3, 3.0, 6.0})
        for (double ppm : {4.0, 22.0, 500.0, 3000.0, 10000.0})
          for (double tc : {1000.0, 1200.0}) {
            const double T = tc + kZeroCelsiusK, h2o = w / 100, co2 = ppm / 1e6;
            const SaturationPressureResult s = model.saturation_pressure(melt, T, h2o, co2);
            if (s.diagnostics.outcome == Outcome::no_root) continue;  // more CO2 than the fit dissolves
            ASSERT_EQ(s.diagnostics.outcome, Outcome::ok)
                << fit << " " << w << " " << ppm << " " << s.diagnostics.detail;
            const DissolvedResult d = model.dissolved_at_fluid(melt, s.pressure_Pa, T, s.fluid_h2o_mole_fraction);
            EXPECT_LE(relative(d.h2o_wt_fraction, h2o), 1e-12) << fit << " " << w << " " << ppm << " " << tc;
            EXPECT_LE(relative(d.co2_wt_fraction, co2), 1e-10) << fit << " " << w << " " << ppm << " " << tc;
            EXPECT_GT(s.fluid_h2o_mole_fraction, 0.0);
            EXPECT_LT(s.fluid_h2o_mole_fraction, 1.0);
          }
  }
}

// Every water model with every carbon fit, by name; the single-volatile
// branches are those models' own answers.
TEST(MixedFluid, NamesEveryCombination) {
  const std::vector<std::string_view> names = model_names();
  for (std::string_view fit : allison2019::names()) {
    const std::string name = "moore-1998+" + std::string(fit);
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    const SolubilityModel* m = find_model(name);
    ASSERT_NE(m, nullptr) << name;
    EXPECT_EQ(m->name(), name);
    const double T = 1200 + kZeroCelsiusK;
    EXPECT_EQ(m->saturation_pressure(kBasalt, T, 0.0, 0.002).pressure_Pa,
              find_model(fit)->saturation_pressure(kBasalt, T, 0.0, 0.002).pressure_Pa);
    EXPECT_EQ(m->saturation_pressure(kBasalt, T, 0.02, 0.0).pressure_Pa,
              moore1998::model().saturation_pressure(kBasalt, T, 0.02, 0.0).pressure_Pa);
  }
  const std::vector<std::string_view> all = model_names_of_all();
  EXPECT_NE(std::find(all.begin(), all.end(), "moore-1998+allison-2019"), all.end());
  EXPECT_EQ(std::find(all.begin(), all.end(), "moore-1998+allison-2019/etna"), all.end());
  EXPECT_EQ(find_model("moore-1998+nothing"), nullptr);
}

// The volatiles of Dixon (1997) as models of one volatile, put together
// again as a mixed fluid, give Dixon (1997) back: its own solve and the
// nested one agree on saturation pressure and fluid, and each half alone is
// its one-volatile branch.  (A fault in the mixed fluid's coupling, X
// against 1 - X, or in a half's choice of volatile shows here.)
TEST(MixedFluid, DixonHalvesGiveDixonBack) {
  const SolubilityModel& dixon = *find_model("dixon-1997");
  const SolubilityModel* mixed = find_model("dixon-1997/h2o+dixon-1997/co2");
  const SolubilityModel* water = find_model("dixon-1997/h2o");
  const SolubilityModel* carbon = find_model("dixon-1997/co2");
  ASSERT_TRUE(mixed != nullptr && water != nullptr && carbon != nullptr);
  EXPECT_TRUE(water->gives_h2o() && !water->gives_co2() && carbon->gives_co2() && !carbon->gives_h2o());
  const MeltComposition morb = {49.5, 1.5, 15.5, 1.2, 8.5, 0.17, 8.0, 11.5, 2.6, 0.2, 0.15, 0.0, 0.0};
  for (const MeltComposition& melt : {kBasalt, morb})
    for (double w : {0.0, 0.002, 0.01, 0.03, 0.05})
      for (double ppm : {0.0, 30.0, 500.0, 3000.0})
        for (double tc : {1100.0, 1250.0}) {
          if (w == 0 && ppm == 0) continue;
          const double T = tc + kZeroCelsiusK, h2o = w, co2 = ppm / 1e6;
          const SaturationPressureResult d = dixon.saturation_pressure(melt, T, h2o, co2);
          const SaturationPressureResult m = mixed->saturation_pressure(melt, T, h2o, co2);
          ASSERT_EQ(d.diagnostics.outcome, Outcome::ok) << w << " " << ppm;
          ASSERT_EQ(m.diagnostics.outcome, Outcome::ok) << w << " " << ppm << " " << m.diagnostics.detail;
          EXPECT_LE(relative(m.pressure_Pa, d.pressure_Pa), 1e-8) << w << " " << ppm << " " << tc;
          EXPECT_LE(std::fabs(m.fluid_h2o_mole_fraction - d.fluid_h2o_mole_fraction), 1e-8) << w << " " << ppm;
          EXPECT_EQ(m.diagnostics.warnings, d.diagnostics.warnings) << w << " " << ppm;
          if (ppm == 0) {
            EXPECT_LE(relative(water->saturation_pressure(melt, T, h2o, 0).pressure_Pa, d.pressure_Pa), 1e-8) << w;
          }
          if (w == 0) {
            EXPECT_LE(relative(carbon->saturation_pressure(melt, T, 0, co2).pressure_Pa, d.pressure_Pa), 1e-8) << ppm;
          }
        }
  // Alone, a half leaves the other volatile out and says so.
  const SaturationPressureResult alone = water->saturation_pressure(kBasalt, 1473.15, 0.02, 0.001);
  EXPECT_EQ(alone.diagnostics.notices,
            std::vector<std::string>{"CO2 1000 ppm left out: dixon-1997/h2o is a model of H2O alone"});
  EXPECT_TRUE(std::isnan(water->dissolved_at_fluid(kBasalt, 1e8, 1473.15, 0.5).co2_wt_fraction));
}

}  // namespace
