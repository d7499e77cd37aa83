// The published solubility models, by name.
#pragma once

#include <string_view>
#include <vector>

#include "kemtrav/models/solubility_model.hpp"

namespace kemtrav::models {

// The model of that name ("dixon-1997", "iacono-marziano-2012/manuscript"),
// or nullptr when there is none.  The models are constant and shared: any
// number of threads may use one at once.
const SolubilityModel* find_model(std::string_view name);

// The names find_model knows, each model's default variant first.
std::vector<std::string_view> model_names();

}  // namespace kemtrav::models
