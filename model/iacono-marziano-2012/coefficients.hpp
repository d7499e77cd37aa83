// The constants of the Iacono-Marziano et al. (2012) H2O-CO2 solubility model
// for mafic melts: molar masses, the three coefficient sets of its equations,
// its calibration ranges, and the units its equations use.
//
// Source: Iacono-Marziano G., Morizet Y., Le Trong E., Gaillard F. (2012) New
// experimental data and semi-empirical parameterization of H2O-CO2 solubility
// in mafic melts.  Geochimica et Cosmochimica Acta 97, 1-23: eq. 12 (CO2),
// eq. 13 (H2O), Appendix A.1 (NBO/O) and the coefficient table with its
// "anhydrous" and "hydrous" sets.  The default H2O coefficients and nine of the
// molar masses are those of the authors' web calculator, as the reference
// values use them (the printed hydrous H2O set is kept as a variant).
#pragma once

#include "kemtrav/models/units.hpp"

// The equations take pressures in bar, H2O in wt % and CO2 in ppm (by
// weight); pressures are shown to users in MPa.
namespace kemtrav::models::iacono_marziano_2012 {

// Molar masses of the melt oxides, g/mol.  SiO2 to K2O and H2O: the authors'
// web calculator, as the reference values use them; Fe2O3, MnO, P2O5 and CO2:
// the standard values the reference values use for the other oxides.
struct MolarMasses {
  double SiO2, TiO2, Al2O3, Fe2O3, FeO, MnO, MgO, CaO, Na2O, K2O, P2O5, H2O, CO2;
};
inline constexpr MolarMasses kMolarMass = {
    .SiO2 = 60.09,
    .TiO2 = 79.9,
    .Al2O3 = 101.96,
    .Fe2O3 = 159.687,
    .FeO = 71.85,
    .MnO = 70.937,
    .MgO = 40.32,
    .CaO = 56.08,
    .Na2O = 61.98,
    .K2O = 94.2,
    .P2O5 = 141.943,
    .H2O = 18.01,
    .CO2 = 44.01,
};

// Which NBO/O a solubility equation takes: with the melt's H2O counted
// (NBO += 2 x_H2O, O += x_H2O) or without.
enum class NboBasis { hydrous, anhydrous };

// Eq. 13: ln(H2O, wt %) = a ln(P_H2O) + b NBO/O + B + C P/T_K, P in bar.
struct H2OCoefficients {
  double a, b, B, C;
  NboBasis basis;
};

// Eq. 12: ln(CO2, ppm) = d_H2O x_H2O + d_AI AI + d_FeMg (x_FeO + 2 x_Fe2O3 + x_MgO)
//   + d_NaK (x_Na2O + x_K2O) + a ln(P_CO2) + b NBO/O + B + C P/T_K, P in bar.
struct CO2Coefficients {
  double d_H2O, d_AI, d_FeMg, d_NaK, a, b, B, C;
  NboBasis basis;
};

struct CoefficientSet {
  H2OCoefficients h2o;
  CO2Coefficients co2;
};

// The default set: H2O coefficients of the authors' web calculator (dimensionless,
// P in bar, T in K), as the reference values use them; CO2 coefficients of the
// paper's hydrous set.
inline constexpr CoefficientSet kWebapp = {
    .h2o = {.a = 0.52096846, .b = 2.11575907, .B = -3.24443335, .C = -0.02238884, .basis = NboBasis::hydrous},
    .co2 = {.d_H2O = -16.4,
            .d_AI = 4.4,
            .d_FeMg = -17.1,
            .d_NaK = 22.8,
            .a = 1,
            .b = 17.3,
            .B = -6.0,
            .C = 0.12,
            .basis = NboBasis::hydrous},
};

// The hydrous set as printed in the paper (IM12 coefficient table), P in bar, T in K.
inline constexpr CoefficientSet kManuscript = {
    .h2o = {.a = 0.53, .b = 2.35, .B = -3.37, .C = -0.02, .basis = NboBasis::hydrous},
    .co2 = {.d_H2O = -16.4,
            .d_AI = 4.4,
            .d_FeMg = -17.1,
            .d_NaK = 22.8,
            .a = 1,
            .b = 17.3,
            .B = -6.0,
            .C = 0.12,
            .basis = NboBasis::hydrous},
};

// The paper's anhydrous set (IM12 coefficient table), P in bar, T in K: both
// equations on the anhydrous NBO/O; the CO2 equation still takes x_H2O.
inline constexpr CoefficientSet kAnhydrous = {
    .h2o = {.a = 0.54, .b = 1.24, .B = -2.95, .C = 0.02, .basis = NboBasis::anhydrous},
    .co2 = {.d_H2O = 2.3,
            .d_AI = 3.8,
            .d_FeMg = -16.3,
            .d_NaK = 20.1,
            .a = 1,
            .b = 15.8,
            .B = -5.3,
            .C = 0.14,
            .basis = NboBasis::anhydrous},
};

// The solves below bracket their roots with these signs.
static_assert(kWebapp.h2o.a > 0 && kManuscript.h2o.a > 0 && kAnhydrous.h2o.a > 0);
static_assert(kWebapp.h2o.b > 0 && kManuscript.h2o.b > 0 && kAnhydrous.h2o.b > 0);
static_assert(kWebapp.co2.a > 0 && kManuscript.co2.a > 0 && kAnhydrous.co2.a > 0);
static_assert(kWebapp.co2.C >= 0 && kManuscript.co2.C >= 0 && kAnhydrous.co2.C >= 0);

// A closed interval of a calibrated quantity.
struct Range {
  double min, max;
};

// Calibration of both equations, the limits the reference values check
// (1000-1400 degC and 100-10000 bar; the experiments span 1100-1400 degC and
// 95-10500 bar, most below 5000 bar).  The paper states no composition limits
// beyond "mafic melts", so there are none here.
inline constexpr Range kCalibratedTemperatureC = {1000.0, 1400.0};
inline constexpr Range kCalibratedPressureBar = {100.0, 10000.0};

}  // namespace kemtrav::models::iacono_marziano_2012
