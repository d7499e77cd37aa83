// The typed call of the saturation entry gives the entry's own results, bit
// for bit, and leaves its input as it was.
#include "kemtrav/model/facade.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <sstream>

#include "natural_melts.hpp"

namespace {

using namespace kemtrav::model;

// Compares bit patterns, so it is stricter than == for signed zeros (0.0 and -0.0 differ) and
// still accepts a NaN that matches a NaN of identical bits, which == would reject.
bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

TEST(SaturationFacade, GivesTheEntrysResultsAndLeavesItsInputAlone) {
  struct Case {
    const char* what;
    int mode;
    double p, h2o, co2;
  };
  const Case cases[] = {
      {"saturation pressure", kModeSaturationPressure, 0.0, 0.03, 0.0008},
      {"state with fluid", kModeBoth, 80e6, 0.04, 0.001},
      {"undersaturated state", kModeBoth, 800e6, 0.01, 0.0001},
      {"water only", kModeBoth, 50e6, 0.04, 0.0},
      {"CO2 below the absent threshold", kModeBoth, 50e6, 0.04, 1e-9},
  };
  for (const auto& melt : kemtrav_test::kNaturalMelts) {
    for (const Case& c : cases) {
      SaturationInput in;
      // Volatiles go in as weight fractions beside oxides in wt %: for the basalt, 0.04 H2O stands
      // next to 50.5 SiO2.
      in.composition = kemtrav_test::melt_composition(melt, c.h2o, c.co2);
      in.pressure_Pa = c.p;
      in.temperature_K = melt.temperature_K;
      in.mode = c.mode;
      // Four distinct nonzero values, so an overwritten or swapped entry shows up against the
      // copy.
      in.previous_results = {0.1, 0.2, 0.3, 0.4};
      const SaturationInput copy = in;

      // Each call gets its own workspace and stream, so nothing the first leaves behind can reach
      // the second, and their messages can be compared.
      std::ostringstream m1, m2;
      Workspace ws1, ws2;
      ws1.messages = &m1;
      ws2.messages = &m2;
      const SaturationOutput out = saturate(in, ws1);

      // Working copies for the direct call: whatever it writes back lands here, and in stays fit
      // for comparison with copy.
      double p = c.p;
      Composition wt = in.composition;
      Results res = in.previous_results;
      int kstart = 0, mode = c.mode;
      kemtrav2(p, melt.temperature_K, wt, res, kstart, mode, ws2);

      EXPECT_EQ(in.composition, copy.composition) << c.what;
      EXPECT_EQ(in.pressure_Pa, copy.pressure_Pa) << c.what;
      EXPECT_EQ(in.previous_results, copy.previous_results) << c.what;
      EXPECT_TRUE(same(out.pressure_Pa, p)) << c.what;
      for (int i = 0; i < 4; ++i) EXPECT_TRUE(same(out.results[i], res[i])) << c.what << " res " << i + 1;
      for (int i = 0; i < 12; ++i) EXPECT_TRUE(same(out.composition[i], wt[i])) << c.what << " wt " << i + 1;
      EXPECT_EQ(out.mode, mode) << c.what;
      // The direct call leaves the fluid values in its workspace, so they must be read from ws2
      // after it returns.
      EXPECT_TRUE(same(out.fluid_h2o_mole_fraction, ws2.kemtravc(3))) << c.what;
      EXPECT_TRUE(same(out.fluid_co2_mole_fraction, ws2.kemtravc(4))) << c.what;
      EXPECT_TRUE(same(out.fluid_molar_volume_m3, ws2.gasvol(1))) << c.what;
      EXPECT_EQ(m1.str(), m2.str()) << c.what;
    }
  }
}

}  // namespace
