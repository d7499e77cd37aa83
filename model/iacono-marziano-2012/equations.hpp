// The equations of Iacono-Marziano et al. (2012): the melt terms (NBO/O, the
// Al index, the mole fractions of eq. 12), eq. 13 for H2O with its implicit
// NBO/O, and eq. 12 for CO2.  Pressures in bar, temperatures in K, H2O in
// wt %, CO2 in ppm here; the model converts at its interface.
#pragma once

#include "coefficients.hpp"
#include "kemtrav/models/solubility_model.hpp"

namespace kemtrav::models::iacono_marziano_2012 {

// The oxides of a melt in moles per 100 g of the oxides as given (w / M),
// reduced to the sums the equations use.  Mole fractions follow by dividing by
// the total moles of the melt, which include its H2O and CO2; NBO/O and the Al
// index are ratios in which that total cancels.
struct MeltTerms {
  double anhydrous_moles = 0.0;  // every oxide but H2O and CO2
  double nbo_half = 0.0;         // K2O + Na2O + CaO + MgO + FeO + 2 Fe2O3 - Al2O3
  double oxygens = 0.0;          // 2 SiO2 + 2 TiO2 + 3 Al2O3 + MgO + FeO + 2 Fe2O3 + CaO + Na2O + K2O
  double fe_mg = 0.0;            // FeO + 2 Fe2O3 + MgO
  double na_k = 0.0;             // Na2O + K2O
  double al_index = 0.0;         // AI = Al2O3 / (CaO + K2O + Na2O)
};

// Whether the oxides can be used: each finite and >= 0, some of them present,
// and CaO + Na2O + K2O > 0 (the Al index).  Empty when they can; otherwise the
// reason.
std::string melt_problem(const MeltComposition& melt);

MeltTerms melt_terms(const MeltComposition& melt);

// NBO/O of the melt with h wt % H2O, on the basis given.
double nbo_over_o(const MeltTerms& m, NboBasis basis, double h2o_wt);

// The dissolved H2O (wt %) at P > 0 (bar), T (K) and fluid H2O mole fraction
// x: eq. 13 solved for the H2O that its own NBO/O contains (explicit on the
// anhydrous basis).  The lowest root where the equation has several.  0 when
// x = 0.
double dissolved_h2o(const MeltTerms& m, const H2OCoefficients& c, double pressure_bar, double temperature_K,
                     double x_h2o);

// ln(CO2, ppm) of eq. 12 without its pressure terms a ln(P_CO2) + C P/T_K: the
// melt with h wt % H2O and co2_in_melt wt % CO2 in its mole-fraction sum.
double co2_composition_terms(const MeltTerms& m, const CO2Coefficients& c, double h2o_wt, double co2_in_melt_wt);

// The dissolved CO2 (ppm) at P > 0 (bar), T (K), fluid H2O mole fraction x,
// the model's H2O h (wt %) at those conditions and the melt's CO2 in its
// mole-fraction sum (wt %).  0 when x = 1.
double dissolved_co2_ppm(const MeltTerms& m, const CO2Coefficients& c, double pressure_bar, double temperature_K,
                         double x_h2o, double h2o_wt, double co2_in_melt_wt);

// The pressure (bar) at which H2O solubility at a fixed fluid composition is
// largest, P* = -a T / C (NBO/O drops out of d ln H2O / dP); +infinity when it
// rises with pressure throughout (C >= 0).
double h2o_solubility_maximum_bar(const H2OCoefficients& c, double temperature_K);

}  // namespace kemtrav::models::iacono_marziano_2012
