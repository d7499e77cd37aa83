// The path of a melt through steps of pressure and temperature for any
// solubility model: at each step the model's closed-system state of the
// step's totals, and between two steps the removal of fluid.
#pragma once

#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "kemtrav/engine/removal.hpp"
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
// contents (dissolved there, and the totals of the path) over
// path_pressures from it, the first step the melt saturated with no fluid
// yet; no steps when the model gives no saturation pressure (not ok, or
// not finite).
std::vector<MagmaState> decompression_from_saturation(const models::SolubilityModel& model,
                                                      const models::MeltComposition& melt, double temperature_K,
                                                      Totals contents, const Removal& removal,
                                                      std::stop_token stop = {});

}  // namespace kemtrav::engine
