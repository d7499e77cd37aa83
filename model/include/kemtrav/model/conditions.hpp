// The H2O–CO2 saturation conditions of a melt and a fluid, in the pieces the
// saturation entry, its residuals, its second routes and the dissolved-contents
// solve share: the per-call set-up of the parameters, the interaction sums over
// the oxides, the excess terms of the two dissolved volatiles and the
// conditions themselves.
//
// For each volatile the condition is the log of its fugacity in the fluid
// over its mole fraction in the melt, less its excess term and its
// standard-state term; both are zero when the melt is saturated with the
// fluid.  Mole fractions X1 (H2O) and X2 (CO2) are those of the model
// (components.hpp); Xf is the CO2 mole fraction of the fluid.
//
// The conditions are written in three settings, each defined here once.  They
// are the same conditions, but their terms are grouped differently, so they
// round differently, and the frozen outputs hold each setting's own roundings;
// none of them may be rewritten in the terms of another.
// - The saturation-pressure setting (h2o_condition, co2_condition and their
//   inverses h2o_fugacity_held, co2_fugacity_held): the CO2 sum without its
//   pressure part, the pressure term w apart.  Used by the saturation-pressure
//   residuals, the one-volatile saturation pressure, the oversaturation of the
//   second routes and the dissolved contents at a fluid.
// - The closed-system setting (closed_system_excess, closed_system_condition):
//   the pressure part folded into the CO2 sum, oxide by oxide, at the pressure
//   of the state.  Used by the closed-system residuals and the fluid search of
//   a closed-system state.
// - The one-volatile closed system (one_volatile_condition): the closed-system
//   setting with the other volatile absent and a pure fluid, its excess term
//   factored as (1 - x)^2 times its value at x = 0.
#pragma once

#include <cmath>

#include "kemtrav/model/components.hpp"
#include "kemtrav/model/records.hpp"

namespace kemtrav::model {

// The per-call set-up of the parameters: the oxide–oxide matrix in modpar,
// the basis factors in compc(13..24), the gas constant and the form of the
// CO2 integral term in xgas, the reference pressure in funcvc(19).
void prepare_parameters(Workspace& ws);

// Volatile–oxide table V(r, v) (r = 1..20, v = 1 H2O, 2 CO2) and oxide–oxide
// matrix W(i, j) (i, j = 3..12) as the set-up leaves them in modpar, J/mol.
inline double volatile_oxide(const Workspace& ws, int r, int v) { return ws.modpar(144 + r + 20 * (v - 1)); }
inline double oxide_oxide(const Workspace& ws, int i, int j) { return ws.modpar((i - 1) + 12 * (j - 1) + 1); }

// The standard-state term over R T of volatile v (1 H2O, 2 CO2): its
// integral term G (fugacity.hpp) over R T plus the model's constant for it.
inline double standard_state_term(const Workspace& ws, int v, double G, double RT) {
  return G / RT + ws.modpar(184 + v);
}

// Sums over the oxides x(3..12) of the volatile-free melt, J/mol.
struct InteractionSums {
  double h2o = 0.0;         // sum V(k-2, 1) x(k): funcvc(1)
  double co2 = 0.0;         // sum V(k-2, 2) x(k): funcvc(3) of the saturation-pressure setting
  double co2_volume = 0.0;  // sum V(k+8, 2) x(k), the coefficient of ln(P/P0) of CO2: funcvc(4)
  double oxides = 0.0;      // sum over k < j of x(k) x(j) W(k, j): funcvc(18)
};
InteractionSums interaction_sums(const Composition& x, const Workspace& ws);

// Excess terms over R T of dissolved H2O and CO2 at dissolved mole fractions
// X1, X2, from the sums e1 (H2O), e3 (CO2) and e18 (oxides): funcvc(13),
// funcvc(14) of the saturation-pressure setting.
struct ExcessTerms {
  double h2o;
  double co2;
};
inline ExcessTerms excess_terms(double X1, double X2, double e1, double e3, double e18, double RT) {
  const double m = (1.0 - X1) - X2;
  return {m * (((1.0 - X1) * e1 - X2 * e3) - m * e18) / RT, m * (((1.0 - X2) * e3 - X1 * e1) - m * e18) / RT};
}

// The pressure term of the conditions: ln(P / P0) (1 - X1 - X2) e4 / (R T),
// e4 the CO2 volume sum.
inline double pressure_term(double P, double P0, double X1, double X2, double e4, double RT) {
  return std::log(P / P0) * ((1.0 - X1) - X2) * e4 / RT;
}

// The excess terms of the saturation-pressure setting with their share of the
// pressure term w: e1 - X2 w for H2O, e2 + (1 - X2) w for CO2.
inline double h2o_excess_at_pressure(double e1, double X2, double w) { return e1 - X2 * w; }
inline double co2_excess_at_pressure(double e2, double X2, double w) { return e2 + (1.0 - X2) * w; }

// The H2O condition: phi1 the fugacity coefficient of H2O in the fluid, e1
// its excess term, w the pressure term, g1 its standard-state term over R T.
inline double h2o_condition(double phi1, double P, double Xf, double X1, double X2, double e1, double w, double g1) {
  return std::log(phi1 * P * (1.0 - Xf) / X1) - h2o_excess_at_pressure(e1, X2, w) - g1;
}

// The CO2 condition, in the same terms.
inline double co2_condition(double phi2, double P, double Xf, double X2, double e2, double w, double g2) {
  return std::log(phi2 * P * Xf / X2) - co2_excess_at_pressure(e2, X2, w) - g2;
}

// The conditions solved for the fluid: the product of the fugacity
// coefficient and the fluid mole fraction of H2O (CO2) with which the H2O
// (CO2) condition holds at P for the dissolved mole fractions X1, X2, in the
// same terms as h2o_condition and co2_condition.
inline double h2o_fugacity_held(double P, double X1, double X2, double e1, double w, double g1) {
  return X1 * std::exp(h2o_excess_at_pressure(e1, X2, w) + g1) / P;
}
inline double co2_fugacity_held(double P, double X2, double e2, double w, double g2) {
  return X2 * std::exp(co2_excess_at_pressure(e2, X2, w) + g2) / P;
}

// The excess terms of the closed-system setting at the dissolved mole
// fractions m1, m2 (H2O, CO2), from the sums E1 (H2O: funcvc(1)), E2 (CO2 with
// its pressure part: funcvc(2)) and E18 (oxides): funcvc(13), funcvc(14) of
// that setting, with the pieces their derivatives are made of.
struct ClosedSystemExcess {
  double r;     // 1 - m1 - m2
  double A[2];  // E_i (1 - m_i) - E_j m_j, j the other volatile
  double e[2];  // (A_i r - r^2 E18) / (R T)
};
inline ClosedSystemExcess closed_system_excess(double m1, double m2, double E1, double E2, double E18, double RT) {
  ClosedSystemExcess x;
  x.r = (1.0 - m1) - m2;
  x.A[0] = E1 * (1.0 - m1) - E2 * m2;
  x.A[1] = E2 * (1.0 - m2) - E1 * m1;
  for (int i = 0; i < 2; ++i) x.e[i] = (x.A[i] * x.r - (x.r * x.r) * E18) / RT;
  return x;
}

// A condition of the closed-system setting: y the fluid mole fraction of the
// volatile, phi its fugacity coefficient in the fluid, m its dissolved mole
// fraction, e its excess term, g its standard-state term over R T.
inline double closed_system_condition(double y, double phi, double P, double m, double e, double g) {
  return std::log(y * phi * P / m) - e - g;
}

// The same condition solved for ln m: ln m = ln a - e, where a, returned here,
// is y phi P exp(-g), the dissolved mole fraction it gives without the excess.
inline double closed_system_activity(double y, double phi, double P, double g) { return y * phi * P * std::exp(-g); }

// The one-volatile closed system: the excess term at x = 0 of the volatile of
// sum E, (E - E18) / (R T); and its condition with a pure fluid at dissolved
// mole fraction x, phi the fluid's fugacity coefficient, g the standard-state
// term over R T.
inline double one_volatile_excess(double E, double E18, double RT) { return (E - E18) / RT; }
inline double one_volatile_condition(double phi, double P, double x, double e, double g) {
  return std::log(P * phi / x) - e * ((1.0 - x) * (1.0 - x)) - g;
}

}  // namespace kemtrav::model
