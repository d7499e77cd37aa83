// Dissolved H2O and CO2 of a melt saturated at P and T with a fluid of given
// composition: the saturation conditions (conditions.hpp) with the pressure
// and the fluid held and the two dissolved mole fractions as the unknowns.
//
// The saturation entry answers the same question inside the fluid search of
// a closed-system state (mass_balance_gap in saturation.cpp), with a solve of
// its own: the conditions of the closed-system setting (the CO2 sum with its
// pressure part, as the closed-system residuals have it), Newton's method in
// ln m with the exact Jacobian, started from the last fluid's melt.  Both
// reach the same contents to their tolerances, but not the same last bits,
// and the closed-system states of the frozen outputs hold that solve's; this
// one serves the library's dissolved contents at a fluid, isobars and
// isopleths and the largest CO2 solubility, with its own frozen numbers.
// Neither may stand in for the other without changing those numbers.
#pragma once

#include "kemtrav/model/components.hpp"
#include "kemtrav/model/records.hpp"

namespace kemtrav::model {

// The model's mole fractions of the weight fractions wt (H2O, CO2, the ten
// oxides on any scale), with the parameters set up in ws.
Composition mole_fractions(Composition wt, Workspace& ws);

// How one Newton solve of the dissolved contents ended.
struct DissolvedNewton {
  bool stuck = false;              // short of its tolerance
  bool iteration_limit = false;    // out of iterations
  bool singular_jacobian = false;  // a Jacobian with a zero row ended it
};

struct DissolvedSolution {
  double h2o_mole_fraction = 0.0;  // dissolved, the model's mole fractions
  double co2_mole_fraction = 0.0;
  double h2o_wt_fraction = 0.0;  // dissolved, weight fractions of the melt
  double co2_wt_fraction = 0.0;
  bool converged = false;             // both conditions hold within 1e-10
  bool volume_search_failed = false;  // the fluid's equation of state gave no volume
  // The coarse solve, and the fine one started from its result, whose result is kept.
  DissolvedNewton first;
  DissolvedNewton second;
};

// The dissolved contents of the melt whose oxides are wt(3..12) in
// equilibrium at P (Pa), T (K) with a fluid of CO2 mole fraction Xf
// (0 < Xf < 1), started from the dissolved mole fractions start_h2o,
// start_co2 (each volatile's solubility times its fraction in the fluid
// serves).  The solver's messages go to *ws.messages.
DissolvedSolution dissolved_at_fluid(const Composition& wt, double P, double T, double Xf, double start_h2o,
                                     double start_co2, Workspace& ws);

}  // namespace kemtrav::model
