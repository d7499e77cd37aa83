/*
 * Pins the model's calibrated numbers and their storage layout, so that a changed digit, a shifted
 * index or a lost float-to-double widening fails a test. The first tests read the constant tables
 * and the initial workspace records without running the model. The last one makes a single
 * kemtrav2 call on a workspace filled with wrong values and checks which slots the call rewrites
 * and which it leaves alone. Comparisons are exact throughout, since the values are copied or
 * widened, not computed.
 */
#include "kemtrav/model/tables.hpp"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <vector>

#include "kemtrav/model/records.hpp"
#include "kemtrav/model/saturation.hpp"

namespace kemtrav::model {
namespace {

// Calibrated values are single-precision numbers used widened to double.
TEST(Tables, MolarMassesAreWidenedSinglePrecision) {
  // The literal is 18.02f widened; the double 18.02 is a different number and would fail here.
  EXPECT_EQ(kMolarMass[0], 18.020000457763672);
  const std::array<float, kComponents> masses = {18.02f,  44.01f,  60.085f, 79.899f, 101.96f, 159.69f,
                                                 71.846f, 70.937f, 40.304f, 56.079f, 61.979f, 94.195f};
  const Elements<36> compc = Workspace::initial_compc();
  for (int i = 0; i < kComponents; ++i) {
    EXPECT_EQ(kMolarMass[i], static_cast<double>(masses[i])) << i;
    EXPECT_EQ(compc(i + 1), static_cast<double>(masses[i])) << i;
  }
  // Slots 13 to 24 stay zero until a kemtrav2 call copies f1 into them.
  for (int i = 13; i <= 36; ++i) EXPECT_EQ(compc(i), 0.0) << i;
  EXPECT_EQ(f1,
            (std::array<double, kComponents>{1, 1, 0.25, 0.25, 0.375, 0.375, 0.25, 0.25, 0.25, 0.25, 0.375, 0.375}));
}

// Oxide-oxide energies, row component by column component, columns SiO2
// onwards; row r holds its columns 3 .. r-1.
struct Wo83Row {
  int row;
  std::vector<float> values;
};
const Wo83Row kWo83Rows[] = {
    {4, {-122861.07f}},
    {5, {-328708.44f, -281791.16f}},
    {6, {11037.099f, -28542.494f, 5189.499f}},
    {7, {-40292.504f, -19223.764f, -249067.66f, 18930.34f}},
    {8, {23118.105f, -8548.749f, -8023.866f, 887.82806f, -2942.7747f}},
    {9, {-126999.46f, 53026.344f, -203655.36f, -5343.0938f, -242361.55f, -11757.458f}},
    {10, {-268060.94f, -428617.3f, -411824.0f, 6358.8853f, -248343.4f, 2925.1306f, -330220.1f}},
    {11, {-308604.72f, -422893.62f, -567413.2f, -15553.518f, -154666.58f, 3264.1477f, -387486.1f, -262671.1f}},
    {12,
     {-366503.34f, -170291.73f, -733564.0f, 1187.1096f, -353880.62f, -254.06964f, -188961.58f, -116767.07f,
      -75854.664f}},
};

TEST(Tables, OxideInteractionsOnlyBelowDiagonalOfOxideBlock) {
  int nonzero = 0;
  for (int i = 1; i <= kComponents; ++i) {
    for (int j = 1; j <= kComponents; ++j) {
      if (wo83(i, j) != 0.0) {
        ++nonzero;
        EXPECT_TRUE(i > j && j >= 3) << i << ", " << j;
      }
    }
  }
  // Ten oxides give 10 * 9 / 2 = 45 pairs below the diagonal, so a zeroed or missing energy
  // changes the count even where the position check passes.
  EXPECT_EQ(nonzero, 45);
  for (const Wo83Row& r : kWo83Rows) {
    // Stops the test before values[j - 3] could read past the end of a row that is too short.
    ASSERT_EQ(r.values.size(), static_cast<size_t>(r.row - 3));
    for (int j = 3; j < r.row; ++j) {
      EXPECT_EQ(wo83(r.row, j), static_cast<double>(r.values[j - 3])) << r.row << ", " << j;
    }
  }
  // Column-major storage: W(i, j) at (i - 1) + 12 (j - 1).
  EXPECT_EQ(wo83.e[(4 - 1) + 12 * (3 - 1)], static_cast<double>(-122861.07f));
}

// Volatile-oxide energies by oxide SiO2 .. K2O: H2O, CO2, and the CO2
// coefficient of ln(P/P0).  TiO2 and MnO take no part.
TEST(Tables, VolatileOxideTable) {
  const float h2o[10] = {-34093.074f, 0,           -189116.5f,  135935.31f,  -195750.97f,
                         0,           -86418.055f, -209996.66f, -322253.16f, -349797.5f};
  const float co2[10] = {-59962.16f, 0,         -590957.2f, 4469623.0f, 21665.756f,
                         0,          52866.13f, -328792.1f, 140034.45f, 309069.97f};
  const float dp[10] = {6049.2085f, 0,           41395.37f,  -529301.2f,  1213.7172f,
                        0,          -13446.202f, 12788.832f, -35213.195f, -58009.54f};
  const Elements<186> modpar = Workspace::initial_modpar();
  // Two 20-entry columns follow the 144-entry oxide matrix: v = 1 (H2O) fills slots 145 to 164 and
  // v = 2 (CO2) fills 165 to 184. Within a column, rows 1 to 10 are the energies and rows 11 to 20
  // the ln(P/P0) coefficients. For K2O, k = 12, the CO2 coefficient is V(20, 2), slot 184.
  auto V = [&](int r, int v) { return modpar(144 + r + 20 * (v - 1)); };
  EXPECT_EQ(V(1, 1), -34093.07421875);
  for (int k = 3; k <= 12; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(V(k - 2, 1), static_cast<double>(h2o[k - 3]));
    EXPECT_EQ(V(k - 2, 2), static_cast<double>(co2[k - 3]));
    EXPECT_EQ(V(k + 8, 2), static_cast<double>(dp[k - 3]));
    // Water has no pressure coefficient, so the lower half of its column must stay zero.
    EXPECT_EQ(V(k + 8, 1), 0.0);
  }
  for (int k : {4, 8}) {  // TiO2, MnO
    EXPECT_EQ(V(k - 2, 1), 0.0);
    EXPECT_EQ(V(k - 2, 2), 0.0);
    EXPECT_EQ(V(k + 8, 2), 0.0);
  }
  EXPECT_EQ(modpar(185), static_cast<double>(19.793478f));
  EXPECT_EQ(modpar(186), static_cast<double>(23.484474f));
  // The oxide matrix starts empty; kemtrav2 fills it from wo83.
  for (int i = 1; i <= 144; ++i) EXPECT_EQ(modpar(i), 0.0) << i;
}

TEST(Tables, InitialFluidSideParameters) {
  const XgasRecord x = Workspace::initial_xgas();
  EXPECT_EQ(x(1), static_cast<double>(2.4189465e-06f));
  EXPECT_EQ(x(2), static_cast<double>(1.34486875e-08f));
  EXPECT_EQ(x(5), static_cast<double>(2.1065523e-15f));
  for (int i : {3, 4, 6, 7, 8, 9, 10, 13, 14}) EXPECT_EQ(x(i), 0.0) << i;
  EXPECT_EQ(x(11), 1000.0);
  EXPECT_EQ(x(12), 1400.0);
  EXPECT_EQ(x.co2_integral_form, 0);
}

// One saturation call prepares the symmetric oxide matrix, the basis factors,
// the gas constant and the reference pressure, whatever those held before.
TEST(Tables, SaturationCallPreparesParameters) {
  Workspace ws;
  std::ostringstream messages;
  ws.messages = &messages;
  // These values differ from what the call must leave behind, so a skipped assignment cannot pass
  // unnoticed.
  ws.funcvc(19) = -1234.5;
  ws.xgas(13) = 99.0;
  ws.xgas.co2_integral_form = 7;
  for (int i = 13; i <= 24; ++i) ws.compc(i) = 3.0;

  Composition wt = {0.02, 0.001, 0.50, 0.015, 0.16, 0.02, 0.08, 0.002, 0.07, 0.11, 0.03, 0.01};
  Results res{};
  // kemtrav2 takes pressure, composition, results, kstart and mode by reference and may change
  // them, hence the named variables.
  double p = 1e8;
  int kstart = 0;
  int mode = kModeBoth;
  kemtrav2(p, 1473.15, wt, res, kstart, mode, ws);

  // Column-major like wo83, plus one because modpar counts from 1: W(4, 3) is slot 3 + 24 + 1 =
  // 28, and W(12, 12) is slot 144, just before the volatile-oxide block.
  auto W = [&](int i, int j) { return ws.modpar((i - 1) + 12 * (j - 1) + 1); };
  for (int i = 1; i <= kComponents; ++i) {
    for (int j = 1; j <= kComponents; ++j) {
      SCOPED_TRACE(testing::Message() << i << ", " << j);
      if (i >= 3 && j >= 3 && i != j) {
        EXPECT_EQ(W(i, j), W(j, i));
        EXPECT_EQ(W(i, j), i > j ? wo83(i, j) : wo83(j, i));
        // Without this check, a pair that is zero in both the table and the matrix would satisfy
        // the two equalities above.
        EXPECT_NE(W(i, j), 0.0);
      } else {
        EXPECT_EQ(W(i, j), 0.0);  // diagonal and the volatiles' rows and columns
      }
    }
  }
  EXPECT_EQ(ws.funcvc(19), 101325.0);
  EXPECT_EQ(ws.xgas(13), 8.31451);
  EXPECT_EQ(ws.xgas.co2_integral_form, 2);
  for (int i = 1; i <= kComponents; ++i) EXPECT_EQ(ws.compc(12 + i), f1[i - 1]) << i;
  // The volatile-oxide block and the constants are only read.
  const Elements<186> initial = Workspace::initial_modpar();
  for (int i = 145; i <= 186; ++i) EXPECT_EQ(ws.modpar(i), initial(i)) << i;
}

}  // namespace
}  // namespace kemtrav::model
