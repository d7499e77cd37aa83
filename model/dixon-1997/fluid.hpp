// The H2O-CO2 fluid of the Dixon (1997) model: pure H2O and pure CO2 by the
// modified Redlich-Kwong equation of state (Holloway 1977, in the
// parameterisation of Newman & Lowenstern 2002), mixed ideally (the
// Lewis-Randall rule, f_i = x_i f°_i), as Dixon, Stolper & Holloway (1995) did.
#pragma once

#include "coefficients.hpp"

namespace kemtrav::models::dixon1997 {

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

}  // namespace kemtrav::models::dixon1997
