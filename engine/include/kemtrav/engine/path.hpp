// The path of a melt through steps of pressure and temperature for any
// solubility model: at each step the model's closed-system state of the
// step's totals, and between two steps the removal of fluid.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <vector>

#include "kemtrav/engine/removal.hpp"
#include "kemtrav/engine/schedules.hpp"
#include "kemtrav/engine/state.hpp"
#include "kemtrav/models/solubility_model.hpp"

namespace kemtrav::engine {

// Total weight fraction below which a volatile the removal leaves as a
// trace is taken as absent from the next step (1e-4 ppm, far below any
// analysis): the removal step by step leaves ever smaller traces of the
// volatile that degasses first, and at traces near 1e-19 the models' mass
// balance has no root to find.
inline constexpr double kAbsentWtFraction = 1e-10;

struct PathSteps {
  std::span<const double> pressures_Pa;
  std::span<const double> temperatures_K;  // as many as pressures
};

// A model's side of a path: one step at a time, with the state the model
// carries from one step to the next (for the library's own model its
// workspace and what the last step left; for a published model the totals
// after the removal) and the removal of fluid between two steps.
template <class Step>
class PathBackend {
 public:
  virtual ~PathBackend() = default;
  // Step i of the path, at pressure_Pa and temperature_K; from the second
  // step on after the removal of the fluid of the step before.
  virtual Step step(std::size_t i, double pressure_Pa, double temperature_K) = 0;
};

// The path loop of every model: the backend's steps in order, ending early,
// before a step, once `stop` is requested.
template <class Step>
std::vector<Step> run_path(PathBackend<Step>& backend, const PathSteps& steps, const std::stop_token& stop) {
  if (steps.pressures_Pa.size() != steps.temperatures_K.size())
    throw std::invalid_argument("a path needs one temperature for each pressure");
  std::vector<Step> out;
  out.reserve(steps.pressures_Pa.size());
  for (std::size_t i = 0; i < steps.pressures_Pa.size(); ++i) {
    if (stop.stop_requested()) break;
    out.push_back(backend.step(i, steps.pressures_Pa[i], steps.temperatures_K[i]));
  }
  return out;
}

// The steps of a path of `model` from the totals `start`: step i at
// pressures_Pa[i] and temperatures_K[i].  After a step with fluid (solved,
// fluid weight fraction above 0) the removal takes its share of the fluid
// before the next; a step without fluid, or one the model did not solve,
// removes nothing.  A total the removal takes below kAbsentWtFraction is
// set to 0 (the step says so).  The path ends early, before a step, once
// `stop` is requested.
//
// incipient_fluid: the first step is the melt just saturated at its
// pressure, with no fluid yet (its saturation pressure, with the totals
// dissolved), whose fluid is the incipient fluid of that H2O mole fraction;
// nothing leaves after it.
std::vector<MagmaState> path(const models::SolubilityModel& model, const models::MeltComposition& melt,
                             const PathSteps& steps, Totals start, const Removal& removal,
                             std::optional<double> incipient_fluid = std::nullopt, std::stop_token stop = {});

// The decompression path of a melt from the saturation pressure of its
// contents (dissolved there, and the totals of the path) over schedule(it)
// (path_pressures, or a schedule that refuses a pressure by throwing), the
// first step the melt saturated with no fluid yet; no steps when the model
// gives no saturation pressure (not ok, or not finite).
std::vector<MagmaState> decompression_from_saturation(const models::SolubilityModel& model,
                                                      const models::MeltComposition& melt, double temperature_K,
                                                      Totals contents, const Removal& removal,
                                                      std::stop_token stop = {},
                                                      std::vector<double> (*schedule)(double) = path_pressures);

}  // namespace kemtrav::engine
