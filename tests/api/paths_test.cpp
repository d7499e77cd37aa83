// Paths over pressures and temperatures of the caller's choice: mass balance
// of open-system degassing, and the program's schedules.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <span>
#include <stop_token>
#include <thread>
#include <vector>

#include "support.hpp"

namespace {

using namespace kemtrav_api_test;
using kemtrav::Melt;
using kemtrav::SaturationState;

// Closed system: the totals stay those given and the fluid grows as the
// pressure falls.  Open system: before each step the fraction given of the
// fluid of the step before leaves, so the totals are those of the magma left
// (mass balance of each volatile, computed here from the step before).
TEST(LibraryPath, OpenSystemRemovesTheFractionOfTheFluidGiven) {
  const Melt basalt = melt_of(kNaturalMelts[0]);
  const std::vector<double> pressures = {3e8, 2.2e8, 1.5e8, 1e8, 6e7, 3e7, 1e7, 3e6, 1e6};
  const std::vector<SaturationState> closed = kemtrav::decompression_path(basalt, 1473.15, 0.04, 0.008, pressures);
  ASSERT_EQ(closed.size(), pressures.size());
  for (std::size_t i = 0; i < closed.size(); ++i) {
    ASSERT_TRUE(closed[i].ok()) << closed[i].messages;
    EXPECT_EQ(closed[i].pressure_Pa, pressures[i]);
    EXPECT_EQ(closed[i].h2o_total_wt_fraction, 0.04);
    EXPECT_EQ(closed[i].co2_total_wt_fraction, 0.008);
    if (i > 0) {
      EXPECT_GT(closed[i].properties.fluid_weight_fraction, closed[i - 1].properties.fluid_weight_fraction);
      EXPECT_GT(closed[i].properties.fluid_volume_fraction, closed[i - 1].properties.fluid_volume_fraction);
    }
  }
  for (const double f : {0.3, 1.0}) {
    const std::vector<SaturationState> open = kemtrav::decompression_path(basalt, 1473.15, 0.04, 0.008, pressures, f);
    EXPECT_EQ(bits(open[0].h2o_dissolved_wt_fraction), bits(closed[0].h2o_dissolved_wt_fraction));
    for (std::size_t i = 1; i < open.size(); ++i) {
      ASSERT_TRUE(open[i].ok()) << open[i].messages;
      const SaturationState& b = open[i - 1];
      const double g = b.properties.fluid_weight_fraction;
      const double left = 1.0 - f * g;
      const double h2o = ((1.0 - g) * b.h2o_dissolved_wt_fraction + (1.0 - f) * g * b.fluid.h2o_weight_fraction) / left;
      const double co2 = ((1.0 - g) * b.co2_dissolved_wt_fraction + (1.0 - f) * g * b.fluid.co2_weight_fraction) / left;
      EXPECT_NEAR(open[i].h2o_total_wt_fraction, h2o, 1e-14) << i;
      EXPECT_NEAR(open[i].co2_total_wt_fraction, co2, 1e-14) << i;
      EXPECT_LE(open[i].co2_total_wt_fraction, b.co2_total_wt_fraction) << i;
    }
  }
}

// The library's own schedule: equal ratios no coarser than kPathLnStep in
// ln P from the start to 101325 Pa, both ends exact; a start at or below
// 101325 Pa is the whole schedule.
TEST(LibraryPath, PathPressuresFallByEqualRatios) {
  for (const double start : {2.5e8, 1.94e8, 2e6, 101326.0}) {
    const std::vector<double> p = kemtrav::path_pressures(start);
    ASSERT_GE(p.size(), 2u) << start;
    EXPECT_EQ(p.front(), start);
    EXPECT_EQ(p.back(), 101325.0);
    const double step = std::log(p[0] / p[1]);
    EXPECT_LE(step, kemtrav::kPathLnStep * (1 + 1e-12)) << start;
    for (std::size_t i = 1; i < p.size(); ++i) EXPECT_NEAR(std::log(p[i - 1] / p[i]), step, 1e-9) << start << " " << i;
  }
  EXPECT_EQ(kemtrav::path_pressures(101325.0), std::vector<double>{101325.0});
  EXPECT_EQ(kemtrav::path_pressures(5e4), std::vector<double>{5e4});
}

// A path from the saturation pressure of a melt inclusion's contents: its
// first step is the saturation pressure, the melt saturated with no fluid
// yet (not undersaturated), and every later step holds fluid; the steps are
// the library's schedule and the states below those of the path over it
// from the contents.
TEST(LibraryPath, FromTheSaturationPressureStartsSaturated) {
  const Melt basalt = melt_of(kNaturalMelts[0]);
  for (const auto& [h2o, co2] : {std::pair{0.03, 0.005}, std::pair{0.02, 0.0002}, std::pair{0.045, 0.0}}) {
    const kemtrav::SaturationPressure sat = kemtrav::saturation_pressure(basalt, 1473.15, h2o, co2);
    ASSERT_TRUE(sat.ok());
    for (const double open : {0.0, 1.0}) {
      const auto path = kemtrav::decompression_path_from_saturation(basalt, 1473.15, h2o, co2, open);
      const auto pressures = kemtrav::path_pressures(sat.pressure_Pa);
      ASSERT_EQ(path.size(), pressures.size());
      EXPECT_EQ(path[0].pressure_Pa, sat.pressure_Pa);
      EXPECT_TRUE(path[0].ok()) << to_string(path[0].status);
      EXPECT_EQ(path[0].properties.fluid_weight_fraction, 0.0);
      EXPECT_EQ(path[0].fluid.h2o_mole_fraction, sat.fluid.h2o_mole_fraction);
      EXPECT_EQ(path[0].h2o_dissolved_wt_fraction, h2o);
      const auto below =
          kemtrav::decompression_path(basalt, 1473.15, h2o, co2, std::span<const double>(pressures).subspan(1), open);
      for (std::size_t i = 1; i < path.size(); ++i) {
        EXPECT_TRUE(path[i].ok() && path[i].properties.fluid_weight_fraction > 0) << i;
        EXPECT_EQ(bits(path[i].h2o_dissolved_wt_fraction), bits(below[i - 1].h2o_dissolved_wt_fraction)) << i;
      }
    }
  }
  EXPECT_TRUE(kemtrav::decompression_path_from_saturation(basalt, 1473.15, 0.0, 0.0).empty());
}

// The standard schedules: 0.5 MPa steps down to 2 MPa, then 0.15 MPa steps,
// and 101325 Pa last; temperatures in steps of the size given up to the
// final temperature.
TEST(LibraryPath, StandardSchedules) {
  const std::vector<double> p = kemtrav::standard_decompression_pressures(1e7);
  ASSERT_GE(p.size(), 3u);
  EXPECT_EQ(p.front(), 1e7);
  EXPECT_EQ(p[1], 9.5e6);
  EXPECT_EQ(p.back(), 101325.0);
  std::size_t half_steps = 0;
  for (std::size_t i = 1; i + 1 < p.size(); ++i) {
    const double step = p[i - 1] - p[i];
    if (p[i - 1] > 2e6) {
      EXPECT_EQ(step, 5e5) << i;
      ++half_steps;
    } else {
      EXPECT_NEAR(step, 1.5e5, 0.01) << i;  // 0.15 MPa in single precision
    }
  }
  EXPECT_EQ(half_steps, 16u);
  EXPECT_LT(p[p.size() - 2], 1.2e6);
  const std::vector<double> t = kemtrav::standard_temperatures(1473.15, -25.0, 1373.15);
  ASSERT_EQ(t.size(), 5u);
  for (std::size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], 1473.15 - 25.0 * static_cast<double>(i), 1e-9);
  EXPECT_EQ(kemtrav::standard_temperatures(1000.0, 10.0, 1000.0).size(), 1u);
}

// A temperature schedule is counted before it is made: one of more than
// kMaxScheduleTemperatures is refused at once (1e-12 K steps over 473 K
// would be 4.7e14 temperatures: it ran for a minute and ran out of memory),
// one just within it is made as before.
TEST(LibraryPath, TemperatureScheduleAboveTheLimitIsRefusedBeforeItIsMade) {
  try {
    (void)kemtrav::standard_temperatures(1473.0, -1e-12, 1000.0);
    FAIL() << "not refused";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("would hold about 4.73e+14 temperatures, more than 1e+07"), std::string::npos)
        << e.what();
  }
  EXPECT_THROW((void)kemtrav::standard_temperatures(1000.0, 1e-4, 2000.0 + 1e-3), std::invalid_argument);
  EXPECT_EQ(kemtrav::standard_temperatures(1000.0, 1e-3, 1000.0 + 1e-3 * 999999.5).size(), 1000000u);
}

// Cooling at constant pressure: a basalt's water solubility rises as it
// cools, so less fluid forms from the same totals.
TEST(LibraryPath, TemperaturePathFollowsTheTemperaturesGiven) {
  const Melt basalt = melt_of(kNaturalMelts[0]);
  const std::vector<double> t = {1573.15, 1473.15, 1373.15};
  const std::vector<SaturationState> path = kemtrav::temperature_path(basalt, 1e8, 0.06, 0.0, t);
  ASSERT_EQ(path.size(), t.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    ASSERT_TRUE(path[i].ok()) << path[i].messages;
    EXPECT_EQ(path[i].temperature_K, t[i]);
    EXPECT_EQ(path[i].pressure_Pa, 1e8);
    if (i > 0) {
      EXPECT_GT(path[i].h2o_dissolved_wt_fraction, path[i - 1].h2o_dissolved_wt_fraction);
    }
  }
  EXPECT_TRUE(kemtrav::temperature_path(basalt, 1e8, 0.06, 0.0, std::vector<double>{}).empty());
}

// A path given a stop that is never requested is the whole path, bit for bit;
// one requested from another thread while it runs ends it between two steps,
// each step kept as the whole path has it; one requested before it starts
// gives no step.
TEST(LibraryPath, AStopRequestedEndsAPathBetweenTwoSteps) {
  const Melt basalt = melt_of(kNaturalMelts[0]);
  const std::vector<double> p = kemtrav::standard_decompression_pressures(2e8);
  const std::vector<SaturationState> whole = kemtrav::decompression_path(basalt, 1473.15, 0.03, 0.005, p, 0.5);
  std::stop_source never;
  // Bit for bit: a step without a result (NaN) is the same as the whole path's.
  const auto same = [](const SaturationState& a, const SaturationState& b) {
    return bits(a.pressure_Pa) == bits(b.pressure_Pa) &&
           bits(a.h2o_dissolved_wt_fraction) == bits(b.h2o_dissolved_wt_fraction) &&
           bits(a.co2_dissolved_wt_fraction) == bits(b.co2_dissolved_wt_fraction) &&
           bits(a.h2o_total_wt_fraction) == bits(b.h2o_total_wt_fraction) && a.status == b.status;
  };
  const auto unstopped = kemtrav::decompression_path(basalt, 1473.15, 0.03, 0.005, p, 0.5, never.get_token());
  ASSERT_EQ(unstopped.size(), whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i) EXPECT_TRUE(same(unstopped[i], whole[i])) << i;

  // A long path (from 1e12 Pa: about two million steps), stopped soon after it starts.
  const std::vector<double> long_path = kemtrav::standard_decompression_pressures(1e12);
  std::stop_source soon;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    soon.request_stop();
  });
  const auto begun = kemtrav::decompression_path(basalt, 1473.15, 0.03, 0.005, long_path, 0.0, soon.get_token());
  stopper.join();
  EXPECT_LT(begun.size(), long_path.size());
  const auto first = kemtrav::decompression_path(basalt, 1473.15, 0.03, 0.005,
                                                 std::span<const double>(long_path).first(begun.size()), 0.0);
  ASSERT_EQ(first.size(), begun.size());
  for (std::size_t i = 0; i < begun.size(); ++i) EXPECT_TRUE(same(begun[i], first[i])) << i;

  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_TRUE(
      kemtrav::temperature_path(basalt, 1e8, 0.06, 0.0, std::vector<double>{1473.15, 1373.15}, 0.0, stopped.get_token())
          .empty());
}

}  // namespace
