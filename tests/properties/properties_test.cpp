/*
 * Checks the density, melt viscosity and suspension viscosity functions against balances
 * recomputed in the tests, limiting cases and stored numbers. The density tests start from one
 * hydrous basalt and change an input or two at a time. They pass the dissolved contents in an
 * array that densities may overwrite, so the array is set afresh before each call. The melt
 * viscosity tests invert the temperature law to get at its two composition-dependent constants,
 * then probe where the law breaks down. The suspension tests switch crystals and bubbles on
 * separately, since bubbles act on the viscosity that crystals have already raised.
 */
#include "kemtrav/properties/properties.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>
#include <string>

namespace kemtrav::properties {
namespace {

using Oxides = std::array<double, 10>;

// Weight percent, SiO2 TiO2 Al2O3 Fe2O3 FeO MnO MgO CaO Na2O K2O.
constexpr Oxides kBasalt = {49.5, 1.8, 16.0, 2.0, 8.2, 0.17, 7.0, 10.5, 3.0, 1.0};
constexpr Oxides kRhyolite = {76.5, 0.1, 12.5, 0.3, 0.6, 0.05, 0.1, 0.6, 4.0, 4.8};
// Sums to 1 and not to about 100 like the other melts; this works because the functions depend on
// the proportions of the oxides, which the common-scale tests check.
constexpr Oxides kSilica = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Temperature is in K, the H2O and CO2 totals are weight fractions, and the two volumes are molar,
// in m3/mol. The crystal fields are left to the value initialization, so the melt has no crystals
// until a test sets them.
PropertyInputs hydrous_basalt() {
  PropertyInputs in{};
  in.t = 1473.0;
  in.oxides = kBasalt;
  in.wtot_h2o = 0.04;
  in.wtot_co2 = 0.001;
  in.fluid_h2o_x = 0.8;
  in.fluid_co2_x = 0.2;
  in.fluid_volume = 4.2e-5;
  in.water_volume = 2.4e-5;
  return in;
}

// The first two entries are the dissolved H2O and CO2 as weight fractions of the melt; they are
// the ones the balances below use and the ones densities may reset to the totals.
constexpr std::array<double, 4> kBasaltResult = {0.03, 0.0003, 0.0097, 0.0007};

// ---------------------------------------------------------------------------

TEST(Densities, HydrousBasaltFollowsMassAndVolumeBalance) {
  const PropertyInputs in = hydrous_basalt();
  std::array<double, 4> res = kBasaltResult;
  const Densities d = densities(in, res);

  // Mass balance of the volatiles: fluid plus what the remaining melt holds.
  EXPECT_NEAR(d.wg + (1 - d.wg) * (res[0] + res[1]), in.wtot_h2o + in.wtot_co2, 1e-15);
  // The balance solved for the fluid fraction: 0.041 in total less 0.0303 dissolved gives 0.0107,
  // and divided by the melt's volatile-free share 0.9697 this is wg = 0.01103.
  EXPECT_NEAR(d.wg, (0.041 - 0.0303) / (1 - 0.0303), 1e-15);
  EXPECT_EQ(res, kBasaltResult);  // fluid present: dissolved contents kept

  // Fluid: mean molar mass over molar volume.
  const double rhogas = (0.01802 * 0.8 + 0.04401 * 0.2) / 4.2e-5;
  // The molar masses and partial volumes behind these results carry single precision, about 6e-8
  // relative, so comparisons with double constants allow 1e-7 to 1e-6. Checks among returned
  // values can be far tighter.
  EXPECT_NEAR(d.rhogas / rhogas, 1, 1e-7);

  // Anhydrous melt per 100 g: mass over the sum of partial molar volumes at t.
  const Oxides molar_mass = {60.085, 79.899, 101.96, 159.69, 71.846, 70.937, 40.304, 56.079, 61.979, 94.195};  // g/mol
  // The zero for MnO means that it adds mass and moles but no volume, so it raises the density
  // slightly.
  const Oxides v1673 = {26.9, 23.16, 37.11, 42.13, 13.65, 0, 11.45, 16.57, 28.78, 45.84};  // cm3/mol
  const Oxides dvdt = {0, 7.24, 2.62, 9.09, 2.92, 0, 2.62, 2.92, 7.41, 11.91};             // 1e-3 cm3/mol/K
  double mass = 0, moles = 0, volume = 0;
  for (int i = 0; i < 10; ++i) {
    const double n = kBasalt[i] / molar_mass[i];
    mass += kBasalt[i];
    moles += n;
    // At 1473 K the thermal term is negative: TiO2 shrinks from 23.16 to 23.16 - 0.00724 * 200 =
    // 21.712 cm3/mol.
    volume += n * (v1673[i] + 1e-3 * dvdt[i] * (in.t - 1673));
  }
  const double rhodry = 1000 * mass / volume;
  EXPECT_NEAR(d.rhodry / rhodry, 1, 1e-6);
  EXPECT_NEAR(d.mmelt / (1e-3 * mass / moles), 1, 1e-6);
  EXPECT_NEAR(d.vmelt / (1e-6 * volume / moles), 1, 1e-6);
  double xsum = 0;
  for (double x : d.xox) xsum += x;
  EXPECT_NEAR(xsum, 1, 1e-15);
  EXPECT_NEAR(d.xox[0] / (kBasalt[0] / molar_mass[0] / moles), 1, 1e-6);

  // Hydrous melt: dissolved water and anhydrous melt add their volumes.
  const double rhowat = 0.01802 / 2.4e-5;
  EXPECT_NEAR(d.rhowat / rhowat, 1, 1e-7);
  // Specific volumes are weighted by mass. The dissolved CO2 (0.0003) has no term of its own and
  // counts as part of the 0.97 of anhydrous melt.
  const double rhomelt = 1 / (0.03 / rhowat + 0.97 / rhodry);
  EXPECT_NEAR(d.rhomelt / rhomelt, 1, 1e-6);

  // Melt plus fluid: volume fraction of fluid, density as mass over volume.
  const double gas_volume = d.wg / rhogas;
  const double melt_volume = (1 - d.wg) / rhomelt;
  const double vgas = gas_volume / (gas_volume + melt_volume);
  EXPECT_NEAR(d.vgas / vgas, 1, 1e-6);
  EXPECT_NEAR(d.rhomix / (1 / (gas_volume + melt_volume)), 1, 1e-6);
  // Built from the returned values alone, so no constant's precision enters and the two forms of
  // the mixture density must agree almost to rounding.
  EXPECT_NEAR(d.rhomix / (d.vgas * d.rhogas + (1 - d.vgas) * d.rhomelt), 1, 1e-14);

  // No crystals.
  EXPECT_EQ(d.wgtot, d.wg);
  EXPECT_DOUBLE_EQ(d.vbub, d.vgas);
  EXPECT_EQ(d.vcry, 0.0);
}

TEST(Densities, CrystalsTakeTheirShareOfMassAndVolume) {
  PropertyInputs in = hydrous_basalt();
  std::array<double, 4> res = kBasaltResult;
  const Densities no_crystals = densities(in, res);
  in.xcry = 0.2;
  in.rhocry = 3000.0;
  // densities takes the array by reference and may reset it, so the second call must not depend on
  // what the first one left there.
  res = kBasaltResult;
  const Densities d = densities(in, res);

  // Masses per unit mass of melt plus fluid.
  const double fluid = d.wg;
  const double melt = 1 - d.wg;
  // xcry is a mass fraction of melt plus crystals, without the fluid. At 0.2 each kg of melt
  // carries 0.2 / 0.8 = 0.25 kg of crystals.
  const double crystals = melt * 0.2 / 0.8;
  EXPECT_NEAR(d.wgtot, fluid / (fluid + melt + crystals), 1e-15);

  const double vf = fluid / d.rhogas;
  const double vm = melt / d.rhomelt;
  const double vc = crystals / 3000.0;
  EXPECT_NEAR(d.vbub / (vf / (vf + vm + vc)), 1, 1e-13);
  // The two volume fractions have different bases: bubbles are a share of the whole magma,
  // crystals a share of crystals plus melt with the bubbles left out.
  EXPECT_NEAR(d.vcry / (vc / (vc + vm)), 1, 1e-13);

  // The melt-plus-fluid quantities do not see the crystals.
  EXPECT_EQ(d.wg, no_crystals.wg);
  EXPECT_EQ(d.vgas, no_crystals.vgas);
  EXPECT_EQ(d.rhomix, no_crystals.rhomix);
}

// Dissolved H2O short of the total by `shortfall`; the fluid is either absent
// (mole fractions 0, as the model reports an undersaturated step) or pure H2O.
struct RemainderCase {
  std::string name;
  double wtot_co2;
  double shortfall;
  bool fluid;
  bool reset;  // wg set to 0 and res(1..2) to the totals
  // Expected separately from reset, because a fluid fraction can be large enough to stay in wg and
  // still too small to be given a volume.
  bool vgas_zero;
};

// GoogleTest finds this overload by argument-dependent lookup; without it a failing parameter
// would be printed as raw bytes.
void PrintTo(const RemainderCase& c, std::ostream* os) { *os << c.name; }

class DensitiesRemainder : public testing::TestWithParam<RemainderCase> {};

TEST_P(DensitiesRemainder, SmallFluidFractionsAreGuarded) {
  const RemainderCase& c = GetParam();
  PropertyInputs in = hydrous_basalt();
  in.wtot_co2 = c.wtot_co2;
  in.fluid_h2o_x = c.fluid ? 1.0 : 0.0;
  in.fluid_co2_x = 0.0;
  // A negative shortfall puts more H2O in the melt than the total holds, which would make the
  // fluid fraction negative; that case must end at zero as well.
  std::array<double, 4> res = {in.wtot_h2o - c.shortfall, in.wtot_co2, 0.0, 0.0};
  const std::array<double, 4> before = res;
  const Densities d = densities(in, res);

  if (c.reset) {
    EXPECT_EQ(d.wg, 0.0);
    EXPECT_EQ(res[0], in.wtot_h2o);
    EXPECT_EQ(res[1], in.wtot_co2);
    EXPECT_DOUBLE_EQ(d.rhomix, d.rhomelt);
  } else {
    EXPECT_GT(d.wg, 0.0);
    // wg is the shortfall over the volatile-free share of the melt, a factor of 1 / 0.959 = 1.043
    // for 4 wt % H2O and 0.1 wt % CO2. The tolerance is loose because a shortfall of 1e-12 is a
    // difference of numbers near 0.04, where cancellation leaves few digits.
    EXPECT_NEAR(d.wg / c.shortfall, 1 / (1 - before[0] - before[1]), 1e-4);
    EXPECT_EQ(res, before);
  }
  if (c.vgas_zero) {
    EXPECT_EQ(d.vgas, 0.0);
  } else {
    EXPECT_GT(d.vgas, 0.0);
  }
  EXPECT_DOUBLE_EQ(d.vbub, d.vgas);
  if (!c.fluid) {
    // With both mole fractions 0 the mean molar mass, and with it the density, would be 0. The
    // value 1 keeps fluid mass over density finite.
    EXPECT_EQ(d.rhogas, 1.0);
  }
  EXPECT_TRUE(std::isfinite(d.rhomix));
}

// The cases bracket two limits on wg. The reset happens at 5e-17 and no longer at 1e-12; the
// volume is still dropped at 9e-9 / 0.959 = 9.4e-9 and counted at 2e-8 / 0.959 = 2.1e-8.
INSTANTIATE_TEST_SUITE_P(Densities, DensitiesRemainder,
                         testing::Values(RemainderCase{"ExactlyZero", 0.0, 0.0, false, true, true},
                                         RemainderCase{"RoundingRemainder", 0.001, 0.0, false, true, true},
                                         RemainderCase{"BelowResetThreshold", 0.001, 5e-17, false, true, true},
                                         RemainderCase{"Negative", 0.001, -1e-6, false, true, true},
                                         RemainderCase{"KeptButNoVolume", 0.001, 1e-12, false, false, true},
                                         RemainderCase{"JustBelowVolumeThreshold", 0.001, 9e-9, true, false, true},
                                         RemainderCase{"AboveVolumeThreshold", 0.001, 2e-8, true, false, false}),
                         [](const testing::TestParamInfo<RemainderCase>& info) { return info.param.name; });

TEST(Densities, DryMeltHasAnhydrousDensity) {
  PropertyInputs in = hydrous_basalt();
  in.wtot_h2o = 0.0;
  // No dissolved H2O but some CO2: the melt density must still equal the anhydrous one, so CO2 has
  // no influence on it.
  std::array<double, 4> res = {0.0, 0.0003, 0.0, 0.0007};
  const Densities d = densities(in, res);
  EXPECT_DOUBLE_EQ(d.rhomelt, d.rhodry);
}

TEST(Densities, PureSilicaAtReferenceTemperature) {
  PropertyInputs in = hydrous_basalt();
  in.t = 1673.0;
  in.oxides = kSilica;
  std::array<double, 4> res = kBasaltResult;
  const Densities d = densities(in, res);
  // Exact equality needs the single-precision 26.9, which is about 26.8999996; the double literal
  // would fail. At 1673 K the thermal term vanishes, so nothing else enters.
  EXPECT_EQ(d.vmelt, static_cast<double>(26.9f) * 1e-6);
  EXPECT_EQ(d.xox[0], 1.0);
  EXPECT_NEAR(d.mmelt, 0.060085, 1e-8);
  EXPECT_NEAR(d.rhodry, 2233.6431, 1e-4);  // 60.085/26.9 g/cm3
}

TEST(Densities, CommonScaleOfOxidesChangesNothing) {
  PropertyInputs in = hydrous_basalt();
  std::array<double, 4> res = kBasaltResult;
  const Densities ref = densities(in, res);
  for (double scale : {0.01, 0.37, 7.0}) {
    SCOPED_TRACE(scale);
    // Scales the original composition each time, so the factors do not accumulate over the loop.
    for (int i = 0; i < 10; ++i) in.oxides[i] = kBasalt[i] * scale;
    res = kBasaltResult;
    const Densities d = densities(in, res);
    for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(d.xox[i], ref.xox[i]);
    EXPECT_DOUBLE_EQ(d.vmelt, ref.vmelt);
    EXPECT_DOUBLE_EQ(d.rhodry, ref.rhodry);
    EXPECT_DOUBLE_EQ(d.rhomelt, ref.rhomelt);
    EXPECT_DOUBLE_EQ(d.vgas, ref.vgas);
    EXPECT_DOUBLE_EQ(d.rhomix, ref.rhomix);
  }
}

// ---------------------------------------------------------------------------

constexpr double kA = -4.55f;

struct Vft {
  double b;
  double c;
};

// B and C of log10(eta) = A + B/(t - C), recovered from two temperatures.
Vft recover_vft(const Oxides& oxides, double h2o) {
  // Both temperatures must lie above C of every melt tested, the highest being 614 K, or the
  // viscosity would be NaN and nothing could be recovered.
  const double t1 = 1273.0, t2 = 1873.0;
  // A has to be subtracted at the same single precision as the law uses. An error of 2e-7 in it
  // would shift c of the dry basalt by about 3e-5 K, more than the 5.5e-6 K allowed below.
  const double y1 = std::log10(melt_viscosity(oxides, h2o, t1)) - kA;
  const double y2 = std::log10(melt_viscosity(oxides, h2o, t2)) - kA;
  // From y1 (t1 - c) = y2 (t2 - c) = b. For dry silica y1 = 15.992 and y2 = 9.9875, so c =
  // (20357.8 - 18706.6) / 6.0045 = 275 and b = 15.992 * 998 = 15960.
  const double c = (y1 * t1 - y2 * t2) / (y1 - y2);
  return {y1 * (t1 - c), c};
}

struct VftCase {
  std::string name;
  Oxides oxides;
  double h2o;
  Vft expected;  // sums over hydrous mole percentages, evaluated separately
};

void PrintTo(const VftCase& c, std::ostream* os) { *os << c.name; }

class MeltViscosityVft : public testing::TestWithParam<VftCase> {};

TEST_P(MeltViscosityVft, MatchesHydrousMolePercentSums) {
  const VftCase& c = GetParam();
  const Vft v = recover_vft(c.oxides, c.h2o);
  EXPECT_NEAR(v.b, c.expected.b, 1e-7 * c.expected.b);
  // The tolerance is scaled by b because c can come close to 0, as in the wet rhyolite at 5.5 K,
  // where a tolerance relative to c would be needlessly strict. There it amounts to about 1e-5 K.
  EXPECT_NEAR(v.c, c.expected.c, 1e-7 * std::abs(c.expected.b) / 100);
}

INSTANTIATE_TEST_SUITE_P(MeltViscosity, MeltViscosityVft,
                         testing::Values(VftCase{"DrySilica", kSilica, 0.0, {15960.000610351562, 275.0}},
                                         VftCase{"WetSilica", kSilica, 0.02, {15048.135746008564, 58.6653722566291}},
                                         VftCase{"DryBasalt", kBasalt, 0.0, {5499.52341637233, 614.1247021427774}},
                                         VftCase{"WetBasalt", kBasalt, 0.03, {5533.0124089868405, 424.0751559510935}},
                                         VftCase{
                                             "WetRhyolite", kRhyolite, 0.05, {10075.741203157859, 5.475385297740559}}),
                         [](const testing::TestParamInfo<VftCase>& info) { return info.param.name; });

// The law log10 eta = A + B / (T - C) holds only above C (614.1 K for the
// dry basalt): below it B / (T - C) has passed through its pole (log10 eta
// -318 at 600 K), just above it the viscosity exceeds every double (at 620 K
// log10 eta would be 930); there the viscosity is NaN, and above as before.
TEST(MeltViscosity, NaNWhereTheLawGivesNone) {
  const ViscosityLaw law = viscosity_law(kBasalt, 0.0);
  EXPECT_NEAR(law.c, 614.1247021427774, 1e-6);
  struct Case {
    double t;
    bool defined;
  };
  // The low temperatures matter because the bare formula still gives a plausible-looking finite
  // number: at 300 K log10 eta would be 5499.5 / -314.1 - 4.55 = -22.1. At law.c itself the
  // division is by zero. At 700 K log10 eta is 59.5, huge but representable, so it must be
  // returned.
  for (const Case c : {Case{300.0, false}, Case{600.0, false}, Case{law.c, false}, Case{620.0, false},
                       Case{700.0, true}, Case{1473.0, true}}) {
    const double eta = melt_viscosity(kBasalt, 0.0, c.t);
    EXPECT_EQ(std::isfinite(eta), c.defined) << c.t << " " << eta;
    if (!c.defined) {
      EXPECT_TRUE(std::isnan(eta)) << c.t;
    }
  }
  EXPECT_NEAR(std::log10(melt_viscosity(kBasalt, 0.0, 700.0)), kA + law.b / (700.0 - law.c), 1e-9);
}

TEST(MeltViscosity, DrySilicaAtReferenceTemperature) {
  // By the law, 15960 / (1673 - 275) - 4.55 = 6.8663.
  const double eta = melt_viscosity(kSilica, 0.0, 1673.0);
  EXPECT_NEAR(std::log10(eta), 6.8663093, 1e-7);
  EXPECT_NEAR(eta, 7.35e6, 0.01e6);
}

TEST(MeltViscosity, FerricIronCountsByMassAsFerrous) {
  Oxides ferrous = kBasalt;
  ferrous[3] = 0.0;
  ferrous[4] = 10.0;
  const double ref = melt_viscosity(ferrous, 0.03, 1400.0);
  for (double fe2o3 : {10.0, 2.0, 7.5}) {
    SCOPED_TRACE(fe2o3);
    Oxides split = kBasalt;
    split[3] = fe2o3;
    // The two iron oxides keep a sum of 10 wt %. The viscosity adds their masses without
    // converting for oxygen, unlike the densities, where Fe2O3 has its own molar mass and volume.
    split[4] = 10.0 - fe2o3;
    EXPECT_NEAR(melt_viscosity(split, 0.03, 1400.0) / ref, 1, 1e-13);
  }
}

TEST(MeltViscosity, CommonScaleOfOxidesChangesNothing) {
  const double ref = melt_viscosity(kRhyolite, 0.05, 1100.0);
  for (double scale : {0.01, 3.0}) {
    SCOPED_TRACE(scale);
    Oxides scaled = kRhyolite;
    // The H2O content stays at 0.05 because it is a separate weight fraction, not one of the
    // oxides being scaled.
    for (double& w : scaled) w *= scale;
    EXPECT_NEAR(melt_viscosity(scaled, 0.05, 1100.0) / ref, 1, 1e-13);
  }
}

// ---------------------------------------------------------------------------

TEST(SuspensionViscosity, ParametersAtFixedRate) {
  // The function takes no strain rate or other argument, so these four numbers are constants that
  // the crystal cases below rest on.
  const SuspensionParameters s = suspension_parameters();
  EXPECT_NEAR(s.phistar, 0.578428557, 1e-9);
  EXPECT_NEAR(s.xisus, 2.27714585e-05, 1e-13);
  EXPECT_NEAR(s.gamsus, 1.30783779, 1e-8);
  EXPECT_NEAR(s.delsus, 13.4282964, 1e-7);
}

TEST(SuspensionViscosity, NoCrystalsNoBubblesLeaveMeltViscosity) {
  for (double etamelt : {1e-2, 1.0, 7.35e6, 1e13}) {
    SCOPED_TRACE(etamelt);
    const SuspensionViscosity v = suspension_viscosity(etamelt, 0.0, 0.0);
    // Equality is exact: with zero fractions both factors must come out as 1 without rounding
    // error, at low and high viscosities alike.
    EXPECT_EQ(v.etacry, etamelt);
    EXPECT_EQ(v.etamag, etamelt);
  }
}

struct BubbleCase {
  double etacry;
  double vbub;
  double etamag;
};

void PrintTo(const BubbleCase& c, std::ostream* os) { *os << "etacry " << c.etacry << ", vbub " << c.vbub; }

class SuspensionViscosityBubbles : public testing::TestWithParam<BubbleCase> {};

// Exponent about -1 for a viscous melt, -1.75 when melt and gas viscosities are equal.
TEST_P(SuspensionViscosityBubbles, PowerLawOfLiquidFraction) {
  const BubbleCase& c = GetParam();
  const SuspensionViscosity v = suspension_viscosity(c.etacry, 0.0, c.vbub);
  EXPECT_EQ(v.etacry, c.etacry);
  EXPECT_NEAR(v.etamag / c.etamag, 1, 1e-12);
}

// In the first case 1e6 / 0.7 = 1428571.4, an exponent of -1 to many digits. In the second, 1e-5 *
// 2^1.75 = 3.3636e-5.
INSTANTIATE_TEST_SUITE_P(SuspensionViscosity, SuspensionViscosityBubbles,
                         testing::Values(BubbleCase{1e6, 0.3, 1428571.4361717445},
                                         BubbleCase{1e-5, 0.5, 3.363585678385589e-05}));

TEST(SuspensionViscosity, DiluteCrystalsFollowEinsteinLaw) {
  const double vcry = 1e-4;
  const SuspensionViscosity v = suspension_viscosity(1e4, vcry, 0.0);
  // The excess over the melt viscosity should be 2.5 * 1e-4 = 2.5e-4; the 1e-3 relative tolerance
  // leaves room for the terms of higher order in vcry.
  EXPECT_NEAR((v.etacry / 1e4 - 1) / (2.5 * vcry), 1, 1e-3);
}

struct CrystalCase {
  double vcry;
  double relative;  // etacry / etamelt
};

void PrintTo(const CrystalCase& c, std::ostream* os) { *os << "vcry " << c.vcry; }

class SuspensionViscosityCrystals : public testing::TestWithParam<CrystalCase> {};

TEST_P(SuspensionViscosityCrystals, RelativeViscosityGrowsSteeply) {
  const CrystalCase& c = GetParam();
  // The 10 % bubbles must leave etacry alone, which depends on the melt and crystals, and raise
  // etamag above it.
  const SuspensionViscosity v = suspension_viscosity(1e4, c.vcry, 0.1);
  EXPECT_NEAR(v.etacry / 1e4 / c.relative, 1, 1e-10);
  EXPECT_GT(v.etamag, v.etacry);
}

// At 0.1 crystals the factor 1.35 is already above the dilute law's 1.25, and at 0.5, not far
// below phistar = 0.578, it reaches 92.5.
INSTANTIATE_TEST_SUITE_P(SuspensionViscosity, SuspensionViscosityCrystals,
                         testing::Values(CrystalCase{0.1, 1.3526315232591055}, CrystalCase{0.3, 4.4766332385648315},
                                         CrystalCase{0.5, 92.53607259412485}));

}  // namespace
}  // namespace kemtrav::properties
