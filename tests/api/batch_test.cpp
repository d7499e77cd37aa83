// Batches on many threads give exactly the one-by-one results, in input
// order, whatever the number of threads; so do isobars on several threads.

#include <gtest/gtest.h>

#include <vector>

#include "support.hpp"

namespace {

using namespace kemtrav_api_test;
using kemtrav::Melt;

// Compares two states of input i field by field. Numbers are compared by bit pattern, not within a
// tolerance, because both sides should do the same arithmetic; a small difference would already
// mean that something leaked between calculations.
void expect_same(const kemtrav::SaturationState& a, const kemtrav::SaturationState& b, std::size_t i) {
  const double x[] = {a.pressure_Pa,
                      a.h2o_dissolved_wt_fraction,
                      a.co2_dissolved_wt_fraction,
                      a.fluid.h2o_mole_fraction,
                      a.fluid.co2_weight_fraction,
                      a.properties.fluid_volume_fraction,
                      a.properties.fluid_density_kg_m3,
                      a.properties.mixture_density_kg_m3,
                      a.properties.magma_viscosity_Pa_s};
  // Must list the same fields in the same order as x, since the loop below pairs them by position.
  const double y[] = {b.pressure_Pa,
                      b.h2o_dissolved_wt_fraction,
                      b.co2_dissolved_wt_fraction,
                      b.fluid.h2o_mole_fraction,
                      b.fluid.co2_weight_fraction,
                      b.properties.fluid_volume_fraction,
                      b.properties.fluid_density_kg_m3,
                      b.properties.mixture_density_kg_m3,
                      b.properties.magma_viscosity_Pa_s};
  // The field number in a failure message counts from 0 in the lists above, so field 3 is the
  // water mole fraction of the fluid.
  for (std::size_t k = 0; k < std::size(x); ++k) EXPECT_EQ(bits(x[k]), bits(y[k])) << "input " << i << " field " << k;
  EXPECT_EQ(a.status, b.status) << "input " << i;
  EXPECT_EQ(a.messages, b.messages) << "input " << i;
}

// Inputs of every kind of outcome, interleaved, so that a thread that carried
// anything from one calculation to the next would change a later result.
std::vector<kemtrav::StateInput> state_inputs() {
  std::vector<kemtrav::StateInput> in;
  // Each round adds one varied input and three extreme ones, 160 in all, which leaves several for
  // each of 16 threads.
  for (int k = 0; k < 40; ++k) {
    const NaturalMelt& m = kNaturalMelts[k % kNaturalMelts.size()];
    // Runs from 5 MPa at k % 13 = 0 to 449 MPa at k % 13 = 12.
    const double p = 1e6 * (5 + 37 * (k % 13));
    // The cycles of 13, 17 and 11 have no common factor, so pressure, water and CO2 do not repeat
    // together within the 40 rounds. Water runs from 0.002 to 0.034 and CO2 from 0 to 0.003.
    in.push_back({melt_of(m), p, m.temperature_K, 0.002 * (1 + k % 17), 0.0003 * (k % 11)});
    in.push_back({melt_of(m), 1e12, 1100.0, 0.05, 0.001});                             // no volume, no bracket
    in.push_back({melt_of(m), 1.0, 5000.0, 0.0, 1e-5});                                // no bracket
    in.push_back({Melt::from_wt_percent({.Al2O3 = 100.0}), 1e7, 900.0, 0.03, 0.001});  // failed solve
  }
  return in;
}

TEST(LibraryBatch, SaturationStatesEqualOneByOneCalls) {
  const std::vector<kemtrav::StateInput> in = state_inputs();
  // The reference results come from plain calls made one after another, and are computed once for
  // all the thread counts below.
  std::vector<kemtrav::SaturationState> single;
  for (const auto& i : in) {
    single.push_back(kemtrav::saturation_state(i.melt, i.pressure_Pa, i.temperature_K, i.h2o_total_wt_fraction,
                                               i.co2_total_wt_fraction));
  }
  for (const int threads : {1, 3, 16, 0}) {
    // Adds the thread count to any failure reported in this round.
    SCOPED_TRACE(threads);
    const std::vector<kemtrav::SaturationState> batch = kemtrav::saturation_state_batch(in, threads);
    // Stops the test on a wrong size, since the loop below indexes both vectors by input.
    ASSERT_EQ(batch.size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i) expect_same(batch[i], single[i], i);
  }
}

TEST(LibraryBatch, SaturationPressuresEqualOneByOneCalls) {
  std::vector<kemtrav::PressureInput> in;
  for (int k = 0; k < 60; ++k) {
    const NaturalMelt& m = kNaturalMelts[k % kNaturalMelts.size()];
    // Water runs from 0 to 0.022 and CO2 from 0 to 0.00126. Only k = 0 has neither, because 23 and
    // 19 first come round together at 437, far beyond 60.
    in.push_back({melt_of(m), m.temperature_K, 0.001 * (k % 23), 0.00007 * (k % 19)});
    // A very cold melt with a trace of CO2 and no water, placed between ordinary inputs so that
    // neighbouring calculations differ strongly.
    in.push_back({melt_of(m), 200.0, 0.0, 1e-6});
  }
  const std::vector<kemtrav::SaturationPressure> batch = kemtrav::saturation_pressure_batch(in, 16);
  ASSERT_EQ(batch.size(), in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // The single call gets its arguments from the same input record as the batch, so any
    // difference comes from how the batch ran it.
    const kemtrav::SaturationPressure one = kemtrav::saturation_pressure(
        in[i].melt, in[i].temperature_K, in[i].h2o_dissolved_wt_fraction, in[i].co2_dissolved_wt_fraction);
    EXPECT_EQ(bits(batch[i].pressure_Pa), bits(one.pressure_Pa)) << i;
    EXPECT_EQ(bits(batch[i].fluid.h2o_mole_fraction), bits(one.fluid.h2o_mole_fraction)) << i;
    EXPECT_EQ(bits(batch[i].properties.melt_density_kg_m3), bits(one.properties.melt_density_kg_m3)) << i;
    // Status and messages are compared too, so an input that fails must fail in the same way on
    // both paths.
    EXPECT_EQ(batch[i].status, one.status) << i;
    EXPECT_EQ(batch[i].messages, one.messages) << i;
  }
}

TEST(LibraryBatch, DissolvedAtFluidAndIsobarsEqualOneByOneCalls) {
  std::vector<kemtrav::FluidInput> in;
  for (int k = 0; k < 60; ++k) {
    const NaturalMelt& m = kNaturalMelts[k % kNaturalMelts.size()];
    // The fluid goes from 0 to 1 in steps of 0.05, both ends included: k = 0 gives pure CO2 and k
    // = 20 pure H2O. Pressure goes from 10 to 410 MPa on a cycle of 41, so the two pair up
    // differently each time.
    in.push_back({melt_of(m), 1e7 * (1 + k % 41), m.temperature_K, (k % 21) / 20.0});
  }
  in.push_back({melt_of(kNaturalMelts[0]), 1e7, 800.0, 1e-4});  // the check runs out of iterations
  const std::vector<kemtrav::DissolvedAtFluid> batch = kemtrav::dissolved_at_fluid_batch(in, 16);
  ASSERT_EQ(batch.size(), in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const kemtrav::DissolvedAtFluid one =
        kemtrav::dissolved_at_fluid(in[i].melt, in[i].pressure_Pa, in[i].temperature_K, in[i].fluid_h2o_mole_fraction);
    EXPECT_EQ(bits(batch[i].h2o_dissolved_wt_fraction), bits(one.h2o_dissolved_wt_fraction)) << i;
    EXPECT_EQ(bits(batch[i].co2_dissolved_wt_fraction), bits(one.co2_dissolved_wt_fraction)) << i;
    // The check pressure is a result of its own, so it has to match as exactly as the contents do.
    EXPECT_EQ(bits(batch[i].check_pressure_Pa), bits(one.check_pressure_Pa)) << i;
    EXPECT_EQ(batch[i].status, one.status) << i;
    EXPECT_EQ(batch[i].messages, one.messages) << i;
  }
  const Melt dacite = melt_of(kNaturalMelts[2]);
  // Here both sides are isobar calls with the same 25 points, and only the thread count differs, 1
  // against 16. Points are compared by position, so a result stored in the wrong place would show
  // up as well.
  const std::vector<kemtrav::DissolvedAtFluid> one_thread = kemtrav::isobar(dacite, 1.5e8, 1173.15, 25, 1);
  const std::vector<kemtrav::DissolvedAtFluid> many = kemtrav::isobar(dacite, 1.5e8, 1173.15, 25, 16);
  ASSERT_EQ(one_thread.size(), many.size());
  for (std::size_t i = 0; i < many.size(); ++i) {
    EXPECT_EQ(bits(one_thread[i].h2o_dissolved_wt_fraction), bits(many[i].h2o_dissolved_wt_fraction)) << i;
    EXPECT_EQ(bits(one_thread[i].co2_dissolved_wt_fraction), bits(many[i].co2_dissolved_wt_fraction)) << i;
  }
}

}  // namespace
