// The modified Redlich-Kwong equation of state of pure H2O and pure CO2 of
// Holloway & Blank (1994), Reviews in Mineralogy 30, 187-230, in the form of
// the spreadsheet code that the water model of Moore et al. (1998) and the
// carbon model of Allison et al. (2019) were distributed with.  Its rounded
// constants (0.333333 for a third, 0.074074 for 2/27, 1.013 bar per atm)
// are kept: the exact values move a fugacity by about 1e-6.
#pragma once

namespace kemtrav::models::redlich_kwong {

// Gas constant, cm3 atm / (mol K), and bar per atm, as the code writes them.
inline constexpr double kR = 82.05736;
inline constexpr double kBarPerAtm = 1.013;

// ln of the fugacity coefficient, from B = P b / (R T) and A/B = a / (b R
// T^1.5 1e-6) of the Redlich-Kwong cubic Z^3 - Z^2 + (A - B - B^2) Z - A B =
// 0, solved in closed form (the largest real root where there are three),
// with the code's guards: A/B below 1e-10 taken as 0.001, Z - B at least
// 1e-6, and 1e-6 for a result outside -37..37.
double ln_fugacity_coefficient(double BP, double A2B);

// ln of the fugacity (bar) of a pure gas with Redlich-Kwong constants a
// (at T) and b at P (bar > 0) and T (K): ln phi + ln P.
double ln_fugacity_bar(double a, double b, double P_bar, double T_K);

}  // namespace kemtrav::models::redlich_kwong
