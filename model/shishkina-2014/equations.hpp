// The equations of Shishkina et al. (2014) in their own units, and their
// inversions: the H2O pressure that dissolves a given H2O content, the CO2
// pressure that dissolves a given CO2 content.
//
// Units here: pressures in MPa (partial pressures of an ideal H2O-CO2 fluid),
// H2O in wt %, CO2 in ppm by weight.
#pragma once

#include <string>

#include "kemtrav/models/shishkina_2014.hpp"

namespace kemtrav::models::shishkina2014 {

// Dissolved H2O (wt %) at the H2O pressure pw (MPa), Eq. 9.  Not zero at
// pw = 0: that is the threshold H0 of the melt.
double h2o_wt_percent(double pw_MPa, double na_k);

// Dissolved CO2 (ppm) at the CO2 pressure pc (MPa), Eq. 13; exactly 0 at
// pc = 0.
double co2_ppm(double pc_MPa, double pi_star);

// The CO2 pressure (MPa) at which the melt dissolves c ppm of CO2 (c > 0):
// Eq. 13 solved in closed form.
double co2_pressure_MPa(double c_ppm, double pi_star);

// The H2O pressure that dissolves a given H2O content, or why there is none.
struct WaterPressure {
  double pw_MPa = kNaN;
  Outcome outcome = Outcome::ok;
  std::string detail;
};

// The lowest H2O pressure (MPa) at which the melt dissolves w wt % of H2O,
// for w above the melt's zero-pressure content H0.  Eq. 9 is a cubic in the
// H2O pressure; it rises monotonically for Na + K cation fractions above about
// 0.01, and the root is then unique.  In alkali-poorer melts it rises to a
// maximum near 1 GPa, falls (to negative contents) and rises again: the root
// is then sought on the rising branch below that maximum, the branch the
// calibration lies on, and an H2O content above the maximum has no
// saturation pressure (the cubic's later roots lie past the solubility
// maximum, where the equation no longer describes a solubility).
WaterPressure h2o_pressure_MPa(double w_wt_percent, const MeltParameters& melt);

}  // namespace kemtrav::models::shishkina2014
