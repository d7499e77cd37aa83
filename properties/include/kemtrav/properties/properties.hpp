// Physical state of the magma after one saturation calculation: fluid
// fractions, densities, melt viscosity and the viscosity of the crystal- and
// bubble-bearing magma.
#pragma once

#include <array>

namespace kemtrav::properties {

// What the property formulas read from one calculation.
struct PropertyInputs {
  double t;  // temperature, K
  std::array<double, 10>
      oxides;          // wt(3..12): SiO2 TiO2 Al2O3 Fe2O3 FeO MnO MgO CaO Na2O K2O, weight fractions (any common scale)
  double wtot_h2o;     // wtot(1): total H2O of the step, weight fraction
  double wtot_co2;     // wtot(2): total CO2 of the step, weight fraction
  double fluid_h2o_x;  // kemtravc(3): H2O mole fraction of the fluid (0 when no fluid)
  double fluid_co2_x;  // kemtravc(4): CO2 mole fraction of the fluid (0 when no fluid)
  double fluid_volume;  // gasvol(1): molar volume of the fluid, m3/mol
  double water_volume;  // gasvol(2): molar volume of dissolved H2O, m3/mol
  double xcry = 0.0;    // crystal weight fraction of melt plus crystals
  double rhocry = 1.0;  // crystal density, kg/m3
};

// Densities and phase fractions.
struct Densities {
  double wg;                   // fluid weight fraction of melt plus fluid
  double wgtot;                // fluid weight fraction of the whole magma
  double rhogas;               // fluid density, kg/m3 (after the guard that sets 1.0 for no fluid)
  std::array<double, 10> xox;  // anhydrous oxide mole fractions
  double vmelt;                // molar volume of the anhydrous melt, m3/mol
  double mmelt;                // mean molar mass of the anhydrous melt, kg/mol
  double rhodry;               // anhydrous melt density, kg/m3
  double rhowat;               // density of dissolved water, kg/m3
  double rhomelt;              // hydrous melt density, kg/m3
  double vgas;                 // fluid volume fraction of melt plus fluid
  double vbub;                 // fluid volume fraction of the whole magma
  double rhomix;               // density of melt plus fluid, kg/m3
  double vcry;                 // crystal volume fraction of melt plus crystals
};

// Fluid fractions and densities.  `res` holds res(1..4) of the model call
// (dissolved H2O, dissolved CO2, fluid H2O and CO2 weight fractions); when no
// fluid is left (wg <= 1e-16) res(1), res(2) are reset to the totals.
Densities densities(const PropertyInputs& in, std::array<double, 4>& res);

// The melt-viscosity law log10(eta / Pa s) = A + B / (T - C) of a melt, from
// the oxides and the dissolved H2O weight fraction (res(1) after the reset
// above).
struct ViscosityLaw {
  double b;  // B, K
  double c;  // C, K: the law holds only above it
};
ViscosityLaw viscosity_law(const std::array<double, 10>& oxides, double dissolved_h2o);

// Melt viscosity, Pa s, at temperature t, K; NaN where the law gives none:
// at or below C, where B / (T - C) passes through its pole, and just above
// it, where the viscosity exceeds the largest double.
double melt_viscosity(const ViscosityLaw& law, double t);
double melt_viscosity(const std::array<double, 10>& oxides, double dissolved_h2o, double t);

// Parameters of the crystal suspension law at the fixed rate of evaluation;
// the same on every step.
struct SuspensionParameters {
  double phistar;  // crystal-fraction scale
  double xisus;    // limit 1 - xisus of the erf term
  double gamsus;   // exponent inside the erf term
  double delsus;   // exponent of the reduced crystal fraction
};

SuspensionParameters suspension_parameters();

struct SuspensionViscosity {
  double etacry;  // melt plus crystals, Pa s
  double etamag;  // melt plus crystals plus bubbles, Pa s
};

// Viscosity of the suspension of crystals (volume fraction vcry) and bubbles
// (volume fraction vbub of the whole magma) in a melt of viscosity etamelt.
SuspensionViscosity suspension_viscosity(double etamelt, double vcry, double vbub);

}  // namespace kemtrav::properties
