// The saturation pressure of Liu et al. (2005): three branches by the
// dissolved volatiles, each solved as a root of one equation in one unknown.
//
// - CO2 alone: the CO2 equation is linear in P at pw = 0, P = c T / d_const.
// - H2O alone: the H2O equation at pc = 0, h(P) = w, on the rising branch of
//   h.  Below 1223.81 K h has a maximum; no saturation pressure exists for
//   more H2O than that.
// - Both: for a trial H2O partial pressure pw the CO2 equation gives the CO2
//   partial pressure exactly, pc(pw) = c / g(pw); the H2O equation then leaves
//   phi(pw) = H(pw, pc(pw)) - w = 0.  Since the CO2 term of H is never
//   positive, phi is negative at the pure-H2O pressure P_H, and the root lies
//   above it.  P = pw + pc and x = pw / P.  (This one-dimensional solve does
//   not stall where the fluid is nearly pure H2O, as a two-dimensional solve
//   in (P, x) with x clamped to 1 can.)
#include "saturation.hpp"

#include <cmath>
#include <limits>

#include "equations.hpp"
#include "kemtrav/models/solubility_model.hpp"
#include "kemtrav/solvers/brent.hpp"

namespace kemtrav::models::liu2005 {

namespace {

// Brent's tolerances for the pressures (MPa): relative to four roundings, with
// an absolute floor far below any pressure a melt is saturated at.
solvers::BrentOptions pressure_tolerance() {
  solvers::BrentOptions o;
  o.xtol = 1e-30;
  o.rtol = 4 * 2.220446049250313e-16;
  o.max_iterations = 200;
  return o;
}

// The bracket searches stop here (MPa): no saturation pressure of a melt
// comes near it.
constexpr double kSearchLimitMPa = 1e7;
// ... and start no lower than this (MPa), so that doubling moves.
constexpr double kSmallestStartMPa = 1e-300;

// The root of the pure-H2O solubility h(P) = w above the pressure of its
// maximum (where h >= w), on its falling branch.
PureH2OPressure falling_branch_pressure(double w, double T, double peak) {
  auto f = [&](double P) { return pure_h2o_wt_percent(P, T) - w; };
  double lo = peak;
  double hi = 2.0 * peak;
  while (f(hi) >= 0.0) {
    if (hi > kSearchLimitMPa) return {kNaN, SaturationStatus::no_root, kNaN};
    lo = hi;
    hi = 2.0 * hi;
  }
  const solvers::BrentResult r = solvers::brent(f, lo, hi, pressure_tolerance());
  if (!r.converged()) return {kNaN, SaturationStatus::not_converged, kNaN};
  return {r.root, SaturationStatus::ok, kNaN};
}

struct Bracket {
  bool found;
  double lo, hi;  // f(lo) < 0 <= f(hi)
};

// The lowest bracket of a sign change of f in (a, b), where f(a) < 0 and
// f(b) < 0 and f has at most a few humps: the first of 64 grid points with
// f >= 0, or else the largest value of f near the largest grid value, found
// by golden section.
template <class F>
Bracket positive_bracket(F&& f, double a, double b) {
  constexpr int kGrid = 64;
  const double step = (b - a) / kGrid;
  int best = 0;
  double f_best = -std::numeric_limits<double>::infinity();
  for (int k = 1; k < kGrid; ++k) {
    const double x = a + k * step;
    const double fx = f(x);
    if (fx >= 0.0) return {true, a + (k - 1) * step, x};
    if (fx > f_best) {
      f_best = fx;
      best = k;
    }
  }
  if (best == 0) return {false, kNaN, kNaN};
  // Golden section on the two grid intervals beside the best point.
  constexpr double kInverseGolden = 0.6180339887498949;
  double lo = a + (best - 1) * step, hi = a + (best + 1) * step;
  double x1 = hi - kInverseGolden * (hi - lo), x2 = lo + kInverseGolden * (hi - lo);
  double f1 = f(x1), f2 = f(x2);
  for (int i = 0; i < 200 && hi - lo > 4 * 2.220446049250313e-16 * hi; ++i) {
    if (f1 >= 0.0) return {true, lo, x1};
    if (f2 >= 0.0) return {true, lo, x2};
    if (f1 > f2) {
      hi = x2;
      x2 = x1;
      f2 = f1;
      x1 = hi - kInverseGolden * (hi - lo);
      f1 = f(x1);
    } else {
      lo = x1;
      x1 = x2;
      f1 = f2;
      x2 = lo + kInverseGolden * (hi - lo);
      f2 = f(x2);
    }
  }
  return {false, kNaN, kNaN};
}

}  // namespace

PureH2OPressure pure_h2o_saturation_pressure(double w, double T) {
  const double peak = pure_h2o_peak_pressure_MPa(T);
  const double maximum = std::isinf(peak) ? kNaN : pure_h2o_wt_percent(peak, T);
  if (!std::isinf(peak) && !(maximum >= w)) return {kNaN, SaturationStatus::above_h2o_maximum, maximum};

  auto f = [&](double P) { return pure_h2o_wt_percent(P, T) - w; };
  // Bracket from the leading term of h, (a_sqrt P^0.5) / T = w, upward by
  // doubling, never past the maximum (where f >= 0).
  const double estimate = (w * T) / kH2O.a_sqrt;
  double lo = 0.0;
  const double twice = 2.0 * (estimate * estimate);
  const double start = twice > kSmallestStartMPa ? twice : kSmallestStartMPa;
  double hi = peak < start ? peak : start;
  while (f(hi) < 0.0) {
    if (hi >= peak || hi > kSearchLimitMPa) return {kNaN, SaturationStatus::no_root, maximum};
    lo = hi;
    hi = peak < 2.0 * hi ? peak : 2.0 * hi;
  }
  const solvers::BrentResult r = solvers::brent(f, lo, hi, pressure_tolerance());
  if (!r.converged()) return {kNaN, SaturationStatus::not_converged, maximum};
  return {r.root, SaturationStatus::ok, maximum};
}

Saturation solve_saturation(double w, double c, double T) {
  if (w <= 0.0 && c <= 0.0) return {kNaN, kNaN, SaturationStatus::no_volatiles, kNaN};
  if (w <= 0.0) return {c * T / kCO2.d_const, 0.0, SaturationStatus::ok, kNaN};

  const PureH2OPressure ph = pure_h2o_saturation_pressure(w, T);
  if (ph.status != SaturationStatus::ok) return {kNaN, kNaN, ph.status, ph.maximum_wt_percent};
  if (c <= 0.0) return {ph.pressure_MPa, 1.0, SaturationStatus::ok, kNaN};

  // The CO2 partial pressure at pw, or NaN where the CO2 equation gives no
  // positive solubility (never between 650 and 1300 degrees C).
  auto pc_of = [&](double pw) {
    const double g = co2_ppm_per_MPa(pw, T);
    return g > 0.0 ? c / g : kNaN;
  };
  auto phi = [&](double pw) { return h2o_wt_percent(pw, pc_of(pw), T) - w; };

  // Where the H2O equation has a maximum (below 1223.81 K), phi > 0 only
  // where h > w, between P_H and the root of h = w on the falling branch; at
  // higher T, phi rises without limit with pw.
  const double peak = pure_h2o_peak_pressure_MPa(T);
  // Bracket upward from P_H by doubling, never past the maximum of h: the
  // first sign change holds the lowest root.
  double lo = ph.pressure_MPa;
  const double start = 2.0 * (lo > kSmallestStartMPa ? lo : kSmallestStartMPa);
  double hi = peak < start ? peak : start;
  double f_hi = phi(hi);
  while (f_hi < 0.0 && hi < peak) {
    if (hi > kSearchLimitMPa) return {kNaN, kNaN, SaturationStatus::no_root, kNaN};
    lo = hi;
    hi = peak < 2.0 * hi ? peak : 2.0 * hi;
    f_hi = phi(hi);
  }
  if (std::isnan(f_hi)) return {kNaN, kNaN, SaturationStatus::no_root, kNaN};
  if (f_hi < 0.0) {
    // phi < 0 at the maximum of h: nearly the most H2O a melt can dissolve
    // at T, where the CO2 term holds phi down.  phi > 0 only where h > w,
    // below the root of h = w on the falling branch: look there, first on a
    // grid, then at the largest value near the best grid point.
    const PureH2OPressure falling = falling_branch_pressure(w, T, peak);
    if (falling.status != SaturationStatus::ok) return {kNaN, kNaN, falling.status, kNaN};
    const Bracket b = positive_bracket(phi, lo, falling.pressure_MPa);
    if (!b.found) return {kNaN, kNaN, SaturationStatus::no_root, kNaN};
    lo = b.lo;
    hi = b.hi;
  }
  const solvers::BrentResult r = solvers::brent(phi, lo, hi, pressure_tolerance());
  if (!r.converged()) return {kNaN, kNaN, SaturationStatus::not_converged, kNaN};
  const double pw = r.root;
  const double P = pw + pc_of(pw);
  return {P, pw / P, SaturationStatus::ok, kNaN};
}

}  // namespace kemtrav::models::liu2005
