// Constant parameters of the saturation model.
//
// Values that the model's calibration holds in single precision are written
// with a trailing f and used widened to double; all others are doubles as
// written.  Component order throughout: H2O, CO2, SiO2, TiO2, Al2O3, Fe2O3,
// FeO, MnO, MgO, CaO, Na2O, K2O (element numbers 1..12).
#pragma once

#include <array>

namespace kemtrav::model {

inline constexpr int kComponents = 12;

// Gas constant, J/(mol K), and the reference pressure of the CO2 pressure
// term and of the standard states, Pa.
inline constexpr double kGasConstant = 8.31451;
inline constexpr double kReferencePressure = 101325.0;

// Molar masses of the twelve components, g/mol.
inline constexpr std::array<double, kComponents> kMolarMass = {18.02f,  44.01f,  60.085f, 79.899f, 101.96f, 159.69f,
                                                               71.846f, 70.937f, 40.304f, 56.079f, 61.979f, 94.195f};

// Basis factors: one eighth of the oxygen count of each component's melt unit.
inline constexpr std::array<double, kComponents> f1 = {1.0,  1.0,  0.25, 0.25, 0.375, 0.375,
                                                       0.25, 0.25, 0.25, 0.25, 0.375, 0.375};

// Oxide–oxide interaction energies W(row, column), J/mol, 12 x 12 column-major;
// only row > column >= 3 (SiO2 .. Na2O columns) are nonzero.
struct Wo83 {
  std::array<double, kComponents * kComponents> e{};
  constexpr double operator()(int i, int j) const { return e[(i - 1) + kComponents * (j - 1)]; }
  constexpr double& set(int i, int j) { return e[(i - 1) + kComponents * (j - 1)]; }
};
constexpr Wo83 make_wo83() {
  Wo83 w{};
  // Row component by column component, J/mol.  Components: 3 SiO2, 4 TiO2,
  // 5 Al2O3, 6 Fe2O3, 7 FeO, 8 MnO, 9 MgO, 10 CaO, 11 Na2O, 12 K2O.
  w.set(4, 3) = -122861.07f;
  w.set(5, 3) = -328708.44f;
  w.set(5, 4) = -281791.16f;
  w.set(6, 3) = 11037.099f;
  w.set(6, 4) = -28542.494f;
  w.set(6, 5) = 5189.499f;
  w.set(7, 3) = -40292.504f;
  w.set(7, 4) = -19223.764f;
  w.set(7, 5) = -249067.66f;
  w.set(7, 6) = 18930.34f;
  w.set(8, 3) = 23118.105f;
  w.set(8, 4) = -8548.749f;
  w.set(8, 5) = -8023.866f;
  w.set(8, 6) = 887.82806f;
  w.set(8, 7) = -2942.7747f;
  w.set(9, 3) = -126999.46f;
  w.set(9, 4) = 53026.344f;
  w.set(9, 5) = -203655.36f;
  w.set(9, 6) = -5343.0938f;
  w.set(9, 7) = -242361.55f;
  w.set(9, 8) = -11757.458f;
  w.set(10, 3) = -268060.94f;
  w.set(10, 4) = -428617.3f;
  w.set(10, 5) = -411824.0f;
  w.set(10, 6) = 6358.8853f;
  w.set(10, 7) = -248343.4f;
  w.set(10, 8) = 2925.1306f;
  w.set(10, 9) = -330220.1f;
  w.set(11, 3) = -308604.72f;
  w.set(11, 4) = -422893.62f;
  w.set(11, 5) = -567413.2f;
  w.set(11, 6) = -15553.518f;
  w.set(11, 7) = -154666.58f;
  w.set(11, 8) = 3264.1477f;
  w.set(11, 9) = -387486.1f;
  w.set(11, 10) = -262671.1f;
  w.set(12, 3) = -366503.34f;
  w.set(12, 4) = -170291.73f;
  w.set(12, 5) = -733564.0f;
  w.set(12, 6) = 1187.1096f;
  w.set(12, 7) = -353880.62f;
  w.set(12, 8) = -254.06964f;
  w.set(12, 9) = -188961.58f;
  w.set(12, 10) = -116767.07f;
  w.set(12, 11) = -75854.664f;
  return w;
}

inline constexpr Wo83 wo83 = make_wo83();

// Volatile–oxide table V(r, v), J/mol, 20 rows x 2 columns (v = 1 H2O, 2 CO2).
// Rows 1..10: interaction of volatile v with oxide k = r + 2.
// Rows 11..20: coefficient of ln(P/P0) in the interaction of CO2 with oxide
// k = r - 8 (the H2O column is zero there).
inline constexpr std::array<double, 40> kVolatileOxide = {
    // H2O, rows 1..10
    -34093.074f, 0.0, -189116.5f, 135935.31f, -195750.97f, 0.0, -86418.055f, -209996.66f, -322253.16f, -349797.5f,
    // H2O, rows 11..20
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // CO2, rows 1..10
    -59962.16f, 0.0, -590957.2f, 4469623.0f, 21665.756f, 0.0, 52866.13f, -328792.1f, 140034.45f, 309069.97f,
    // CO2, rows 11..20: pressure coefficients
    6049.2085f, 0.0, 41395.37f, -529301.2f, 1213.7172f, 0.0, -13446.202f, 12788.832f, -35213.195f, -58009.54f};

// Standard-state constants of the dissolution equilibria of H2O and CO2 (dimensionless).
inline constexpr double kStandardStateH2O = 19.793478f;
inline constexpr double kStandardStateCO2 = 23.484474f;

// Coefficients a1..a10 of the dissolved-H2O molar volume polynomial (SI: m3/mol, K, Pa).
inline constexpr std::array<double, 10> bd = {9.144e-6,   3.685e-9,  1.168e-11, -1.99e-15, 1.22e-16,
                                              -1.945e-17, -1.58e-21, 4.68e-24,  1.144e-26, -3.96e-33};

// Initial coefficients a1..a10 of the dissolved-CO2 molar volume polynomial (SI).
inline constexpr std::array<double, 10> kCO2VolumeCoefficients = {
    2.4189465e-06f, 1.34486875e-08f, 0.0, 0.0, 2.1065523e-15f, 0.0, 0.0, 0.0, 0.0, 0.0};

// Reference temperatures of the H2O and CO2 pressure integrals, K.
inline constexpr double kIntegralReferenceTH2O = 1000.0;
inline constexpr double kIntegralReferenceTCO2 = 1400.0;

}  // namespace kemtrav::model
