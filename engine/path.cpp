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

// A published model's side of a path: the totals of each step, after the
// removal from the state of the step before.
class ModelBackend final : public PathBackend<MagmaState> {
 public:
  ModelBackend(const models::SolubilityModel& model, const models::MeltComposition& melt, Totals start,
               const Removal& removal, std::optional<double> incipient_fluid)
      : model_(model),
        melt_(melt),
        removal_(removal),
        incipient_fluid_(incipient_fluid),
        gives_h2o_(model.gives_h2o()),
        gives_co2_(model.gives_co2()),
        total_(start) {}

  MagmaState step(std::size_t i, double p, double t) override {
    bool h2o_set_to_zero = false, co2_set_to_zero = false;
    // After a step with fluid the removal takes its share; nothing leaves a
    // melt just saturated with no fluid yet.
    if (i > 0 && !removal_.is_closed() && last_.has_fluid() && !(i == 1 && incipient_fluid_)) {
      total_ = removal_.after(total_, last_.fluid_wt_fraction, melt_contents(last_, gives_h2o_, gives_co2_),
                              fluid_contents(last_, gives_h2o_, gives_co2_), removals_++);
      // A volatile all but gone with the fluid is absent from the next step.
      if (total_.h2o > 0.0 && total_.h2o < kAbsentWtFraction) total_.h2o = 0.0, h2o_set_to_zero = true;
      if (total_.co2 > 0.0 && total_.co2 < kAbsentWtFraction) total_.co2 = 0.0, co2_set_to_zero = true;
    }
    MagmaState s = state_of(model_.saturation_state(melt_, p, t, total_.h2o, total_.co2), p, t, total_);
    s.h2o_set_to_zero = h2o_set_to_zero;
    s.co2_set_to_zero = co2_set_to_zero;
    if (i == 0 && incipient_fluid_) saturated(s, *incipient_fluid_);
    // What the removal before the next step reads of this one.
    last_.total = s.total;
    last_.h2o_dissolved_wt_fraction = s.h2o_dissolved_wt_fraction;
    last_.co2_dissolved_wt_fraction = s.co2_dissolved_wt_fraction;
    last_.fluid_wt_fraction = s.fluid_wt_fraction;
    last_.diagnostics.outcome = s.diagnostics.outcome;
    return s;
  }

 private:
  const models::SolubilityModel& model_;
  const models::MeltComposition& melt_;
  const Removal& removal_;
  const std::optional<double> incipient_fluid_;
  const bool gives_h2o_, gives_co2_;
  Totals total_;
  MagmaState last_;
  int removals_ = 0;
};

}  // namespace

std::vector<MagmaState> path(const models::SolubilityModel& model, const models::MeltComposition& melt,
                             const PathSteps& steps, Totals start, const Removal& removal,
                             std::optional<double> incipient_fluid, std::stop_token stop) {
  ModelBackend backend(model, melt, start, removal, incipient_fluid);
  return run_path<MagmaState>(backend, steps, stop);
}

std::vector<MagmaState> decompression_from_saturation(const models::SolubilityModel& model,
                                                      const models::MeltComposition& melt, double temperature_K,
                                                      Totals contents, const Removal& removal, std::stop_token stop,
                                                      std::vector<double> (*schedule)(double)) {
  const models::SaturationPressureResult sat =
      model.saturation_pressure(melt, temperature_K, contents.h2o, contents.co2);
  if (sat.diagnostics.outcome != models::Outcome::ok || !std::isfinite(sat.pressure_Pa)) return {};
  const std::vector<double> pressures = schedule(sat.pressure_Pa);
  const std::vector<double> temperatures(pressures.size(), temperature_K);
  return path(model, melt, {pressures, temperatures}, contents, removal, sat.fluid_h2o_mole_fraction, std::move(stop));
}

}  // namespace kemtrav::engine
