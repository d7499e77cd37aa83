// Dixon (1997) H2O-CO2 solubility in basaltic melts, in the simplified form
// with reference mole fractions from SiO2 alone (Dixon, Stolper & Holloway
// 1995; Dixon 1997): molecular water and hydroxyl, carbonate, a modified
// Redlich-Kwong H2O-CO2 fluid with ideal mixing.
//
// Only SiO2 of the melt enters; temperature only through the fluid.  Every
// result warns when SiO2 lies outside 40-49 wt %, the temperature outside
// 1000-1400 °C, or the pressure (given or found) above 100 MPa, the lowest of
// the limits suggested for the model (the warning names the highest one
// exceeded: 100, 200 or 500 MPa).
#pragma once

#include "kemtrav/models/solubility_model.hpp"

namespace kemtrav::models::dixon1997 {

class Dixon1997 final : public SolubilityModel {
 public:
  std::string_view name() const override { return "dixon-1997"; }

  // The lowest (and only) pressure at which the dissolved contents are in
  // equilibrium with a fluid, and that fluid (1 for H2O alone, 0 for CO2
  // alone).  Outcomes: ok (the dissolved contents at the answer give back
  // the inputs to 1e-8 relative); undersaturated when there is neither H2O
  // nor CO2 (pressure NaN); invalid_input for arguments out of range, SiO2 so
  // low (< 23.57 wt %) that the water line is not positive, or H2O above
  // about 33 wt %; no_root when the pressure would lie outside
  // 1e-30 bar - 100 GPa; not_converged when the answer does not give back
  // the contents.
  SaturationPressureResult saturation_pressure(const MeltComposition& melt, double temperature_K,
                                               double h2o_wt_fraction, double co2_wt_fraction) const override;

  // Exactly 0 and 0 at P = 0; exactly 0 for a volatile absent from the
  // fluid.  The volatiles the melt carries are ignored.  no_root where the
  // melt equations break down (molecular water mole fraction reaching 1:
  // above about 2.7 GPa at 600 °C, 5 GPa at 1200 °C, in a half-H2O fluid).
  DissolvedResult dissolved_at_fluid(const MeltComposition& melt, double pressure_Pa, double temperature_K,
                                     double fluid_h2o_mole_fraction) const override;

  // The closed-system mass balance on the two calculations above, with the
  // calibration warnings of the state's own conditions.
  StateResult saturation_state(const MeltComposition& melt, double pressure_Pa, double temperature_K,
                               double h2o_total_wt_fraction, double co2_total_wt_fraction) const override;
};

// The model, shared and constant (what the registry gives for "dixon-1997").
const SolubilityModel& instance();

}  // namespace kemtrav::models::dixon1997
