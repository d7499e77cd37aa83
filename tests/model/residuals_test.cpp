// The two saturation residuals: for each volatile, ln(fugacity in the fluid)
// minus ln(mole fraction in the melt), its excess term and its standard-state
// term, in the closed-system and the saturation-pressure setting.
#include "kemtrav/model/residuals.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "kemtrav/model/equation_of_state.hpp"
#include "kemtrav/model/fugacity.hpp"
#include "kemtrav/model/records.hpp"

namespace {

using kemtrav::model::funcv;
using kemtrav::model::Workspace;

constexpr double kR = 8.31451;       // J/(mol K)
constexpr double kP0 = 101325.0;     // reference pressure, Pa
constexpr double kSmallest = 1e-16;  // floor of a mole fraction
constexpr double kBelowOne = 0.9999999999999999;
// Standard-state constants of the dissolution equilibria of H2O and CO2.
constexpr double kStandardH2O = 19.793478f;
constexpr double kStandardCO2 = 23.484474f;
// Dissolved-H2O molar volume polynomial a1..a10 (SI).
constexpr std::array<double, 10> kWaterVolume = {9.144e-6,   3.685e-9,  1.168e-11, -1.99e-15, 1.22e-16,
                                                 -1.945e-17, -1.58e-21, 4.68e-24,  1.144e-26, -3.96e-33};

// Fugacity coefficients and molar volume of an H2O–CO2 fluid, from a workspace
// of its own.
struct MixtureFluid {
  double phi1, phi2, volume;
};
MixtureFluid mixture(double P, double T, double x_co2) {
  Workspace ws;
  ws.xgas(13) = kR;
  double G[2], phi[2];
  kemtrav::model::fpt(P, T, x_co2, 3, G, phi, ws);
  return {phi[0], phi[1], ws.gasvol(1)};
}

// A melt at 100 MPa and 1200 K holding 20 mol % H2O and 2 mol % CO2 in all,
// with interaction energies of the size the oxide tables give.
class ResidualsClosedSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    ws.xgas(13) = kR;
    ws.funcvc.mode = 3;
    ws.funcvc(1) = -45000.0;   // H2O–melt, J/mol
    ws.funcvc(2) = -20000.0;   // CO2–melt with its pressure term, J/mol
    ws.funcvc(18) = -90000.0;  // melt–melt, J/mol
    ws.funcvc(5) = 0.2;
    ws.funcvc(6) = 0.02;
    ws.funcvc(9) = 19.5;
    ws.funcvc(10) = 22.0;
    ws.funcvc(15) = 1e8;
    ws.funcvc(16) = 1200.0;
  }

  // The residuals from the saturation conditions, at melt fractions m1, m2.
  std::array<double, 2> expected(double m1, double m2) const {
    const auto& fv = ws.funcvc;
    double s = ((1.0 - m2) * fv(5) - (1.0 - fv(6)) * m1) / (fv(6) - m2 + fv(5) - m1);
    s = std::fmin(std::fmax(s, kSmallest), kBelowOne);
    const double P = fv(15), T = fv(16), RT = kR * T;
    const MixtureFluid f = mixture(P, T, 1.0 - s);
    const double r = 1.0 - m1 - m2;
    const double excess1 = ((fv(1) * (1.0 - m1) - fv(2) * m2) * r - r * r * fv(18)) / RT;
    const double excess2 = ((fv(2) * (1.0 - m2) - fv(1) * m1) * r - r * r * fv(18)) / RT;
    return {std::log(s * f.phi1 * P / m1) - excess1 - fv(9), std::log((1.0 - s) * f.phi2 * P / m2) - excess2 - fv(10)};
  }

  std::array<double, 2> residuals(double x1, double x2) {
    double x[2] = {x1, x2};
    double f[2];
    funcv(2, x, f, ws);
    return {f[0], f[1]};
  }

  Workspace ws;
};

TEST_F(ResidualsClosedSystem, FollowTheSaturationConditions) {
  for (const auto& m : {std::array<double, 2>{0.05, 0.002}, {0.1, 0.005}, {0.15, 0.0001}}) {
    const auto f = residuals(m[0], m[1]);
    const auto e = expected(m[0], m[1]);
    EXPECT_NEAR(f[0], e[0], 1e-12) << "m = " << m[0] << ", " << m[1];
    EXPECT_NEAR(f[1], e[1], 1e-12) << "m = " << m[0] << ", " << m[1];
    // Fluid composition by mass balance, and the mixture's molar volume.
    const double s = ((1.0 - m[1]) * 0.2 - (1.0 - 0.02) * m[0]) / (0.02 - m[1] + 0.2 - m[0]);
    EXPECT_NEAR(ws.funcvc(11), s, 1e-15);
    EXPECT_EQ(ws.funcvc(12), 1.0 - ws.funcvc(11));
    EXPECT_EQ(ws.gasvol(1), mixture(1e8, 1200.0, ws.funcvc(12)).volume);
  }
}

// A melt fraction of zero or below is raised to 1e-16 in the caller's array
// before any logarithm is taken, and the residuals are those of the raised value.
TEST_F(ResidualsClosedSystem, NonPositiveUnknownIsRaisedInPlace) {
  struct Case {
    double x1, x2;
  };
  for (const Case c : {Case{0.05, -0.1}, Case{0.0, 0.003}, Case{-1.0, -1e-300}}) {
    double x[2] = {c.x1, c.x2};
    double f[2];
    funcv(2, x, f, ws);
    const double r1 = c.x1 <= 0.0 ? kSmallest : c.x1;
    const double r2 = c.x2 <= 0.0 ? kSmallest : c.x2;
    EXPECT_EQ(x[0], r1);
    EXPECT_EQ(x[1], r2);
    const auto g = residuals(r1, r2);
    EXPECT_EQ(f[0], g[0]);
    EXPECT_EQ(f[1], g[1]);
    EXPECT_TRUE(std::isfinite(f[0]) && std::isfinite(f[1]));
  }
}

// Totals and melt fractions whose mass balance puts the fluid outside
// (0, 1): the fluid fractions are clamped, never 0 or 1.
TEST_F(ResidualsClosedSystem, FluidFractionsStayInsideZeroAndOne) {
  struct Case {
    double X1, X2, m1, m2;
    double h2o;  // expected fluid H2O fraction
  };
  const double above_zero = 1.0 - kBelowOne;  // the CO2 fraction beside kBelowOne
  for (const Case c : {
           Case{0.01, 0.01, 0.02, 0.001, kBelowOne},   // s = 9.8
           Case{0.01, 0.01, 0.001, 0.02, kSmallest},   // s = -8.81
           Case{0.25, 0.125, 0.125, 0.25, kBelowOne},  // zero denominator, positive numerator
       }) {
    ws.funcvc(5) = c.X1;
    ws.funcvc(6) = c.X2;
    const auto f = residuals(c.m1, c.m2);
    EXPECT_EQ(ws.funcvc(11), c.h2o);
    EXPECT_EQ(ws.funcvc(12), c.h2o == kBelowOne ? above_zero : 1.0 - kSmallest);
    EXPECT_GT(ws.funcvc(12), 0.0);
    EXPECT_LT(ws.funcvc(12), 1.0);
    EXPECT_TRUE(std::isfinite(f[0]) && std::isfinite(f[1]));
  }
}

// With one unknown carried divided by s, the melt fraction in every formula is
// s times that unknown; the floor still acts on the unknown itself.
TEST_F(ResidualsClosedSystem, RescaledUnknownIsMultipliedBack) {
  const double s = 0.1;
  struct Case {
    int index;
    double x1, x2;
  };
  for (const Case c : {Case{2, 0.05, 0.05}, Case{2, 0.05, -0.1}, Case{1, 0.01, 0.003}}) {
    ws.scale.rescaled = 0;
    const double u1 = c.x1 <= 0.0 ? kSmallest : c.x1;
    const double u2 = c.x2 <= 0.0 ? kSmallest : c.x2;
    const auto unscaled = residuals(c.index == 1 ? s * u1 : u1, c.index == 2 ? s * u2 : u2);
    ws.scale.rescaled = 1;
    ws.scale.index = c.index;
    ws.scale(2) = s;
    double x[2] = {c.x1, c.x2};
    double f[2];
    funcv(2, x, f, ws);
    EXPECT_EQ(x[0], u1);
    EXPECT_EQ(x[1], u2);
    EXPECT_EQ(f[0], unscaled[0]) << "index " << c.index << ", x = " << c.x1 << ", " << c.x2;
    EXPECT_EQ(f[1], unscaled[1]) << "index " << c.index << ", x = " << c.x1 << ", " << c.x2;
  }
}

// Saturation pressure: a basaltic melt at 1400 K with 5 mol % H2O and
// 0.2 mol % CO2 dissolved; the unknowns are the fluid H2O fraction and the
// pressure over the scale.
class ResidualsSaturationPressure : public ::testing::Test {
 protected:
  void SetUp() override {
    ws.xgas(13) = kR;
    ws.funcvc.mode = 0;
    ws.funcvc(16) = T;
    ws.funcvc(19) = kP0;
    ws.funcvc(13) = -1.5;
    ws.funcvc(14) = 0.8;
    ws.funcvc(4) = -20000.0;  // coefficient of ln(P/P0) in the CO2 term, J/mol
    ws.kemtravc(1) = X1;
    ws.kemtravc(2) = X2;
    ws.scale(1) = kP0;
  }

  std::array<double, 2> residuals(double fluid_h2o, double scaled_pressure) {
    double x[2] = {fluid_h2o, scaled_pressure};
    double f[2];
    funcv(2, x, f, ws);
    return {f[0], f[1]};
  }

  const double T = 1400.0, X1 = 0.05, X2 = 0.002;
  Workspace ws;
};

TEST_F(ResidualsSaturationPressure, FollowTheSaturationConditions) {
  const double h2o = 0.7, P = 3.0 * kP0;
  const auto f = residuals(h2o, 3.0);
  const double RT = kR * T;
  const double mu1 = kemtrav::model::integral_term(kWaterVolume.data(), P, T, 1000.0) / RT + kStandardH2O;
  const double mu2 = kemtrav::model::integral_term(ws.xgas.at(1), P, T, 1400.0) / RT + kStandardCO2;
  EXPECT_NEAR(ws.funcvc(9), mu1, 1e-13 * mu1);
  EXPECT_NEAR(ws.funcvc(10), mu2, 1e-13 * mu2);
  const MixtureFluid fl = mixture(P, T, 1.0 - h2o);
  const double W = std::log(3.0) * (1.0 - X1 - X2) * -20000.0 / RT;
  EXPECT_NEAR(f[0], std::log(fl.phi1 * P * h2o / X1) - (-1.5 - X2 * W) - mu1, 1e-12);
  EXPECT_NEAR(f[1], std::log(fl.phi2 * P * (1.0 - h2o) / X2) - (0.8 + (1.0 - X2) * W) - mu2, 1e-12);
  // The mixture is evaluated last: its volume is left behind, beside the
  // dissolved-H2O volume at the trial pressure.
  EXPECT_EQ(ws.gasvol(1), fl.volume);
  EXPECT_NEAR(ws.gasvol(2), kemtrav::model::dissolved_volume(kWaterVolume.data(), P, T), 1e-20);
}

// At the reference pressure the CO2 pressure term vanishes, whatever its coefficient.
TEST_F(ResidualsSaturationPressure, PressureTermVanishesAtTheReferencePressure) {
  ws.funcvc(4) = 0.0;
  const auto without = residuals(0.6, 1.0);
  ws.funcvc(4) = -20000.0;
  const auto with = residuals(0.6, 1.0);
  EXPECT_EQ(with[0], without[0]);
  EXPECT_EQ(with[1], without[1]);

  // Away from it, the term shifts the residuals by X2 W and -(1 - X2) W.
  ws.funcvc(4) = 0.0;
  const auto without2 = residuals(0.6, 2.0);
  ws.funcvc(4) = -20000.0;
  const auto with2 = residuals(0.6, 2.0);
  const double W = std::log(2.0) * (1.0 - X1 - X2) * -20000.0 / (kR * T);
  EXPECT_NEAR(with2[0] - without2[0], X2 * W, 1e-12);
  EXPECT_NEAR(with2[1] - without2[1], -(1.0 - X2) * W, 1e-12);
}

}  // namespace
