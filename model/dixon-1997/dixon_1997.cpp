/*
 * Wraps the model's equations, which work in bar and wt %, in an interface of Pa and weight
 * fractions. The saturation pressure and dissolved content calls check their inputs first and
 * refuse on the first problem, then convert, solve, and copy numbers back only when the outcome is
 * ok. Calibration warnings are attached separately and do not affect the outcome. The state at a
 * given pressure is left to the shared closed-system balance, which receives this model as an
 * argument.
 */
#include "kemtrav/models/dixon_1997.hpp"

#include <cmath>
#include <string>

#include "coefficients.hpp"
#include "equations.hpp"
#include "kemtrav/models/closed_system.hpp"

namespace kemtrav::models::dixon1997 {

namespace {

// Constant-initialised, so that it exists before any dynamic initialisation asks for it.
constinit const Dixon1997 kInstance;

// Why the melt cannot be used, or empty: SiO2 must be a number >= 0 and,
// where water enters, give a positive reference molecular water.
std::string melt_problem(const MeltComposition& melt, bool needs_water) {
  if (!(std::isfinite(melt.SiO2) && melt.SiO2 >= 0.0)) return "SiO2 must be a number >= 0 wt %";
  // At 20 wt % SiO2 the line gives -3.04e-5 + 20 * 1.29e-6 = -4.6e-6, which is no usable mole
  // fraction. Writing the test as a negated > also catches NaN.
  if (needs_water && !(reference_fractions(melt.SiO2).molecular_water > 0.0))
    return "SiO2 " + short_number(melt.SiO2) +
           " wt % is too low for dixon-1997: its reference molecular water is not positive below 23.57 wt %";
  return {};
}

std::string temperature_problem(double T) {
  return std::isfinite(T) && T > 0.0 ? std::string() : "temperature must be a number > 0 K";
}

}  // namespace

const SolubilityModel& instance() { return kInstance; }

SaturationPressureResult Dixon1997::saturation_pressure(const MeltComposition& melt, double T, double h2o,
                                                        double co2) const {
  using Result = SaturationPressureResult;
  // The contents are weight fractions, so 3 wt % is 0.03, and a sum of 1 would leave no melt. The
  // isfinite tests turn away NaN and infinities.
  if (!(std::isfinite(h2o) && std::isfinite(co2) && h2o >= 0.0 && co2 >= 0.0 && h2o + co2 < 1.0))
    return refused<Result>("dissolved H2O and CO2 must be >= 0 and sum to less than 1");
  std::string problem = temperature_problem(T);
  // Low SiO2 is refused only if the melt holds water; a dry melt with CO2 passes at 10 wt %.
  if (problem.empty()) problem = melt_problem(melt, h2o > 0.0);
  if (!problem.empty()) return refused<Result>(std::move(problem));
  Result r;
  // Negative contents were refused above, so this is the case where both are zero. It returns
  // before the solver and passes NaN so that no pressure warning appears.
  if (h2o <= 0.0 && co2 <= 0.0) {
    r.diagnostics.outcome = Outcome::undersaturated;
    r.diagnostics.detail = "no dissolved H2O or CO2, so no pressure at which a fluid forms";
    r.diagnostics.warnings = calibration_warnings(melt.SiO2, T, kNaN);
    return r;
  }
  const SaturationBar s =
      saturation_bar(reference_fractions(melt.SiO2), T, h2o * kWtPercentPerFraction, co2 * kWtPercentPerFraction);
  r.diagnostics.outcome = s.outcome;
  r.diagnostics.detail = s.detail;
  r.diagnostics.warnings = calibration_warnings(melt.SiO2, T, s.pressure_bar);
  // On another outcome the pressure and fluid composition keep their defaults, while the outcome,
  // detail and warnings are still reported.
  if (s.outcome == Outcome::ok) {
    r.pressure_Pa = s.pressure_bar * kPaPerBar;
    r.fluid_h2o_mole_fraction = s.fluid_h2o_mole_fraction;
  }
  return r;
}

DissolvedResult Dixon1997::dissolved_at_fluid(const MeltComposition& melt, double P, double T, double x) const {
  std::string problem;
  if (!(std::isfinite(P) && P >= 0.0)) problem = "pressure must be a number >= 0 Pa";
  if (problem.empty() && !(std::isfinite(x) && x >= 0.0 && x <= 1.0))
    problem = "fluid H2O mole fraction must be between 0 and 1";
  if (problem.empty()) problem = temperature_problem(T);
  // Water enters only with H2O in the fluid and a pressure above zero, so the low SiO2 check is
  // skipped for pure CO2 or at 0 Pa.
  if (problem.empty()) problem = melt_problem(melt, x > 0.0 && P > 0.0);
  if (!problem.empty()) return refused<DissolvedResult>(std::move(problem));
  DissolvedResult r;
  const double P_bar = P / kPaPerBar;
  const DissolvedWt d = dissolved_wt(reference_fractions(melt.SiO2), P_bar, T, x);
  r.diagnostics.outcome = d.outcome;
  r.diagnostics.detail = d.detail;
  r.diagnostics.warnings = calibration_warnings(melt.SiO2, T, P_bar);
  if (d.outcome == Outcome::ok) {
    r.h2o_wt_fraction = d.h2o_wt / kWtPercentPerFraction;
    r.co2_wt_fraction = d.co2_wt / kWtPercentPerFraction;
  }
  return r;
}

// The warnings from the balance are replaced, not extended, except for invalid input, whose
// diagnostics are returned as they came.
StateResult Dixon1997::saturation_state(const MeltComposition& melt, double P, double T, double W, double C) const {
  StateResult r = closed_system_state(*this, melt, P, T, W, C);
  // The state is at P: it warns about P, not about the saturation pressure
  // of the totals the mass balance went through on its way.
  if (r.diagnostics.outcome != Outcome::invalid_input)
    r.diagnostics.warnings = calibration_warnings(melt.SiO2, T, P / kPaPerBar);
  return r;
}

}  // namespace kemtrav::models::dixon1997
