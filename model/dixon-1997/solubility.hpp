// The two calculations of the Dixon (1997) model in its own units (bar, K,
// wt %): the dissolved contents at a pressure and fluid composition, and the
// saturation pressure of dissolved contents.
#pragma once

#include <string>

#include "kemtrav/models/solubility_model.hpp"
#include "melt.hpp"

namespace kemtrav::models::dixon1997 {

struct DissolvedWt {
  double h2o_wt = kNaN;  // wt %
  double co2_wt = kNaN;  // wt %
  Outcome outcome = Outcome::ok;
  std::string detail;
};

// H2O and CO2 dissolved at P (bar, >= 0), T (K) and fluid H2O mole fraction x
// (0..1, the rest CO2), for a melt with reference fractions `reference`.
// Exactly 0 and 0 at P = 0; a volatile absent from the fluid is exactly 0.
DissolvedWt dissolved_wt(const ReferenceFractions& reference, double pressure_bar, double temperature_K,
                         double fluid_h2o_mole_fraction);

struct SaturationBar {
  double pressure_bar = kNaN;
  double fluid_h2o_mole_fraction = kNaN;
  Outcome outcome = Outcome::ok;
  std::string detail;
};

// The pressure (bar) at which the dissolved H2O and CO2 (wt %, >= 0, not both
// 0; H2O below the 33 wt % where the total water mole fraction reaches 0.5)
// are in equilibrium with a fluid, and that fluid's H2O mole fraction (1 for
// an H2O-only melt, 0 for a CO2-only one).  Checked: the dissolved contents at
// the answer give back the inputs to 1e-8 relative, or the outcome is
// not_converged.
SaturationBar saturation_bar(const ReferenceFractions& reference, double temperature_K, double h2o_wt,
                             double co2_wt);

// The relative misfit accepted between the dissolved contents at a
// saturation pressure found and the contents it was found for.
inline constexpr double kSaturationCheckTolerance = 1e-8;

}  // namespace kemtrav::models::dixon1997
