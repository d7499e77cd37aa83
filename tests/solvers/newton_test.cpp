#include "kemtrav/solvers/newton.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace kemtrav::solvers {
namespace {

using Point = std::array<double, 2>;

// Two residuals F(x) with a log of every point at which they were evaluated,
// in call order.
struct Residuals {
  std::function<Point(const Point&)> F;
  std::vector<Point> calls;

  void operator()(int n, double* x, double* f) {
    EXPECT_EQ(n, 2);
    const Point p = {x[0], x[1]};
    calls.push_back(p);
    const Point r = F(p);
    f[0] = r[0];
    f[1] = r[1];
  }
};

struct Solve {
  Point x;
  bool stuck;
  std::string messages;
  NewtonRecord rec;
};

Solve solve(Residuals& func, Point start) {
  Solve s{start, false, {}, {}};
  s.stuck = true;  // must be set by the solver on every ending
  std::ostringstream out;
  s.stuck = newt(func, s.rec, s.x.data(), 2, out).stuck();
  s.messages = out.str();
  return s;
}

TEST(Newton, FirstResidualToleranceIsSinglePrecisionHundredthOfTolerance) {
  EXPECT_EQ(kTolFirst, 9.999999776482581e-15);
}

// F = r (x - 1) from (2, 2), so the starting residuals are exactly r.  Below
// the first-test tolerance the solver returns after one call; at it, it takes
// a Newton step (one call at the start, two for the Jacobian, one trial).
TEST(Newton, StartingResidualBelowFirstToleranceReturnsAtOnce) {
  struct Case {
    double r;
    size_t calls;
  };
  const double tol = 9.999999776482581e-15;
  const Case cases[] = {
      {0.0, 1}, {5e-15, 1}, {-9.99e-15, 1}, {std::nextafter(tol, 0.0), 1}, {tol, 4}, {-tol, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    Residuals func{[&](const Point& x) { return Point{c.r * (x[0] - 1), c.r * (x[1] - 1)}; }, {}};
    const Solve s = solve(func, {2, 2});
    EXPECT_EQ(func.calls.size(), c.calls);
    EXPECT_FALSE(s.stuck);
    EXPECT_EQ(s.messages, "");
    if (c.calls == 1) {
      EXPECT_EQ(s.x, (Point{2, 2}));
    } else {
      // Residuals this small leave the difference quotients good to about 1e-8.
      EXPECT_NEAR(s.x[0], 1.0, 1e-7);
      EXPECT_NEAR(s.x[1], 1.0, 1e-7);
    }
  }
}

// From (0.3, 0.1) the step cap is 0.999999999999999 * 0.1.  With
// F = (x1 - 0.3, x2 - 0.6) every Newton step moves x2 alone; the first one
// (length 0.5) and the following ones are all cut to the cap, which is not
// recomputed from the later, larger iterates.
TEST(Newton, StepCapComesFromSmallestStartingUnknown) {
  EXPECT_EQ(kStepCapFactor * 0.1, 0.09999999999999991);
  const double cap = 0.09999999999999991;
  Residuals func{[](const Point& x) { return Point{x[0] - 0.3, x[1] - 0.6}; }, {}};
  const Solve s = solve(func, {0.3, 0.1});
  EXPECT_FALSE(s.stuck);
  EXPECT_EQ(s.messages, "");
  EXPECT_NEAR(s.x[0], 0.3, 1e-15);
  EXPECT_NEAR(s.x[1], 0.6, 1e-12);

  // Calls: start, then per iteration two Jacobian columns and one accepted trial.
  ASSERT_GE(func.calls.size(), 13u);
  const Point first = func.calls[3];
  EXPECT_EQ(first[0], 0.3);
  // 0.1 + cap lies 3 to 4 units in the last place below 0.2.
  EXPECT_NEAR(first[1], 0.1 + cap, 4e-17);
  EXPECT_LT(first[1], 0.2 - 4e-17);
  double previous = first[1];
  for (size_t k = 6; k <= 12; k += 3) {
    SCOPED_TRACE(k);
    EXPECT_EQ(func.calls[k][0], 0.3);
    EXPECT_NEAR(func.calls[k][1] - previous, cap, 1e-15);
    previous = func.calls[k][1];
  }
}

// A starting unknown of 0 makes the cap 0: the only trial is the starting
// point itself, the line search gives up at once, and the gradient test
// (far from a minimum here) leaves `stuck` false.
TEST(Newton, ZeroStartingUnknownAllowsNoStep) {
  Residuals func{[](const Point& x) { return Point{x[0] - 1, x[1] - 2}; }, {}};
  const Solve s = solve(func, {0, 1});
  EXPECT_FALSE(s.stuck);
  EXPECT_EQ(s.x, (Point{0, 1}));
  ASSERT_EQ(func.calls.size(), 4u);
  EXPECT_EQ(func.calls[1], (Point{1e-8, 1}));  // difference step for x(1) = 0
  EXPECT_EQ(func.calls[3], (Point{0, 1}));
  EXPECT_EQ(s.messages, "");
}

// x^2 + y^2 = 2, x = y has the root (1, 1).
Point circle_and_line(const Point& x) { return Point{x[0] * x[0] + x[1] * x[1] - 2, x[0] - x[1]}; }

// From a moderate distance the iteration ends on a Newton step shorter than
// the smallest relative step of the line search: that step is not taken, so
// the solver returns the point before it (within 1e-8 of the root), while the
// residuals of the untaken step, the last ones evaluated, pass the test.
TEST(Newton, ConvergesOnCircleAndLine) {
  Residuals func{circle_and_line, {}};
  const Solve s = solve(func, {1.2, 0.9});
  EXPECT_FALSE(s.stuck);
  EXPECT_EQ(s.messages, "");
  EXPECT_NEAR(s.x[0], 1.0, 2e-8);
  EXPECT_NEAR(s.x[1], 1.0, 2e-8);
  ASSERT_FALSE(func.calls.empty());
  EXPECT_EQ(s.rec.neq, 2);
  const Point last = circle_and_line(func.calls.back());
  EXPECT_EQ(s.rec.resid[0], last[0]);
  EXPECT_EQ(s.rec.resid[1], last[1]);
  EXPECT_LT(std::fabs(last[0]), 1e-12);
  EXPECT_LT(std::fabs(last[1]), 1e-12);
}

// Close to the root one full Newton step (about 3e-7, error after it about
// 1e-13) reaches the tolerance: the last evaluation is at the returned point.
TEST(Newton, LastEvaluationIsAtReturnedPointAfterAcceptedStep) {
  Residuals func{circle_and_line, {}};
  const Solve s = solve(func, {1 + 3e-7, 1 - 2e-7});
  EXPECT_FALSE(s.stuck);
  EXPECT_EQ(s.messages, "");
  EXPECT_NEAR(s.x[0], 1.0, 1e-12);
  EXPECT_NEAR(s.x[1], 1.0, 1e-12);
  EXPECT_EQ(func.calls.size(), 4u);
  ASSERT_FALSE(func.calls.empty());
  EXPECT_EQ(func.calls.back(), s.x);
  const Point r = circle_and_line(s.x);
  EXPECT_EQ(s.rec.resid[0], r[0]);
  EXPECT_EQ(s.rec.resid[1], r[1]);
}

// F1 = (x1 - 1)^2 + 1e-6 has no zero; the merit function has its minimum
// 5e-13 at x1 = 1, where the gradient is far below the tolerance.
TEST(Newton, LocalMinimumThatIsNoRootIsStuck) {
  Residuals func{[](const Point& x) { return Point{(x[0] - 1) * (x[0] - 1) + 1e-6, x[1] - 2}; }, {}};
  const Solve s = solve(func, {1.5, 2.5});
  EXPECT_TRUE(s.stuck);
  EXPECT_EQ(s.messages, "");
  EXPECT_NEAR(s.x[0], 1.0, 1e-3);
  EXPECT_NEAR(s.x[1], 2.0, 1e-12);
}

// The second residual does not depend on x: its Jacobian row is zero, so no
// Newton step can be formed and the solve ends as stuck.
TEST(Newton, ZeroJacobianRowEndsSolveAsStuck) {
  Residuals func{[](const Point& x) { return Point{x[0] - 1, 5}; }, {}};
  const Solve s = solve(func, {2, 3});
  EXPECT_TRUE(s.stuck);
  EXPECT_EQ(s.messages, " ERROR in newt - aamax.eq.0.\n");
  EXPECT_EQ(s.x, (Point{2, 3}));
  EXPECT_EQ(func.calls.size(), 3u);  // start and the two Jacobian columns
}

// The root (1e6, 1e6) is far beyond 1000 capped steps of about 1 from (1, 1);
// every full step is accepted, so the iteration count runs out.
TEST(Newton, IterationLimitIsReportedWithoutStuck) {
  Residuals func{[](const Point& x) { return Point{x[0] - 1e6, x[1] - 1e6}; }, {}};
  const Solve s = solve(func, {1, 1});
  EXPECT_FALSE(s.stuck);
  EXPECT_EQ(s.messages, " ERROR in newt - maxits exceeded in newt\n");
  EXPECT_EQ(func.calls.size(), 1u + 3u * 1000u);
  const double expected = 1 + 1000 * 0.999999999999999 / std::sqrt(2.0);
  EXPECT_NEAR(s.x[0], expected, 0.05);
  EXPECT_NEAR(s.x[1], expected, 0.05);
  EXPECT_LE(std::hypot(s.x[0] - 1, s.x[1] - 1), 1000 * 0.999999999999999 + 1e-9);
}

// F = (x2, 2 x1) at (0, 3): J = [[0, 1], [2, 0]] exactly, because the
// differences are divided by the step actually taken (3 + 3e-8 is not
// exactly representable).  x is restored after each column.
TEST(Newton, JacobianUsesStepActuallyTaken) {
  Residuals func{[](const Point& x) { return Point{x[1], 2 * x[0]}; }, {}};
  double x[2] = {0, 3};
  const double fvec[2] = {3, 0};
  std::array<double, kNewtonCapacity * 2> jac;
  jac.fill(-99.0);
  fdjac(func, 2, x, fvec, kNewtonCapacity, jac.data());
  ASSERT_EQ(func.calls.size(), 2u);
  EXPECT_EQ(func.calls[0], (Point{1e-8, 3}));
  EXPECT_EQ(func.calls[1], (Point{0, 3 + 3e-8}));
  EXPECT_EQ(x[0], 0.0);
  EXPECT_EQ(x[1], 3.0);
  EXPECT_EQ(jac[0 + 0 * kNewtonCapacity], 0.0);  // dF1/dx1
  EXPECT_EQ(jac[1 + 0 * kNewtonCapacity], 2.0);  // dF2/dx1
  EXPECT_EQ(jac[0 + 1 * kNewtonCapacity], 1.0);  // dF1/dx2
  EXPECT_EQ(jac[1 + 1 * kNewtonCapacity], 0.0);  // dF2/dx2
  EXPECT_EQ(jac[2], -99.0);                      // rows beyond n untouched
}

// One unknown, x_old = 0, direction p = 1 and slope -1 from f_old = 1, so each
// trial point equals its multiplier.  The residual returns, call by call, the
// value whose merit 1/2 F^2 is the scripted f.
struct ScriptedMerit {
  std::vector<double> merits;
  std::vector<double> points;

  void operator()(int n, double* x, double* f) {
    EXPECT_EQ(n, 1);
    const size_t k = points.size();
    points.push_back(x[0]);
    f[0] = std::sqrt(2.0 * (k < merits.size() ? merits[k] : 0.0));
  }
};

TEST(LineSearch, BacktrackingMultipliers) {
  const double tenth = 0.1f;
  struct Case {
    const char* name;
    std::vector<double> merits;
    std::vector<double> points;  // expected trial points = multipliers
    bool exact;
  };
  const Case cases[] = {
      // Barely any decrease at the full step: the quadratic model puts the
      // minimum at 1/(2 (1 - 5e-7)), just above one half; the first backtrack
      // is not capped.
      {"first backtrack uncapped", {1 - 5e-7, 0.25}, {1, 0.5 / (1 - 5e-7)}, false},
      // A large rise at the full step: the quadratic minimum (about 5e-4) is
      // raised to 0.1f; then the cubic minimum (about 0.065) is cut to half
      // the multiplier.
      {"later backtrack capped", {1001, 1, 0.25}, {1, tenth, 0.5 * tenth}, true},
      // Two large rises: the cubic minimum (about 5e-6) is raised to 0.1f of
      // the multiplier.
      {"later backtrack floored", {1001, 1001, 0.25}, {1, tenth, tenth * tenth}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedMerit func{c.merits, {}};
    NewtonRecord rec;
    rec.neq = 1;
    const double xold[1] = {0};
    const double g[1] = {-1};
    double p[1] = {1};
    double x[1] = {-5};
    double f = -5;
    bool stuck = true;
    lnsrch(func, rec, 1, xold, 1.0, g, p, x, f, 10.0, stuck);
    EXPECT_FALSE(stuck);
    ASSERT_EQ(func.points.size(), c.points.size());
    for (size_t k = 0; k < c.points.size(); ++k) {
      if (c.exact) {
        EXPECT_EQ(func.points[k], c.points[k]) << k;
      } else {
        EXPECT_NEAR(func.points[k], c.points[k], 1e-15) << k;
      }
    }
    EXPECT_EQ(x[0], func.points.back());
    EXPECT_NEAR(f, 0.25, 1e-15);
  }
}

}  // namespace
}  // namespace kemtrav::solvers
