// The solubility models the library offers, chosen by name.
//
//   "kemtrav"                         the library's own model (the default)
//   "dixon-1997", "liu-2005", ...     published models, each as its
//                                     description in docs/models/ says
//   "iacono-marziano-2012/manuscript" a variant of a published model
//
// Every model answers the same three calculations (kemtrav::models::
// SolubilityModel): the saturation pressure of dissolved contents, the
// dissolved contents at a pressure and fluid composition, and the
// closed-system state of given totals.  Results carry an outcome (ok,
// undersaturated, no_root, not_converged, not_modelled, invalid_input), a
// reason when it is not ok, and the model's calibration warnings.  Densities,
// viscosities and the fluid's properties come from the library's own
// calculations (calculations.hpp), whichever model gave the contents.
//
// Units as everywhere in the library: Pa, K, weight fractions; the melt's
// oxides in wt % as given.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kemtrav/models/solubility_model.hpp"

namespace kemtrav {

// The name of the library's own model.
inline constexpr std::string_view kDefaultModel = "kemtrav";

// Every model name, the library's own first, then the published models
// (each model's default variant before its other variants), then every
// mixed fluid of a water model and a carbon model ("moore-1998+allison-2019").
std::vector<std::string> model_names();

// The models "all" names in the tables: the library's own, every model of
// both volatiles with its variants, moore-1998 and allison-2019 in their
// default fits, and moore-1998+allison-2019.
std::vector<std::string> model_names_of_all();

// The model of that name.  Throws std::invalid_argument naming the models
// there are when there is none.  The models are constant: any number of
// threads may use one at once.
const models::SolubilityModel& solubility_model(std::string_view name);

// Batches of one model's calculations on `threads` threads (0: every CPU the
// process may run on), in input order, equal to one-by-one calls.
struct ModelPressureInput {
  models::MeltComposition melt;
  double temperature_K;
  double h2o_dissolved_wt_fraction;
  double co2_dissolved_wt_fraction;
  // A fixed fluid (H2O mole fraction) for a one-volatile model
  // (SolubilityModel::saturation_pressure_in_fluid); NaN: the model's own
  // (a one-volatile model's pure fluid).
  double fluid_h2o_mole_fraction = models::kNaN;
};
struct ModelFluidInput {
  models::MeltComposition melt;
  double pressure_Pa;
  double temperature_K;
  double fluid_h2o_mole_fraction;
};
struct ModelStateInput {
  models::MeltComposition melt;
  double pressure_Pa;
  double temperature_K;
  double h2o_total_wt_fraction;
  double co2_total_wt_fraction;
};

std::vector<models::SaturationPressureResult> saturation_pressure_batch(const models::SolubilityModel& model,
                                                                        std::span<const ModelPressureInput> inputs,
                                                                        int threads = 0);
std::vector<models::DissolvedResult> dissolved_at_fluid_batch(const models::SolubilityModel& model,
                                                              std::span<const ModelFluidInput> inputs, int threads = 0);
std::vector<models::StateResult> saturation_state_batch(const models::SolubilityModel& model,
                                                        std::span<const ModelStateInput> inputs, int threads = 0);

}  // namespace kemtrav
