/*
 * Runs the bracketing root finder through its possible endings: convergence inside the bracket, an
 * exact zero at an end, a bracket it refuses, and an exhausted iteration budget. Each test passes
 * a plain function and two ends, then reads the status first and the root or counters after it.
 * The tests share no state, so their order is free.
 */
#include "kemtrav/solvers/brent.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using kemtrav::solvers::brent;
using kemtrav::solvers::BrentStatus;

// Functions with a known root in the bracket, and where that root lies.
TEST(Brent, FindsKnownRoots) {
  struct Case {
    const char* what;
    // A plain function pointer suffices because the lambdas in the table capture nothing.
    double (*f)(double);
    double a, b, root;
  };
  const Case cases[] = {
      {"linear", [](double x) { return 3.0 * x - 1.0; }, 0.0, 1.0, 1.0 / 3.0},
      {"cubic", [](double x) { return (x - 2.0) * (x * x + 1.0); }, 0.0, 5.0, 2.0},
      {"square root of 2", [](double x) { return x * x - 2.0; }, 0.0, 2.0, std::sqrt(2.0)},
      {"exponential", [](double x) { return std::exp(x) - 10.0; }, -5.0, 5.0, std::log(10.0)},
      {"decreasing", [](double x) { return std::cos(x) - x; }, 0.0, 1.0, 0.7390851332151607},
      {"wide bracket in bar", [](double p) { return std::sqrt(p) - 100.0; }, 1e-15, 1e5, 1e4},
  };
  for (const Case& c : cases) {
    const auto r = brent(c.f, c.a, c.b);
    ASSERT_TRUE(r.converged()) << c.what;
    // The fixed 2e-12 governs roots near zero and the relative terms large ones: at root 1e4 the
    // allowance is about 1e-7.
    EXPECT_NEAR(r.root, c.root, 2e-12 + 4 * 2.22e-16 * std::fabs(c.root) + 1e-11 * std::fabs(c.root)) << c.what;
  }
}

TEST(Brent, ReturnsAnExactZeroAtAnEnd) {
  const auto r = brent([](double x) { return x - 1.0; }, 1.0, 3.0);
  EXPECT_TRUE(r.converged());
  EXPECT_EQ(r.root, 1.0);
  // Both ends are evaluated, and no interior point.
  EXPECT_EQ(r.evaluations, 2);
}

TEST(Brent, RefusesABracketWithoutASignChange) {
  struct Case {
    const char* what;
    double (*f)(double);
  };
  const Case cases[] = {
      {"same sign", [](double x) { return x * x + 1.0; }},
      {"not a number at one end", [](double x) { return x < 0.5 ? std::numeric_limits<double>::quiet_NaN() : x; }},
  };
  for (const Case& c : cases) {
    const auto r = brent(c.f, 0.0, 1.0);
    EXPECT_EQ(r.status, BrentStatus::no_sign_change) << c.what;
    // NaN compares unequal to itself, hence isnan.
    EXPECT_TRUE(std::isnan(r.root)) << c.what;
  }
}

TEST(Brent, StopsAtItsIterationLimit) {
  kemtrav::solvers::BrentOptions options;
  options.max_iterations = 3;
  // Zero tolerances keep a narrow bracket from ending the run before the third iteration.
  options.xtol = 0.0;
  options.rtol = 0.0;
  const auto r = brent([](double x) { return std::tanh(50.0 * (x - 0.3)); }, -10.0, 10.0, options);
  EXPECT_EQ(r.status, BrentStatus::iteration_limit);
  EXPECT_EQ(r.iterations, 3);
}

}  // namespace
