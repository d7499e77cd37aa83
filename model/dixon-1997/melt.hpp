// The melt side of the Dixon (1997) model: the reference mole fractions from
// SiO2, the pressure terms, hydroxyl speciation, and the conversions between
// mole fractions (one-oxygen basis) and wt %.
#pragma once

namespace kemtrav::models::dixon1997 {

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

}  // namespace kemtrav::models::dixon1997
