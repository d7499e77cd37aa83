/*
 * Presents one volatile of a model of both as a model by itself. The flag water_, fixed at
 * construction, picks the content to read, the end of the fluid range that is pure, and the
 * conversion between this volatile's own mole fraction and the H2O fraction the wrapped model
 * takes. The pressure solve runs on dissolved_own, which calls that model at each trial pressure.
 * The other volatile is not solved for: a positive amount in an accepted melt gives a notice, and
 * its dissolved content is set to NaN.
 */
#include "kemtrav/models/one_volatile_of.hpp"

#include <cmath>
#include <cstdio>

#include "kemtrav/models/closed_system.hpp"
#include "kemtrav/models/rising_root.hpp"
#include "kemtrav/models/units.hpp"

namespace kemtrav::models {

namespace {

// The saturation search starts its bracket at 10 MPa and goes no higher
// than 10 GPa (Pa).
constexpr double kFirstUpperPa = 1e7;
constexpr double kSearchLimitPa = 1e10;

std::string number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", v);
  return buffer;
}

}  // namespace

OneVolatileOf::OneVolatileOf(const SolubilityModel& model, bool water)
    : model_(&model), water_(water), name_(std::string(model.name()) + (water ? "/h2o" : "/co2")) {}

double OneVolatileOf::dissolved_own(const MeltComposition& melt, double P, double T, double own) const {
  // Answers 0 without calling the model, so the pressure search starts from exactly -content at P
  // = 0.
  if (P <= 0.0 || own <= 0.0) return 0.0;
  // For CO2 with own = 0.3 the model is asked at an H2O fraction of 0.7.
  const DissolvedResult d = model_->dissolved_at_fluid(melt, P, T, water_ ? own : 1.0 - own);
  // NaN keeps a failed evaluation apart from a true solubility of 0.
  if (d.diagnostics.outcome != Outcome::ok) return kNaN;
  return water_ ? d.h2o_wt_fraction : d.co2_wt_fraction;
}

void OneVolatileOf::add_calibration_warnings(const MeltComposition& melt, double P, double T, double, double,
                                             std::vector<std::string>& warnings) const {
  // The model's warnings at P (at 0 where there is no pressure) in the pure fluid.
  const double at = std::isnan(P) ? 0.0 : P;
  // Only the warnings of this evaluation are used. A NaN pressure could be refused before any
  // warning is made, as Liu2005 does, so 0 stands in and the melt and temperature warnings
  // survive.
  merge_warnings(warnings, model_->dissolved_at_fluid(melt, at, T, water_ ? 1.0 : 0.0).diagnostics.warnings);
}

void OneVolatileOf::add_left_out(double other, std::vector<std::string>& notices) const {
  if (!(other > 0.0)) return;
  notices.push_back(
      water_
          ? "CO2 " + number(other * kPpmPerFraction) + " ppm left out: " + name_ + " is a model of H2O alone"
          : "H2O " + number(other * kWtPercentPerFraction) + " wt % left out: " + name_ + " is a model of CO2 alone");
}

SaturationPressureResult OneVolatileOf::saturation_pressure(const MeltComposition& melt, double T, double h2o,
                                                            double co2) const {
  return saturation_pressure_in_fluid(melt, T, h2o, co2, water_ ? 1.0 : 0.0);
}

SaturationPressureResult OneVolatileOf::saturation_pressure_in_fluid(const MeltComposition& melt, double T, double h2o,
                                                                     double co2, double x_h2o) const {
  using Result = SaturationPressureResult;
  if (!(std::isfinite(h2o) && std::isfinite(co2) && h2o >= 0.0 && co2 >= 0.0 && h2o + co2 < 1.0))
    return refused<Result>("dissolved H2O and CO2 must be weight fractions >= 0 with a sum below 1");
  if (!(x_h2o >= 0.0 && x_h2o <= 1.0)) return refused<Result>("fluid H2O mole fraction must lie in 0..1");
  // The model's own checks of the melt and temperature.
  const DissolvedResult check = model_->dissolved_at_fluid(melt, 0.0, T, x_h2o);
  // Caught here because dissolved_own would turn the refusal into a bare NaN and lose its reason.
  if (check.diagnostics.outcome == Outcome::invalid_input) return refused<Result>(check.diagnostics.detail);
  const double own = water_ ? x_h2o : 1.0 - x_h2o;
  const double content = water_ ? h2o : co2;
  Result r;
  add_left_out(water_ ? co2 : h2o, r.diagnostics.notices);
  // Fills in the shared r, so a notice added above stays in the failed result; the NaN pressure
  // has the warnings taken at 0.
  auto fail = [&](Outcome outcome, std::string detail) {
    r.diagnostics.outcome = outcome;
    r.diagnostics.detail = std::move(detail);
    add_calibration_warnings(melt, kNaN, T, h2o, co2, r.diagnostics.warnings);
    return r;
  };
  const char* volatile_name = water_ ? "H2O" : "CO2";
  if (content <= 0.0)
    return fail(Outcome::undersaturated,
                std::string("the melt holds no ") + volatile_name + " to saturate (its saturation pressure is 0)");
  // At own = 0 dissolved_own is 0 at every pressure, so the search below could never reach the
  // content.
  if (own <= 0.0) return fail(Outcome::no_root, std::string("a fluid without ") + volatile_name + " saturates none");
  const RisingRoot root = rising_root([&](double P) { return dissolved_own(melt, P, T, own) - content; }, 0.0,
                                      kFirstUpperPa, kSearchLimitPa);
  if (root.found == RootFound::not_converged)
    return fail(Outcome::not_converged, "the saturation pressure solve did not converge");
  if (root.found == RootFound::above_largest)
    return fail(Outcome::no_root, std::string(volatile_name) + " more than " + name_ + " dissolves below " +
                                      number(kSearchLimitPa / kPaPerMPa) + " MPa");
  r.pressure_Pa = root.pressure;
  r.fluid_h2o_mole_fraction = x_h2o;
  add_calibration_warnings(melt, r.pressure_Pa, T, h2o, co2, r.diagnostics.warnings);
  return r;
}

DissolvedResult OneVolatileOf::dissolved_at_fluid(const MeltComposition& melt, double P, double T, double x) const {
  DissolvedResult d = model_->dissolved_at_fluid(melt, P, T, x);
  // The conditional picks the field to overwrite; NaN marks the other volatile as not modelled,
  // where 0 would read as a computed content.
  if (d.diagnostics.outcome == Outcome::ok) (water_ ? d.co2_wt_fraction : d.h2o_wt_fraction) = kNaN;
  return d;
}

StateResult OneVolatileOf::saturation_state(const MeltComposition& melt, double P, double T, double W, double C) const {
  // Only the left-out total is checked here: the solver is given 0 in its place and would never
  // see a bad value.
  if (!(std::isfinite(water_ ? C : W) && (water_ ? C : W) >= 0.0))
    return refused<StateResult>(water_ ? "total CO2 must be >= 0" : "total H2O must be >= 0");
  StateResult r = closed_system_state(*this, melt, P, T, water_ ? W : 0.0, water_ ? 0.0 : C);
  if (r.diagnostics.outcome == Outcome::invalid_input) return r;
  (water_ ? r.co2_dissolved_wt_fraction : r.h2o_dissolved_wt_fraction) = kNaN;
  r.diagnostics.warnings.clear();
  add_left_out(water_ ? C : W, r.diagnostics.notices);
  add_calibration_warnings(melt, P, T, W, C, r.diagnostics.warnings);
  return r;
}

}  // namespace kemtrav::models
