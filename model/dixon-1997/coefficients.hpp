// The constants of the Dixon (1997) basaltic H2O-CO2 model, in the units its
// equations use (bar, K or °C, wt %, mole fractions on a one-oxygen basis),
// with where each comes from.
//
// Sources:
//   DSH95  Dixon, Stolper & Holloway (1995) J. Petrology 36, 1607-1631.
//   D97    Dixon (1997) American Mineralogist 82, 368-378.
//   NL02   Newman & Lowenstern (2002) Computers & Geosciences 28, 597-604
//          (the modified Redlich-Kwong parameterisation of Holloway 1977).
#pragma once

#include "kemtrav/models/units.hpp"

namespace kemtrav::models::dixon1997 {

// Reference state and volume terms of the melt equations, DSH95 / D97 eqs 1-2:
// P0 in bar, R in cm3 bar mol-1 K-1, T0 in K, partial molar volumes in cm3/mol.
// RT is taken at T0 whatever the run temperature, as the reference values use
// it (DSH95 write the run temperature, with their data at 1200 °C).
inline constexpr double kReferencePressureBar = 1.0;
inline constexpr double kMeltGasConstant = 83.15;
inline constexpr double kReferenceTemperatureK = 1473.15;
inline constexpr double kMolarVolumeMolecularH2O = 12.0;
inline constexpr double kReactionVolumeCarbonate = 23.0;

// A line a + b * SiO2 (SiO2 in wt %) giving a reference mole fraction at 1 bar
// and 1200 °C, and the constant that replaces it above kSiO2LineLimit.
struct ReferenceLine {
  double intercept;
  double slope;
  double above_limit;
};

// SiO2 (wt %) above which the lines give way to the constants: a strict
// comparison, and the switch is discontinuous (D97 lines; DSH95 MORB values
// above, as the reference values use them).  Below 40 wt % the lines are
// extrapolated, not clamped.
inline constexpr double kSiO2LineLimit = 48.9;

// X°(H2O, molecular), mole fraction: D97 eq. 9 line; DSH95 MORB value above.
inline constexpr ReferenceLine kMolecularWaterLine = {-3.04e-5, 1.29e-6, 3.28e-5};

// X°(CO3 2-), mole fraction: D97 eq. 8 line with 8.697e-6 and 1.697e-7 (the
// paper prints 8.70e-6 and 1.70e-7) and 3.817e-7 above (DSH95 prints 3.8e-7),
// as the reference values use them.
inline constexpr ReferenceLine kCarbonateLine = {8.697e-6, -1.697e-7, 3.817e-7};

// Hydroxyl speciation, dimensionless: -ln[X_OH^2 / (X_H2Om (1 - X_OH - X_H2Om))]
// = A + B X_OH + C X_H2Om (DSH95, the form of Silver & Stolper 1989; D97 eq. 4).
inline constexpr double kSpeciationA = 0.403;
inline constexpr double kSpeciationB = 15.333;
inline constexpr double kSpeciationC = 10.894;

// Mole fraction to wt % on the one-oxygen basis (DSH95 / D97 eqs 3, 5-6):
//   H2O wt % = 1801.5 X_B / (36.594 - 18.579 X_B)   (1801.5 = 100 x 18.015 g/mol)
//   CO2 wt % = 4400 X_CO3 / (36.594 - 44 X_CO3)
// 36.594 g/mol is the anhydrous melt per oxygen; the CO2 line keeps it
// constant (D97), as the reference values use it.
inline constexpr double kMeltMolarMassPerOxygen = 36.594;
inline constexpr double kWaterWtNumerator = 1801.5;
inline constexpr double kWaterWtDenominatorSlope = 18.579;
inline constexpr double kCarbonWtNumerator = 4400.0;
inline constexpr double kCarbonWtDenominatorSlope = 44.0;

// Modified Redlich-Kwong pure fluid, NL02 (Holloway 1977):
//   P = R T / (V - b) - a / (V (V + b) sqrt(T)),  V in cm3/mol, P in bar, T in K,
//   a = 1.01325 (a0 - a1 t + a2 t^2 - a3 t^3) with t in °C, b in cm3/mol.
inline constexpr double kFluidGasConstant = 83.14321;
inline constexpr double kAttractionScale = 1.01325;

struct RedlichKwongFluid {
  double a0, a1, a2, a3;  // bar cm6 K^0.5 mol-2 (before the 1.01325 scale), per °C, °C^-2, °C^-3
  double b;               // cm3/mol
};

// H2O and CO2 parameters, NL02.
inline constexpr RedlichKwongFluid kWaterFluid = {166800000.0, 193080.0, 186.4, 0.071288, 14.6};
inline constexpr RedlichKwongFluid kCarbonDioxideFluid = {73030000.0, 71400.0, 21.57, 0.0, 29.7};

// Calibration.  Pressure limits in bar with who states them: the model is
// fitted to low-pressure basalt experiments (DSH95), and these are the upper
// limits suggested for it; a result above one is warned about, naming the
// highest limit it exceeds.
struct PressureLimit {
  double bar;
  const char* source;
};
inline constexpr PressureLimit kPressureLimits[] = {
    {1000.0, "Iacono-Marziano et al. (2012)"},
    {2000.0, "Lesne et al. (2011)"},
    {5000.0, "Newman & Lowenstern (2002)"},
};

// SiO2 range in wt % of the D97 lines (North Arch alkalic basalts) and the
// temperature range in °C (within 200 °C of the 1200 °C of the experiments);
// both ends are inside.
inline constexpr double kSiO2MinWt = 40.0;
inline constexpr double kSiO2MaxWt = 49.0;
inline constexpr double kTemperatureMinC = 1000.0;
inline constexpr double kTemperatureMaxC = 1400.0;

}  // namespace kemtrav::models::dixon1997
