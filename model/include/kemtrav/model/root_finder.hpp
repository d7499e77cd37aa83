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

#include "kemtrav/model/records.hpp"

namespace kemtrav::model {

void nb02ad(int& iflag, double a, double b, double tol, double& x, double& fx, RootFinderState& s);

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
