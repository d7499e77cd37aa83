#include "kemtrav/models/registry.hpp"

#include <memory>
#include <string>

#include "kemtrav/models/mixed_fluid.hpp"
#include "kemtrav/models/one_volatile_of.hpp"
#include "kemtrav/models/published_models.hpp"  // every model folder's header, made by CMake

namespace kemtrav::models {

namespace {

// Each entry: a model's name, the function that gives the model, and
// whether "all" (every model at once, in the tables) includes it.  A new
// model adds one line here; its folder under model/ is found and linked by
// CMake, and its header included through published_models.hpp.
struct Entry {
  std::string_view name;
  const SolubilityModel& (*get)();
  bool in_all;
};

constexpr char kAllison[] = "allison-2019";
const SolubilityModel& moore() { return moore1998::model(); }
const SolubilityModel& allison() { return *allison2019::find(kAllison); }

constexpr Entry kModels[] = {
    {"dixon-1997", &dixon1997::instance, true},
    {"iacono-marziano-2012", &iacono_marziano_2012::default_model, true},
    {"iacono-marziano-2012/manuscript", &iacono_marziano_2012::manuscript_model, true},
    {"iacono-marziano-2012/anhydrous", &iacono_marziano_2012::anhydrous_model, true},
    {"liu-2005", &liu2005::model, true},
    {"shishkina-2014", &shishkina2014::shishkina_2014, true},
    {"moore-1998", &moore, true},
    {kAllison, &allison, true},
};

// The volatiles of Dixon (1997), whose H2O and CO2 each depend on their own
// mole fraction in its ideally mixed fluid alone, as models of one volatile.
const OneVolatileOf& dixon_water() {
  static const OneVolatileOf m(dixon1997::instance(), true);
  return m;
}
const OneVolatileOf& dixon_carbon() {
  static const OneVolatileOf m(dixon1997::instance(), false);
  return m;
}

// The models of one volatile, each usable alone and in a mixed fluid: the
// water models, then the carbon models (every fit of Allison et al. 2019).
std::vector<const OneVolatileModel*> water_models() { return {&moore1998::model(), &dixon_water()}; }
std::vector<const OneVolatileModel*> carbon_models() {
  std::vector<const OneVolatileModel*> out;
  for (std::string_view n : allison2019::names()) out.push_back(allison2019::find(n));
  out.push_back(&dixon_carbon());
  return out;
}

// The mixed fluids "all" includes.
constexpr std::string_view kMixedInAll[] = {"moore-1998+allison-2019"};

// Every mixed fluid of a water model and a carbon model, made once and
// constant from then on.
const std::vector<std::unique_ptr<MixedFluid>>& mixed_fluids() {
  static const std::vector<std::unique_ptr<MixedFluid>> mixed = [] {
    std::vector<std::unique_ptr<MixedFluid>> out;
    for (const OneVolatileModel* w : water_models())
      for (const OneVolatileModel* c : carbon_models()) out.push_back(std::make_unique<MixedFluid>(*w, *c));
    return out;
  }();
  return mixed;
}

}  // namespace

const SolubilityModel* find_model(std::string_view name) {
  for (const Entry& e : kModels)
    if (e.name == name) return &e.get();
  // The fits of Allison et al. (2019) other than its default; the volatiles of Dixon (1997).
  if (const OneVolatileModel* m = allison2019::find(name)) return m;
  for (const OneVolatileOf* m : {&dixon_water(), &dixon_carbon()})
    if (m->name() == name) return m;
  if (name.find('+') != std::string_view::npos)
    for (const auto& m : mixed_fluids())
      if (m->name() == name) return m.get();
  return nullptr;
}

std::vector<std::string_view> model_names() {
  std::vector<std::string_view> names;
  for (const Entry& e : kModels) {
    names.push_back(e.name);
    // A model's variants after its default.
    if (e.name == kAllison)
      for (std::string_view n : allison2019::names())
        if (n != kAllison) names.push_back(n);
    if (e.name == "dixon-1997") {
      names.push_back(dixon_water().name());
      names.push_back(dixon_carbon().name());
    }
  }
  for (const auto& m : mixed_fluids()) names.push_back(m->name());
  return names;
}

std::vector<std::string_view> model_names_of_all() {
  std::vector<std::string_view> names;
  for (const Entry& e : kModels)
    if (e.in_all) names.push_back(e.name);
  for (std::string_view n : kMixedInAll) names.push_back(n);
  return names;
}

}  // namespace kemtrav::models
