// A mixed H2O-CO2 fluid model made of a model of H2O alone and a model of
// CO2 alone, named "<water>+<carbon>" ("moore-1998+allison-2019/etna").
// The fluid has no mixing rule of its own: the water model sees the fluid's
// H2O mole fraction x and the carbon model 1 - x, and each turns its own
// fraction into its fugacity (ideal mixing of real gases, Lewis-Randall);
// on the melt side each model ignores the other volatile.
//
// - dissolved_at_fluid: H2O = W(P, T, x), CO2 = C(P, T, 1 - x).
// - saturation_pressure: CO2 alone in a pure-CO2 fluid without H2O, H2O
//   alone in a pure-H2O fluid without CO2; with both, the lowest P with
//   C(P, T, 1 - X(P)) = CO2, where X(P) is the fluid at which the water model
//   holds the melt's H2O at P (1 at the pure-H2O saturation pressure P_H,
//   falling above it): a one-dimensional solve bracketed upward from P_H.
//   no_root where the carbon model never dissolves the melt's CO2 beside its
//   H2O (the detail gives the largest content found).
// - saturation_state: the closed-system mass balance of melt and fluid.
// Warnings: those of both models at the result's pressure.
#pragma once

#include <string>
#include <string_view>

#include "kemtrav/models/solubility_model.hpp"

namespace kemtrav::models {

class MixedFluid final : public SolubilityModel {
 public:
  // Both models must outlive this one; `water` must be a water model and
  // `carbon` a carbon model.
  MixedFluid(const OneVolatileModel& water, const OneVolatileModel& carbon);

  std::string_view name() const override { return name_; }
  const OneVolatileModel& water() const { return *water_; }
  const OneVolatileModel& carbon() const { return *carbon_; }

  SaturationPressureResult saturation_pressure(const MeltComposition& melt, double temperature_K,
                                               double h2o_wt_fraction, double co2_wt_fraction) const override;
  DissolvedResult dissolved_at_fluid(const MeltComposition& melt, double pressure_Pa, double temperature_K,
                                     double fluid_h2o_mole_fraction) const override;
  StateResult saturation_state(const MeltComposition& melt, double pressure_Pa, double temperature_K,
                               double h2o_total_wt_fraction, double co2_total_wt_fraction) const override;

 private:
  void add_warnings(const MeltComposition& melt, double P, double T, double h2o, double co2,
                    std::vector<std::string>& warnings) const;

  const OneVolatileModel* water_;
  const OneVolatileModel* carbon_;
  std::string name_;
};

}  // namespace kemtrav::models
