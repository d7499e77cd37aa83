// Liu, Zhang & Behrens (2005): H2O-CO2 solubility in rhyolitic melts, an
// empirical model in the partial pressures of an ideally mixed fluid, with no
// compositional term.  Calibrated on metaluminous high-silica rhyolites and
// haplogranites at 0-500 MPa and 700-1200 degrees C.
//
// Liu Y., Zhang Y., Behrens H. (2005). Journal of Volcanology and Geothermal
// Research 143, 219-235.
#pragma once

#include <string_view>

#include "kemtrav/models/solubility_model.hpp"

namespace kemtrav::models::liu2005 {

inline constexpr std::string_view kName = "liu-2005";

// The model.  Outcomes besides ok:
// - saturation_pressure: undersaturated when the melt holds neither H2O nor
//   CO2; no_root when the H2O exceeds the largest solubility of a pure-H2O
//   fluid at T (below 950.66 degrees C the H2O equation has a maximum), or the
//   two equations have no common solution; not_converged when a solve falls
//   short or its answer does not give back the dissolved contents to 1e-8.
// - every calculation: invalid_input for a pressure below 0, a temperature
//   not above 0 K, a fluid mole fraction outside 0..1, negative or non-finite
//   contents or oxides.
// Calibration warnings: pressure (input, or the saturation pressure found),
// temperature, and each of SiO2 TiO2 FeO Al2O3 MgO CaO Na2O K2O.
class Liu2005 final : public SolubilityModel {
 public:
  std::string_view name() const override { return kName; }
  SaturationPressureResult saturation_pressure(const MeltComposition& melt, double temperature_K,
                                               double h2o_wt_fraction, double co2_wt_fraction) const override;
  DissolvedResult dissolved_at_fluid(const MeltComposition& melt, double pressure_Pa, double temperature_K,
                                     double fluid_h2o_mole_fraction) const override;
  StateResult saturation_state(const MeltComposition& melt, double pressure_Pa, double temperature_K,
                               double h2o_total_wt_fraction, double co2_total_wt_fraction) const override;
};

// The shared constant instance (any number of threads may use it at once).
const SolubilityModel& model();

}  // namespace kemtrav::models::liu2005
