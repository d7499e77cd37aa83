// The library's own model behind the interface of the published models, and
// the choice of a model by name.

#include "kemtrav/models.hpp"

#include <cmath>
#include <stdexcept>

#include "internal.hpp"
#include "kemtrav/calculations.hpp"
#include "kemtrav/models/registry.hpp"

namespace kemtrav {
namespace {

using models::Diagnostics;
using models::MeltComposition;
using models::Outcome;

// The braces fill Oxides by position, so this list must follow the declaration order of its ten
// fields; two swapped oxides would still compile. Melt::from_wt_percent throws
// std::invalid_argument for a negative or non-finite content or for ten zeros, so callers stay
// inside guarded().
Melt melt_of(const MeltComposition& m) {
  return Melt::from_wt_percent(Oxides{m.SiO2, m.TiO2, m.Al2O3, m.Fe2O3, m.FeO, m.MnO, m.MgO, m.CaO, m.Na2O, m.K2O});
}

// The outcome of one of the library's statuses.  A result the library keeps
// after Newton trouble is no solution of the model's equations: its numbers
// are not passed on.
Outcome outcome_of(Status status) {
  if (is_ok(status)) return Outcome::ok;  // also a result of a second route, or with a volatile dropped
  switch (status) {
    case Status::undersaturated: return Outcome::undersaturated;
    case Status::not_bracketed: return Outcome::no_root;
    // No solution: none with that much CO2, or none with values a magma can have (the warnings say which).
    case Status::beyond_solubility: return Outcome::no_root;
    case Status::impossible_values: return Outcome::no_root;
    // Takes the Newton statuses, singular_jacobian and volume_search_failed. A status added later
    // also lands here and counts as a failure until it gets its own case.
    default: return Outcome::not_converged;
  }
}

// The library's own warnings, and what its status says beyond ok.  Which
// route gave a solution is a diagnostic (the detail), not a warning: the
// result of the second route solves the model's equations as the first
// route's does.
Diagnostics diagnostics_of(Status status, const std::string& messages, const std::vector<std::string>& warnings) {
  Diagnostics d;
  d.outcome = outcome_of(status);
  d.warnings = warnings;
  if (status == Status::ok_after_fallback) d.detail = "ok_after_fallback: the result of the model's second route";
  if (status == Status::ok_volatile_dropped)
    d.warnings.emplace_back("a volatile below the model's absent threshold was left out");
  // Undersaturated is an answer, not a failure, so it gets no detail. The fallback detail set
  // above cannot be overwritten here, because ok_after_fallback maps to Outcome::ok.
  if (d.outcome != Outcome::ok && d.outcome != Outcome::undersaturated) {
    // The status name comes first, then the model's messages without their trailing newlines and
    // spaces: not_bracketed with the message "no root\n" becomes "not_bracketed: no root".
    d.detail = std::string(to_string(status));
    if (!messages.empty()) d.detail += ": " + messages;
    while (!d.detail.empty() && (d.detail.back() == '\n' || d.detail.back() == ' ')) d.detail.pop_back();
  }
  return d;
}

// Decides whether the numbers of a result are passed on. Impossible_values arrives here as
// no_root, so even those of its values that are still finite are held back.
bool failed(const Diagnostics& d) { return d.outcome != Outcome::ok && d.outcome != Outcome::undersaturated; }

// Arguments the library refuses are reported as invalid input, as the
// published models report theirs.
template <class Result, class Call>
Result guarded(Call&& call) {
  // The call must build the melt inside this try, since both the melt and the calculation may
  // refuse their arguments. Only std::invalid_argument becomes a result; any other exception
  // passes through to the caller.
  try {
    return call();
  } catch (const std::invalid_argument& e) {
    // Only the diagnostics are filled in; the numbers keep the defaults of the result type.
    Result r;
    r.diagnostics.outcome = Outcome::invalid_input;
    r.diagnostics.detail = e.what();
    return r;
  }
}

// Adapts the library's free functions to the model interface. Each calculation builds a melt,
// calls the function of the same name, translates the diagnostics and copies the numbers unless
// the outcome is a failure. It holds no state, so one constant instance can serve several threads.
class OwnModel final : public models::SolubilityModel {
 public:
  std::string_view name() const override { return kDefaultModel; }

  models::SaturationPressureResult saturation_pressure(const MeltComposition& melt, double T, double h2o,
                                                       double co2) const override {
    return guarded<models::SaturationPressureResult>([&] {
      // The kemtrav:: qualifier is needed: inside the class the plain name finds this member
      // function, which hides the free one.
      const SaturationPressure s = kemtrav::saturation_pressure(melt_of(melt), T, h2o, co2);
      models::SaturationPressureResult r;
      r.diagnostics = diagnostics_of(s.status, s.messages, s.warnings);
      if (!failed(r.diagnostics)) {
        r.pressure_Pa = s.pressure_Pa;
        r.fluid_h2o_mole_fraction = s.fluid.h2o_mole_fraction;
      }
      return r;
    });
  }

  models::DissolvedResult dissolved_at_fluid(const MeltComposition& melt, double P, double T, double x) const override {
    return guarded<models::DissolvedResult>([&] {
      const DissolvedAtFluid d = kemtrav::dissolved_at_fluid(melt_of(melt), P, T, x);
      models::DissolvedResult r;
      r.diagnostics = diagnostics_of(d.status, d.messages, d.warnings);
      if (!failed(r.diagnostics)) {
        r.h2o_wt_fraction = d.h2o_dissolved_wt_fraction;
        r.co2_wt_fraction = d.co2_dissolved_wt_fraction;
      }
      return r;
    });
  }

  models::StateResult saturation_state(const MeltComposition& melt, double P, double T, double h2o,
                                       double co2) const override {
    return guarded<models::StateResult>([&] {
      const SaturationState s = kemtrav::saturation_state(melt_of(melt), P, T, h2o, co2);
      models::StateResult r;
      r.diagnostics = diagnostics_of(s.status, s.messages, s.warnings);
      if (!failed(r.diagnostics)) {
        r.h2o_dissolved_wt_fraction = s.h2o_dissolved_wt_fraction;
        r.co2_dissolved_wt_fraction = s.co2_dissolved_wt_fraction;
        r.fluid_wt_fraction = s.properties.fluid_weight_fraction;
        // Without fluid the library reports a composition of 0, which would read as pure CO2, so
        // NaN stands for "no fluid" instead. A NaN fluid fraction also fails the comparison and
        // gives NaN.
        r.fluid_h2o_mole_fraction = r.fluid_wt_fraction > 0.0 ? s.fluid.h2o_mole_fraction : models::kNaN;
      }
      return r;
    });
  }
};

const OwnModel kOwnModel;

}  // namespace

std::vector<std::string> model_names() {
  std::vector<std::string> names{std::string(kDefaultModel)};
  for (std::string_view n : models::model_names()) names.emplace_back(n);
  return names;
}

std::vector<std::string> model_names_of_all() {
  std::vector<std::string> names{std::string(kDefaultModel)};
  for (std::string_view n : models::model_names_of_all()) names.emplace_back(n);
  return names;
}

// The name must match exactly. The library's own model is tested before the registry, and the
// reference returned for it is to a static object, so the caller never frees it.
const models::SolubilityModel& solubility_model(std::string_view name) {
  if (name == kDefaultModel) return kOwnModel;
  if (const models::SolubilityModel* m = models::find_model(name)) return *m;
  std::string known;
  // The parentheses matter: without them the + would bind to ", " alone, the first pass would
  // append nothing, and the list would stay empty.
  for (const std::string& n : model_names()) known += (known.empty() ? "" : ", ") + n;
  throw std::invalid_argument("unknown model '" + std::string(name) + "' (the models are " + known + ")");
}

std::vector<models::SaturationPressureResult> saturation_pressure_batch(const models::SolubilityModel& model,
                                                                        std::span<const ModelPressureInput> inputs,
                                                                        int threads) {
  // Sized in advance so that each task writes only its own element: the results keep the input
  // order without a lock.
  std::vector<models::SaturationPressureResult> out(inputs.size());
  detail::for_each_index(inputs.size(), threads, [&](std::size_t i) {
    const ModelPressureInput& in = inputs[i];
    // NaN marks "no fixed fluid" and equals nothing, itself included, hence isnan rather than ==.
    // A value of 0.3 goes to the fixed-fluid call, and so does 0.
    out[i] = std::isnan(in.fluid_h2o_mole_fraction)
                 ? model.saturation_pressure(in.melt, in.temperature_K, in.h2o_dissolved_wt_fraction,
                                             in.co2_dissolved_wt_fraction)
                 : model.saturation_pressure_in_fluid(in.melt, in.temperature_K, in.h2o_dissolved_wt_fraction,
                                                      in.co2_dissolved_wt_fraction, in.fluid_h2o_mole_fraction);
  });
  return out;
}

std::vector<models::DissolvedResult> dissolved_at_fluid_batch(const models::SolubilityModel& model,
                                                              std::span<const ModelFluidInput> inputs, int threads) {
  std::vector<models::DissolvedResult> out(inputs.size());
  detail::for_each_index(inputs.size(), threads, [&](std::size_t i) {
    const ModelFluidInput& in = inputs[i];
    out[i] = model.dissolved_at_fluid(in.melt, in.pressure_Pa, in.temperature_K, in.fluid_h2o_mole_fraction);
  });
  return out;
}

std::vector<models::StateResult> saturation_state_batch(const models::SolubilityModel& model,
                                                        std::span<const ModelStateInput> inputs, int threads) {
  std::vector<models::StateResult> out(inputs.size());
  // An exception that leaves a task is rethrown from here, and the results already computed are
  // lost with the vector. Arguments refused by the library's own model do not cause this, as
  // guarded() turns them into invalid_input for that element alone.
  detail::for_each_index(inputs.size(), threads, [&](std::size_t i) {
    const ModelStateInput& in = inputs[i];
    out[i] = model.saturation_state(in.melt, in.pressure_Pa, in.temperature_K, in.h2o_total_wt_fraction,
                                    in.co2_total_wt_fraction);
  });
  return out;
}

}  // namespace kemtrav
