// The saturation pressure of dissolved H2O and CO2.
//
// The dissolved H2O depends on the fluid only through the molecular water
// mole fraction Xm = X°(H2O) x f°_H2O(P) exp(-12 (P - 1) / (R T0)), so the
// Xm* of the given H2O follows from the speciation alone, once, and at a
// trial pressure the fluid composition that dissolves that H2O is
//   x(P) = Xm* / (X°(H2O) f°_H2O(P) exp(...)),   1 where that exceeds 1.
// The CO2 dissolved at (P, 1 - x(P)) rises with P from 0 (where x is 1), so
// the saturation pressure is the one root in P of
//   X_CO3(P, 1 - x(P)) / X_CO3* - 1,
// found by Brent's method in ln P.  A melt with one volatile is the same with
// x fixed at 1 or 0.  This root is unique, so there is no lower one to miss;
// the answer is checked by putting it back through the dissolved contents.
#include <cmath>

#include "equations.hpp"
#include "kemtrav/solvers/brent.hpp"

namespace kemtrav::models::dixon1997 {

namespace {

// A saturation pressure outside 1e-30 bar - 100 GPa is reported as no root.
constexpr double kLowestBar = 1e-30;
constexpr double kHighestBar = 1e6;

SaturationBar failed(Outcome outcome, std::string detail) {
  SaturationBar s;
  s.outcome = outcome;
  s.detail = std::move(detail);
  return s;
}

struct LogPressureRoot {
  double bar = kNaN;
  Outcome outcome = Outcome::ok;
  std::string detail;
};

// The root in ln P of a residual that increases with P.  The bracket starts
// at a factor 3 either side of the guess and widens by factors of 9 until the
// residual changes sign; the ends' residuals are not evaluated twice.
template <class Residual>
LogPressureRoot log_pressure_root(const Residual& residual_at_bar, double guess_bar) {
  auto residual = [&](double s) { return residual_at_bar(std::exp(s)); };
  LogPressureRoot r;
  const double lowest = std::log(kLowestBar), highest = std::log(kHighestBar);
  const double start =
      std::isfinite(guess_bar) && guess_bar > kLowestBar && guess_bar < kHighestBar ? std::log(guess_bar) : 0.0;
  const double half_width = std::log(3.0), widening = std::log(9.0);
  double lo = start - half_width, hi = start + half_width;
  double r_lo = residual(lo);
  double r_hi = kNaN;
  bool hi_known = false;
  while (!(r_lo < 0.0) && lo > lowest) {
    if (r_lo > 0.0) {
      hi = lo;
      r_hi = r_lo;
      hi_known = true;
    }
    lo = std::fmax(lo - widening, lowest);
    r_lo = residual(lo);
  }
  if (!hi_known) r_hi = residual(hi);
  while (!(r_hi > 0.0) && hi < highest) {
    if (r_hi < 0.0) {
      lo = hi;
      r_lo = r_hi;
    }
    hi = std::fmin(hi + widening, highest);
    r_hi = residual(hi);
  }
  if (std::isnan(r_lo) || std::isnan(r_hi)) {
    r.outcome = Outcome::no_root;
    r.detail = "the model's equations give no number over the pressures searched";
  } else if (!(r_lo < 0.0)) {
    r.outcome = Outcome::no_root;
    r.detail = "the dissolved contents are below what the model dissolves at 1e-30 bar";
  } else if (!(r_hi > 0.0)) {
    r.outcome = Outcome::no_root;
    r.detail = "the dissolved contents exceed what the model dissolves at 100 GPa";
  }
  if (r.outcome != Outcome::ok) return r;
  solvers::BrentOptions options;
  options.xtol = 1e-15;
  options.max_iterations = 200;
  auto bracketed = [&](double s) { return s == lo ? r_lo : s == hi ? r_hi : residual(s); };
  const solvers::BrentResult root = solvers::brent(bracketed, lo, hi, options);
  if (!root.converged()) {
    r.outcome = Outcome::not_converged;
    r.detail = "the saturation pressure did not converge";
    return r;
  }
  r.bar = std::exp(root.root);
  return r;
}

// The largest relative misfit between the dissolved contents at P and fluid
// (x, x_co2) and the contents given, over the volatiles present.
double check_misfit(const ReferenceFractions& reference, double T, double h2o, double co2, double P, double x,
                    double x_co2) {
  const DissolvedWt d = dissolved_wt(reference, P, T, x, x_co2);
  if (d.outcome != Outcome::ok) return kNaN;
  double misfit = 0.0;
  if (h2o > 0.0) misfit = std::fabs(d.h2o_wt - h2o) / h2o;
  if (co2 > 0.0) misfit = std::fmax(misfit, std::fabs(d.co2_wt - co2) / co2);
  return misfit;
}

}  // namespace

SaturationBar saturation_bar(const ReferenceFractions& reference, double T, double h2o, double co2) {
  // The molecular water and carbonate the melt holds.
  double Xm_target = 0.0, X_CO3_target = 0.0;
  if (h2o > 0.0) {
    Xm_target = molecular_water_of_total(total_water_of_wt(h2o));
    if (!std::isfinite(Xm_target))
      return failed(Outcome::invalid_input,
                    "dissolved H2O beyond the model's speciation (total water mole fraction "
                    "must be below 0.5, about 33 wt %)");
  }
  if (co2 > 0.0) X_CO3_target = carbonate_of_wt(co2);

  // Molecular water and carbonate at P for fluid compositions x and 1 - x,
  // in the order the dissolved contents compute them.
  auto molecular_water = [&](double P, double x) {
    return reference.molecular_water * (x * pure_fugacity(kWaterFluid, P, T)) * molecular_water_pressure_factor(P);
  };
  auto carbonate = [&](double P, double x_co2) {
    return reference.carbonate * (x_co2 * pure_fugacity(kCarbonDioxideFluid, P, T)) * carbonate_pressure_factor(P);
  };

  // The guess: Henry's law with fugacity equal to pressure, the partial
  // pressures of the two volatiles added.
  const double guess = (h2o > 0.0 ? Xm_target / reference.molecular_water : 0.0) +
                       (co2 > 0.0 ? X_CO3_target / reference.carbonate : 0.0);

  LogPressureRoot root;
  double x = kNaN, x_co2 = kNaN;
  if (co2 <= 0.0) {
    x = 1.0;
    x_co2 = 0.0;
    root = log_pressure_root([&](double P) { return std::log(molecular_water(P, 1.0) / Xm_target); }, guess);
  } else if (h2o <= 0.0) {
    x = 0.0;
    x_co2 = 1.0;
    root = log_pressure_root([&](double P) { return std::log(carbonate(P, 1.0) / X_CO3_target); }, guess);
  } else {
    auto fluid_h2o = [&](double P) { return std::fmin(1.0, Xm_target / molecular_water(P, 1.0)); };
    root = log_pressure_root(
        [&](double P) {
          const double xP = fluid_h2o(P);
          return xP >= 1.0 ? -1.0 : carbonate(P, 1.0 - xP) / X_CO3_target - 1.0;
        },
        guess);
    // The incipient fluid from whichever volatile is the lesser part of it,
    // so that a trace of CO2 (or of H2O) carries no cancellation from 1 - x:
    // at the root both give the same fluid.  The check below uses that
    // lesser part as found; the H2O mole fraction returned may carry the
    // rounding of 1 - x (1e-16 absolute), which matters only for the CO2 of
    // a fluid with less than 1e-8 of it.
    if (root.outcome == Outcome::ok) {
      x = fluid_h2o(root.bar);
      x_co2 = 1.0 - x;
      if (x > 0.5) {
        x_co2 = X_CO3_target / carbonate(root.bar, 1.0);
        x = 1.0 - x_co2;
      }
    }
  }
  if (root.outcome != Outcome::ok) return failed(root.outcome, root.detail);

  const double misfit = check_misfit(reference, T, h2o, co2, root.bar, x, x_co2);
  if (!(misfit <= kSaturationCheckTolerance))
    return failed(Outcome::not_converged,
                  "the saturation pressure found does not give back the dissolved contents "
                  "(relative misfit " +
                      short_number(misfit) + ")");
  SaturationBar s;
  s.pressure_bar = root.bar;
  s.fluid_h2o_mole_fraction = x;
  return s;
}

}  // namespace kemtrav::models::dixon1997
