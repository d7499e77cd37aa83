// What a model of both volatiles says to a fixed fluid, and the inverse of a
// one-volatile model's dissolved content by Brent's method.
#include <cmath>
#include <string>

#include "kemtrav/models/solubility_model.hpp"
#include "kemtrav/solvers/brent.hpp"

namespace kemtrav::models {

SaturationPressureResult SolubilityModel::saturation_pressure_in_fluid(const MeltComposition&, double, double, double,
                                                                       double) const {
  return refused<SaturationPressureResult>(std::string(name()) +
                                           " finds the fluid of a saturated melt itself: a fixed fluid "
                                           "composition is for a model of one volatile");
}

double OneVolatileModel::own_fraction_for(const MeltComposition& melt, double P, double T, double content) const {
  const double pure = dissolved_own(melt, P, T, 1.0);
  if (std::isnan(pure)) return kNaN;
  if (pure <= content) return 2.0;
  solvers::BrentOptions options;
  options.xtol = 1e-300;
  options.rtol = 4 * 2.220446049250313e-16;
  options.max_iterations = 200;
  const solvers::BrentResult r =
      solvers::brent([&](double x) { return dissolved_own(melt, P, T, x) - content; }, 0.0, 1.0, options);
  return r.converged() ? r.root : kNaN;
}

}  // namespace kemtrav::models
