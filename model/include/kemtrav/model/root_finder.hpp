// Bracketing scalar root finder with reverse communication.
//
// The search never calls the function: each return either asks the caller
// for f(x) (iflag 1), or ends the search (2: x is the best point, fx its
// value; 3: no sign change between a and b).  Start with iflag = 0.  The
// search keeps a sign-changing bracket and takes regula falsi, secant or
// bisection steps according to how much the last value reduced the residual.
// The search state lives in a caller-owned RootFinderState, so independent
// searches can be in progress at once.
#pragma once

#include <cmath>

#include "kemtrav/model/records.hpp"
#include "kemtrav/solvers/numeric.hpp"

namespace kemtrav::model {

// The search is defined inline: it runs inside the innermost loop of the
// volume solve.
namespace root_finder_detail {

enum Step : int { kAwaitA = 1, kAwaitB = 2, kRegulaFalsi = 3, kSecant = 4, kBisection = 5 };

// Best of the current point and the two ends; ties keep the current point,
// then xb over xa.
inline void finish(int& iflag, double& x, double& fx, const RootFinderState& s) {
  if (std::fabs(s.fb) < std::fabs(fx)) {
    x = s.xb;
    fx = s.fb;
  }
  if (std::fabs(s.fa) < std::fabs(fx)) {
    x = s.xa;
    fx = s.fa;
  }
  iflag = 2;
}

// Midpoint of the bracket, or the end of the search when it cannot be split.
inline void bisect(int& iflag, double& x, double& fx, RootFinderState& s) {
  const double xm = 0.5 * (s.xa + s.xb);
  s.ftarget = 0.0;
  if ((xm - s.xa) * (xm - s.xb) < 0.0) {
    x = xm;
    iflag = 1;
    return;
  }
  finish(iflag, x, fx, s);
}

// Chooses and requests the next point, or ends the search.
inline void step(int& iflag, double tol, double& x, double& fx, RootFinderState& s) {
  if (tol >= s.xb - s.xa) {
    finish(iflag, x, fx, s);
    return;
  }
  if (s.istate == kBisection) {
    bisect(iflag, x, fx, s);
    return;
  }
  if (s.istate == kRegulaFalsi) {
    // Interpolate from the end with the smaller residual (xa on ties).
    if (std::fabs(s.fb) >= std::fabs(s.fa)) {
      x = s.xa;
      fx = s.fa;
      s.xprev = s.xb;
      s.fprev = s.fb;
    } else {
      x = s.xb;
      fx = s.fb;
      s.xprev = s.xa;
      s.fprev = s.fa;
    }
  }
  double d = (x - s.xprev) * fx / (fx - s.fprev);
  double xn = x - d;
  while (xn == x) {  // the step is lost to floating-point precision
    if (d == 0.0) {
      bisect(iflag, x, fx, s);
      return;
    }
    d = 2.0 * d;
    xn = x - d;
  }
  s.xprev = x;
  s.fprev = fx;
  s.ftarget = 0.5 * min_num(std::fabs(s.fa), std::fabs(s.fb));
  if ((xn - s.xa) * (xn - s.xb) < 0.0) {
    x = xn;
    iflag = 1;
    return;
  }
  bisect(iflag, x, fx, s);
}

}  // namespace root_finder_detail

[[gnu::always_inline]] inline void nb02ad(int& iflag, double a, double b, double tol, double& x, double& fx,
                                          RootFinderState& s) {
  using namespace root_finder_detail;
  if (iflag == 0) {
    s.xa = a;
    s.xb = b;
    x = a;
    s.istate = kAwaitA;
    iflag = 1;
    return;
  }
  switch (s.istate) {
    case kAwaitA:
      s.fa = fx;
      x = s.xb;
      s.istate = kAwaitB;
      return;
    case kAwaitB: {
      s.xb = x;
      s.fb = fx;
      fx = 2.0 * max_num(std::fabs(s.fa), std::fabs(s.fb));
      s.istate = kRegulaFalsi;
      const double product = s.fa * s.fb;
      if (product > 0.0 || std::isnan(product)) {
        iflag = 3;
        return;
      }
      if (product == 0.0) {
        finish(iflag, x, fx, s);
        return;
      }
      step(iflag, tol, x, fx, s);
      return;
    }
    default: break;
  }
  if (fx == 0.0) {  // the new point is a root
    if (std::fabs(x - s.xb) > std::fabs(x - s.xa)) {
      s.xb = x;
      s.fb = fx;
    } else {
      s.xa = x;
      s.fa = fx;
    }
    iflag = 2;
    return;
  }
  if (fx * s.fa > 0.0) {
    s.xa = x;
    s.fa = fx;
  } else {
    s.xb = x;
    s.fb = fx;
  }
  s.istate = kSecant;
  if (std::fabs(fx) > s.ftarget) s.istate = kBisection;
  if (s.ftarget <= 0.0) s.istate = kRegulaFalsi;
  step(iflag, tol, x, fx, s);
}

// Runs a whole search on [a, b] with f(x) supplied by `f`; returns the final
// iflag (2 root found, 3 no sign change) with the result in x and fx.
template <class F>
int find_root(F&& f, double a, double b, double tol, double& x, double& fx, RootFinderState& s) {
  int iflag = 0;
  nb02ad(iflag, a, b, tol, x, fx, s);
  while (iflag == 1) {
    fx = f(x);
    nb02ad(iflag, a, b, tol, x, fx, s);
  }
  return iflag;
}

}  // namespace kemtrav::model
