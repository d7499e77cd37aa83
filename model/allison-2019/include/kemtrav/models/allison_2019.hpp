// Allison, Roggensack & Clarke (2019): CO2 solubility in six alkali-rich
// mafic melts (Contributions to Mineralogy and Petrology 174, 58), as a
// public implementation codes it.  No compositional term: each melt has its
// own fit.
//
// Thermodynamic fit (the default), a carbonate equilibrium after Dixon (1997):
//   ln K = ln K0 - (P - 1000) dV / (10 x 8.3141 T),  Kf = K f_CO2,
//   X_CO3 = Kf / (1 - Kf),  CO2 wt % = 100 x 44.01 X_CO3 / (44.01 X_CO3 + (1 - X_CO3) 36.594)
// Power-law fit:  CO2 ppm = A f_CO2^n.
// P in bar, T in K (the temperature given, although the experiments are at
// 1200 °C), f_CO2 = X_CO2 f°_CO2(P, T): the modified Redlich-Kwong of
// Holloway & Blank (1994) to 4000 bar and the Saxena & Fei (1987) virial,
// integrated from 4000 bar, above.
//
// A CO2 model: it gives no H2O.  Its saturation pressure is that of the
// melt's CO2 in a fluid of fixed CO2 mole fraction (1 unless given); the
// H2O of a melt is left out of it, and a warning says so.
#pragma once

#include <span>
#include <string_view>

#include "kemtrav/models/solubility_model.hpp"

namespace kemtrav::models::allison2019 {

// The pure-CO2 fugacity f°(P, T), bar, of P > 0 bar and T in K.
double pure_co2_fugacity_bar(double pressure_bar, double temperature_K);

// The fits by name: "allison-2019" (the Vesuvius thermodynamic fit), or
// "allison-2019/<melt>" and "allison-2019/<melt>-power" for the melts
// sunset, sfvf, erebus, vesuvius, etna, stromboli.  nullptr for another name.
const OneVolatileModel* find(std::string_view name);

// Every name find() knows, the default first.
std::span<const std::string_view> names();

// Outcomes besides ok (every fit):
// - saturation_pressure(_in_fluid): undersaturated without dissolved CO2
//   (the saturation pressure is 0); no_root in a fluid without CO2, or for
//   more CO2 than the fit dissolves at T (the Vesuvius and Etna fits have a
//   largest solubility, 4.60 and 15.5 wt % at 1200 °C; the detail gives
//   it), or than it dissolves below 10 GPa; invalid_input for arguments out
//   of range.
// - dissolved_at_fluid: H2O NaN (not given by the model); CO2 exactly 0 at
//   P = 0 or in a fluid without CO2; no_root where the thermodynamic fit's
//   Kf reaches 1 (tens of kbar), past which its equation has no meaning.
// - saturation_state: the CO2 alone in a pure-CO2 fluid (the H2O given is
//   left out, with a warning).
// Warnings: pressure outside the fit's calibrated range (its lowest
// experiment to 700 MPa) and outside the 0.1-10000 MPa of the fluid's
// equation of state, temperature other than the 1200 °C of the experiments
// (and outside the 1000-1400 °C the fit is likely applicable in) or below the
// 500 °C of the equation of state, H2O above 0.5 wt %, each of SiO2 TiO2
// Al2O3 FeO MgO CaO Na2O K2O outside the fit's melt, and H2O left out.

}  // namespace kemtrav::models::allison2019
