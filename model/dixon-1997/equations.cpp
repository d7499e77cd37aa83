#include "equations.hpp"

#include <cmath>

#include "kemtrav/solvers/brent.hpp"

namespace kemtrav::models::dixon1997 {

// ---- The fluid

double attraction(const RedlichKwongFluid& fluid, double temperature_K) {
  const double t = temperature_K - kZeroCelsiusK;
  const double t2 = t * t;
  return kAttractionScale * (((fluid.a0 - fluid.a1 * t) + fluid.a2 * t2) - fluid.a3 * (t2 * t));
}

// P V^3 - R T V^2 - (P b^2 + R T b - a / sqrt(T)) V - a b / sqrt(T) = 0, which
// is (V - b) V (V + b) (P - P_eos(V)): negative at V = b, positive at
// V = b + R T / P (where the repulsive term alone gives P, so the equation of
// state gives less).  Newton's method from the upper end, kept inside the
// bracket by bisection, converges to the root between; once a step is below
// 1e-10 of V the error after it is of the order of its square, below the
// rounding of V, and further steps only follow the rounding of the cubic.
double molar_volume(const RedlichKwongFluid& fluid, double P, double T) {
  const double a = attraction(fluid, T);
  const double b = fluid.b;
  const double RT = kFluidGasConstant * T;
  const double sqrt_T = std::sqrt(T);
  const double c1 = (P * b) * b + RT * b - a / sqrt_T;
  const double c0 = a * b / sqrt_T;
  double lo = b;
  double hi = b + RT / P;
  double V = hi;
  constexpr double kLastStep = 1e-10;
  for (int i = 0; i < 200; ++i) {
    const double h = ((P * V - RT) * V - c1) * V - c0;
    if (h == 0.0) return V;
    if (h < 0.0) {
      lo = V;
    } else {
      hi = V;
    }
    const double step = h / ((3.0 * P * V - 2.0 * RT) * V - c1);
    if (std::fabs(step) <= kLastStep * V) return V - step;
    const double next = V - step;
    V = next >= lo && next <= hi ? next : 0.5 * (lo + hi);
  }
  return V;
}

double log_fugacity_coefficient(const RedlichKwongFluid& fluid, double P, double T) {
  const double a = attraction(fluid, T);
  const double b = fluid.b;
  const double V = molar_volume(fluid, P, T);
  const double R = kFluidGasConstant;
  const double k = a / ((R * (T * std::sqrt(T))) * b);  // a / (R T^1.5 b)
  const double log_ratio = std::log((V + b) / V);
  return (((std::log(V / (V - b)) + b / (V - b)) - 2.0 * k * log_ratio) + k * (log_ratio - b / (V + b))) -
         std::log(P * V / (R * T));
}

double pure_fugacity(const RedlichKwongFluid& fluid, double P, double T) {
  return std::exp(log_fugacity_coefficient(fluid, P, T)) * P;
}

// ---- The melt

namespace {

double line_value(const ReferenceLine& line, double SiO2) {
  return SiO2 > kSiO2LineLimit ? line.above_limit : line.intercept + line.slope * SiO2;
}

// ln[X_OH^2 / (Xm (1 - X_OH - Xm))] + A + B X_OH + C Xm in the logarithms
// of the two mole fractions, u = ln X_OH and v = ln Xm: zero at equilibrium,
// increasing in u and decreasing in v.  In logarithms the residual is nearly
// linear over many decades of water content, and tiny mole fractions neither
// underflow nor lose their relative precision.
double speciation_residual(double u, double v) {
  const double X_OH = std::exp(u), Xm = std::exp(v);
  return ((2.0 * u - v) - std::log((1.0 - X_OH) - Xm)) + ((kSpeciationA + kSpeciationB * X_OH) + kSpeciationC * Xm);
}

// Both speciation solves converge in the logarithm to a few units in the
// last place of the mole fraction.
solvers::BrentOptions speciation_options() {
  solvers::BrentOptions options;
  options.xtol = 4e-15;
  options.max_iterations = 200;
  return options;
}

}  // namespace

ReferenceFractions reference_fractions(double SiO2) {
  return {line_value(kMolecularWaterLine, SiO2), line_value(kCarbonateLine, SiO2)};
}

double molecular_water_pressure_factor(double P) {
  return std::exp(-kMolarVolumeMolecularH2O * (P - kReferencePressureBar) /
                  (kMeltGasConstant * kReferenceTemperatureK));
}

double carbonate_pressure_factor(double P) {
  return std::exp(-kReactionVolumeCarbonate * (P - kReferencePressureBar) /
                  (kMeltGasConstant * kReferenceTemperatureK));
}

// The bracket: at lo, X_OH^2 is a small part of Xm (1 - Xm) e^-(A + B + C),
// so the residual is negative; at sqrt(Xm) (when that is below 1 - Xm) the
// logarithm of the ratio is positive, and so are the other terms.  Very wet
// melts (Xm > 0.38) take the upper end towards 1 - Xm, where the residual
// tends to +infinity.
double hydroxyl(double Xm) {
  if (Xm == 0.0) return 0.0;
  if (!(Xm > 0.0 && Xm < 1.0)) return kNaN;
  const double v = std::log(Xm);
  const double lo = 0.5 * std::sqrt(Xm * (1.0 - Xm)) * std::exp(-0.5 * ((kSpeciationA + kSpeciationB) + kSpeciationC));
  double hi = std::sqrt(Xm);
  if (!(hi < 1.0 - Xm)) {
    const double room = 1.0 - Xm;
    hi = 0.5 * room;
    for (int k = 0; k < 60 && !(speciation_residual(std::log(hi), v) > 0.0); ++k) hi = room - 0.5 * (room - hi);
  }
  const auto root = solvers::brent([v](double u) { return speciation_residual(u, v); }, std::log(lo), std::log(hi),
                                   speciation_options());
  return root.converged() ? std::exp(root.root) : kNaN;
}

// The unknown is Xm itself (its relative precision sets the pressure), with
// X_OH = 2 (X_B - Xm).  At Xm = min(X_B / 2, X_B^2) / e the hydroxyl is at
// least X_B and the residual at least 1 + A > 0; towards Xm = X_B the
// hydroxyl vanishes and the residual tends to -infinity.
double molecular_water_of_total(double X_B) {
  if (!(X_B > 0.0 && X_B < 0.5)) return kNaN;
  auto residual = [X_B](double v) { return speciation_residual(std::log(2.0 * (X_B - std::exp(v))), v); };
  const double lo = std::fmin(0.5 * X_B, X_B * X_B) * std::exp(-1.0);
  double delta = 1e-2;
  double hi = X_B * (1.0 - delta);
  while (!(residual(std::log(hi)) < 0.0) && delta > 1e-15) {
    delta *= 1e-2;
    hi = X_B * (1.0 - delta);
  }
  const auto root = solvers::brent(residual, std::log(lo), std::log(hi), speciation_options());
  return root.converged() ? std::exp(root.root) : kNaN;
}

double water_wt(double X_B) {
  return kWaterWtNumerator * X_B / (kMeltMolarMassPerOxygen - kWaterWtDenominatorSlope * X_B);
}

double total_water_of_wt(double w) {
  return kMeltMolarMassPerOxygen * w / (kWaterWtNumerator + kWaterWtDenominatorSlope * w);
}

double carbon_dioxide_wt(double X) {
  const double denominator = kMeltMolarMassPerOxygen - kCarbonWtDenominatorSlope * X;
  return denominator > 0.0 ? kCarbonWtNumerator * X / denominator : kNaN;
}

double carbonate_of_wt(double w) {
  return kMeltMolarMassPerOxygen * w / (kCarbonWtNumerator + kCarbonWtDenominatorSlope * w);
}

// ---- Dissolved contents at a fluid

namespace {

DissolvedWt failed(std::string detail) {
  DissolvedWt d;
  d.outcome = Outcome::no_root;
  d.detail = std::move(detail);
  return d;
}

}  // namespace

// Each volatile from its own fugacity (DSH95 / D97 eqs 1-2):
//   Xm    = X°(H2O) f_H2O exp(-12 (P - 1) / (R T0)),  X_B = Xm + X_OH / 2
//   X_CO3 = X°(CO3) f_CO2 exp(-23 (P - 1) / (R T0))
// with f_H2O = x f°_H2O(P, T) and f_CO2 = (1 - x) f°_CO2(P, T).
DissolvedWt dissolved_wt(const ReferenceFractions& reference, double P, double T, double x) {
  return dissolved_wt(reference, P, T, x, 1.0 - x);
}

DissolvedWt dissolved_wt(const ReferenceFractions& reference, double P, double T, double x, double x_co2) {
  DissolvedWt d;
  d.h2o_wt = 0.0;
  d.co2_wt = 0.0;
  if (P == 0.0) return d;
  if (x > 0.0) {
    const double f = x * pure_fugacity(kWaterFluid, P, T);
    const double Xm = reference.molecular_water * f * molecular_water_pressure_factor(P);
    const double X_OH = hydroxyl(Xm);
    if (!std::isfinite(X_OH))
      return failed("the molecular water mole fraction at this pressure and fluid (" + short_number(Xm) +
                    ") is beyond the model's speciation, which needs it below 1");
    d.h2o_wt = water_wt(Xm + X_OH / 2.0);
  }
  if (x_co2 > 0.0) {
    const double f = x_co2 * pure_fugacity(kCarbonDioxideFluid, P, T);
    const double X_CO3 = reference.carbonate * f * carbonate_pressure_factor(P);
    d.co2_wt = carbon_dioxide_wt(X_CO3);
    if (!std::isfinite(d.co2_wt))
      return failed("the carbonate mole fraction at this pressure and fluid (" + short_number(X_CO3) +
                    ") is beyond what the model converts to wt %");
  }
  return d;
}

}  // namespace kemtrav::models::dixon1997
