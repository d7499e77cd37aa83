// The most CO2 a melt of given dissolved H2O dissolves at any pressure: a
// melt holding more has no saturation pressure, and the Newton solve of one
// ends on the point nearest to it, whose residuals do not vanish.
#pragma once

#include "kemtrav/model/components.hpp"

namespace kemtrav::model {

// Pressures over which the largest solubility is sought, Pa.
inline constexpr double kCo2LimitLowestPressure = 1e5;
inline constexpr double kCo2LimitHighestPressure = 1e10;

struct Co2Limit {
  bool found = false;               // a saturated melt of that H2O was found at some pressure
  double co2_wt_fraction = 0.0;     // the largest dissolved CO2 found, weight fraction of the melt
  double pressure_Pa = 0.0;         // the pressure where it was found
  double fluid_co2_fraction = 0.0;  // the CO2 mole fraction of its fluid
};

// The largest dissolved CO2 of a melt whose oxides are wt(3..12) (any scale)
// and whose dissolved H2O is wt(1), saturated at T (K) with an H2O-CO2
// fluid, over kCo2LimitLowestPressure..kCo2LimitHighestPressure: at each
// pressure the fluid with which the melt holds that H2O is found (the
// dissolved contents at a fluid, bracketed in the fluid's composition), and
// the CO2 it then holds is maximised over the pressure.  Works in a
// workspace of its own; writes no message.
Co2Limit largest_co2_solubility(const Composition& wt, double T);

}  // namespace kemtrav::model
