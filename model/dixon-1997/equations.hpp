// The equations of the Dixon (1997) model and their solutions, in the model's
// own units (bar, K, wt %, mole fractions on a one-oxygen basis):
// - the fluid: pure H2O and pure CO2 by the modified Redlich-Kwong equation of
//   state (Holloway 1977, in the parameterisation of Newman & Lowenstern
//   2002), mixed ideally (the Lewis-Randall rule, f_i = x_i f°_i), as Dixon,
//   Stolper & Holloway (1995) did;
// - the melt: reference mole fractions from SiO2, the pressure terms,
//   hydroxyl speciation, and the conversions between mole fractions and wt %;
// - the dissolved contents at a fluid, and the saturation pressure;
// - the calibration warnings.
#pragma once

#include <string>
#include <vector>

#include "coefficients.hpp"
#include "kemtrav/models/solubility_model.hpp"

namespace kemtrav::models::dixon1997 {

// ---- The fluid

// The attraction parameter a(T) of a fluid, bar cm6 K^0.5 mol-2.
double attraction(const RedlichKwongFluid& fluid, double temperature_K);

// The molar volume (cm3/mol) of the pure fluid at P (bar, > 0) and T (K): the
// root above b of the cubic form of the equation of state, the one real root
// there at magmatic temperatures.  Valid at any pressure, where the
// fixed-step iteration often used for it fails (tens of kbar, below 1e-6 bar).
double molar_volume(const RedlichKwongFluid& fluid, double pressure_bar, double temperature_K);

// The natural logarithm of the fugacity coefficient of the pure fluid at P
// (bar, > 0) and T (K).
double log_fugacity_coefficient(const RedlichKwongFluid& fluid, double pressure_bar, double temperature_K);

// The pure-fluid fugacity f° = phi P, bar.
double pure_fugacity(const RedlichKwongFluid& fluid, double pressure_bar, double temperature_K);

// ---- The melt

// X°(H2O, molecular) and X°(CO3 2-) at 1 bar and 1200 °C from SiO2 (wt %),
// D97 eqs 8-9 with the constants above 48.9 wt %.
struct ReferenceFractions {
  double molecular_water;
  double carbonate;
};
ReferenceFractions reference_fractions(double SiO2_wt);

// exp(-V (P - P0) / (R T0)) of molecular water and of carbonate, P in bar.
double molecular_water_pressure_factor(double pressure_bar);
double carbonate_pressure_factor(double pressure_bar);

// The hydroxyl mole fraction in equilibrium with molecular water of mole
// fraction Xm (0 <= Xm < 1): the one root of the speciation equation in
// (0, 1 - Xm), 0 when Xm is 0.  NaN when Xm is outside [0, 1).
double hydroxyl(double molecular_water);

// The molecular water mole fraction of a melt whose total water mole
// fraction is X_B = Xm + X_OH / 2 (0 < X_B < 0.5): the inverse of the above.
// NaN outside that range.
double molecular_water_of_total(double total_water);

// Total water mole fraction to wt % and back, DSH95 eq. 3 form.
double water_wt(double total_water);
double total_water_of_wt(double water_wt_percent);

// Carbonate mole fraction to CO2 wt % and back (constant melt molar mass).
// NaN where the mole fraction has no wt % (X_CO3 >= 36.594 / 44).
double carbon_dioxide_wt(double carbonate);
double carbonate_of_wt(double carbon_dioxide_wt_percent);

// ---- Dissolved contents and saturation pressure

struct DissolvedWt {
  double h2o_wt = kNaN;  // wt %
  double co2_wt = kNaN;  // wt %
  Outcome outcome = Outcome::ok;
  std::string detail;
};

// H2O and CO2 dissolved at P (bar, >= 0), T (K) and fluid H2O mole fraction x
// (0..1, the rest CO2), for a melt with reference fractions `reference`.
// Exactly 0 and 0 at P = 0; a volatile absent from the fluid is exactly 0.
DissolvedWt dissolved_wt(const ReferenceFractions& reference, double pressure_bar, double temperature_K,
                         double fluid_h2o_mole_fraction);

// The same with the fluid given as both mole fractions (summing to 1), so that
// a trace of either volatile in the fluid keeps its own precision.
DissolvedWt dissolved_wt(const ReferenceFractions& reference, double pressure_bar, double temperature_K,
                         double fluid_h2o_mole_fraction, double fluid_co2_mole_fraction);

struct SaturationBar {
  double pressure_bar = kNaN;
  double fluid_h2o_mole_fraction = kNaN;
  Outcome outcome = Outcome::ok;
  std::string detail;
};

// The pressure (bar) at which the dissolved H2O and CO2 (wt %, >= 0, not both
// 0; H2O below the 33 wt % where the total water mole fraction reaches 0.5)
// are in equilibrium with a fluid, and that fluid's H2O mole fraction (1 for
// an H2O-only melt, 0 for a CO2-only one).  Checked: the dissolved contents at
// the answer give back the inputs to 1e-8 relative, or the outcome is
// not_converged.
SaturationBar saturation_bar(const ReferenceFractions& reference, double temperature_K, double h2o_wt, double co2_wt);

// The relative misfit accepted between the dissolved contents at a
// saturation pressure found and the contents it was found for.
inline constexpr double kSaturationCheckTolerance = 1e-8;

// ---- Calibration: one short text for each range the inputs or the result
// of a calculation lie outside.  They never change a result.

// The warnings for a melt of SiO2 (wt %) at T (K) and, when the calculation
// has one (an input pressure, or a saturation pressure found), at P (bar);
// pass NaN for no pressure.  The pressure warning names the highest of the
// suggested limits that P exceeds.
std::vector<std::string> calibration_warnings(double SiO2_wt, double temperature_K, double pressure_bar);

// A number as a user reads it in a message: five significant digits.
std::string short_number(double value);

}  // namespace kemtrav::models::dixon1997
