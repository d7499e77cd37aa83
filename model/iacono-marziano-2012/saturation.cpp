// At saturation the model's H2O at (P, x) is the dissolved H2O h itself, so
// the NBO/O and the mole fractions of both equations are those of the melt
// with its dissolved h and c: known before P is.  Each equation then gives
// the fluid mole fraction of its volatile explicitly,
//   ln x_H2O(P) = (ln h - b_H NBO/O - B_H - C_H P/T) / a_H - ln P        (eq. 13)
//   ln x_CO2(P) = (ln c - [composition terms] - C_C P/T) / a_C - ln P    (eq. 12)
// and the saturation pressure is where the fluid is complete,
// x_H2O(P) + x_CO2(P) = 1 (x_H2O(P) = 1 or x_CO2(P) = 1 with one volatile).
// This is the pair of equations the reference values solve in (P, x), with x
// eliminated.  Both mole fractions fall with P as long as
// P < P* = -a_H T / C_H (the pressure of the largest H2O solubility), so
// below P* there is one root; above P* the H2O equation is on its falling
// branch (the dissolved H2O drops as pressure rises) and a crossing there is
// not a saturation pressure of the melt.  The root is found in s = ln P, where
// the sum is nearly linear, by Brent's method.
#include "saturation.hpp"

#include <cmath>
#include <cstdio>

#include "kemtrav/solvers/brent.hpp"

namespace kemtrav::models::iacono_marziano_2012 {

namespace {

// The pressures searched, bar: from far below any use of the model to 100 GPa.
constexpr double kLowestPressureBar = 1e-30;
constexpr double kHighestPressureBar = 1e6;
// Tolerance in ln P: far below the 2e-10 to which the reference values
// reproduce their own solution.
constexpr solvers::BrentOptions kPressureSolve = {
    .xtol = 1e-15, .rtol = 4 * 2.220446049250313e-16, .max_iterations = 200};
// A saturation pressure must give back the dissolved contents through the
// dissolved-contents calculation to this relative tolerance.
constexpr double kRoundTripTolerance = 1e-8;

SaturationSolution failure(Outcome outcome, std::string detail) {
  SaturationSolution s;
  s.outcome = outcome;
  s.detail = std::move(detail);
  return s;
}

std::string mpa(double bar) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.5g MPa", bar / kBarPerMPa);
  return buf;
}

bool close(double a, double b) { return std::fabs(a - b) <= kRoundTripTolerance * std::fabs(b); }

}  // namespace

SaturationSolution solve_saturation(const MeltTerms& m, const CoefficientSet& cs, double T, double h, double c_ppm) {
  const bool has_h2o = h > 0.0, has_co2 = c_ppm > 0.0;
  if (!has_h2o && !has_co2) return failure(Outcome::undersaturated, "the melt holds no H2O and no CO2");
  const double c_wt = c_ppm / kPpmPerWtPercent;
  const H2OCoefficients& ch = cs.h2o;
  const CO2Coefficients& cc = cs.co2;

  // The P-independent parts of ln x_H2O and ln x_CO2 (times a).
  const double h_terms = has_h2o ? std::log(h) - ch.b * nbo_over_o(m, ch.basis, h) - ch.B : 0.0;
  const double c_terms = has_co2 ? std::log(c_ppm) - co2_composition_terms(m, cc, h, c_wt) : 0.0;
  auto ln_x_h2o = [&](double s, double P) { return (h_terms - ch.C * P / T) / ch.a - s; };
  auto ln_x_co2 = [&](double s, double P) { return (c_terms - cc.C * P / T) / cc.a - s; };
  // ln(x_H2O + x_CO2): 0 at saturation, falling with s below P*.
  auto ln_fluid = [&](double s) {
    const double P = std::exp(s);
    if (!has_co2) return ln_x_h2o(s, P);
    if (!has_h2o) return ln_x_co2(s, P);
    const double a = ln_x_h2o(s, P), b = ln_x_co2(s, P);
    const double hi = a > b ? a : b, lo = a > b ? b : a;
    return hi + std::log1p(std::exp(lo - hi));
  };

  const double p_star = has_h2o ? h2o_solubility_maximum_bar(ch, T) : kHighestPressureBar;
  const bool below_maximum = p_star < kHighestPressureBar;
  const double s_lo = std::log(kLowestPressureBar);
  const double s_hi = std::log(below_maximum ? p_star : kHighestPressureBar);
  if (!(ln_fluid(s_lo) > 0.0)) return failure(Outcome::no_root, "saturation pressure below " + mpa(kLowestPressureBar));
  if (ln_fluid(s_hi) > 0.0) {
    if (!below_maximum) return failure(Outcome::no_root, "no saturation pressure below " + mpa(kHighestPressureBar));
    return failure(Outcome::no_root, has_co2 ? "no saturation pressure below " + mpa(p_star) +
                                                   ", where the H2O solubility is largest at this temperature"
                                             : "the dissolved H2O exceeds the largest H2O solubility at this "
                                               "temperature (reached at " +
                                                   mpa(p_star) + ")");
  }
  const solvers::BrentResult r = solvers::brent(ln_fluid, s_lo, s_hi, kPressureSolve);
  if (!r.converged()) return failure(Outcome::not_converged, "the saturation pressure solve did not converge");

  SaturationSolution sol;
  sol.pressure_bar = std::exp(r.root);
  if (!has_co2) {
    sol.x_h2o = 1.0;
  } else if (!has_h2o) {
    sol.x_h2o = 0.0;
  } else {
    const double xh = std::exp(ln_x_h2o(r.root, sol.pressure_bar));
    const double xc = std::exp(ln_x_co2(r.root, sol.pressure_bar));
    sol.x_h2o = xh / (xh + xc);
  }

  // The dissolved contents at (P, x) must be h and c: the H2O equation could
  // hold h as a higher root than its own lowest one.
  const double h_back = dissolved_h2o(m, ch, sol.pressure_bar, T, sol.x_h2o);
  const double c_back = dissolved_co2_ppm(m, cc, sol.pressure_bar, T, sol.x_h2o, h_back, c_wt);
  if (!(close(h_back, h) || (!has_h2o && h_back == 0.0)) || !(close(c_back, c_ppm) || (!has_co2 && c_back == 0.0)))
    return failure(Outcome::no_root, "the model's H2O at the pressure found is another root of its equation");
  return sol;
}

}  // namespace kemtrav::models::iacono_marziano_2012
