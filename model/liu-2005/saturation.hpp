// The saturation pressure of Liu et al. (2005) in the equations' units:
// from dissolved H2O w (wt %) and CO2 c (ppm) at T (K), the total pressure
// (MPa) at which the melt is just saturated and the H2O mole fraction of that
// fluid.
#pragma once

namespace kemtrav::models::liu2005 {

enum class SaturationStatus {
  ok,
  no_volatiles,       // w = c = 0: no fluid at any pressure
  above_h2o_maximum,  // w exceeds the largest H2O solubility of a pure-H2O fluid at T
  no_root,            // the two equations have no common solution
  not_converged,      // a root finder stopped short of its tolerance
};

struct Saturation {
  double pressure_MPa;
  double h2o_mole_fraction;
  SaturationStatus status;
  double h2o_maximum_wt_percent;  // the maximum H2O solubility at T (for above_h2o_maximum), else NaN
};

// The pure-H2O saturation pressure of w > 0 wt % H2O: the root of the H2O
// equation at pc = 0 on its rising branch (below the pressure of its maximum).
struct PureH2OPressure {
  double pressure_MPa;
  SaturationStatus status;
  double maximum_wt_percent;  // NaN where the solubility rises without limit
};
PureH2OPressure pure_h2o_saturation_pressure(double w, double T);

// The lowest saturation pressure of w >= 0 wt % H2O and c >= 0 ppm CO2.
Saturation solve_saturation(double w, double c, double T);

}  // namespace kemtrav::models::liu2005
