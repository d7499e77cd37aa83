// Molar volumes of H2O, CO2 and H2O–CO2 fluids: the returned volume must
// satisfy the modified Redlich–Kwong equation of state, written out again here
// from its published coefficients and mixing rules.
#include "kemtrav/model/equation_of_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kemtrav/model/records.hpp"
#include "reference_fluid.hpp"

namespace {

using kemtrav::model::vm;
using kemtrav::model::Workspace;

using kemtrav_test::carbon_dioxide;
using kemtrav_test::geometric_mean;
using kemtrav_test::kR;
using kemtrav_test::water;
using Coefficients = kemtrav_test::PureCoefficients;

// Coefficients of a fluid with CO2 mole fraction X (k = 3), or a pure one.
Coefficients fluid(int k, double X, double T) {
  if (k == 1) return water(T);
  if (k == 2) return carbon_dioxide(T);
  const Coefficients w = water(T), c = carbon_dioxide(T);
  const double z1 = 1.0 - X, z2 = X;
  const auto mix = [&](double a11, double a22) {
    return z1 * z1 * a11 + 2.0 * z1 * z2 * geometric_mean(a11, a22) + z2 * z2 * a22;
  };
  return {z1 * w.b + z2 * c.b, mix(w.c, c.c), mix(w.d, c.d), mix(w.e, c.e)};
}

double pressure(const Coefficients& f, double T, double V) {
  const double y = f.b / (4.0 * V);
  const double a = f.c + f.d / V + f.e / (V * V);
  return kR * T * (1.0 + y + y * y - y * y * y) / (V * std::pow(1.0 - y, 3)) - a / (std::sqrt(T) * V * (V + f.b));
}

struct Fluid {
  int k;
  double X;
};

const std::vector<double> kPressures = {1e5, 1e6, 1e7, 1e8, 3e8, 1e9};              // Pa, 0.1 to 1000 MPa
const std::vector<double> kTemperatures = {900.0, 1100.0, 1300.0, 1450.0, 1600.0};  // K
const std::vector<Fluid> kFluids = {{1, 0.0}, {2, 0.0}, {3, 0.0}, {3, 0.3}, {3, 0.7}, {3, 1.0}};

// The volume is a root of the equation of state to within the search's volume
// tolerance: the pressure residual is bounded by the slope dP/dV times that
// tolerance (or a few units in the last place of V, whichever is larger),
// and the root lies on the mechanically stable branch (dP/dV < 0).
TEST(EquationOfState, VolumeZeroesThePressureResidual) {
  for (double P : kPressures) {
    for (double T : kTemperatures) {
      for (const Fluid& fl : kFluids) {
        Workspace ws;
        const double V = vm(P, T, fl.X, fl.k, ws);
        const Coefficients f = fluid(fl.k, fl.X, T);
        ASSERT_TRUE(std::isfinite(V) && V > f.b / 4.0) << "k = " << fl.k << ", X = " << fl.X << ", P = " << P;
        const double h = 1e-6 * V;
        const double slope = (pressure(f, T, V + h) - pressure(f, T, V - h)) / (2.0 * h);
        EXPECT_LT(slope, 0.0);
        const double ulp = std::nextafter(V, 2.0 * V) - V;
        const double tolerance = std::fabs(slope) * std::fmax(2e-16, 4.0 * ulp) + 1e-13 * P;
        EXPECT_LE(std::fabs(P - pressure(f, T, V)), tolerance)
            << "k = " << fl.k << ", X = " << fl.X << ", P = " << P << " Pa, T = " << T << " K, V = " << V;
        // The fluid's own y = b/(4V) is left behind, at a volume within the last bracket.
        EXPECT_NEAR(ws.vm1(19), f.b / (4.0 * V), 1e-9 * f.b / (4.0 * V));
      }
    }
  }
}

// Near atmospheric pressure, and down to 1 Pa, the lowest pressure of a
// closed-system calculation, the fluids are almost ideal gases.
TEST(EquationOfState, LowPressureVolumeIsNearlyIdeal) {
  for (double P : {1.0, 101325.0}) {
    for (double T : kTemperatures) {
      for (const Fluid& fl : kFluids) {
        Workspace ws;
        const double V = vm(P, T, fl.X, fl.k, ws);
        EXPECT_NEAR(P * V / (kR * T), 1.0, 5e-3)
            << "k = " << fl.k << ", X = " << fl.X << ", P = " << P << ", T = " << T;
      }
    }
  }
}

// The coefficients left for the fugacity routine: pure coefficients from their
// temperature formulas, cross coefficients as geometric means, and the
// fluid's mixed b, c, d, e.
TEST(EquationOfState, LeavesPureCrossAndMixedCoefficients) {
  for (double T : {900.0, 1250.0, 1500.0}) {
    for (double X : {0.0, 0.3, 0.7, 1.0}) {
      Workspace ws;
      vm(2e8, T, X, 3, ws);
      const Coefficients w = water(T), c = carbon_dioxide(T), m = fluid(3, X, T);
      // clang-format off
      const double expected[18] = {w.c,  geometric_mean(w.c, c.c), geometric_mean(w.c, c.c), c.c,
                                   w.d,  geometric_mean(w.d, c.d), geometric_mean(w.d, c.d), c.d,
                                   w.e,  geometric_mean(w.e, c.e), geometric_mean(w.e, c.e), c.e,
                                   w.b,  c.b,                      m.b,                      m.c,
                                   m.d,  m.e};
      // clang-format on
      for (int i = 1; i <= 18; ++i) {
        EXPECT_NEAR(ws.vm1(i), expected[i - 1], 1e-13 * std::fabs(expected[i - 1]))
            << "vm1(" << i << ") at T = " << T << ", X = " << X;
      }
    }
  }
}

// Without CO2 the mixture is pure water: the same coefficients exactly, and
// the same volume to within the search tolerance (only the starting volume
// of the search differs).
TEST(EquationOfState, MixtureWithoutCO2IsPureWater) {
  for (double P : kPressures) {
    for (double T : kTemperatures) {
      Workspace pure, mixed;
      const double v1 = vm(P, T, 0.0, 1, pure);
      const double v3 = vm(P, T, 0.0, 3, mixed);
      for (int i = 15; i <= 18; ++i) EXPECT_EQ(mixed.vm1(i), pure.vm1(i)) << "vm1(" << i << ")";
      const double ulp = std::nextafter(v1, 2.0 * v1) - v1;
      EXPECT_NEAR(v3, v1, std::fmax(2e-16, 4.0 * ulp)) << "P = " << P << " Pa, T = " << T << " K";
    }
  }
}

// d of CO2 is negative between about 1356 K and 5819 K, d of H2O positive
// between about 564 K and 1821 K: the cross coefficient d(1,2) vanishes where
// the signs differ and is the geometric mean elsewhere (including above
// 1821 K, where both are negative).
TEST(EquationOfState, CrossCoefficientOfDVanishesWhereTheSignsDiffer) {
  struct Case {
    double T;
    bool vanishes;
  };
  for (const Case c : {Case{900.0, false}, Case{1350.0, false}, Case{1360.0, true}, Case{1500.0, true},
                       Case{1815.0, true}, Case{1830.0, false}}) {
    Workspace ws;
    vm(1e8, c.T, 0.5, 3, ws);
    const double d1 = water(c.T).d, d2 = carbon_dioxide(c.T).d;
    ASSERT_EQ(d1 * d2 <= 0.0, c.vanishes) << "T = " << c.T;
    if (c.vanishes) {
      EXPECT_EQ(ws.vm1(6), 0.0) << "T = " << c.T;
      EXPECT_EQ(ws.vm1(7), 0.0) << "T = " << c.T;
    } else {
      EXPECT_NEAR(ws.vm1(7), std::sqrt(d1 * d2), 1e-13 * std::sqrt(d1 * d2)) << "T = " << c.T;
      EXPECT_EQ(ws.vm1(6), ws.vm1(7));
    }
  }
}

// A pressure that is not a number gives no sign change anywhere: the search
// gives up, says so in xvm and returns no volume.
TEST(EquationOfState, SearchWithoutRootGivesUp) {
  Workspace ws;
  EXPECT_TRUE(std::isnan(vm(std::numeric_limits<double>::quiet_NaN(), 1200.0, 0.0, 1, ws)));
  EXPECT_EQ(ws.xvm, 1);
}

}  // namespace
