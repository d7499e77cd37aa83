#include "kemtrav/models/closed_system.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kemtrav/solvers/brent.hpp"

namespace kemtrav::models {

std::string_view to_string(Outcome outcome) {
  switch (outcome) {
    case Outcome::ok: return "ok";
    case Outcome::undersaturated: return "undersaturated";
    case Outcome::no_root: return "no_root";
    case Outcome::not_converged: return "not_converged";
    case Outcome::not_modelled: return "not_modelled";
    case Outcome::invalid_input: return "invalid_input";
  }
  return "unknown";
}

double fluid_h2o_weight_fraction(double x) {
  const double h2o = x * kMolarMassH2O;
  return h2o / (h2o + (1.0 - x) * kMolarMassCO2);
}

void merge_warnings(std::vector<std::string>& into, const std::vector<std::string>& from) {
  for (const std::string& w : from) {
    if (std::find(into.begin(), into.end(), w) == into.end()) into.push_back(w);
  }
}

StateResult closed_system_state(const SolubilityModel& model, const MeltComposition& melt, double P, double T, double W,
                                double C, MassBalanceForm form) {
  if (!(std::isfinite(P) && P > 0.0)) return refused<StateResult>("pressure must be > 0 Pa");
  if (!(std::isfinite(T) && T > 0.0)) return refused<StateResult>("temperature must be > 0 K");
  if (!(std::isfinite(W) && std::isfinite(C) && W >= 0.0 && C >= 0.0 && W + C < 1.0))
    return refused<StateResult>("total H2O and CO2 must be >= 0 and sum to less than 1");

  StateResult r;
  if (W <= 0.0 && C <= 0.0) {
    r.h2o_dissolved_wt_fraction = 0.0;
    r.co2_dissolved_wt_fraction = 0.0;
    r.fluid_wt_fraction = 0.0;
    r.diagnostics.outcome = Outcome::undersaturated;
    return r;
  }

  // The warnings of a state are those of the model at the state's own
  // pressure and temperature: the saturation pressure of the totals is only
  // the test for a fluid, and may lie outside a range the state is inside.
  const SaturationPressureResult sat = model.saturation_pressure(melt, T, W, C);
  if (sat.diagnostics.outcome != Outcome::ok)
    return unsolved<StateResult>(sat.diagnostics.outcome,
                                 "saturation pressure of the totals: " + sat.diagnostics.detail,
                                 sat.diagnostics.warnings);
  if (!(P < sat.pressure_Pa)) {
    // At or above the saturation pressure of the totals the melt holds them
    // all; the model's ranges are those of a melt at P with the fluid it
    // would first form.
    r.h2o_dissolved_wt_fraction = W;
    r.co2_dissolved_wt_fraction = C;
    r.fluid_wt_fraction = 0.0;
    r.diagnostics.outcome = Outcome::undersaturated;
    merge_warnings(r.diagnostics.warnings,
                   model.dissolved_at_fluid(melt, P, T, sat.fluid_h2o_mole_fraction).diagnostics.warnings);
    return r;
  }

  // Dissolved contents at (P, x), with the warnings of every evaluation kept.
  bool evaluation_failed = false;
  std::string failure;
  auto dissolved = [&](double x) {
    DissolvedResult d = model.dissolved_at_fluid(melt, P, T, x);
    merge_warnings(r.diagnostics.warnings, d.diagnostics.warnings);
    if (d.diagnostics.outcome != Outcome::ok && !evaluation_failed) {
      evaluation_failed = true;
      failure = d.diagnostics.detail;
    }
    return d;
  };

  if (W <= 0.0 || C <= 0.0) {
    // One volatile: the fluid is that volatile alone.
    const double x = W <= 0.0 ? 0.0 : 1.0;
    const DissolvedResult d = dissolved(x);
    if (evaluation_failed)
      return unsolved<StateResult>(Outcome::no_root, "dissolved contents: " + failure, r.diagnostics.warnings);
    const double m = W <= 0.0 ? d.co2_wt_fraction : d.h2o_wt_fraction;
    const double t = W <= 0.0 ? C : W;
    r.h2o_dissolved_wt_fraction = W <= 0.0 ? 0.0 : m;
    r.co2_dissolved_wt_fraction = W <= 0.0 ? m : 0.0;
    r.fluid_h2o_mole_fraction = x;
    r.fluid_wt_fraction = (t - m) / (1.0 - m);
    return r;
  }

  // Two volatiles: the fluid fraction phi closes the CO2 balance; the H2O
  // balance is then the residual in x.
  auto residual = [&](double x) {
    const DissolvedResult d = dissolved(x);
    const double y = fluid_h2o_weight_fraction(x);
    if (form == MassBalanceForm::cross_multiplied)
      return (W - d.h2o_wt_fraction) * ((1.0 - y) - d.co2_wt_fraction) -
             (C - d.co2_wt_fraction) * (y - d.h2o_wt_fraction);
    const double phi = (C - d.co2_wt_fraction) / ((1.0 - y) - d.co2_wt_fraction);
    return (1.0 - phi) * d.h2o_wt_fraction + phi * y - W;
  };
  solvers::BrentOptions options;
  options.xtol = 1e-15;
  options.max_iterations = 200;
  const solvers::BrentResult root = solvers::brent(residual, 1e-15, 1.0 - 1e-15, options);
  if (!root.converged())
    return unsolved<StateResult>(Outcome::not_converged,
                                 "the mass balance of melt and fluid has no root in the fluid composition",
                                 r.diagnostics.warnings);
  evaluation_failed = false;
  const DissolvedResult d = dissolved(root.root);
  if (evaluation_failed)
    return unsolved<StateResult>(Outcome::no_root, "dissolved contents: " + failure, r.diagnostics.warnings);
  const double y = fluid_h2o_weight_fraction(root.root);
  const double phi = (C - d.co2_wt_fraction) / ((1.0 - y) - d.co2_wt_fraction);
  if (!(phi >= 0.0 && phi < 1.0))
    return unsolved<StateResult>(Outcome::no_root, "the mass balance gives a fluid fraction outside 0..1",
                                 r.diagnostics.warnings);
  r.h2o_dissolved_wt_fraction = d.h2o_wt_fraction;
  r.co2_dissolved_wt_fraction = d.co2_wt_fraction;
  r.fluid_h2o_mole_fraction = root.root;
  r.fluid_wt_fraction = phi;
  return r;
}

}  // namespace kemtrav::models
