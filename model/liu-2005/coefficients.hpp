// The coefficients of the H2O-CO2 solubility equations of Liu, Zhang & Behrens
// (2005) for rhyolitic melts, in the units the equations are written in (MPa,
// K, wt % for H2O, ppm by weight for CO2; the conversions from the interface's
// Pa and weight fractions are those of kemtrav/models/units.hpp).
//
// Liu Y., Zhang Y., Behrens H. (2005). Solubility of H2O in rhyolitic melts at
// low pressures and a new empirical model for mixed H2O-CO2 solubility in
// rhyolitic melts. Journal of Volcanology and Geothermal Research 143, 219-235.
#pragma once

#include "kemtrav/models/units.hpp"

namespace kemtrav::models::liu2005 {

// Total dissolved H2O (H2Ot, wt %), Liu et al. (2005), mixed-fluid equation,
// with the partial pressures Pw, Pc in MPa and T in K:
//   H2Ot = (a_sqrt Pw^0.5 + a_lin Pw - a_pow Pw^1.5) / T + b_pow Pw^1.5
//          + Pc (-c_sqrt Pw^0.5 - c_lin Pw)
// Each coefficient is the magnitude of the term; the sign is the equation's.
struct H2OCoefficients {
  double a_sqrt;  // wt % K MPa^-0.5
  double a_lin;   // wt % K MPa^-1
  double a_pow;   // wt % K MPa^-1.5, subtracted
  double b_pow;   // wt % MPa^-1.5
  double c_sqrt;  // wt % MPa^-1.5, subtracted (the CO2 partial pressure lowers the H2O)
  double c_lin;   // wt % MPa^-2, subtracted
};
// Total H2O in wt % from Pw, Pc in MPa and T in K: Liu et al. (2005), as published.
inline constexpr H2OCoefficients kH2O = {354.94, 9.623, 1.5223, 0.0012439, 1.084e-4, 1.362e-5};

// Dissolved CO2 (ppm by weight), Liu et al. (2005), mixed-fluid equation
// with Pw, Pc in MPa and T in K:
//   CO2 = Pc (d_const - d_lin Pw) / T + Pc (e_sqrt Pw^0.5 + e_pow Pw^1.5)
struct CO2Coefficients {
  double d_const;  // ppm K MPa^-1
  double d_lin;    // ppm K MPa^-2, subtracted
  double e_sqrt;   // ppm MPa^-1.5
  double e_pow;    // ppm MPa^-2.5
};
// CO2 in ppm from Pw, Pc in MPa and T in K: Liu et al. (2005), as published.
inline constexpr CO2Coefficients kCO2 = {5668.0, 55.99, 0.4133, 2.041e-3};

}  // namespace kemtrav::models::liu2005
