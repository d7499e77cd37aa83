// The closed-system state of a published model, from its saturation pressure
// and its dissolved contents at a fluid: the mass balance of melt plus fluid,
// solved for the fluid composition.  Shared by every model that has no state
// calculation of its own.
#pragma once

#include "kemtrav/models/solubility_model.hpp"

namespace kemtrav::models {

// Molar masses of the fluid species in the mass balance, g/mol.
inline constexpr double kMolarMassH2O = 18.02;
inline constexpr double kMolarMassCO2 = 44.01;

// Weight fraction of H2O in an H2O-CO2 fluid of H2O mole fraction x.
double fluid_h2o_weight_fraction(double h2o_mole_fraction);

// A melt plus fluid holding the totals W (H2O) and C (CO2), weight fractions
// of the whole, at P and T:
// - no fluid (dissolved = totals, outcome undersaturated) when P is not below
//   the saturation pressure of the totals;
// - otherwise the fluid composition x and fluid weight fraction phi with
//     W = (1 - phi) h(x) + phi y(x),   C = (1 - phi) c(x) + phi (1 - y(x)),
//   where h, c are the model's dissolved contents at (P, x) and y the H2O
//   weight fraction of the fluid; a one-volatile melt has a pure fluid.
// The warnings are the model's at P and T: those of its dissolved contents
// at the state's fluid (or, without fluid, at the fluid the totals would
// first form).
//
// The two-volatile balance is solved for x by Brent's method on one of two
// residuals.  `eliminated` (the default): phi from the CO2 balance put into
// the H2O balance; it has a pole where the fluid's CO2 weight fraction
// equals the melt's, which a carbon solubility rising as a power below 1 of
// its fugacity (c ~ (1 - x)^n) meets just below x = 1, and then no bracket.
// `cross_multiplied`: (W - h)((1 - y) - c) - (C - c)(y - h), the same
// roots without a pole, positive at x = 0 and negative at x = 1 wherever h
// vanishes in a fluid without H2O and c in one without CO2.
enum class MassBalanceForm { eliminated, cross_multiplied };
StateResult closed_system_state(const SolubilityModel& model, const MeltComposition& melt, double pressure_Pa,
                                double temperature_K, double h2o_total_wt_fraction, double co2_total_wt_fraction,
                                MassBalanceForm form = MassBalanceForm::eliminated);

// Appends the warnings of `from` that `into` does not have yet.
void merge_warnings(std::vector<std::string>& into, const std::vector<std::string>& from);

}  // namespace kemtrav::models
