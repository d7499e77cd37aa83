// Dissolved contents at a given fluid, isobars and isopleths: every result
// is checked against the saturation pressure of the contents it gives, and
// the isobars against the solubilities of the single volatiles.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support.hpp"

namespace {

using namespace kemtrav_api_test;
using kemtrav::DissolvedAtFluid;
using kemtrav::Melt;
using kemtrav::Status;

// Round trip: a melt holding the dissolved contents found at (P, fluid) is
// saturated at P with that fluid, over six melts, 10..500 MPa and fluids of
// 5..95 mol % H2O.  At each pressure, more water in the fluid means more
// dissolved water.  (Not always less CO2: at high pressure the dissolved CO2
// can rise as water is added to a CO2-rich fluid.)
TEST(LibraryDissolvedAtFluid, RoundTripsThroughTheSaturationPressure) {
  const double pressures[] = {1e7, 3e7, 1e8, 2e8, 3.5e8, 5e8};
  const double fluids[] = {0.05, 0.2, 0.35, 0.5, 0.65, 0.8, 0.95};
  std::vector<kemtrav::FluidInput> inputs;
  for (const NaturalMelt& m : kNaturalMelts) {
    for (const double p : pressures) {
      for (const double x : fluids) inputs.push_back({melt_of(m), p, m.temperature_K, x});
    }
  }
  const std::vector<DissolvedAtFluid> out = kemtrav::dissolved_at_fluid_batch(inputs, 0);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const kemtrav::FluidInput& in = inputs[i];
    const DissolvedAtFluid& r = out[i];
    SCOPED_TRACE(testing::Message() << "melt " << i / (std::size(pressures) * std::size(fluids)) << " P "
                                    << in.pressure_Pa << " x " << in.fluid_h2o_mole_fraction);
    ASSERT_EQ(r.status, Status::ok) << to_string(r.status) << "\n" << r.messages;
    // The library's own check, and the round trip made here.
    const kemtrav::SaturationPressure back = kemtrav::saturation_pressure(
        in.melt, in.temperature_K, r.h2o_dissolved_wt_fraction, r.co2_dissolved_wt_fraction);
    ASSERT_EQ(back.status, Status::ok);
    EXPECT_NEAR(back.pressure_Pa, in.pressure_Pa, 1e-6 * in.pressure_Pa);
    EXPECT_NEAR(back.fluid.h2o_mole_fraction, in.fluid_h2o_mole_fraction, 1e-6);
    EXPECT_EQ(bits(r.check_pressure_Pa), bits(back.pressure_Pa));
    EXPECT_GT(r.h2o_dissolved_wt_fraction, 0.0);
    EXPECT_GT(r.co2_dissolved_wt_fraction, 0.0);
    EXPECT_TRUE(r.messages.empty()) << r.messages;
    if (i % std::size(fluids) != 0) {
      EXPECT_GT(r.h2o_dissolved_wt_fraction, out[i - 1].h2o_dissolved_wt_fraction);
    }
  }
}

// The fluid composition of the result is the one given, with weight
// fractions from the molar masses of H2O (18.02 g/mol) and CO2 (44.01 g/mol).
TEST(LibraryDissolvedAtFluid, ReportsTheFluidGiven) {
  const DissolvedAtFluid r = kemtrav::dissolved_at_fluid(melt_of(kNaturalMelts[0]), 2e8, 1473.15, 0.25);
  EXPECT_EQ(r.fluid.h2o_mole_fraction, 0.25);
  EXPECT_EQ(r.fluid.co2_mole_fraction, 0.75);
  EXPECT_NEAR(r.fluid.h2o_weight_fraction, 0.25 * 18.02 / (0.25 * 18.02 + 0.75 * 44.01), 1e-6);
  EXPECT_NEAR(r.fluid.h2o_weight_fraction + r.fluid.co2_weight_fraction, 1.0, 1e-15);
  EXPECT_EQ(r.pressure_Pa, 2e8);
  EXPECT_EQ(r.temperature_K, 1473.15);
}

// An isobar runs from the pure-H2O fluid to the pure-CO2 fluid.  Its ends are
// the solubilities of each volatile alone, which are also what a saturation
// state with a large total of that volatile alone dissolves; next to an end
// the isobar approaches it; in between it has no jumps.
TEST(LibraryIsobar, RunsContinuouslyBetweenTheSingleVolatileSolubilities) {
  constexpr int kPoints = 41;
  for (const NaturalMelt& m : kNaturalMelts) {
    const Melt melt = melt_of(m);
    for (const double p : {5e7, 2e8, 4e8}) {
      SCOPED_TRACE(testing::Message() << m.name << " P " << p);
      const std::vector<DissolvedAtFluid> iso = kemtrav::isobar(melt, p, m.temperature_K, kPoints, 4);
      ASSERT_EQ(iso.size(), static_cast<std::size_t>(kPoints));
      for (const DissolvedAtFluid& r : iso) {
        ASSERT_EQ(r.status, Status::ok) << r.fluid.h2o_mole_fraction << " " << to_string(r.status) << r.messages;
      }
      const DissolvedAtFluid& water_end = iso.front();
      const DissolvedAtFluid& co2_end = iso.back();
      EXPECT_EQ(water_end.fluid.h2o_mole_fraction, 1.0);
      EXPECT_EQ(co2_end.fluid.h2o_mole_fraction, 0.0);
      EXPECT_EQ(water_end.co2_dissolved_wt_fraction, 0.0);
      EXPECT_EQ(co2_end.h2o_dissolved_wt_fraction, 0.0);

      // The single-volatile solubilities.
      const DissolvedAtFluid h2o = kemtrav::h2o_solubility(melt, p, m.temperature_K);
      const DissolvedAtFluid co2 = kemtrav::co2_solubility(melt, p, m.temperature_K);
      EXPECT_EQ(bits(water_end.h2o_dissolved_wt_fraction), bits(h2o.h2o_dissolved_wt_fraction));
      EXPECT_EQ(bits(co2_end.co2_dissolved_wt_fraction), bits(co2.co2_dissolved_wt_fraction));
      // A closed system holding 25 wt % of one volatile is saturated with a
      // fluid of that volatile alone.
      const kemtrav::SaturationState wet = kemtrav::saturation_state(melt, p, m.temperature_K, 0.25, 0.0);
      const kemtrav::SaturationState dry = kemtrav::saturation_state(melt, p, m.temperature_K, 0.0, 0.25);
      ASSERT_TRUE(wet.ok() && dry.ok());
      EXPECT_NEAR(water_end.h2o_dissolved_wt_fraction, wet.h2o_dissolved_wt_fraction,
                  1e-12 * wet.h2o_dissolved_wt_fraction);
      EXPECT_NEAR(co2_end.co2_dissolved_wt_fraction, dry.co2_dissolved_wt_fraction,
                  1e-12 * dry.co2_dissolved_wt_fraction);

      // Next to the ends, within 1e-6 of the fluid of one volatile.  (Next
      // to the CO2 end the melt holds so little water that the check's
      // saturation-pressure solve cannot reach its pressure: only the
      // contents are compared there.)
      const double h = 1e-6;
      const DissolvedAtFluid near_water = kemtrav::dissolved_at_fluid(melt, p, m.temperature_K, 1.0 - h);
      const DissolvedAtFluid near_co2 = kemtrav::dissolved_at_fluid(melt, p, m.temperature_K, h);
      ASSERT_TRUE(near_water.ok()) << near_water.messages;
      EXPECT_NEAR(near_water.h2o_dissolved_wt_fraction, water_end.h2o_dissolved_wt_fraction,
                  1e-5 * water_end.h2o_dissolved_wt_fraction);
      EXPECT_NEAR(near_co2.co2_dissolved_wt_fraction, co2_end.co2_dissolved_wt_fraction,
                  1e-5 * co2_end.co2_dissolved_wt_fraction);
      EXPECT_LT(near_water.co2_dissolved_wt_fraction, 1e-4 * co2_end.co2_dissolved_wt_fraction);
      EXPECT_LT(near_co2.h2o_dissolved_wt_fraction, 1e-4 * water_end.h2o_dissolved_wt_fraction);

      // No jumps: dissolved water falls all along, and where a step of the
      // fluid moves a dissolved content most, the content halfway lies
      // between the two, close to their mean, as on a smooth curve (a jump
      // would put it next to one end).
      std::size_t widest[2] = {1, 1};
      for (int k = 1; k < kPoints; ++k) {
        const DissolvedAtFluid& a = iso[k - 1];
        const DissolvedAtFluid& b = iso[k];
        EXPECT_LT(b.fluid.h2o_mole_fraction, a.fluid.h2o_mole_fraction);
        EXPECT_LT(b.h2o_dissolved_wt_fraction, a.h2o_dissolved_wt_fraction) << k;
        const auto change = [&](std::size_t j, int v) {
          return v == 0 ? std::fabs(iso[j].h2o_dissolved_wt_fraction - iso[j - 1].h2o_dissolved_wt_fraction)
                        : std::fabs(iso[j].co2_dissolved_wt_fraction - iso[j - 1].co2_dissolved_wt_fraction);
        };
        for (int v = 0; v < 2; ++v) {
          if (change(static_cast<std::size_t>(k), v) > change(widest[v], v)) widest[v] = static_cast<std::size_t>(k);
        }
      }
      for (int v = 0; v < 2; ++v) {
        const DissolvedAtFluid& a = iso[widest[v] - 1];
        const DissolvedAtFluid& b = iso[widest[v]];
        const DissolvedAtFluid half = kemtrav::dissolved_at_fluid(
            melt, p, m.temperature_K, 0.5 * (a.fluid.h2o_mole_fraction + b.fluid.h2o_mole_fraction));
        const double ya = v == 0 ? a.h2o_dissolved_wt_fraction : a.co2_dissolved_wt_fraction;
        const double yb = v == 0 ? b.h2o_dissolved_wt_fraction : b.co2_dissolved_wt_fraction;
        const double yh = v == 0 ? half.h2o_dissolved_wt_fraction : half.co2_dissolved_wt_fraction;
        EXPECT_LT(std::fabs(yh - 0.5 * (ya + yb)), 0.25 * std::fabs(yb - ya))
            << (v == 0 ? "H2O" : "CO2") << " between fluids " << a.fluid.h2o_mole_fraction << " and "
            << b.fluid.h2o_mole_fraction;
      }
      // Each point is the single calculation at its fluid.
      const DissolvedAtFluid mid =
          kemtrav::dissolved_at_fluid(melt, p, m.temperature_K, iso[20].fluid.h2o_mole_fraction);
      EXPECT_EQ(bits(mid.h2o_dissolved_wt_fraction), bits(iso[20].h2o_dissolved_wt_fraction));
      EXPECT_EQ(bits(mid.co2_dissolved_wt_fraction), bits(iso[20].co2_dissolved_wt_fraction));
    }
  }
}

// An isopleth: one fluid, rising pressure, more of both volatiles dissolved.
TEST(LibraryIsopleth, DissolvesMoreOfBothVolatilesWithPressure) {
  const Melt rhyolite = melt_of(kNaturalMelts[3]);
  const std::vector<double> pressures = {1e7, 5e7, 1e8, 2e8, 3e8, 5e8};
  const std::vector<DissolvedAtFluid> iso = kemtrav::isopleth(rhyolite, 0.7, 1073.15, pressures);
  ASSERT_EQ(iso.size(), pressures.size());
  for (std::size_t i = 0; i < iso.size(); ++i) {
    ASSERT_EQ(iso[i].status, Status::ok) << iso[i].messages;
    EXPECT_EQ(iso[i].pressure_Pa, pressures[i]);
    EXPECT_NEAR(iso[i].check_pressure_Pa, pressures[i], 1e-6 * pressures[i]);
    if (i > 0) {
      EXPECT_GT(iso[i].h2o_dissolved_wt_fraction, iso[i - 1].h2o_dissolved_wt_fraction);
      EXPECT_GT(iso[i].co2_dissolved_wt_fraction, iso[i - 1].co2_dissolved_wt_fraction);
    }
  }
}

}  // namespace
