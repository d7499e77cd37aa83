// Brent's root finder on a bracket: inverse quadratic interpolation and
// secant steps, kept inside the bracket by bisection (Brent 1973, ch. 4, in
// the form of the widely used `brentq` routine).  The published solubility
// models solve their one-dimensional equations with it.
#pragma once

#include <cmath>

namespace kemtrav::solvers {

enum class BrentStatus {
  converged,        // |half bracket| below the tolerance, or an exact zero
  no_sign_change,   // f(a) and f(b) have the same sign (or one is not a number)
  iteration_limit,  // not converged within the iteration limit
};

struct BrentResult {
  double root = 0.0;  // the last iterate (the root when converged)
  BrentStatus status = BrentStatus::converged;
  int iterations = 0;
  int evaluations = 0;
  bool converged() const { return status == BrentStatus::converged; }
};

struct BrentOptions {
  double xtol = 2e-12;
  double rtol = 4 * 2.220446049250313e-16;
  int max_iterations = 100;
};

// Finds x in [a, b] with f(x) = 0, where f(a) and f(b) differ in sign.
// State: the previous point (xp, fp), the current point (xc, fc) and the
// contrapoint (xk, fk) that brackets the root with xc; s_prev and s_cur are
// the last two step lengths.
template <class F>
BrentResult brent(F&& f, double a, double b, const BrentOptions& options = {}) {
  BrentResult result;
  double xp = a, xc = b;
  double fp = f(xp), fc = f(xc);
  result.evaluations = 2;
  if (fp == 0.0) {
    result.root = xp;
    return result;
  }
  if (fc == 0.0) {
    result.root = xc;
    return result;
  }
  // A NaN end compares false with everything, so it counts as no sign change.
  if (!((fp < 0.0 && fc > 0.0) || (fp > 0.0 && fc < 0.0))) {
    result.root = std::nan("");
    result.status = BrentStatus::no_sign_change;
    return result;
  }
  double xk = 0.0, fk = 0.0, s_prev = 0.0, s_cur = 0.0;
  for (int i = 0; i < options.max_iterations; ++i) {
    result.iterations = i + 1;
    // A new contrapoint where the root is bracketed by the last two points.
    if (fp != 0.0 && fc != 0.0 && (std::signbit(fp) != std::signbit(fc))) {
      xk = xp;
      fk = fp;
      s_prev = s_cur = xc - xp;
    }
    // Keep the best point as the current one.
    if (std::fabs(fk) < std::fabs(fc)) {
      xp = xc;
      xc = xk;
      xk = xp;
      fp = fc;
      fc = fk;
      fk = fp;
    }
    const double delta = (options.xtol + options.rtol * std::fabs(xc)) / 2;
    const double m = (xk - xc) / 2;
    if (fc == 0.0 || std::fabs(m) < delta) {
      result.root = xc;
      return result;
    }
    if (std::fabs(s_prev) > delta && std::fabs(fc) < std::fabs(fp)) {
      double t;
      if (xp == xk) {
        t = -fc * (xc - xp) / (fc - fp);  // secant
      } else {
        const double dp = (fp - fc) / (xp - xc);
        const double dk = (fk - fc) / (xk - xc);
        t = -fc * (fk * dk - fp * dp) / (dk * dp * (fk - fp));  // inverse quadratic
      }
      const double a_lim = std::fabs(s_prev), b_lim = 3 * std::fabs(m) - delta;
      const double limit = a_lim < b_lim ? a_lim : b_lim;
      if (2 * std::fabs(t) < limit) {
        s_prev = s_cur;
        s_cur = t;
      } else {
        s_prev = s_cur = m;
      }
    } else {
      s_prev = s_cur = m;
    }
    xp = xc;
    fp = fc;
    if (std::fabs(s_cur) > delta) {
      xc += s_cur;
    } else {
      xc += (m > 0 ? delta : -delta);
    }
    fc = f(xc);
    ++result.evaluations;
  }
  result.root = xc;
  result.status = BrentStatus::iteration_limit;
  return result;
}

}  // namespace kemtrav::solvers
