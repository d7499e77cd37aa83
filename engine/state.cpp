/*
 * Splits a state's volatiles between melt and fluid by mass balance.
 */
#include "kemtrav/engine/state.hpp"

namespace kemtrav::engine {

Totals fluid_contents(const MagmaState& state, bool gives_h2o, bool gives_co2) {
  const double w = state.fluid_wt_fraction;
  const double melt = 1.0 - w;
  Totals fluid;
  // Needs w above 0. A total of 0.05 with 0.04 dissolved and w = 0.02 gives (0.05 - 0.04 * 0.98) /
  // 0.02 = 0.54.
  fluid.h2o = gives_h2o ? (state.total.h2o - state.h2o_dissolved_wt_fraction * melt) / w : 0.0;
  fluid.co2 = gives_co2 ? (state.total.co2 - state.co2_dissolved_wt_fraction * melt) / w : 0.0;
  return fluid;
}

Totals melt_contents(const MagmaState& state, bool gives_h2o, bool gives_co2) {
  const double melt = 1.0 - state.fluid_wt_fraction;
  Totals dissolved;
  dissolved.h2o = gives_h2o ? state.h2o_dissolved_wt_fraction : state.total.h2o / melt;
  dissolved.co2 = gives_co2 ? state.co2_dissolved_wt_fraction : state.total.co2 / melt;
  return dissolved;
}

}  // namespace kemtrav::engine
