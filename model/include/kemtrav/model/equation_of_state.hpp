// Molar volume of H2O, CO2 and H2O–CO2 fluids from the modified
// Redlich–Kwong equation of state of Kerrick and Jacobs (SI units).
//
// P(V) = R T (1 + y + y^2 - y^3) / (V (1 - y)^3) - a(V) / (sqrt(T) V (V + b)),
// y = b / (4 V), a(V) = c + d/V + e/V^2.
//
// vm1 record left for the fugacity routine:
//  1..4  c(i,j) column-major (1 = c(1,1) H2O, 2 = c(2,1), 3 = c(1,2), 4 = c(2,2) CO2)
//  5..8  d(i,j), same layout      9..12 e(i,j), same layout
//  13, 14 b(1), b(2)
//  15..18 b, c, d, e of the fluid just solved
//  19 y at the last volume at which the pressure residual was evaluated
#pragma once

#include "kemtrav/model/records.hpp"

namespace kemtrav::model {

// Fluid species selector.
inline constexpr int kPureH2O = 1;
inline constexpr int kPureCO2 = 2;
inline constexpr int kMixture = 3;

// Molar volume, m3/mol, of the fluid k (1 H2O, 2 CO2, 3 mixture with CO2 mole
// fraction X) at pressure P (Pa) and temperature T (K).  When no bracket of
// the volume is found the search gives up: ws.xvm is set to 1 and the result
// is NaN.
double vm(double P, double T, double X, int k, Workspace& ws);

// The pressure residual P - P(V) of the fluid whose coefficients stand in
// vm1(15..18); stores y of V in vm1(19).
double vm_residual(double P, double T, double V, Elements<19>& vm1);

}  // namespace kemtrav::model
