// One volatile of a model of both whose two volatiles are independent (each
// dissolves according to its own mole fraction in the fluid alone, as in
// Dixon 1997 with its ideally mixed fluid), as a model of that volatile
// alone: named "<model>/h2o" or "<model>/co2", usable alone and in a mixed
// fluid with a model of the other volatile.
//
// - dissolved_own: the model's dissolved content of the volatile at P in a
//   fluid whose mole fraction of it is the one given;
// - saturation pressure in a fixed fluid: the lowest P at which that content
//   reaches the melt's, bracketed upward from 10 MPa by doubling (Brent);
//   the other volatile of the melt is left out, with a notice;
// - warnings: the model's own at P.
#pragma once

#include <string>
#include <string_view>

#include "kemtrav/models/solubility_model.hpp"

namespace kemtrav::models {

class OneVolatileOf final : public OneVolatileModel {
 public:
  // `model` must outlive this one.
  OneVolatileOf(const SolubilityModel& model, bool water);

  std::string_view name() const override { return name_; }
  bool is_water() const override { return water_; }

  SaturationPressureResult saturation_pressure(const MeltComposition& melt, double temperature_K,
                                               double h2o_wt_fraction, double co2_wt_fraction) const override;
  SaturationPressureResult saturation_pressure_in_fluid(const MeltComposition& melt, double temperature_K,
                                                        double h2o_wt_fraction, double co2_wt_fraction,
                                                        double fluid_h2o_mole_fraction) const override;
  DissolvedResult dissolved_at_fluid(const MeltComposition& melt, double pressure_Pa, double temperature_K,
                                     double fluid_h2o_mole_fraction) const override;
  StateResult saturation_state(const MeltComposition& melt, double pressure_Pa, double temperature_K,
                               double h2o_total_wt_fraction, double co2_total_wt_fraction) const override;

  double dissolved_own(const MeltComposition& melt, double pressure_Pa, double temperature_K,
                       double own_fraction) const override;
  void add_calibration_warnings(const MeltComposition& melt, double pressure_Pa, double temperature_K,
                                double h2o_wt_fraction, double co2_wt_fraction,
                                std::vector<std::string>& warnings) const override;

 private:
  void add_left_out(double other, std::vector<std::string>& notices) const;

  const SolubilityModel* model_;
  bool water_;
  std::string name_;
};

}  // namespace kemtrav::models
