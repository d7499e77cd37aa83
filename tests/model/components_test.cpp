#include "kemtrav/model/components.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kemtrav/model/records.hpp"

namespace kemtrav::model {
namespace {

// Basis factors: one eighth of the oxygens of each component's melt unit.
constexpr Composition kBasis = {1, 1, 0.25, 0.25, 0.375, 0.375, 0.25, 0.25, 0.25, 0.25, 0.375, 0.375};

// Weight fractions H2O, CO2, SiO2, TiO2, Al2O3, Fe2O3, FeO, MnO, MgO, CaO, Na2O, K2O.
constexpr Composition kBasalt = {0.03, 0.005, 0.495, 0.018, 0.16, 0.02, 0.082, 0.0017, 0.07, 0.105, 0.03, 0.01};
constexpr Composition kRhyolite = {0.06, 0.0002, 0.765, 0.001, 0.125, 0.003, 0.006, 0.0005, 0.001, 0.006, 0.04, 0.048};
constexpr Composition kAndesite = {0.04, 0.001, 0.60, 0.008, 0.17, 0.02, 0.045, 0.001, 0.035, 0.065, 0.035, 0.015};
constexpr Composition kPhonolite = {0.05, 0.0, 0.56, 0.003, 0.20, 0.02, 0.02, 0.002, 0.005, 0.02, 0.09, 0.06};

// The conversion record as the saturation entry prepares it.
Elements<36> prepared_compc() {
  Elements<36> c = Workspace::initial_compc();
  for (int i = 1; i <= kComponents; ++i) c(12 + i) = kBasis[i - 1];
  return c;
}

double oxide_sum(const Composition& c) {
  double s = 0;
  for (int i = 2; i < kComponents; ++i) s += c[i];
  return s;
}

TEST(Components, ZeroVolatilesGiveOxideFractionsSummingToOne) {
  Elements<36> compc = prepared_compc();
  Composition w = kBasalt;
  w[0] = 0;
  w[1] = 0;
  Composition x{};
  comp(w, x, compc);
  EXPECT_EQ(x[0], 0.0);
  EXPECT_EQ(x[1], 0.0);
  EXPECT_NEAR(oxide_sum(w), 1.0, 1e-15);
  EXPECT_NEAR(oxide_sum(x), 1.0, 1e-15);
  for (int i = 2; i < kComponents; ++i) EXPECT_GT(x[i], 0.0) << i;
}

// Forward and inverse conversion return the dissolved H2O and CO2.
TEST(Components, RoundTripReturnsVolatileWeightFractions) {
  const Composition melts[] = {kBasalt, kRhyolite, kAndesite, kPhonolite};
  for (const Composition& melt : melts) {
    SCOPED_TRACE(melt[2]);
    Elements<36> compc = prepared_compc();
    Composition w = melt;
    Composition x{};
    comp(w, x, compc);
    Composition back = x;
    const DissolvedWeights d = inverse_comp(back, compc);
    EXPECT_NEAR(d.h2o, melt[0], 2e-15 * melt[0]);
    EXPECT_NEAR(d.co2, melt[1], 2e-15 * melt[1]);
    // The oxide fractions have become fractions of the whole.
    const double m = 1 - x[0] - x[1];
    for (int i = 2; i < kComponents; ++i) EXPECT_NEAR(back[i], m * x[i], 1e-16) << i;
  }
}

// Oxides that do not fill 1 - w(1) - w(2) are rescaled in proportion; the
// volatiles are left exactly as they were, and the mole fractions are those
// of the properly normalised melt.
TEST(Components, OxidesRescaledToFillWhatVolatilesLeave) {
  Composition reference = kBasalt;
  Composition xref{};
  Elements<36> compc = prepared_compc();
  comp(reference, xref, compc);

  Composition w = kBasalt;
  for (int i = 2; i < kComponents; ++i) w[i] *= 0.5;
  const double s = oxide_sum(w);
  Composition x{};
  comp(w, x, compc);
  EXPECT_EQ(w[0], kBasalt[0]);
  EXPECT_EQ(w[1], kBasalt[1]);
  EXPECT_NEAR(oxide_sum(w), 1 - kBasalt[0] - kBasalt[1], 1e-15);
  for (int i = 2; i < kComponents; ++i) {
    EXPECT_NEAR(w[i], (1 - kBasalt[0] - kBasalt[1]) * 0.5 * kBasalt[i] / s, 1e-16) << i;
    EXPECT_NEAR(x[i], xref[i], 1e-15) << i;
  }
  EXPECT_NEAR(x[0], xref[0], 1e-16);
  EXPECT_NEAR(x[1], xref[1], 1e-16);
}

// Oxides in whole numbers scaled by a power of two (the same proportions,
// exactly) to where their sum overflows or to subnormal numbers give the
// mole fractions of the whole numbers bit for bit.
TEST(Components, HugeAndTinyOxidesAreTheSameProportions) {
  constexpr Composition kWhole = {0.03, 0.005, 50, 2, 15, 1, 8, 0, 8, 12, 3, 1};
  Composition wref = kWhole;
  Composition xref{};
  Elements<36> compc = prepared_compc();
  comp(wref, xref, compc);
  for (const int e : {1018, -1060, -1074}) {
    SCOPED_TRACE(e);
    Composition w = kWhole;
    for (int i = 2; i < kComponents; ++i) w[i] = std::ldexp(w[i], e);
    Composition x{};
    comp(w, x, compc);
    for (int i = 0; i < kComponents; ++i) {
      EXPECT_EQ(w[i], wref[i]) << i;
      EXPECT_EQ(x[i], xref[i]) << i;
    }
  }
}

// H2O, CO2, SiO2, CaO and Na2O: the amounts per gram, the silica given to CaO
// (half a SiO2) and Na2O (one), the basis factors and the normalisation,
// worked out term by term.
TEST(Components, SimpleMeltByHand) {
  Elements<36> compc = prepared_compc();
  Composition w{};
  w[0] = 0.03;   // H2O
  w[1] = 0.01;   // CO2
  w[2] = 0.60;   // SiO2
  w[9] = 0.16;   // CaO
  w[10] = 0.20;  // Na2O
  Composition x{};
  comp(w, x, compc);

  const double n_h2o = 0.03 / static_cast<double>(18.02f);
  const double n_co2 = 0.01 / static_cast<double>(44.01f);
  const double n_cao = 0.16 / static_cast<double>(56.079f);
  const double n_na2o = 0.20 / static_cast<double>(61.979f);
  const double n_sio2 = 0.60 / static_cast<double>(60.085f) - 0.5 * n_cao - n_na2o;
  const double y_h2o = n_h2o;
  const double y_co2 = n_co2;
  const double y_sio2 = 0.25 * n_sio2;
  const double y_cao = 0.25 * n_cao;
  const double y_na2o = 0.375 * n_na2o;
  const double total = y_h2o + y_co2 + y_sio2 + y_cao + y_na2o;
  const double x_h2o = y_h2o / total;
  const double x_co2 = y_co2 / total;
  const double melt = 1 - x_h2o - x_co2;

  const double rel = 1e-14;
  EXPECT_NEAR(x[0], x_h2o, rel * x_h2o);
  EXPECT_NEAR(x[1], x_co2, rel * x_co2);
  EXPECT_NEAR(x[2], y_sio2 / total / melt, rel);
  EXPECT_NEAR(x[9], y_cao / total / melt, rel);
  EXPECT_NEAR(x[10], y_na2o / total / melt, rel);
  for (int i : {3, 4, 5, 6, 7, 8, 11}) EXPECT_EQ(x[i], 0.0) << i;
  EXPECT_NEAR(compc(27), n_sio2, rel * n_sio2);
  EXPECT_NEAR(compc(34), n_cao, rel * n_cao);
  EXPECT_NEAR(compc(35), n_na2o, rel * n_na2o);
  EXPECT_NEAR(compc(25), n_h2o, rel * n_h2o);
}

// Too little silica for what Na2O takes: the SiO2 amount and mole
// fraction come out negative and are kept.
TEST(Components, SilicaDeficitGivesNegativeSilicaFraction) {
  Elements<36> compc = prepared_compc();
  Composition w{};
  w[2] = 0.1;   // SiO2
  w[10] = 0.9;  // Na2O
  Composition x{};
  comp(w, x, compc);
  const double n_na2o = 0.9 / static_cast<double>(61.979f);
  const double n_sio2 = 0.1 / static_cast<double>(60.085f) - n_na2o;
  const double total = 0.25 * n_sio2 + 0.375 * n_na2o;
  ASSERT_LT(n_sio2, 0.0);
  EXPECT_LT(compc(27), 0.0);
  EXPECT_LT(x[2], 0.0);
  EXPECT_NEAR(x[2], 0.25 * n_sio2 / total, 1e-14);
  EXPECT_NEAR(x[10], 0.375 * n_na2o / total, 1e-14);
  EXPECT_NEAR(x[2] + x[10], 1.0, 1e-15);
}

}  // namespace
}  // namespace kemtrav::model
