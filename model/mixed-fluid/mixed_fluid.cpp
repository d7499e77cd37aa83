/*
 * Joins a water model and a carbon model into one model of a mixed fluid: each content is asked of
 * the model that owns it, and the answers and warnings are combined. With both volatiles present,
 * saturation_pressure takes the water model's pressure in pure H2O and searches upward from there;
 * at each trial pressure the water model fixes the fluid and the carbon model says how much CO2
 * the melt then holds. Pressures are in Pa and contents in weight fractions; only the detail texts
 * convert them.
 */
#include "kemtrav/models/mixed_fluid.hpp"

#include <cmath>
#include <cstdio>

#include "kemtrav/models/closed_system.hpp"
#include "kemtrav/models/rising_root.hpp"
#include "kemtrav/models/units.hpp"

namespace kemtrav::models {

namespace {

// The saturation search goes no higher (Pa): 100 kbar.
constexpr double kSearchLimitPa = 1e10;

std::string number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", v);
  return buffer;
}

}  // namespace

MixedFluid::MixedFluid(const OneVolatileModel& water, const OneVolatileModel& carbon)
    : water_(&water), carbon_(&carbon), name_(std::string(water.name()) + "+" + std::string(carbon.name())) {}

void MixedFluid::add_warnings(const MeltComposition& melt, double P, double T, double h2o, double co2,
                              std::vector<std::string>& warnings) const {
  water_->add_calibration_warnings(melt, P, T, h2o, co2, warnings);
  carbon_->add_calibration_warnings(melt, P, T, h2o, co2, warnings);
}

SaturationPressureResult MixedFluid::saturation_pressure(const MeltComposition& melt, double T, double h2o,
                                                         double co2) const {
  using Result = SaturationPressureResult;
  // Melt and temperature are not checked here; an invalid_input from the one-volatile models below
  // carries that refusal back to the caller.
  if (!(std::isfinite(h2o) && std::isfinite(co2) && h2o >= 0.0 && co2 >= 0.0 && h2o + co2 < 1.0))
    return refused<Result>("dissolved H2O and CO2 must be weight fractions >= 0 with a sum below 1");
  // One volatile: that model alone, in its pure fluid, with the other
  // model's warnings at its pressure.
  if (h2o <= 0.0 || co2 <= 0.0) {
    // A melt with neither volatile takes the carbon branch, since h2o is tested first; its outcome
    // is kept and only the detail is reworded below.
    Result r = h2o <= 0.0 ? carbon_->saturation_pressure_in_fluid(melt, T, 0.0, co2, 0.0)
                          : water_->saturation_pressure_in_fluid(melt, T, h2o, 0.0, 1.0);
    if (r.diagnostics.outcome == Outcome::invalid_input) return r;
    if (h2o <= 0.0 && co2 <= 0.0) r.diagnostics.detail = "the melt holds no H2O or CO2 to saturate";
    r.diagnostics.warnings.clear();
    add_warnings(melt, r.pressure_Pa, T, h2o, co2, r.diagnostics.warnings);
    return r;
  }

  const Result pure = water_->saturation_pressure_in_fluid(melt, T, h2o, 0.0, 1.0);
  // Without P_H the search has no lower end, so the water model's outcome is passed on with its
  // name before the detail.
  if (pure.diagnostics.outcome != Outcome::ok) {
    Result r =
        unsolved<Result>(pure.diagnostics.outcome, "pure-H2O saturation pressure of " + std::string(water_->name()) +
                                                       ": " + pure.diagnostics.detail);
    add_warnings(melt, kNaN, T, h2o, co2, r.diagnostics.warnings);
    return r;
  }
  // The fluid at which the water model holds the melt's H2O at P, and the
  // carbon model's CO2 in the rest of that fluid.
  auto fluid_x = [&](double P) {
    const double x = water_->own_fraction_for(melt, P, T, h2o);
    // Caps x at 1 so that rounding near P_H cannot give the carbon model a negative fraction; a
    // NaN also fails the comparison and becomes 1.
    return x < 1.0 ? x : 1.0;
  };
  // At P_H the fluid is nearly all H2O, so the carbon fraction is about 0 and g is about -co2,
  // which puts the start below the root.
  auto g = [&](double P) { return carbon_->dissolved_own(melt, P, T, 1.0 - fluid_x(P)) - co2; };
  const double P_H = pure.pressure_Pa;
  const RisingRoot root = rising_root(g, P_H, 2.0 * P_H, kSearchLimitPa);
  if (root.found != RootFound::root) {
    Result r;
    r.diagnostics.outcome = root.found == RootFound::above_largest ? Outcome::no_root : Outcome::not_converged;
    if (root.found == RootFound::above_largest) {
      // root.largest is a value of g, so co2 is added back to get a content: -0.0002 with co2 =
      // 0.001 gives 0.0008, or 800 ppm.
      r.diagnostics.detail =
          "CO2 " + number(co2 * kPpmPerFraction) + " ppm is more than " + std::string(carbon_->name()) +
          " dissolves beside H2O " + number(h2o * kWtPercentPerFraction) + " wt % (at most " +
          number((root.largest + co2) * kPpmPerFraction) + " ppm, at " + number(root.largest_at / kPaPerMPa) + " MPa)";
    } else {
      r.diagnostics.detail = "the saturation pressure solve did not converge";
    }
    add_warnings(melt, kNaN, T, h2o, co2, r.diagnostics.warnings);
    return r;
  }
  Result r;
  r.pressure_Pa = root.pressure;
  r.fluid_h2o_mole_fraction = fluid_x(root.pressure);
  add_warnings(melt, r.pressure_Pa, T, h2o, co2, r.diagnostics.warnings);
  return r;
}

DissolvedResult MixedFluid::dissolved_at_fluid(const MeltComposition& melt, double P, double T, double x) const {
  const DissolvedResult w = water_->dissolved_at_fluid(melt, P, T, x);
  if (w.diagnostics.outcome == Outcome::invalid_input) return w;
  // The carbon model also takes the H2O fraction x here, and not 1 - x as in dissolved_own.
  const DissolvedResult c = carbon_->dissolved_at_fluid(melt, P, T, x);
  if (c.diagnostics.outcome == Outcome::invalid_input) return c;
  DissolvedResult r;
  r.diagnostics.warnings = w.diagnostics.warnings;
  merge_warnings(r.diagnostics.warnings, c.diagnostics.warnings);
  // Water comes first, so its failure is the one reported when both fail, with the warnings of
  // both already merged.
  for (const DissolvedResult* part : {&w, &c}) {
    if (part->diagnostics.outcome != Outcome::ok) {
      r.diagnostics.outcome = part->diagnostics.outcome;
      r.diagnostics.detail = part->diagnostics.detail;
      return r;
    }
  }
  r.h2o_wt_fraction = w.h2o_wt_fraction;
  r.co2_wt_fraction = c.co2_wt_fraction;
  return r;
}

StateResult MixedFluid::saturation_state(const MeltComposition& melt, double P, double T, double W, double C) const {
  // Without the pole a power-law carbon fit gives the eliminated balance.
  StateResult r = closed_system_state(*this, melt, P, T, W, C, MassBalanceForm::cross_multiplied);
  if (r.diagnostics.outcome == Outcome::invalid_input) return r;
  // The state's warnings are those of its own pressure.
  r.diagnostics.warnings.clear();
  add_warnings(melt, P, T, W, C, r.diagnostics.warnings);
  return r;
}

}  // namespace kemtrav::models
