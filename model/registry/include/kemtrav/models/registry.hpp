// The published solubility models, by name.
#pragma once

#include <string_view>
#include <vector>

#include "kemtrav/models/solubility_model.hpp"

namespace kemtrav::models {

// The model of that name ("dixon-1997", "iacono-marziano-2012/manuscript",
// "moore-1998+allison-2019/etna"),
// or nullptr when there is none.  The models are constant and shared: any
// number of threads may use one at once.
const SolubilityModel* find_model(std::string_view name);

// The names find_model knows, each model's default variant first, then
// every mixed fluid of a water model and a carbon model ("<water>+<carbon>").
std::vector<std::string_view> model_names();

// The models "all" names in the tables: the models of both volatiles with
// their variants, the one-volatile models in their default fits, and
// moore-1998+allison-2019 of the mixed fluids.
std::vector<std::string_view> model_names_of_all();

}  // namespace kemtrav::models
