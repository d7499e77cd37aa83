// The coefficients of the Shishkina et al. (2014) H2O and CO2 solubility
// model for mafic to intermediate melts, the molar masses its cation fractions
// are formed with, in the units of the equations (MPa, °C, wt % and ppm; the
// conversions from the interface's Pa, K and weight fractions are those of
// kemtrav/models/units.hpp).
//
// Shishkina T.A., Botcharnikov R.E., Holtz F., Almeev R.R., Jazwa A.M.,
// Jakubiak A.A. (2014) Compositional and pressure effects on the solubility of
// H2O and CO2 in mafic melts. Chemical Geology 388, 112-129.
#pragma once

#include <array>
#include <string_view>

#include "kemtrav/models/units.hpp"

namespace kemtrav::models::shishkina2014 {

// One oxide of the cation basis: its molar mass (g/mol) and the number of
// cations in its formula unit.
struct Oxide {
  std::string_view name;
  double molar_mass;
  double cations;
};

// Molar masses (g/mol) and cations per formula unit of every oxide the model
// takes, as the reference values use them.  CoO carries 44.01 g/mol, a copy
// of CO2's mass in the reference implementation (CoO is 74.93 g/mol); it
// would matter only if CoO were given, and the melts here carry no CoO.  The
// volatiles H2O and CO2 close the list: they are never part of the basis.
// clang-format off
inline constexpr std::array<Oxide, 17> kOxides = {{
    {"SiO2", 60.083, 1},   {"TiO2", 79.867, 1},   {"Al2O3", 101.961, 2}, {"Fe2O3", 159.687, 2},
    {"Cr2O3", 151.992, 2}, {"FeO", 71.844, 1},    {"MnO", 70.937, 1},    {"MgO", 40.304, 1},
    {"NiO", 74.692, 1},    {"CoO", 44.01, 1},     {"CaO", 56.077, 1},    {"Na2O", 61.979, 2},
    {"K2O", 94.195, 2},    {"P2O5", 141.943, 2},  {"F2O", 37.997, 2},    {"H2O", 18.02, 2},
    {"CO2", 44.01, 1},
}};
// clang-format on

// Positions in kOxides of the oxides a melt composition carries.
enum OxideIndex : std::size_t {
  kSiO2 = 0,
  kTiO2 = 1,
  kAl2O3 = 2,
  kFe2O3 = 3,
  kFeO = 5,
  kMnO = 6,
  kMgO = 7,
  kCaO = 10,
  kNa2O = 11,
  kK2O = 12,
  kP2O5 = 13,
};

// Weights of the cations in the compositional parameter Pi* (Eq. 11 of the
// paper): Pi* = (Ca + 0.8 K + 0.7 Na + 0.4 Mg + 0.4 Fe) / (Si + Al), in moles
// of cations; dimensionless.
inline constexpr double kPiStarCa = 1.0;
inline constexpr double kPiStarK = 0.8;
inline constexpr double kPiStarNa = 0.7;
inline constexpr double kPiStarMg = 0.4;
inline constexpr double kPiStarFe = 0.4;

// H2O solubility (Eq. 9 of the paper), H2O [wt %] = a(Pw) NaK + b(Pw) with Pw
// the H2O pressure in MPa and NaK the volatile-free Na + K cation fraction:
// a(Pw) = a3 Pw^3 + a2 Pw^2 + a1 Pw + a0, b(Pw) = b2 Pw^2 + b1 Pw + b0.
inline constexpr double kA3 = 3.36e-7;
inline constexpr double kA2 = -2.33e-4;
inline constexpr double kA1 = 0.0711;
inline constexpr double kA0 = -1.1309;
inline constexpr double kB2 = -1.2e-5;
inline constexpr double kB1 = 0.0196;
inline constexpr double kB0 = 1.1297;

// CO2 solubility (Eq. 13 of the paper), ln CO2 [ppm] = A ln Pc + B Pi* + C
// with Pc the CO2 pressure in MPa.
inline constexpr double kCO2LnPressure = 1.150;
inline constexpr double kCO2PiStar = 6.71;
inline constexpr double kCO2Constant = -1.345;

// The bracket (bar) and tolerances of the H2O pressure solve, as the
// reference values were computed with them.
inline constexpr double kBracketLowBar = 1e-15;
inline constexpr double kBracketHighBar = 1e5;
inline constexpr double kSolveXtolBar = 2e-12;
inline constexpr double kSolveRtol = 4 * 2.220446049250313e-16;
inline constexpr int kSolveMaxIterations = 100;

// A pressure returned by a solve must give back the dissolved content it was
// solved for to this relative tolerance.
inline constexpr double kRootCheckTolerance = 1e-8;

}  // namespace kemtrav::models::shishkina2014
