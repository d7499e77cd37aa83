// The saturation pressure of Iacono-Marziano et al. (2012) from dissolved H2O
// and CO2, in the units of the equations (bar, K, wt %, ppm).
#pragma once

#include <string>

#include "coefficients.hpp"
#include "equations.hpp"

namespace kemtrav::models::iacono_marziano_2012 {

struct SaturationSolution {
  Outcome outcome = Outcome::ok;
  double pressure_bar = kNaN;
  double x_h2o = kNaN;  // H2O mole fraction of the incipient fluid
  std::string detail;   // why, when not ok
};

// The lowest pressure at which a melt holding h2o_wt (wt %) and co2_ppm is
// saturated at T (K), and its fluid; co2_ppm also enters the melt's mole
// fractions.  Both contents >= 0.
SaturationSolution solve_saturation(const MeltTerms& melt, const CoefficientSet& coefficients, double temperature_K,
                                    double h2o_wt, double co2_ppm);

}  // namespace kemtrav::models::iacono_marziano_2012
