#include "equations.hpp"

#include <cmath>

#include "calibration.hpp"
#include "coefficients.hpp"
#include "kemtrav/solvers/brent.hpp"

namespace kemtrav::models::shishkina2014 {

namespace {

// Moles of cations of an oxide in 100 g of melt: cations per formula unit
// times wt % over molar mass.
double cation_moles(OxideIndex oxide, double wt_percent) {
  return kOxides[oxide].cations * wt_percent / kOxides[oxide].molar_mass;
}

bool is_valid_oxide(double wt_percent) { return std::isfinite(wt_percent) && wt_percent >= 0.0; }

}  // namespace

MeltParameters melt_parameters(const MeltComposition& melt) {
  const double oxides[] = {melt.SiO2, melt.TiO2, melt.Al2O3, melt.Fe2O3, melt.FeO, melt.MnO,
                           melt.MgO,  melt.CaO,  melt.Na2O,  melt.K2O,   melt.P2O5};
  for (double wt : oxides)
    if (!is_valid_oxide(wt)) return {};

  const double si = cation_moles(kSiO2, melt.SiO2);
  const double ti = cation_moles(kTiO2, melt.TiO2);
  const double al = cation_moles(kAl2O3, melt.Al2O3);
  const double fe3 = cation_moles(kFe2O3, melt.Fe2O3);
  const double fe2 = cation_moles(kFeO, melt.FeO);
  const double mn = cation_moles(kMnO, melt.MnO);
  const double mg = cation_moles(kMgO, melt.MgO);
  const double ca = cation_moles(kCaO, melt.CaO);
  const double na = cation_moles(kNa2O, melt.Na2O);
  const double k = cation_moles(kK2O, melt.K2O);
  const double p = cation_moles(kP2O5, melt.P2O5);

  // The basis holds every oxide given except the volatiles; its scale cancels.
  const double total = si + ti + al + fe3 + fe2 + mn + mg + ca + na + k + p;
  const double si_al = si + al;
  if (!(total > 0.0 && si_al > 0.0)) return {};

  // All iron counts as Fe2+ in Pi*, ferric iron with two cations per Fe2O3.
  const double fe = fe2 + fe3;
  MeltParameters r;
  r.na_k = (na + k) / total;
  r.pi_star = (kPiStarCa * ca + kPiStarK * k + kPiStarNa * na + kPiStarMg * mg + kPiStarFe * fe) / si_al;
  r.h2o_at_zero_pressure_wt_percent = h2o_wt_percent(0.0, r.na_k);
  return r;
}

double h2o_wt_percent(double pw, double na_k) {
  const double pw2 = pw * pw;
  const double pw3 = pw2 * pw;
  const double a = kA3 * pw3 + kA2 * pw2 + kA1 * pw + kA0;
  const double b = kB2 * pw2 + kB1 * pw + kB0;
  return a * na_k + b;
}

double co2_ppm(double pc, double pi_star) {
  if (pc == 0.0) return 0.0;
  return std::exp(kCO2LnPressure * std::log(pc) + kCO2PiStar * pi_star + kCO2Constant);
}

double co2_pressure_MPa(double c_ppm, double pi_star) {
  return std::exp((std::log(c_ppm) - kCO2PiStar * pi_star - kCO2Constant) / kCO2LnPressure);
}

WaterPressure h2o_pressure_MPa(double w, const MeltParameters& melt) {
  const double na_k = melt.na_k;
  WaterPressure r;
  auto fail = [&r](Outcome outcome, std::string detail) {
    r.pw_MPa = kNaN;
    r.outcome = outcome;
    r.detail = std::move(detail);
    return r;
  };

  // Where Eq. 9 turns: dH/dPw = d2 Pw^2 + d1 Pw + d0, with d0 > 0 and d1 < 0.
  // With no real turning point the content rises monotonically and the root
  // is unique.  Otherwise the first turning point p1 is a solubility maximum:
  // a content up to it has its lowest root below it; a larger one has its
  // only root past the following minimum, where the content rises again.
  const double d2 = 3.0 * kA3 * na_k;
  const double d1 = 2.0 * kA2 * na_k + 2.0 * kB2;
  const double d0 = kA1 * na_k + kB1;
  const double discriminant = d1 * d1 - 4.0 * d2 * d0;
  double high_bar = kBracketHighBar;
  double maximum = kNaN, p1 = kNaN;
  if (discriminant > 0.0) {
    p1 = 2.0 * d0 / (-d1 + std::sqrt(discriminant));
    maximum = h2o_wt_percent(p1, na_k);
    if (w <= maximum) high_bar = p1 * kBarPerMPa;
  }

  // Brent's method in bar on the bracket the reference values were solved on
  // (ending at the solubility maximum where the root lies below it).
  auto residual = [&](double p_bar) { return h2o_wt_percent(p_bar / kBarPerMPa, na_k) - w; };
  solvers::BrentOptions options;
  options.xtol = kSolveXtolBar;
  options.rtol = kSolveRtol;
  options.max_iterations = kSolveMaxIterations;
  const solvers::BrentResult root = solvers::brent(residual, kBracketLowBar, high_bar, options);
  if (root.status == solvers::BrentStatus::no_sign_change) {
    if (w > maximum)
      return fail(Outcome::no_root, "dissolved H2O " + format_number(w) +
                                        " wt % exceeds the largest the model dissolves in this melt below " +
                                        format_number(kBracketHighBar / kBarPerMPa) + " MPa, " +
                                        format_number(maximum) + " wt % at " + format_number(p1) +
                                        " MPa (Na + K cation fraction " + format_number(na_k) + ")");
    return fail(Outcome::no_root, "dissolved H2O " + format_number(w) + " wt % needs an H2O pressure above the " +
                                      format_number(high_bar / kBarPerMPa) + " MPa the model is solved to");
  }
  if (!root.converged())
    return fail(Outcome::not_converged,
                "the H2O pressure solve did not converge for dissolved H2O " + format_number(w) + " wt %");

  // The root, checked: Eq. 9 at that pressure gives back the H2O content.
  const double pw = root.root / kBarPerMPa;
  if (!(std::fabs(h2o_wt_percent(pw, na_k) - w) <= kRootCheckTolerance * w))
    return fail(Outcome::not_converged,
                "the H2O pressure solve ended off the root for dissolved H2O " + format_number(w) + " wt %");
  r.pw_MPa = pw;
  return r;
}

}  // namespace kemtrav::models::shishkina2014
