// Moore, Vennemann & Carmichael (1998): an empirical model of H2O solubility
// in natural melts, basalt to rhyolite, to 3 kbar (American Mineralogist 83,
// 36-42), as a public implementation codes it:
//
//   2 ln X = a / T + (b_Al2O3 x_Al2O3 + b_FeOT x_FeOT + b_Na2O x_Na2O) P / T
//            + c ln f_H2O + d
//
// X the H2O mole fraction of the melt, x_i anhydrous oxide mole fractions
// over every oxide of the melt (x_FeOT = x_FeO + 0.8998 x_Fe2O3, the FeO/Fe2O3
// mass ratio applied to a mole fraction, as that implementation does), P in
// bar, T in K, and f_H2O = X_fluid f°_H2O(P, T), the pure-H2O fugacity of the
// modified Redlich-Kwong of Holloway & Blank (1994) with ideal mixing.
//
// An H2O model: it gives no CO2.  Its saturation pressure is that of the
// melt's H2O in a fluid of fixed H2O mole fraction (1 unless given); the
// CO2 of a melt is left out, and a warning says so.
#pragma once

#include <string_view>

#include "kemtrav/models/solubility_model.hpp"

namespace kemtrav::models::moore1998 {

inline constexpr std::string_view kName = "moore-1998";

// The pure-H2O fugacity f°(P, T), bar, of P > 0 bar and T in K.
double pure_h2o_fugacity_bar(double pressure_bar, double temperature_K);

// Outcomes besides ok:
// - saturation_pressure(_in_fluid): undersaturated without dissolved H2O (the
//   saturation pressure is 0); no_root in a fluid without H2O, or for more
//   H2O than the model dissolves below 100 GPa; invalid_input for arguments
//   out of range.
// - dissolved_at_fluid: CO2 NaN (not given by the model); H2O exactly 0 at
//   P = 0 or in a fluid without H2O.
// - saturation_state: the H2O alone in a pure-H2O fluid (the CO2 given is
//   left out, with a warning).
// Warnings: pressure outside the calibrated 0-300 MPa and outside the
// 0.1-10000 MPa of the fluid's equation of state, temperature outside
// 700-1200 °C and below the 500 °C of the equation of state, and CO2 left
// out.
class Moore1998 final : public OneVolatileModel {
 public:
  std::string_view name() const override { return kName; }
  bool is_water() const override { return true; }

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
  double own_fraction_for(const MeltComposition& melt, double pressure_Pa, double temperature_K,
                          double content) const override;
  void add_calibration_warnings(const MeltComposition& melt, double pressure_Pa, double temperature_K,
                                double h2o_wt_fraction, double co2_wt_fraction,
                                std::vector<std::string>& warnings) const override;
};

// The shared constant instance (the registry's "moore-1998").
const OneVolatileModel& model();

}  // namespace kemtrav::models::moore1998
