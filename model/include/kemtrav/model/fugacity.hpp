// Fugacity coefficients of H2O and CO2 from the fluid equation of state, the
// molar volume of a volatile dissolved in the melt, and the pressure-integral
// term of that volume (the volatile's standard-state term).
#pragma once

#include "kemtrav/model/records.hpp"

namespace kemtrav::model {

// fpt(P, T, X, k, G, phi): fluid state at pressure P (Pa), temperature T (K),
// CO2 mole fraction X (used when k = 3), species k (1 H2O, 2 CO2, 3 mixture).
// G[k-1] receives the integral term (J/mol) of volatile k when k is 1 or 2;
// phi[0], phi[1] receive the fugacity coefficients (k = 1 writes phi[0],
// k = 2 phi[1], k = 3 both).  gasvol(1) receives the fluid molar volume, and
// for k = 1 gasvol(2) the molar volume of dissolved H2O.
void fpt(double P, double T, double X, int k, double* G, double* phi, Workspace& ws);

// Molar volume of a dissolved volatile, m3/mol, from its polynomial a1..a10.
double dissolved_volume(const double* a, double P, double T);

// Pressure-integral term of a dissolved volatile, J/mol:
// 2 * integral_0^P V(P', T) dP' - (T/T0) * integral_0^P V(P', T0) dP'.
double integral_term(const double* a, double P, double T, double T0);

}  // namespace kemtrav::model
