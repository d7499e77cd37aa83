#include "kemtrav/models/registry.hpp"

#include <array>

#include "kemtrav/models/dixon_1997.hpp"
#include "kemtrav/models/iacono_marziano_2012.hpp"
#include "kemtrav/models/liu_2005.hpp"
#include "kemtrav/models/shishkina_2014.hpp"

namespace kemtrav::models {

namespace {

// Each entry: a model's name and the function that gives the model.  A new
// model adds one line (and links its target in CMakeLists.txt).
struct Entry {
  std::string_view name;
  const SolubilityModel& (*get)();
};

constexpr std::array<Entry, 6> kModels = {{
    {"dixon-1997", &dixon1997::instance},
    {"iacono-marziano-2012", &iacono_marziano_2012::default_model},
    {"iacono-marziano-2012/manuscript", &iacono_marziano_2012::manuscript_model},
    {"iacono-marziano-2012/anhydrous", &iacono_marziano_2012::anhydrous_model},
    {"liu-2005", &liu2005::model},
    {"shishkina-2014", &shishkina2014::shishkina_2014},
}};

}  // namespace

const SolubilityModel* find_model(std::string_view name) {
  for (const Entry& e : kModels)
    if (e.name == name) return &e.get();
  return nullptr;
}

std::vector<std::string_view> model_names() {
  std::vector<std::string_view> names;
  for (const Entry& e : kModels) names.push_back(e.name);
  return names;
}

}  // namespace kemtrav::models
