// The announced length of a path is the number of rows its steps give.
#include <gtest/gtest.h>

#include "kemtrav/driver/calculation.hpp"

namespace kemtrav::driver {
namespace {

class PathRowsDecompression : public testing::TestWithParam<double> {};

TEST_P(PathRowsDecompression, AreTheRowsOfItsSteps) {
  RunState st;
  st.p = GetParam();
  const double announced = path_rows(Settings{}, RunMode::decompression_path, st);
  long long rows = 1;
  while (pressure_step(st)) ++rows;
  EXPECT_EQ(announced, static_cast<double>(rows));
}

// Above and below twice the step base, at the floor threshold, below it, and
// the highest pressure the model accepts.
INSTANTIATE_TEST_SUITE_P(Starts, PathRowsDecompression,
                         testing::Values(200e6, 150e6, 5e9, 2.2e6, 2e6, 1.7e6, 1e6, 5e5, 1e12));

struct TemperatureRun {
  double t, dtem, tfin;
};

class PathRowsTemperature : public testing::TestWithParam<TemperatureRun> {};

TEST_P(PathRowsTemperature, AreTheRowsOfItsSteps) {
  const TemperatureRun& c = GetParam();
  Settings s;
  s.dtem = c.dtem;
  s.tfin = c.tfin;
  RunState st;
  st.t = c.t;
  const double announced = path_rows(s, RunMode::temperature_path, st);
  long long rows = 1;
  while (temperature_step(s, st)) ++rows;
  EXPECT_EQ(announced, static_cast<double>(rows));
}

INSTANTIATE_TEST_SUITE_P(Runs, PathRowsTemperature,
                         testing::Values(TemperatureRun{1273.15, -25.0, 1073.15}, TemperatureRun{1273.0, 25.0, 1400.0},
                                         TemperatureRun{1300.0, 1e-300, 1400.0}, TemperatureRun{1300.0, 25.0, 1000.0},
                                         TemperatureRun{1300.0, 0.0, 1400.0}));

}  // namespace
}  // namespace kemtrav::driver
