#include "solubility.hpp"

#include <cmath>

#include "calibration.hpp"
#include "fluid.hpp"

namespace kemtrav::models::dixon1997 {

namespace {

DissolvedWt failed(std::string detail) {
  DissolvedWt d;
  d.outcome = Outcome::no_root;
  d.detail = std::move(detail);
  return d;
}

}  // namespace

// Each volatile from its own fugacity (DSH95 / D97 eqs 1-2):
//   Xm    = X°(H2O) f_H2O exp(-12 (P - 1) / (R T0)),  X_B = Xm + X_OH / 2
//   X_CO3 = X°(CO3) f_CO2 exp(-23 (P - 1) / (R T0))
// with f_H2O = x f°_H2O(P, T) and f_CO2 = (1 - x) f°_CO2(P, T).
DissolvedWt dissolved_wt(const ReferenceFractions& reference, double P, double T, double x) {
  DissolvedWt d;
  d.h2o_wt = 0.0;
  d.co2_wt = 0.0;
  if (P == 0.0) return d;
  if (x > 0.0) {
    const double f = x * pure_fugacity(kWaterFluid, P, T);
    const double Xm = reference.molecular_water * f * molecular_water_pressure_factor(P);
    const double X_OH = hydroxyl(Xm);
    if (!std::isfinite(X_OH))
      return failed("the molecular water mole fraction at this pressure and fluid (" + short_number(Xm) +
                    ") is beyond the model's speciation, which needs it below 1");
    d.h2o_wt = water_wt(Xm + X_OH / 2.0);
  }
  if (x < 1.0) {
    const double f = (1.0 - x) * pure_fugacity(kCarbonDioxideFluid, P, T);
    const double X_CO3 = reference.carbonate * f * carbonate_pressure_factor(P);
    d.co2_wt = carbon_dioxide_wt(X_CO3);
    if (!std::isfinite(d.co2_wt))
      return failed("the carbonate mole fraction at this pressure and fluid (" + short_number(X_CO3) +
                    ") is beyond what the model converts to wt %");
  }
  return d;
}

}  // namespace kemtrav::models::dixon1997
