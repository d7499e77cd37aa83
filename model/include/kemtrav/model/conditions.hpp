// The H2O–CO2 saturation conditions of a melt and a fluid, in the pieces the
// saturation entry, its residuals and the dissolved-contents solve share:
// the per-call set-up of the parameters, the interaction sums over the
// oxides, the excess terms of the two dissolved volatiles and the two
// conditions themselves.
//
// For each volatile the condition is the log of its fugacity in the fluid
// over its mole fraction in the melt, less its excess term and its
// standard-state term; both are zero when the melt is saturated with the
// fluid.  Mole fractions X1 (H2O) and X2 (CO2) are those of the model
// (components.hpp); Xf is the CO2 mole fraction of the fluid.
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

// The H2O condition: phi1 the fugacity coefficient of H2O in the fluid, e1
// its excess term, w the pressure term, g1 its standard-state term over R T.
inline double h2o_condition(double phi1, double P, double Xf, double X1, double X2, double e1, double w, double g1) {
  return std::log(phi1 * P * (1.0 - Xf) / X1) - (e1 - X2 * w) - g1;
}

// The CO2 condition, in the same terms.
inline double co2_condition(double phi2, double P, double Xf, double X2, double e2, double w, double g2) {
  return std::log(phi2 * P * Xf / X2) - (e2 + (1.0 - X2) * w) - g2;
}

}  // namespace kemtrav::model
