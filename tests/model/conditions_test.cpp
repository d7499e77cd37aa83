// The three settings of the saturation conditions (conditions.hpp) are one
// pair of equations with their terms grouped differently: over a table of
// melts and fluids each setting gives the others' values to rounding, and
// the inverses give back the conditions.  A term lost or mistyped in one
// setting shows here as a disagreement, whatever the frozen outputs hold.
#include "kemtrav/model/conditions.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace kemtrav::model;

// Interaction sums (J/mol) of the size the oxide tables give, at P and T,
// dissolved mole fractions X1, X2, a fluid of CO2 mole fraction Xf with
// fugacity coefficients phi1, phi2, and standard-state terms g1, g2.
struct Case {
  double E1, E3, E4, E18;  // H2O, CO2 without its pressure part, CO2 volume, oxides
  double P, T;
  double X1, X2, Xf;
  double phi1, phi2, g1, g2;
};

constexpr double kR = 8.31451;
constexpr double kP0 = 101325.0;

constexpr Case kCases[] = {
    {-45000.0, -20000.0, 1500.0, -90000.0, 1e8, 1200.0, 0.1, 0.005, 0.2, 1.3, 1.9, 19.5, 22.0},
    {-30000.0, -35000.0, -800.0, -120000.0, 3e8, 1450.0, 0.2, 0.02, 0.6, 2.4, 3.8, 21.0, 23.5},
    {-60000.0, -5000.0, 3000.0, -40000.0, 2e6, 1000.0, 0.01, 1e-5, 0.05, 0.95, 1.02, 15.0, 18.0},
    {-52000.0, -18000.0, 0.0, -75000.0, kP0, 1300.0, 0.03, 0.001, 0.5, 1.0, 1.0, 17.0, 20.0},
};

constexpr double kRounding = 1e-10;  // the conditions are of order 10

TEST(SaturationConditions, TheThreeSettingsAgree) {
  for (const Case& c : kCases) {
    const double RT = kR * c.T;
    const double L = std::log(c.P / kP0);
    // Saturation-pressure setting.
    const ExcessTerms e = excess_terms(c.X1, c.X2, c.E1, c.E3, c.E18, RT);
    const double w = pressure_term(c.P, kP0, c.X1, c.X2, c.E4, RT);
    const double f1 = h2o_condition(c.phi1, c.P, c.Xf, c.X1, c.X2, e.h2o, w, c.g1);
    const double f2 = co2_condition(c.phi2, c.P, c.Xf, c.X2, e.co2, w, c.g2);
    // Closed-system setting: the pressure part in the CO2 sum.
    const ClosedSystemExcess x = closed_system_excess(c.X1, c.X2, c.E1, c.E3 + c.E4 * L, c.E18, RT);
    EXPECT_NEAR(x.r, 1.0 - c.X1 - c.X2, 1e-15);
    EXPECT_NEAR(x.e[0], h2o_excess_at_pressure(e.h2o, c.X2, w), kRounding) << "P = " << c.P;
    EXPECT_NEAR(x.e[1], co2_excess_at_pressure(e.co2, c.X2, w), kRounding) << "P = " << c.P;
    EXPECT_NEAR(closed_system_condition(1.0 - c.Xf, c.phi1, c.P, c.X1, x.e[0], c.g1), f1, kRounding) << "P = " << c.P;
    EXPECT_NEAR(closed_system_condition(c.Xf, c.phi2, c.P, c.X2, x.e[1], c.g2), f2, kRounding) << "P = " << c.P;
    // One-volatile closed system: no CO2 dissolved, a pure H2O fluid.
    const ClosedSystemExcess alone = closed_system_excess(c.X1, 0.0, c.E1, c.E3, c.E18, RT);
    EXPECT_NEAR(one_volatile_condition(c.phi1, c.P, c.X1, one_volatile_excess(c.E1, c.E18, RT), c.g1),
                closed_system_condition(1.0, c.phi1, c.P, c.X1, alone.e[0], c.g1), kRounding)
        << "P = " << c.P;
  }
}

TEST(SaturationConditions, InversesSolveTheConditions) {
  for (const Case& c : kCases) {
    const double RT = kR * c.T;
    const ExcessTerms e = excess_terms(c.X1, c.X2, c.E1, c.E3, c.E18, RT);
    const double w = pressure_term(c.P, kP0, c.X1, c.X2, c.E4, RT);
    // The fluid terms the contents hold satisfy the conditions: phi1 (1 - Xf)
    // taken as the held H2O term with Xf = 0, phi2 Xf as the CO2 term with Xf = 1.
    const double held1 = h2o_fugacity_held(c.P, c.X1, c.X2, e.h2o, w, c.g1);
    const double held2 = co2_fugacity_held(c.P, c.X2, e.co2, w, c.g2);
    EXPECT_NEAR(h2o_condition(held1, c.P, 0.0, c.X1, c.X2, e.h2o, w, c.g1), 0.0, kRounding) << "P = " << c.P;
    EXPECT_NEAR(co2_condition(held2, c.P, 1.0, c.X2, e.co2, w, c.g2), 0.0, kRounding) << "P = " << c.P;
    // The closed-system condition holds at m = a exp(-e).
    const ClosedSystemExcess x = closed_system_excess(c.X1, c.X2, c.E1, c.E3, c.E18, RT);
    const double a = closed_system_activity(1.0 - c.Xf, c.phi1, c.P, c.g1);
    EXPECT_NEAR(closed_system_condition(1.0 - c.Xf, c.phi1, c.P, a * std::exp(-x.e[0]), x.e[0], c.g1), 0.0, kRounding)
        << "P = " << c.P;
  }
}

}  // namespace
