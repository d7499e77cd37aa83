// Iacono-Marziano et al. (2012), Geochimica et Cosmochimica Acta 97, 1-23:
// H2O and CO2 solubility in mafic melts (basalts to andesites, K-rich melts
// included), with an ideal-gas H2O-CO2 fluid.  Three coefficient sets:
// - "iacono-marziano-2012": H2O coefficients of the authors' web calculator,
//   CO2 coefficients of the paper's hydrous set (the default);
// - "iacono-marziano-2012/manuscript": the paper's hydrous set as printed;
// - "iacono-marziano-2012/anhydrous": the paper's anhydrous set.
//
// Melt oxides are used as given (not normalised), Fe2O3 and FeO apart.  The
// CO2 solubility depends on the melt's mole fractions, which include its CO2:
// a saturation pressure counts the dissolved CO2 given, the dissolved
// contents at a fluid count the CO2 the melt carries (MeltComposition::CO2),
// and the closed-system state counts the CO2 the melt dissolves there.
#pragma once

#include "kemtrav/models/solubility_model.hpp"

namespace kemtrav::models::iacono_marziano_2012 {

enum class Variant { webapp, manuscript, anhydrous };

class IaconoMarziano2012 final : public SolubilityModel {
 public:
  explicit constexpr IaconoMarziano2012(Variant variant) : variant_(variant) {}

  Variant variant() const { return variant_; }
  std::string_view name() const override;

  // The lowest pressure at which the dissolved contents are saturated, found
  // below the pressure of the largest H2O solubility (P* = -a T / C, about
  // 3400 MPa at 1200 degC) for the hydrous sets, and below 100 GPa for any.
  // Outcomes: ok; undersaturated when both contents are 0; no_root when no
  // such pressure exists (detail says why); invalid_input.
  SaturationPressureResult saturation_pressure(const MeltComposition& melt, double temperature_K,
                                               double h2o_wt_fraction, double co2_wt_fraction) const override;

  // Outcomes: ok (P = 0 gives exactly no volatiles); invalid_input for P < 0,
  // T <= 0, x outside 0..1 or unusable oxides.
  DissolvedResult dissolved_at_fluid(const MeltComposition& melt, double pressure_Pa, double temperature_K,
                                     double fluid_h2o_mole_fraction) const override;

  // The closed-system mass balance, with the melt's mole fractions counting
  // the CO2 it dissolves at the state (so that the saturation pressure of the
  // dissolved contents is the state's pressure).
  StateResult saturation_state(const MeltComposition& melt, double pressure_Pa, double temperature_K,
                               double h2o_total_wt_fraction, double co2_total_wt_fraction) const override;

 private:
  Variant variant_;
};

// The shared constant instances (what the registry gives by name).
const SolubilityModel& default_model();
const SolubilityModel& manuscript_model();
const SolubilityModel& anhydrous_model();

}  // namespace kemtrav::models::iacono_marziano_2012
