// H2O and CO2 solubility in mafic to intermediate melts after Shishkina et al.
// (2014), Chemical Geology 388, 112-129: the H2O content from the Na + K
// cation fraction and the H2O pressure (Eq. 9), the CO2 content from the
// compositional parameter Pi* and the CO2 pressure (Eq. 13).  The paper's
// equations are for pure fluids; a mixed H2O-CO2 fluid enters through the
// partial pressures XH2O P and (1 - XH2O) P (ideal mixing), and every mixed
// fluid result says so in a warning.
//
// Properties of the model a user meets:
// - Dissolved H2O at zero H2O pressure is not zero but H0 = 1.1297 -
//   1.1309 NaK, about 1 wt %: a melt with a pure CO2 fluid holds H0 of H2O.
// - A melt with no more H2O than H0 saturates on its CO2 alone (its H2O is
//   not counted); with no CO2 either it has no saturation pressure.
// - Temperature does not enter the equations; it is checked against the
//   calibration only.
#pragma once

#include "kemtrav/models/solubility_model.hpp"

namespace kemtrav::models::shishkina2014 {

// The melt's parameters in the model: the compositional parameter Pi* of
// Eq. 11, the volatile-free Na + K cation fraction, and the dissolved H2O at
// zero pressure (wt %), the threshold of the CO2-only saturation branch.
struct MeltParameters {
  double pi_star = kNaN;
  double na_k = kNaN;
  double h2o_at_zero_pressure_wt_percent = kNaN;
};

// The parameters of a melt (oxides in wt % as given; its volatiles do not
// enter).  NaN parameters when the melt has a negative or non-finite oxide, no
// SiO2 and Al2O3, or no oxides at all.
MeltParameters melt_parameters(const MeltComposition& melt);

// Outcomes besides ok and invalid_input:
// - saturation_pressure: undersaturated without dissolved H2O or CO2; no_root
//   for H2O not above H0 without CO2, or H2O above the largest content the
//   H2O equation reaches in an alkali-poor melt (Na + K cation fraction below
//   about 0.01, where it has a maximum near 1 GPa).
// - dissolved_at_fluid: no_root where the H2O equation gives a negative
//   content (past that maximum, at several GPa).
// - saturation_state: undersaturated without fluid; otherwise as the shared
//   closed-system mass balance.
// Warnings: pressure (the saturation pressure, or the pressure given),
// temperature and SiO2 outside the calibration of either equation, and a
// mixed fluid given to or found by the dissolved contents or a state.
class Shishkina2014 final : public SolubilityModel {
 public:
  std::string_view name() const override { return "shishkina-2014"; }

  SaturationPressureResult saturation_pressure(const MeltComposition& melt, double temperature_K,
                                               double h2o_wt_fraction, double co2_wt_fraction) const override;
  DissolvedResult dissolved_at_fluid(const MeltComposition& melt, double pressure_Pa, double temperature_K,
                                     double fluid_h2o_mole_fraction) const override;
  StateResult saturation_state(const MeltComposition& melt, double pressure_Pa, double temperature_K,
                               double h2o_total_wt_fraction, double co2_total_wt_fraction) const override;
};

// The shared constant instance (the registry's "shishkina-2014").
const SolubilityModel& shishkina_2014();

}  // namespace kemtrav::models::shishkina2014
