#include "kemtrav/engine/path.hpp"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "kemtrav/engine/schedules.hpp"

namespace kemtrav::engine {
namespace {

MagmaState state_of(models::StateResult&& r, double p, double t, const Totals& total) {
  MagmaState s;
  s.pressure_Pa = p;
  s.temperature_K = t;
  s.total = total;
  s.h2o_dissolved_wt_fraction = r.h2o_dissolved_wt_fraction;
  s.co2_dissolved_wt_fraction = r.co2_dissolved_wt_fraction;
  s.fluid_h2o_mole_fraction = r.fluid_h2o_mole_fraction;
  s.fluid_wt_fraction = r.fluid_wt_fraction;
  s.diagnostics = std::move(r.diagnostics);
  return s;
}

// The melt just saturated with no fluid yet: its totals dissolved (a
// volatile the model does not give stays NaN), the incipient fluid of H2O
// mole fraction x, solved; the calibration warnings stay those of the state.
void saturated(MagmaState& s, double x) {
  s.diagnostics.outcome = models::Outcome::ok;
  s.diagnostics.detail.clear();
  s.fluid_h2o_mole_fraction = x;
  s.fluid_wt_fraction = 0.0;
  if (!std::isnan(s.h2o_dissolved_wt_fraction)) s.h2o_dissolved_wt_fraction = s.total.h2o;
  if (!std::isnan(s.co2_dissolved_wt_fraction)) s.co2_dissolved_wt_fraction = s.total.co2;
}

}  // namespace

std::vector<MagmaState> path(const models::SolubilityModel& model, const models::MeltComposition& melt,
                             const PathSteps& steps, Totals start, const Removal& removal,
                             std::optional<double> incipient_fluid, std::stop_token stop) {
  if (steps.pressures_Pa.size() != steps.temperatures_K.size())
    throw std::invalid_argument("a path needs one temperature for each pressure");
  const bool gives_h2o = model.gives_h2o(), gives_co2 = model.gives_co2();
  std::vector<MagmaState> out;
  out.reserve(steps.pressures_Pa.size());
  Totals total = start;
  bool h2o_set_to_zero = false, co2_set_to_zero = false;
  int removals = 0;
  for (std::size_t i = 0; i < steps.pressures_Pa.size(); ++i) {
    if (stop.stop_requested()) break;
    const double p = steps.pressures_Pa[i], t = steps.temperatures_K[i];
    MagmaState& s = out.emplace_back(state_of(model.saturation_state(melt, p, t, total.h2o, total.co2), p, t, total));
    s.h2o_set_to_zero = std::exchange(h2o_set_to_zero, false);
    s.co2_set_to_zero = std::exchange(co2_set_to_zero, false);
    if (i == 0 && incipient_fluid) {
      saturated(s, *incipient_fluid);
      continue;  // no fluid mass yet: nothing leaves
    }
    if (removal.is_closed() || !s.has_fluid()) continue;
    total = removal.after(total, s.fluid_wt_fraction, melt_contents(s, gives_h2o, gives_co2),
                          fluid_contents(s, gives_h2o, gives_co2), removals++);
    // A volatile all but gone with the fluid is absent from the next step.
    if (total.h2o > 0.0 && total.h2o < kAbsentWtFraction) total.h2o = 0.0, h2o_set_to_zero = true;
    if (total.co2 > 0.0 && total.co2 < kAbsentWtFraction) total.co2 = 0.0, co2_set_to_zero = true;
  }
  return out;
}

std::vector<MagmaState> decompression_from_saturation(const models::SolubilityModel& model,
                                                      const models::MeltComposition& melt, double temperature_K,
                                                      Totals contents, const Removal& removal, std::stop_token stop) {
  const models::SaturationPressureResult sat =
      model.saturation_pressure(melt, temperature_K, contents.h2o, contents.co2);
  if (sat.diagnostics.outcome != models::Outcome::ok || !std::isfinite(sat.pressure_Pa)) return {};
  const std::vector<double> pressures = path_pressures(sat.pressure_Pa);
  const std::vector<double> temperatures(pressures.size(), temperature_K);
  return path(model, melt, {pressures, temperatures}, contents, removal, sat.fluid_h2o_mole_fraction, std::move(stop));
}

}  // namespace kemtrav::engine
