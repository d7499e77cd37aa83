// Physical state of the magma after one saturation calculation.
//
// Constants written with a trailing f are single-precision values widened to
// double; each is held in a double constant so that all arithmetic is in
// double precision.

#include "kemtrav/properties/properties.hpp"

#include <cmath>
#include <limits>

namespace kemtrav::properties {

namespace {

constexpr int kOxides = 10;

// Molar masses of the oxides SiO2 .. K2O, g/mol.
constexpr std::array<double, kOxides> pm = {60.085f, 79.899f, 101.96f, 159.69f, 71.846f,
                                            70.937f, 40.304f, 56.079f, 61.979f, 94.195f};
// Partial molar volumes of the oxides in the melt at 1673 K, cm3/mol.
constexpr std::array<double, kOxides> vrf = {26.9f, 23.16f, 37.11f, 42.13f, 13.65f,
                                             0.0,   11.45f, 16.57f, 28.78f, 45.84f};
// Temperature coefficients of the partial molar volumes, 1e-3 cm3/mol/K.
constexpr std::array<double, kOxides> dvdt = {0.0, 7.24f, 2.62f, 9.09f, 2.92f, 0.0, 2.62f, 2.92f, 7.41f, 11.91f};
// Vogel-Fulcher-Tammann B coefficients of the melt-viscosity model, K per mole percent.
constexpr std::array<double, 10> bgrd = {159.6f, -173.3f, 72.1f, 75.7f, -39.0, -84.1f, 141.5, -2.43f, -0.91f, 17.6f};
// Vogel-Fulcher-Tammann C coefficients of the melt-viscosity model, K per mole percent.
constexpr std::array<double, 7> cgrd = {2.75, 15.7f, 8.3f, 10.2f, -12.3f, -99.5, 0.3f};

// Fluid and dissolved-water molar masses.
constexpr double kMolarMassH2O = 18.02f;           // g/mol
constexpr double kMolarMassCO2 = 44.01f;           // g/mol
constexpr double kMolarMassWaterKg = 0.01802f;     // kg/mol
constexpr double kViscosityMolarMassH2O = 18.01f;  // g/mol, melt-viscosity model
constexpr double kIronFold = 0.9309f;              // Fe2O3 + FeO expressed as FeO
constexpr double kVftA = -4.55f;                   // log10 of the high-temperature viscosity, Pa s

constexpr double kReferenceTemperature = 1673.0;  // K, of the partial molar volumes

// Suspension law of crystals and bubbles.
constexpr double kRate = 1e-8;                                // rate of evaluation
constexpr double kRateCrystalScale = 5.0118702347390354e-05;  // reference rate of phistar
constexpr double kRateOther = 0.00042657964513637125;         // reference rate of xisus, gamsus, delsus
constexpr double kRateExponent = 0.33f;
constexpr double kPhiNumerator = 1.9745f;
constexpr double kPhiDenominatorA = 0.321f;
constexpr double kPhiDenominatorB = 3.02f;
constexpr double kPhiAmplitude = 0.069f;
constexpr double kXiBase = 0.000461;
constexpr double kXiAmplitude = 0.000439;
constexpr double kGammaBase = 5.76f;
constexpr double kGammaAmplitude = 4.46f;
constexpr double kDeltaBase = 6.78f;
constexpr double kDeltaAmplitude = 6.66f;
constexpr double kSqrtPi = 1.7724538509055159;
constexpr double kEinstein = 2.5;
constexpr double kGasViscosity = 1e-5;  // Pa s
constexpr double kLiquidWeight = 0.4f;

// tanh(m ln(r/rref)) written as a ratio of powers.
double rate_function(double rref) {
  const double s = std::pow(kRate / rref, kRateExponent);
  return (s - 1 / s) / (1 / s + s);
}

SuspensionParameters compute_suspension_parameters() {
  const double k1 = rate_function(kRateCrystalScale);
  const double k2 = rate_function(kRateOther);
  const double p0 = kPhiNumerator / (kPhiDenominatorA / 10 + kPhiDenominatorB);
  SuspensionParameters s;
  s.phistar = kPhiAmplitude * k1 + p0;
  s.xisus = kXiAmplitude * k2 + kXiBase;
  s.gamsus = kGammaAmplitude * k2 + kGammaBase;
  s.delsus = kDeltaBase - kDeltaAmplitude * k2;
  return s;
}

}  // namespace

Densities densities(const PropertyInputs& in, std::array<double, 4>& res) {
  Densities d{};

  // Mass balance: total volatiles = fluid + (1 - fluid) x dissolved volatiles.
  d.wg = ((in.wtot_h2o + in.wtot_co2) - res[0] - res[1]) / ((1 - res[0]) - res[1]);
  d.wgtot = d.wg * (1 - in.xcry) / (1 - d.wg * in.xcry);

  // No fluid left: the melt holds all volatiles.
  if (d.wg <= 1e-16) {
    d.wg = 0;
    res[0] = in.wtot_h2o;
    res[1] = in.wtot_co2;
  }

  // Fluid: mean molar mass over molar volume (0 when there is no fluid).
  double rhogas = 1 / ((1000 * in.fluid_volume) / (kMolarMassH2O * in.fluid_h2o_x + kMolarMassCO2 * in.fluid_co2_x));

  // Anhydrous melt from oxide mole fractions and partial molar volumes.
  double sum = 0;
  for (int i = 0; i < kOxides; ++i) {
    d.xox[i] = in.oxides[i] / pm[i];
    sum += d.xox[i];
  }
  double volume = 0;
  double mass = 0;
  for (int i = 0; i < kOxides; ++i) {
    d.xox[i] /= sum;
    volume += d.xox[i] * (vrf[i] + 0.001 * dvdt[i] * (in.t - kReferenceTemperature));
    mass += d.xox[i] * pm[i];
  }
  d.vmelt = 1e-6 * volume;
  d.mmelt = 0.001 * mass;
  d.rhodry = d.mmelt / d.vmelt;

  // Hydrous melt: dissolved water has its own volume, dissolved CO2 none.
  d.rhowat = kMolarMassWaterKg / in.water_volume;
  d.rhomelt = 1 / (res[0] / d.rhowat + (1 - res[0]) / d.rhodry);

  d.vgas = d.wg / (rhogas * (d.wg / rhogas + (1 - d.wg) / d.rhomelt));
  if (d.wg < 1e-8) d.vgas = 0;

  if (d.vgas == 0) {
    d.vbub = 0;
  } else {
    // Second term: crystal volume per fluid volume.
    d.vbub = 1 / (1 / d.vgas + (rhogas * in.xcry * (1 - d.wgtot)) / (in.rhocry * d.wgtot));
  }

  if (rhogas < 1e-12) rhogas = 1.0;
  d.rhogas = rhogas;

  d.rhomix = 1 / (d.wg / rhogas + (1 - d.wg) / d.rhomelt);

  if (in.xcry == 0) {
    d.vcry = 0;
  } else {
    d.vcry = 1 / (1 + ((1 - in.xcry) * in.rhocry) / (d.rhomelt * in.xcry));
  }
  return d;
}

ViscosityLaw viscosity_law(const std::array<double, 10>& oxides, double dissolved_h2o) {
  std::array<double, kOxides> c = oxides;

  // Total iron as FeO.
  c[4] = kIronFold * (c[4] + c[3]);
  c[3] = 0;

  double sum = 0;
  for (int i = 0; i < kOxides; ++i) sum += c[i];
  for (int i = 0; i < kOxides; ++i) c[i] /= sum;

  // Anhydrous oxide mole percentages.
  double q = 0;
  for (int i = 0; i < kOxides; ++i) q += c[i] / pm[i];
  std::array<double, kOxides> oxmol;
  for (int i = 0; i < kOxides; ++i) oxmol[i] = (100 * c[i]) / (pm[i] * q);

  const double si = oxmol[0];
  const double ti = oxmol[1];
  const double al = oxmol[2];
  const double fe = oxmol[4];
  const double mn = oxmol[5];
  const double mg = oxmol[6];
  const double ca = oxmol[7];
  const double na = oxmol[8];
  const double k = oxmol[9];
  const double ta = ti + al;
  const double fm = (fe + mn) + mg;
  const double nk = na + k;

  // Anhydrous parts of B and C.
  const double bd =
      bgrd[0] * (si + ti) + bgrd[1] * al + bgrd[2] * (fe + mn) + bgrd[3] * mg + bgrd[4] * ca + bgrd[5] * na;
  const double b12 = bgrd[8] * (si + ta);
  const double bx = (bgrd[7] * (si + ti)) * fm + (al * bgrd[9]) * nk;
  const double bw1 = bgrd[5] + bgrd[6];
  const double bw2 = bgrd[6];
  const double cd = cgrd[0] * si + cgrd[1] * ta + cgrd[2] * fm + cgrd[3] * ca + cgrd[4] * nk;
  const double c11 = cgrd[6] * ((al + fm) + ca);
  const double cw = cgrd[5];

  // Dissolved water as an extra component; d rescales the anhydrous percentages.
  const double h = dissolved_h2o;
  const double xwat = h == 0 ? 0.0 : 1 / (((kViscosityMolarMassH2O * (1 - h)) * q) / h + 1);
  const double wm = 100 * xwat;
  const double d = 1 - xwat;

  const double bvisc = d * (bd + b12 * (nk * d + wm)) + bx * d * d + bw1 * wm + bw2 * std::log(1 + wm);
  const double cvisc = d * (cd + c11 * (nk * d + wm)) + cw * std::log(1 + wm);

  return ViscosityLaw{bvisc, cvisc};
}

double melt_viscosity(const ViscosityLaw& law, double t) {
  // At and below C the term B / (T - C) passes through its pole and changes
  // sign: the law gives no viscosity there.
  if (!(t > law.c)) return std::numeric_limits<double>::quiet_NaN();
  // Vogel-Fulcher-Tammann law.
  const double l = law.b / (t - law.c) + kVftA;
  const double eta = std::pow(10.0, l);
  // Just above C the viscosity passes every number.
  return std::isfinite(eta) ? eta : std::numeric_limits<double>::quiet_NaN();
}

double melt_viscosity(const std::array<double, 10>& oxides, double dissolved_h2o, double t) {
  return melt_viscosity(viscosity_law(oxides, dissolved_h2o), t);
}

SuspensionParameters suspension_parameters() {
  static const SuspensionParameters s = compute_suspension_parameters();
  return s;
}

SuspensionViscosity suspension_viscosity(double etamelt, double vcry, double vbub) {
  const SuspensionParameters s = suspension_parameters();

  // Crystals: erf-based relative viscosity of the reduced crystal fraction.
  const double x = vcry / s.phistar;
  const double f = (1 - s.xisus) * std::erf(((0.5 * kSqrtPi) / (1 - s.xisus)) * x * (1 + std::pow(x, s.gamsus)));
  const double r = (1 + std::pow(x, s.delsus)) / std::pow(1 - f, kEinstein * s.phistar);

  SuspensionViscosity v;
  v.etacry = etamelt * r;

  // Bubbles: power law whose exponent weighs liquid against gas viscosity.
  const double q = -(kEinstein * (kLiquidWeight * v.etacry + kGasViscosity)) / (kGasViscosity + v.etacry);
  v.etamag = v.etacry * std::pow(1 - vbub, q);
  return v;
}

}  // namespace kemtrav::properties
