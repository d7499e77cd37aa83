// The model's three calculations at the interface's units (Pa, K, weight
// fractions): the saturation pressure of dissolved contents, the dissolved
// contents at a fluid, and the closed-system state.
#include "kemtrav/models/shishkina_2014.hpp"

#include <cmath>

#include "calibration.hpp"
#include "coefficients.hpp"
#include "equations.hpp"
#include "kemtrav/models/closed_system.hpp"

namespace kemtrav::models::shishkina2014 {

namespace {

// The one instance: the model has no state, so threads share it.
const Shishkina2014 kModel{};

bool is_valid(const MeltParameters& p) { return !std::isnan(p.na_k); }

constexpr std::string_view kInvalidMelt = "melt oxides must be finite and >= 0, with some SiO2 or Al2O3";

bool is_valid_temperature(double T) { return std::isfinite(T) && T > 0.0; }

// The relative misfit of a content recomputed from a solved pressure.
bool gives_back(double recomputed, double given) {
  return std::fabs(recomputed - given) <= kRootCheckTolerance * std::fabs(given);
}

}  // namespace

const SolubilityModel& shishkina_2014() { return kModel; }

SaturationPressureResult Shishkina2014::saturation_pressure(const MeltComposition& melt, double T, double h2o,
                                                            double co2) const {
  using Result = SaturationPressureResult;
  if (!is_valid_temperature(T)) return refused<Result>("temperature must be > 0 K");
  if (!(std::isfinite(h2o) && std::isfinite(co2) && h2o >= 0.0 && co2 >= 0.0 && h2o + co2 < 1.0))
    return refused<Result>("dissolved H2O and CO2 must be >= 0 and sum to less than 1");
  const MeltParameters m = melt_parameters(melt);
  if (!is_valid(m)) return refused<Result>(std::string(kInvalidMelt));

  std::vector<std::string> warnings;
  check_temperature(T, warnings);
  check_silica(melt.SiO2, warnings);

  const double w = h2o * kWtPercentPerFraction;
  const double c = co2 * kPpmPerFraction;
  const double h0 = m.h2o_at_zero_pressure_wt_percent;

  // The melt's H2O counts only above what the model dissolves at zero
  // pressure: at or below it the melt saturates on its CO2 alone.
  const bool with_h2o = w > h0;
  const bool with_co2 = c > 0.0;
  if (!with_h2o && !with_co2) {
    if (w <= 0.0) return unsolved<Result>(Outcome::undersaturated, "no dissolved H2O or CO2", std::move(warnings));
    return unsolved<Result>(Outcome::no_root,
                            "dissolved H2O " + format_number(w) + " wt % is not above the " + format_number(h0) +
                                " wt % the model dissolves in this melt at zero pressure, and there is no CO2: "
                                "no pressure saturates it",
                            std::move(warnings));
  }

  // The H2O and CO2 equations are independent in their partial pressures:
  // each content fixes its own, and the saturation pressure is their sum.
  double pw = 0.0, pc = 0.0;
  if (with_h2o) {
    const WaterPressure water = h2o_pressure_MPa(w, m);
    if (water.outcome != Outcome::ok) return unsolved<Result>(water.outcome, water.detail, std::move(warnings));
    pw = water.pw_MPa;
  }
  if (with_co2) {
    pc = co2_pressure_MPa(c, m.pi_star);
    if (!(std::isfinite(pc) && gives_back(co2_ppm(pc, m.pi_star), c)))
      return unsolved<Result>(Outcome::not_converged,
                              "the CO2 pressure of dissolved CO2 " + format_number(c) + " ppm is not a root",
                              std::move(warnings));
  }

  Result r;
  const double p = pw + pc;
  r.pressure_Pa = p * kPaPerMPa;
  r.fluid_h2o_mole_fraction = !with_co2 ? 1.0 : !with_h2o ? 0.0 : pw / p;
  check_pressure("saturation pressure", p, warnings);
  r.diagnostics.warnings = std::move(warnings);
  return r;
}

DissolvedResult Shishkina2014::dissolved_at_fluid(const MeltComposition& melt, double P, double T, double x) const {
  using Result = DissolvedResult;
  if (!(std::isfinite(P) && P >= 0.0)) return refused<Result>("pressure must be >= 0 Pa");
  if (!is_valid_temperature(T)) return refused<Result>("temperature must be > 0 K");
  if (!(std::isfinite(x) && x >= 0.0 && x <= 1.0)) return refused<Result>("fluid H2O mole fraction must lie in 0..1");
  const MeltParameters m = melt_parameters(melt);
  if (!is_valid(m)) return refused<Result>(std::string(kInvalidMelt));

  std::vector<std::string> warnings;
  const double p = P / kPaPerMPa;
  check_pressure("pressure", p, warnings);
  check_temperature(T, warnings);
  check_silica(melt.SiO2, warnings);
  check_fluid(x, warnings);

  // Ideal mixing: each equation at the partial pressure of its volatile.
  const double pw = x * p;
  const double pc = (1.0 - x) * p;
  const double w = h2o_wt_percent(pw, m.na_k);
  if (!(w >= 0.0))
    return unsolved<Result>(Outcome::no_root,
                            "the H2O equation gives a negative content at an H2O pressure of " + format_number(pw) +
                                " MPa in this alkali-poor melt (Na + K cation fraction " + format_number(m.na_k) +
                                "), past its solubility maximum",
                            std::move(warnings));
  Result r;
  r.h2o_wt_fraction = w / kWtPercentPerFraction;
  r.co2_wt_fraction = co2_ppm(pc, m.pi_star) / kPpmPerFraction;
  r.diagnostics.warnings = std::move(warnings);
  return r;
}

StateResult Shishkina2014::saturation_state(const MeltComposition& melt, double P, double T, double W, double C) const {
  const MeltParameters m = melt_parameters(melt);
  const bool valid = std::isfinite(P) && P > 0.0 && is_valid_temperature(T) && std::isfinite(W) && std::isfinite(C) &&
                     W >= 0.0 && C >= 0.0 && W + C < 1.0 && is_valid(m);
  // The shared mass balance says which argument it refuses.
  if (!valid) return closed_system_state(*this, melt, P, T, W, C);

  std::vector<std::string> warnings;
  check_pressure("pressure", P / kPaPerMPa, warnings);
  check_temperature(T, warnings);
  check_silica(melt.SiO2, warnings);
  auto with_warnings = [&warnings](StateResult s) {
    merge_warnings(warnings, s.diagnostics.warnings);
    s.diagnostics.warnings = std::move(warnings);
    return s;
  };

  // H2O up to the zero-pressure content H0 stays in the melt: its fluid is
  // CO2 alone, or there is none.  The melt's H2O concentrates as CO2 leaves;
  // once it exceeds H0, H2O enters the fluid too, and the shared mass balance
  // of both volatiles holds.
  const double h0 = m.h2o_at_zero_pressure_wt_percent;
  if (W * kWtPercentPerFraction <= h0) {
    StateResult s;
    s.fluid_wt_fraction = 0.0;
    s.h2o_dissolved_wt_fraction = W;
    s.co2_dissolved_wt_fraction = C;
    s.diagnostics.outcome = Outcome::undersaturated;
    if (C <= 0.0) return with_warnings(std::move(s));

    const SaturationPressureResult sat = saturation_pressure(melt, T, W, C);
    merge_warnings(warnings, sat.diagnostics.warnings);
    if (sat.diagnostics.outcome != Outcome::ok)
      return unsolved<StateResult>(sat.diagnostics.outcome,
                                   "saturation pressure of the totals: " + sat.diagnostics.detail, std::move(warnings));
    if (!(P < sat.pressure_Pa)) return with_warnings(std::move(s));

    const DissolvedResult carbon = dissolved_at_fluid(melt, P, T, 0.0);
    merge_warnings(warnings, carbon.diagnostics.warnings);
    if (carbon.diagnostics.outcome != Outcome::ok)
      return unsolved<StateResult>(carbon.diagnostics.outcome, "dissolved contents: " + carbon.diagnostics.detail,
                                   std::move(warnings));
    const double c = carbon.co2_wt_fraction;
    const double phi = (C - c) / (1.0 - c);
    const double h = W / (1.0 - phi);
    if (h * kWtPercentPerFraction <= h0) {
      s.h2o_dissolved_wt_fraction = h;
      s.co2_dissolved_wt_fraction = c;
      s.fluid_h2o_mole_fraction = 0.0;
      s.fluid_wt_fraction = phi;
      s.diagnostics.outcome = Outcome::ok;
      return with_warnings(std::move(s));
    }
  }
  return with_warnings(closed_system_state(*this, melt, P, T, W, C));
}

}  // namespace kemtrav::models::shishkina2014
