#include "kemtrav/model/root_finder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace kemtrav::model {
namespace {

using Fn = std::function<double(double)>;

// One whole search, with every point at which the function was asked for.
struct Search {
  int iflag;
  double x;
  double fx;
  std::vector<double> points;
};

Search search(const Fn& f, double a, double b, double tol) {
  Search s{0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(), {}};
  RootFinderState state;
  s.iflag = find_root(
      [&](double x) {
        s.points.push_back(x);
        return f(x);
      },
      a, b, tol, s.x, s.fx, state);
  return s;
}

struct EndCase {
  const char* name;
  Fn f;
  double a, b, tol;
  int iflag;
  double x, fx;
};

// Searches that end after the two end values.
TEST(RootFinder, EndsAfterTwoEvaluations) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const EndCase cases[] = {
      {"root at a", [](double x) { return x - 1; }, 1, 3, 1e-12, 2, 1, 0},
      {"root at b", [](double x) { return x - 1; }, -1, 1, 1e-12, 2, 1, 0},
      {"zero at both ends", [](double) { return 0.0; }, -2, 5, 1e-12, 2, 5, 0},
      // Bracket no wider than the tolerance: the end with the smaller |f|.
      {"tolerance covers bracket, a better", [](double x) { return x - 0.3; }, 0, 1, 1, 2, 0, -0.3},
      {"tolerance covers bracket, b better", [](double x) { return x - 0.75; }, 0, 1, 2, 2, 1, 0.25},
      {"tolerance covers bracket, tie", [](double x) { return x - 0.5; }, 0, 1, 1, 2, 1, 0.5},
      // Reversed ends: the width is negative, so the better end at once.
      {"reversed ends", [](double x) { return x - 0.25; }, 1, 0, 1e-12, 2, 0, -0.25},
      // No sign change: x = b, fx = 2 max(|f(a)|, |f(b)|).
      {"both positive", [](double x) { return x * x + 1; }, -1, 2, 1e-12, 3, 2, 10},
      {"both negative", [](double x) { return -(x + 3); }, 0, 1, 1e-12, 3, 1, 8},
      {"reversed, same signs", [](double x) { return x + 5; }, 1, 0, 1e-12, 3, 0, 12},
      {"not a number at a", [nan](double x) { return x < 0.5 ? nan : 1.0; }, 0, 1, 1e-12, 3, 1, 2},
      {"not a number at b", [nan](double x) { return x > 0.5 ? nan : -1.5; }, 0, 1, 1e-12, 3, 1, 3},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Search s = search(c.f, c.a, c.b, c.tol);
    EXPECT_EQ(s.iflag, c.iflag);
    EXPECT_EQ(s.points, (std::vector<double>{c.a, c.b}));
    EXPECT_EQ(s.x, c.x);
    EXPECT_EQ(s.fx, c.fx);
  }
}

// f = 2x - 1 on [0, 1]: the first regula falsi step lands on 0.5, where f is
// exactly 0, and the search ends there.
TEST(RootFinder, LinearFunctionRootHitByFirstStep) {
  const Search s = search([](double x) { return 2 * x - 1; }, 0, 1, 1e-12);
  EXPECT_EQ(s.iflag, 2);
  EXPECT_EQ(s.points, (std::vector<double>{0, 1, 0.5}));
  EXPECT_EQ(s.x, 0.5);
  EXPECT_EQ(s.fx, 0.0);
}

// f = 0.7 x - 0.2 on [0, 1] (root 2/7, not representable): every point after
// the two ends is an interpolation close to the root, never a bisection.
TEST(RootFinder, LinearFunctionContinuesWithSecantSteps) {
  const double root = 2.0 / 7.0;
  const Search s = search([](double x) { return 0.7 * x - 0.2; }, 0, 1, 1e-12);
  EXPECT_EQ(s.iflag, 2);
  ASSERT_GE(s.points.size(), 3u);
  for (size_t k = 2; k < s.points.size(); ++k) EXPECT_NEAR(s.points[k], root, 1e-15) << k;
  EXPECT_NEAR(s.x, root, 1e-15);
}

// f(0) = -1, f(1) = 1: regula falsi gives 0.5.  The value there decides the
// next step: a residual at most half the smaller end residual is followed by
// a secant step through (0, -1) and (0.5, f(0.5)), a larger one by a
// bisection.  With f(0.5) = -0.5 the secant reaches x = 1, a bracket end, so
// the bracket [0.5, 1] is bisected instead.
TEST(RootFinder, StepAfterFirstInterpolationFollowsResidualReduction) {
  struct Case {
    const char* name;
    Fn f;  // piecewise linear through (0, -1), (0.5, f(0.5)), (1, 1)
    double fourth;
    double root;
  };
  const Case cases[] = {
      {"halved, candidate on bracket end", [](double x) { return x <= 0.5 ? x - 1 : 3 * x - 2; }, 0.75, 2.0 / 3.0},
      {"halved, secant inside", [](double x) { return x <= 0.5 ? 3 * x - 1 : x; }, 1.0 / 3.0, 1.0 / 3.0},
      {"not halved, bisection", [](double x) { return x <= 0.5 ? 3.2 * x - 1 : 0.8 * x + 0.2; }, 0.25, 0.3125},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Search s = search(c.f, 0, 1, 1e-12);
    ASSERT_GE(s.points.size(), 4u);
    EXPECT_EQ(s.points[2], 0.5);
    EXPECT_NEAR(s.points[3], c.fourth, 1e-16);
    EXPECT_EQ(s.iflag, 2);
    EXPECT_NEAR(s.x, c.root, 1e-12);
  }
}

// The regula falsi step from a = 1 is 1e-20, lost against 1: it is doubled
// until it moves the point, to the next double above 1.
TEST(RootFinder, StepLostToPrecisionIsDoubled) {
  const Search s = search([](double x) { return (x - 1) - 1e-20; }, 1, 2, 1e-12);
  ASSERT_GE(s.points.size(), 3u);
  EXPECT_EQ(s.points[2], std::nextafter(1.0, 2.0));
  EXPECT_EQ(s.iflag, 2);
  EXPECT_EQ(s.points.size(), 3u);  // the bracket is then one unit wide
  EXPECT_EQ(s.x, 1.0);
  EXPECT_EQ(s.fx, -1e-20);
}

// f(1) is the smallest subnormal: the regula falsi step underflows to exactly
// 0, so the bracket is bisected.
TEST(RootFinder, ZeroStepBisects) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  const Search s = search([tiny](double x) { return x == 1.0 ? -tiny : 4 * (x - 1); }, 1, 1.25, 1e-12);
  ASSERT_GE(s.points.size(), 3u);
  EXPECT_EQ(s.points[2], 1.125);
  EXPECT_EQ(s.iflag, 2);
}

// Smooth roots to a tolerance of 1e-12, in far fewer evaluations than
// bisection alone would take (about 42).
TEST(RootFinder, ConvergesOnSmoothFunctions) {
  struct Case {
    const char* name;
    Fn f;
    double a, b, root;
  };
  const Case cases[] = {
      {"cos x - x", [](double x) { return std::cos(x) - x; }, 0, 1, 0.7390851332151607},
      {"x^3 - 2", [](double x) { return x * x * x - 2; }, 1, 2, std::cbrt(2.0)},
      {"exp x - 10", [](double x) { return std::exp(x) - 10; }, 0, 10, std::log(10.0)},
      {"decreasing: 1/x - 4", [](double x) { return 1 / x - 4; }, 0.1, 1, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Search s = search(c.f, c.a, c.b, 1e-12);
    EXPECT_EQ(s.iflag, 2);
    EXPECT_NEAR(s.x, c.root, 1e-12);
    EXPECT_EQ(s.fx, c.f(s.x));
    EXPECT_LE(s.points.size(), 25u);
    for (double x : s.points) {
      EXPECT_GE(x, c.a);
      EXPECT_LE(x, c.b);
    }
  }
}

// Two searches driven in alternation, each on its own state, ask for the
// same points and end with the same results as the same searches one after
// the other.
TEST(RootFinder, InterleavedSearchesOnSeparateStatesAreIndependent) {
  const Fn f = [](double x) { return std::cos(x) - x; };
  const Fn g = [](double x) { return x * x * x - 2; };
  const Search fs = search(f, 0, 1, 1e-12);
  const Search gs = search(g, 1, 2, 1e-12);

  RootFinderState sf, sg;
  int iflag_f = 0, iflag_g = 0;
  double xf = 0, fxf = 0, xg = 0, fxg = 0;
  std::vector<double> pf, pg;
  nb02ad(iflag_f, 0, 1, 1e-12, xf, fxf, sf);
  nb02ad(iflag_g, 1, 2, 1e-12, xg, fxg, sg);
  while (iflag_f == 1 || iflag_g == 1) {
    if (iflag_f == 1) {
      pf.push_back(xf);
      fxf = f(xf);
      nb02ad(iflag_f, 0, 1, 1e-12, xf, fxf, sf);
    }
    if (iflag_g == 1) {
      pg.push_back(xg);
      fxg = g(xg);
      nb02ad(iflag_g, 1, 2, 1e-12, xg, fxg, sg);
    }
  }
  EXPECT_EQ(iflag_f, fs.iflag);
  EXPECT_EQ(iflag_g, gs.iflag);
  EXPECT_EQ(pf, fs.points);
  EXPECT_EQ(pg, gs.points);
  EXPECT_EQ(xf, fs.x);
  EXPECT_EQ(fxf, fs.fx);
  EXPECT_EQ(xg, gs.x);
  EXPECT_EQ(fxg, gs.fx);
}

}  // namespace
}  // namespace kemtrav::model
