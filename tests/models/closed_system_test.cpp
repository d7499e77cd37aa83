// The closed-system state built on a model's saturation pressure and
// dissolved contents, checked on a model with Henry's-law solubilities whose
// mass balance has a closed-form answer.
#include "kemtrav/models/closed_system.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace kemtrav::models;

// h = kh * x * P and c = kc * (1 - x) * P (weight fractions, P in Pa): the
// saturation pressure of (h, c) is h / kh + c / kc, with x = (h / kh) / P.
class HenryModel : public SolubilityModel {
 public:
  static constexpr double kh = 2e-10;  // per Pa
  static constexpr double kc = 5e-12;
  std::string_view name() const override { return "henry"; }
  SaturationPressureResult saturation_pressure(const MeltComposition&, double, double h, double c) const override {
    SaturationPressureResult r;
    if (h <= 0 && c <= 0) {
      r.diagnostics.outcome = Outcome::undersaturated;
      return r;
    }
    r.pressure_Pa = h / kh + c / kc;
    r.fluid_h2o_mole_fraction = (h / kh) / r.pressure_Pa;
    r.diagnostics.warnings = {"saturation pressure warns"};
    return r;
  }
  DissolvedResult dissolved_at_fluid(const MeltComposition&, double P, double, double x) const override {
    DissolvedResult r;
    r.h2o_wt_fraction = kh * x * P;
    r.co2_wt_fraction = kc * (1 - x) * P;
    if (P > 80e6) r.diagnostics.warnings = {"pressure above 80 MPa"};
    return r;
  }
  StateResult saturation_state(const MeltComposition& m, double P, double T, double W, double C) const override {
    return closed_system_state(*this, m, P, T, W, C);
  }
};

// The state satisfies both mass balances and its dissolved contents are
// those of the model at its own fluid: so it is saturated at its pressure.
TEST(ClosedSystemState, ClosesTheMassBalanceOfBothVolatiles) {
  const HenryModel model;
  const MeltComposition melt;
  struct Case {
    double W, C, P;
  };
  const Case cases[] = {{0.03, 0.001, 100e6}, {0.03, 0.001, 20e6}, {0.001, 0.002, 50e6}, {0.06, 1e-5, 1e6}};
  for (const Case& c : cases) {
    const StateResult s = model.saturation_state(melt, c.P, 1400, c.W, c.C);
    ASSERT_EQ(s.diagnostics.outcome, Outcome::ok) << c.P;
    const double x = s.fluid_h2o_mole_fraction, phi = s.fluid_wt_fraction;
    const double y = fluid_h2o_weight_fraction(x);
    EXPECT_GT(phi, 0.0);
    EXPECT_NEAR((1 - phi) * s.h2o_dissolved_wt_fraction + phi * y, c.W, 1e-13);
    EXPECT_NEAR((1 - phi) * s.co2_dissolved_wt_fraction + phi * (1 - y), c.C, 1e-13);
    EXPECT_NEAR(s.h2o_dissolved_wt_fraction, HenryModel::kh * x * c.P, 1e-15);
    EXPECT_NEAR(s.co2_dissolved_wt_fraction, HenryModel::kc * (1 - x) * c.P, 1e-15);
    // A state warns as the model does at its own pressure, not at the
    // saturation pressure of its totals.
    EXPECT_EQ(s.diagnostics.warnings,
              c.P > 80e6 ? std::vector<std::string>{"pressure above 80 MPa"} : std::vector<std::string>{});
  }
}

TEST(ClosedSystemState, HasNoFluidAtOrAboveTheSaturationPressure) {
  const HenryModel model;
  const double W = 0.02, C = 0.0005;
  const double ps = W / HenryModel::kh + C / HenryModel::kc;
  for (double P : {ps, ps * 1.01, ps * 10}) {
    const StateResult s = model.saturation_state({}, P, 1400, W, C);
    EXPECT_EQ(s.diagnostics.outcome, Outcome::undersaturated);
    EXPECT_EQ(s.h2o_dissolved_wt_fraction, W);
    EXPECT_EQ(s.co2_dissolved_wt_fraction, C);
    EXPECT_EQ(s.fluid_wt_fraction, 0.0);
    EXPECT_EQ(s.diagnostics.warnings.size(), P > 80e6 ? 1u : 0u);
  }
  const StateResult below = model.saturation_state({}, ps * 0.999, 1400, W, C);
  EXPECT_EQ(below.diagnostics.outcome, Outcome::ok);
  EXPECT_GT(below.fluid_wt_fraction, 0.0);
}

// One volatile: a pure fluid, and the dissolved content its solubility.
TEST(ClosedSystemState, OneVolatileGivesAPureFluid) {
  const HenryModel model;
  const StateResult water = model.saturation_state({}, 50e6, 1400, 0.03, 0.0);
  ASSERT_EQ(water.diagnostics.outcome, Outcome::ok);
  EXPECT_EQ(water.fluid_h2o_mole_fraction, 1.0);
  EXPECT_DOUBLE_EQ(water.h2o_dissolved_wt_fraction, HenryModel::kh * 50e6);
  EXPECT_DOUBLE_EQ(water.fluid_wt_fraction, (0.03 - 0.01) / (1 - 0.01));
  const StateResult carbon = model.saturation_state({}, 50e6, 1400, 0.0, 0.001);
  ASSERT_EQ(carbon.diagnostics.outcome, Outcome::ok);
  EXPECT_EQ(carbon.fluid_h2o_mole_fraction, 0.0);
  EXPECT_EQ(carbon.h2o_dissolved_wt_fraction, 0.0);
  EXPECT_DOUBLE_EQ(carbon.co2_dissolved_wt_fraction, HenryModel::kc * 50e6);
}

TEST(ClosedSystemState, RefusesArgumentsOutsideTheirRange) {
  const HenryModel model;
  const double nan = std::nan("");
  struct Case {
    double P, T, W, C;
  };
  const Case cases[] = {{0, 1400, 0.01, 0},    {nan, 1400, 0.01, 0},  {1e6, -1, 0.01, 0},
                        {1e6, 1400, -0.01, 0}, {1e6, 1400, 0.6, 0.5}, {1e6, 1400, 0.01, nan}};
  for (const Case& c : cases)
    EXPECT_EQ(model.saturation_state({}, c.P, c.T, c.W, c.C).diagnostics.outcome, Outcome::invalid_input);
  EXPECT_EQ(model.saturation_state({}, 1e6, 1400, 0, 0).diagnostics.outcome, Outcome::undersaturated);
}

}  // namespace
