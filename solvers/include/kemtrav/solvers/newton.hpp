// Newton's method for a square nonlinear system F(x) = 0, made globally
// convergent by a backtracking line search on the merit function
// f(x) = 1/2 F(x).F(x), with a forward-difference Jacobian.
//
// The residual function is any callable `func(int n, double* x, double* f)`;
// it may rewrite x in place (the saturation residuals raise non-positive
// unknowns), and every call may change the caller's own state, so the order
// and the points of the calls are part of the method.  Vectors here are
// 0-based arrays of length n; the Jacobian is column-major with leading
// dimension kNewtonCapacity, element (row i, column j) at jac[i + j*np].
#pragma once

#include <array>
#include <cmath>
#include <ostream>

#include "kemtrav/solvers/lu.hpp"
#include "kemtrav/solvers/numeric.hpp"

namespace kemtrav::solvers {

// Largest system the solver holds.
inline constexpr int kNewtonCapacity = 40;

// The solver's record: residuals at the point last evaluated by the merit
// function, the number of equations in use and the iteration counter.
struct NewtonRecord {
  std::array<double, kNewtonCapacity> resid{};  // residuals, element i-1 for equation i
  int neq = 0;                                  // equations in use
  int its = 0;                                  // iteration counter, 1..1000
};

// Tolerances and factors of the method.
inline constexpr int kNewtonMaxIterations = 1000;
inline constexpr double kTolF = 1e-12;              // residual test
inline constexpr double kTolMin = 1e-12;            // gradient test of a spurious minimum
inline constexpr double kTolX = 1e-13;              // relative step test
inline constexpr double kTolFirst = 0.01f * 1e-12;  // residual test at the starting point
inline constexpr double kStepCapFactor = 0.999999999999999;
inline constexpr double kAlf = 1e-6;         // sufficient decrease
inline constexpr double kMinRelStep = 1e-8;  // smallest relative step of the line search
inline constexpr double kBacktrackCap = 0.5;
inline constexpr double kBacktrackFloor = 0.1f;
inline constexpr double kJacobianStep = 1e-8;  // relative difference step

// Merit function: residuals into rec.resid, returns 1/2 sum of squares.
template <class Func>
double fmin(Func& func, NewtonRecord& rec, double* x) {
  func(rec.neq, x, rec.resid.data());
  double sum = 0.0;
  for (int i = 0; i < rec.neq; ++i) sum += rec.resid[i] * rec.resid[i];
  return 0.5 * sum;
}

// Forward-difference Jacobian at x (restored on return), given the residuals
// fvec at x.
template <class Func>
void fdjac(Func& func, int n, double* x, const double* fvec, int np, double* jac) {
  std::array<double, kNewtonCapacity> fplus;
  for (int j = 0; j < n; ++j) {
    const double x0 = x[j];
    double h = kJacobianStep * std::fabs(x0);
    if (h == 0.0) h = kJacobianStep;
    x[j] = x0 + h;
    h = x[j] - x0;  // the step actually taken in floating point
    func(n, x, fplus.data());
    x[j] = x0;
    for (int i = 0; i < n; ++i) jac[i + j * np] = (fplus[i] - fvec[i]) / h;
  }
}

// Backtracking line search from xold along p (shortened in place to at most
// stpmax).  On return x and f are the accepted point and its merit; `stuck` is
// true when no sufficient decrease was found (x is then xold).
template <class Func>
void lnsrch(Func& func, NewtonRecord& rec, int n, const double* xold, double fold, const double* g, double* p,
            double* x, double& f, double stpmax, bool& stuck) {
  stuck = false;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += p[i] * p[i];
  const double length = std::sqrt(sum);
  if (length > stpmax) {
    for (int i = 0; i < n; ++i) p[i] = stpmax * p[i] / length;
  }
  double slope = 0.0;
  for (int i = 0; i < n; ++i) slope += g[i] * p[i];
  RunningMax test;
  for (int i = 0; i < n; ++i) test.take(std::fabs(p[i]) / max_num(std::fabs(xold[i]), 1.0));
  const double alamin = kMinRelStep / test.value();

  double alam = 1.0;
  double alam2 = 0.0;
  double f2 = 0.0;
  for (;;) {
    for (int i = 0; i < n; ++i) x[i] = xold[i] + alam * p[i];
    f = fmin(func, rec, x);
    if (alam < alamin) {
      for (int i = 0; i < n; ++i) x[i] = xold[i];
      stuck = true;
      return;
    }
    if (f <= fold + (kAlf * alam) * slope) return;
    double tmplam;
    if (alam == 1.0) {
      tmplam = -slope / (2.0 * ((f - fold) - slope));
    } else {
      const double rhs1 = (f - fold) - alam * slope;
      const double rhs2 = (f2 - fold) - alam2 * slope;
      const double a = (rhs1 / (alam * alam) - rhs2 / (alam2 * alam2)) / (alam - alam2);
      const double b = ((-alam2 * rhs1) / (alam * alam) + (alam * rhs2) / (alam2 * alam2)) / (alam - alam2);
      if (a == 0.0) {
        tmplam = -slope / (2.0 * b);
      } else {
        tmplam = (std::sqrt(b * b - (3.0 * a) * slope) - b) / (3.0 * a);
      }
      if (tmplam > kBacktrackCap * alam) tmplam = kBacktrackCap * alam;
    }
    alam2 = alam;
    f2 = f;
    alam = max_num(tmplam, kBacktrackFloor * alam);
  }
}

// A caller's test, asked before every iteration, that ends the solve early
// when it returns true; this one never does.
struct NeverStop {
  bool operator()(int /*its*/, const double* /*x*/) const { return false; }
};

// How a Newton solve ended.
enum class NewtonStatus {
  converged,          // residuals or step below their tolerances (or a line search that met no false minimum)
  stalled,            // the line search failed at a local minimum of the merit function that is not a root
  singular_jacobian,  // the Jacobian had a zero row: no Newton step can be formed (" ERROR in newt - aamax.eq.0.")
  iteration_limit,    // kNewtonMaxIterations iterations (" ERROR in newt - maxits exceeded in newt")
  stopped,            // the caller's stop test ended the solve
};

struct NewtonResult {
  NewtonStatus status = NewtonStatus::converged;
  // Stuck short of a root: the line search's false minimum or a zero Jacobian row.
  bool stuck() const { return status == NewtonStatus::stalled || status == NewtonStatus::singular_jacobian; }
};

// Solves F(x) = 0 for n unknowns from the starting point x.  On return x is
// the solution or the last iterate, and the result says how the solve ended;
// the legacy messages of a zero Jacobian row and of the iteration limit are
// written to `messages` as before.  `stop(its, x)` is asked before iteration
// its (from 1) at the current iterate: true ends the solve there, with no
// message (the caller knows why).
template <class Func, class Stop = NeverStop>
NewtonResult newt(Func& func, NewtonRecord& rec, double* x, int n, std::ostream& messages, Stop&& stop = {}) {
  constexpr int np = kNewtonCapacity;
  std::array<double, kNewtonCapacity * kNewtonCapacity> jac;
  std::array<double, kNewtonCapacity> g, p, xold;
  std::array<int, kNewtonCapacity> piv;

  rec.neq = n;
  double f = fmin(func, rec, x);
  RunningMax first;
  for (int i = 0; i < n; ++i) first.take(std::fabs(rec.resid[i]));
  if (first.value() < kTolFirst) return {NewtonStatus::converged};

  // Step cap just below the smallest starting unknown (the first on ties).
  double xsmallest = x[0];
  double stpmax = kStepCapFactor * x[0];
  for (int i = 1; i < n; ++i) {
    if (x[i] < xsmallest) {
      xsmallest = x[i];
      stpmax = kStepCapFactor * x[i];
    }
  }

  for (rec.its = 1; rec.its <= kNewtonMaxIterations; ++rec.its) {
    if (stop(rec.its, static_cast<const double*>(x))) return {NewtonStatus::stopped};
    fdjac(func, n, x, rec.resid.data(), np, jac.data());
    for (int i = 0; i < n; ++i) {
      double sum = 0.0;
      for (int j = 0; j < n; ++j) sum += jac[j + i * np] * rec.resid[j];
      g[i] = sum;
    }
    for (int i = 0; i < n; ++i) xold[i] = x[i];
    const double fold = f;
    for (int i = 0; i < n; ++i) p[i] = -rec.resid[i];
    double d;
    if (!ludcmp(jac.data(), n, np, piv.data(), d, messages).ok) {
      // A zero row leaves no decomposition to solve with: end the solve.
      return {NewtonStatus::singular_jacobian};
    }
    lubksb(jac.data(), n, np, piv.data(), p.data());
    bool stuck = false;
    lnsrch(func, rec, n, xold.data(), fold, g.data(), p.data(), x, f, stpmax, stuck);

    RunningMax test;
    for (int i = 0; i < n; ++i) test.take(std::fabs(rec.resid[i]));
    if (test.value() < kTolF) return {NewtonStatus::converged};
    if (stuck) {
      const double den = max_num(f, 0.5 * n);
      RunningMax grad;
      for (int i = 0; i < n; ++i) grad.take(std::fabs(g[i]) * max_num(std::fabs(x[i]), 1.0) / den);
      return {grad.value() < kTolMin ? NewtonStatus::stalled : NewtonStatus::converged};
    }
    RunningMax step;
    for (int i = 0; i < n; ++i) step.take(std::fabs(x[i] - xold[i]) / max_num(std::fabs(x[i]), 1.0));
    if (step.value() < kTolX) return {NewtonStatus::converged};
  }
  messages << " ERROR in newt - maxits exceeded in newt\n";
  return {NewtonStatus::iteration_limit};
}

}  // namespace kemtrav::solvers
