// The golden-section search for a largest value: the bracket keeps the
// maximum and shrinks by the inverse golden ratio at every step, with one
// evaluation a step.
#include "kemtrav/solvers/golden_section.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace kemtrav::solvers {
namespace {

struct Case {
  const char* name;
  std::function<double(double)> f;
  double a, b;  // the bracket
  double peak;  // where f is largest on it
};

// A smooth maximum, one near an end of the bracket, a kink, and a plateau
// running out of the bracket (the largest value at its upper end).
const std::vector<Case> kCases = {
    {"parabola", [](double x) { return -(x - 0.3) * (x - 0.3); }, 0.0, 1.0, 0.3},
    {"near the lower end", [](double x) { return std::exp(-x) * x; }, 0.9, 5.0, 1.0},
    {"kink", [](double x) { return -std::fabs(x - 7.25); }, -3.0, 10.0, 7.25},
    {"rising to the end", [](double x) { return x; }, 2.0, 3.0, 3.0},
};

TEST(GoldenSection, KeepsTheMaximumAndShrinksByTheGoldenRatio) {
  constexpr int kSteps = 40;
  for (const Case& c : kCases) {
    int evaluations = 0;
    std::vector<double> at;
    const auto f = [&](double x) {
      ++evaluations;
      at.push_back(x);
      return c.f(x);
    };
    GoldenSection s = golden_section_start(f, c.a, c.b);
    // The inner points, evaluated lower one first.
    ASSERT_EQ(at.size(), 2u) << c.name;
    EXPECT_LT(at[0], at[1]) << c.name;
    EXPECT_EQ(at[0], s.x1) << c.name;
    for (int k = 0; k < kSteps; ++k) golden_section_step(s, f);
    EXPECT_EQ(evaluations, 2 + kSteps) << c.name;
    EXPECT_LE(s.a, c.peak) << c.name;
    EXPECT_GE(s.b, c.peak) << c.name;
    EXPECT_TRUE(s.a <= s.x1 && s.x1 <= s.x2 && s.x2 <= s.b) << c.name;
    const double width = (c.b - c.a) * std::pow(kInverseGolden, kSteps);
    EXPECT_NEAR(s.b - s.a, width, 1e-6 * width) << c.name;
    EXPECT_EQ(s.f1, c.f(s.x1)) << c.name;
    EXPECT_EQ(s.f2, c.f(s.x2)) << c.name;
  }
}

// The searches that share it wrote the ratio as (sqrt(5) - 1) / 2: the same double.
TEST(GoldenSection, TheRatioIsTheGoldenOne) { EXPECT_EQ(kInverseGolden, 0.5 * (std::sqrt(5.0) - 1.0)); }

}  // namespace
}  // namespace kemtrav::solvers
