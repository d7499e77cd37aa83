#include "melt.hpp"

#include <cmath>

#include "coefficients.hpp"
#include "kemtrav/models/solubility_model.hpp"
#include "kemtrav/solvers/brent.hpp"

namespace kemtrav::models::dixon1997 {

namespace {

double line_value(const ReferenceLine& line, double SiO2) {
  return SiO2 > kSiO2LineLimit ? line.above_limit : line.intercept + line.slope * SiO2;
}

// ln[X_OH^2 / (Xm (1 - X_OH - Xm))] + A + B X_OH + C Xm: zero at equilibrium,
// increasing in X_OH and decreasing in Xm.  The square as twice the
// logarithm, so that tiny mole fractions do not underflow.
double speciation_residual(double X_OH, double Xm) {
  return ((2.0 * std::log(X_OH) - std::log(Xm)) - std::log((1.0 - X_OH) - Xm)) +
         ((kSpeciationA + kSpeciationB * X_OH) + kSpeciationC * Xm);
}

// Both speciation solves converge to a few units in the last place of the
// mole fraction: no absolute floor, the relative tolerance of the root finder.
solvers::BrentOptions speciation_options() {
  solvers::BrentOptions options;
  options.xtol = 0.0;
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
  const double lo = 0.5 * std::sqrt(Xm * (1.0 - Xm)) * std::exp(-0.5 * ((kSpeciationA + kSpeciationB) + kSpeciationC));
  double hi = std::sqrt(Xm);
  if (!(hi < 1.0 - Xm)) {
    const double room = 1.0 - Xm;
    hi = 0.5 * room;
    for (int k = 0; k < 60 && !(speciation_residual(hi, Xm) > 0.0); ++k) hi = room - 0.5 * (room - hi);
  }
  const auto root = solvers::brent([Xm](double x) { return speciation_residual(x, Xm); }, lo, hi,
                                   speciation_options());
  return root.converged() ? root.root : kNaN;
}

// The unknown is Xm itself (its relative precision sets the pressure), with
// X_OH = 2 (X_B - Xm).  At Xm = min(X_B / 2, X_B^2) / e the hydroxyl is at
// least X_B and the residual at least 1 + A > 0; towards Xm = X_B the
// hydroxyl vanishes and the residual tends to -infinity.
double molecular_water_of_total(double X_B) {
  if (!(X_B > 0.0 && X_B < 0.5)) return kNaN;
  auto residual = [X_B](double Xm) { return speciation_residual(2.0 * (X_B - Xm), Xm); };
  const double lo = std::fmin(0.5 * X_B, X_B * X_B) * std::exp(-1.0);
  double delta = 1e-2;
  double hi = X_B * (1.0 - delta);
  while (!(residual(hi) < 0.0) && delta > 1e-15) {
    delta *= 1e-2;
    hi = X_B * (1.0 - delta);
  }
  const auto root = solvers::brent(residual, lo, hi, speciation_options());
  return root.converged() ? root.root : kNaN;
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

}  // namespace kemtrav::models::dixon1997
