// The state of a magma at one step of a path: its totals, what the melt
// holds, the fluid and how the model's calculation of it ended.
//
// Units: pressures in Pa, temperatures in K, contents as weight fractions.
#pragma once

#include "kemtrav/models/solubility_model.hpp"

namespace kemtrav::engine {

// Total H2O and CO2 of melt plus fluid, weight fractions.
struct Totals {
  double h2o = 0.0;
  double co2 = 0.0;
};

struct MagmaState {
  double pressure_Pa = models::kNaN;
  double temperature_K = models::kNaN;
  Totals total;                                     // of this step (after the removal before it)
  double h2o_dissolved_wt_fraction = models::kNaN;  // in the melt; NaN for a volatile the model does not give
  double co2_dissolved_wt_fraction = models::kNaN;
  double fluid_h2o_mole_fraction = models::kNaN;  // NaN without fluid (but on a path's saturated first step)
  double fluid_wt_fraction = models::kNaN;        // fluid in melt plus fluid, 0 without fluid
  models::Diagnostics diagnostics;
  // The removal before this step left a trace of the volatile below the
  // path's absent limit, which this step takes as 0.
  bool h2o_set_to_zero = false;
  bool co2_set_to_zero = false;

  bool has_fluid() const { return diagnostics.outcome == models::Outcome::ok && fluid_wt_fraction > 0.0; }
};

// The weight fractions of H2O and CO2 in the fluid of a state with fluid,
// from its mass balance: what the totals hold beyond the melt's share.  A
// volatile the model does not give is not in its fluid (0).
Totals fluid_contents(const MagmaState& state, bool gives_h2o, bool gives_co2);

// The weight fractions of H2O and CO2 in the melt of a state with fluid; a
// volatile the model does not give stays all in the melt.
Totals melt_contents(const MagmaState& state, bool gives_h2o, bool gives_co2);

}  // namespace kemtrav::engine
