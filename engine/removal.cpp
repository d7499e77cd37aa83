/*
 * Works out the H2O and CO2 left in a magma after part of its fluid has gone between two steps. A
 * maker checks its arguments and fixes the rule; after() then applies that rule to one step's melt
 * and fluid without changing the object, so the caller has to keep the count of earlier removals.
 */
#include "kemtrav/engine/removal.hpp"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "kemtrav/engine/run_state.hpp"
#include "kemtrav/properties/step.hpp"

namespace kemtrav::engine {

Removal Removal::closed() { return Removal{}; }

Removal Removal::fraction_of_fluid(double fraction) {
  // The negated test also refuses NaN, which fails both comparisons.
  if (!(fraction >= 0.0 && fraction <= 1.0)) throw std::invalid_argument("open fraction must lie between 0 and 1");
  Removal r;
  r.kind_ = Kind::fraction_of_fluid;
  r.fraction_ = fraction;
  return r;
}

Removal Removal::open_fraction(double fraction) {
  const Removal r = fraction_of_fluid(fraction);
  // A fraction of 0 becomes the closed rule, so after() returns the totals as given instead of
  // rebuilding them from melt and fluid.
  return fraction > 0.0 ? r : closed();
}

Removal Removal::accumulated(double per_step, std::vector<int> change_steps, std::vector<double> factors) {
  // accumulated_removal() gets a single count for both arrays, so they must be equally long.
  if (change_steps.size() != factors.size())
    throw std::invalid_argument("the accumulated removal needs one factor for each step it changes at");
  Removal r;
  r.kind_ = Kind::accumulated;
  r.per_step_ = per_step;
  r.change_steps_ = std::move(change_steps);
  r.factors_ = std::move(factors);
  return r;
}

Totals Removal::after(const Totals& total, double fluid_wt_fraction, const Totals& dissolved, const Totals& fluid,
                      int removals_before) const {
  const std::array<double, 2> d{dissolved.h2o, dissolved.co2}, f{fluid.h2o, fluid.co2};
  std::array<double, 2> next{total.h2o, total.co2};
  switch (kind_) {
    case Kind::closed: break;
    case Kind::fraction_of_fluid:
      next = properties::totals_after_fluid_removal(fraction_, fluid_wt_fraction, d, f);
      break;
    case Kind::accumulated: {
      const double removed = properties::accumulated_removal(
          per_step_, removals_before, static_cast<int>(change_steps_.size()), change_steps_.data(), factors_.data());
      next = properties::totals_after_mass_removal(removed, fluid_wt_fraction, d, f);
      break;
    }
  }
  return {next[0], next[1]};
}

void remove_gas(const Removal& removal, properties::RunState& st) {
  // The removal of step 1 has none before it, hence nstep - 1.
  const Totals next =
      removal.after({st.wt[0], st.wt[1]}, st.wg, {st.res[0], st.res[1]}, {st.res[2], st.res[3]}, st.nstep - 1);
  st.wt[0] = next.h2o;
  st.wt[1] = next.co2;
}

std::string absent_note(const MagmaState& state, double absent_limit) {
  char limit[32];
  // The limit is a weight fraction: 1e-6 is shown as 1 ppm.
  std::snprintf(limit, sizeof limit, "%g", absent_limit * 1e6);
  std::string note;
  for (const auto& [set, name] : {std::pair{state.h2o_set_to_zero, "H2O"}, std::pair{state.co2_set_to_zero, "CO2"}}) {
    if (!set) continue;
    if (!note.empty()) note += "; ";
    note += std::string(name) + " below " + limit + " ppm after the fluid's removal: set to 0";
  }
  return note;
}

}  // namespace kemtrav::engine
