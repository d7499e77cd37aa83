// The solubility equations of Liu et al. (2005) in the units they are
// written in: partial pressures in MPa, temperature in K, dissolved H2O in
// wt %, dissolved CO2 in ppm by weight.  The fluid mixes ideally: the partial
// pressures are the total pressure times the mole fractions, with no
// fugacity coefficients.  The melt composition enters no equation.
#pragma once

#include <cmath>
#include <limits>

#include "coefficients.hpp"

namespace kemtrav::models::liu2005 {

// Dissolved total H2O (wt %) at the partial pressures pw of H2O and pc of CO2.
inline double h2o_wt_percent(double pw, double pc, double T) {
  const double s = std::sqrt(pw);
  const double p15 = std::pow(pw, 1.5);
  return (kH2O.a_sqrt * s + kH2O.a_lin * pw - kH2O.a_pow * p15) / T + kH2O.b_pow * p15 +
         pc * (-kH2O.c_sqrt * s - kH2O.c_lin * pw);
}

// Dissolved CO2 (ppm) at the partial pressures pw of H2O and pc of CO2.
inline double co2_ppm(double pw, double pc, double T) {
  const double s = std::sqrt(pw);
  const double p15 = std::pow(pw, 1.5);
  return pc * (kCO2.d_const - kCO2.d_lin * pw) / T + pc * (kCO2.e_sqrt * s + kCO2.e_pow * p15);
}

// The CO2 dissolved per MPa of CO2 partial pressure at the H2O partial
// pressure pw (ppm / MPa): the CO2 equation divided by pc.  Positive for every
// pw >= 0 between 650 and 1300 degrees C.
inline double co2_ppm_per_MPa(double pw, double T) {
  const double s = std::sqrt(pw);
  const double p15 = std::pow(pw, 1.5);
  return (kCO2.d_const - kCO2.d_lin * pw) / T + (kCO2.e_sqrt * s + kCO2.e_pow * p15);
}

// The dissolved contents of a melt at total pressure P (MPa) and fluid H2O
// mole fraction x.  The H2O partial pressure of the CO2 equation is formed
// from the CO2 mole fraction, P (1 - xCO2), as the reference values form it;
// it differs from x P by at most one rounding of x.
struct Dissolved {
  double h2o_wt_percent;
  double co2_ppm;
};
inline Dissolved dissolved_at(double P, double x, double T) {
  const double x_co2 = 1.0 - x;
  const double pw = x * P;
  const double pc = x_co2 * P;
  return {h2o_wt_percent(pw, pc, T), co2_ppm(P * (1.0 - x_co2), pc, T)};
}

// The solubility of H2O in a CO2-free fluid at pressure P (MPa): the H2O
// equation at pc = 0.
inline double pure_h2o_wt_percent(double P, double T) { return h2o_wt_percent(P, 0.0, T); }

// The pressure (MPa) of the maximum of the pure-H2O solubility at T, or
// infinity where it rises without limit.  In s = P^0.5 the solubility is
//   (a_sqrt s + a_lin s^2 - a_pow s^3) / T + b_pow s^3,
// whose derivative vanishes where q s^2 + 2 a_lin s + a_sqrt = 0 with
// q = 3 (b_pow T - a_pow); for q < 0 (T below a_pow / b_pow = 1223.81 K) the
// positive root of that quadratic is the maximum.
inline double pure_h2o_peak_pressure_MPa(double T) {
  const double q = 3.0 * (kH2O.b_pow * T - kH2O.a_pow);
  if (!(q < 0.0)) return std::numeric_limits<double>::infinity();
  const double s = (-kH2O.a_lin - std::sqrt(kH2O.a_lin * kH2O.a_lin - q * kH2O.a_sqrt)) / q;
  return s * s;
}

}  // namespace kemtrav::models::liu2005
