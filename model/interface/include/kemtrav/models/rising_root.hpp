// The lowest pressure at which a content that rises from 0 at P = 0 reaches
// a target, for the one-volatile models and their mixed fluids: bracketed
// upward by doubling, then Brent's method.  Where the content turns over
// (a solubility with a maximum) or leaves its domain (NaN) before the
// target, the largest value between the last brackets decides: a root below
// that maximum, or none.
#pragma once

#include <cmath>

#include "kemtrav/solvers/brent.hpp"
#include "kemtrav/solvers/golden_section.hpp"

namespace kemtrav::models {

enum class RootFound {
  root,           // pressure holds the root
  above_largest,  // the content never reaches the target; largest holds the largest value seen
  not_converged,  // Brent's method stopped short
};

struct RisingRoot {
  double pressure = std::nan("");
  RootFound found = RootFound::not_converged;
  double largest = std::nan("");     // above_largest: the largest f seen (the content minus the target)
  double largest_at = std::nan("");  // and its pressure
};

// f(P) = content(P) - target, with f(lo) < 0 on entry.  The bracket starts
// at [lo, first_upper] and doubles up to `limit` (same unit as the
// pressures).  Brent to four roundings of the root.
template <class F>
RisingRoot rising_root(F&& f, double lo, double first_upper, double limit) {
  solvers::BrentOptions options;
  options.xtol = 1e-300;
  options.rtol = 4 * 2.220446049250313e-16;
  options.max_iterations = 200;
  auto solve = [&](double a, double b) {
    const solvers::BrentResult r = solvers::brent(f, a, b, options);
    RisingRoot out;
    out.found = r.converged() ? RootFound::root : RootFound::not_converged;
    out.pressure = r.root;
    return out;
  };
  // NaN counts as below everything.
  auto value = [&](double P) {
    const double v = f(P);
    return std::isnan(v) ? -HUGE_VAL : v;
  };
  double before = lo;
  double f_lo = value(lo);
  double hi = first_upper;
  for (;;) {
    const double f_hi = value(hi);
    if (f_hi >= 0.0) return solve(lo, hi);
    // Turned over (or left the domain) between `before` and hi, or reached
    // the limit, where a maximum may lie between the last points: the
    // largest value there by golden section.
    if (!(f_hi > f_lo) || hi >= limit) {
      solvers::GoldenSection s = solvers::golden_section_start(value, before, hi);
      for (int i = 0; i < 300 && s.b - s.a > 1e-15 * s.b; ++i) {
        if (s.f1 >= 0.0) return solve(before, s.x1);
        if (s.f2 >= 0.0) return solve(before, s.x2);
        solvers::golden_section_step(s, value);
      }
      RisingRoot none;
      none.found = RootFound::above_largest;
      none.largest_at = s.f1 > s.f2 ? s.x1 : s.x2;
      none.largest = s.f1 > s.f2 ? s.f1 : s.f2;
      if (f_hi > none.largest) {
        none.largest_at = hi;
        none.largest = f_hi;
      }
      return none;
    }
    before = lo;
    lo = hi;
    f_lo = f_hi;
    hi = 2.0 * hi < limit ? 2.0 * hi : limit;
  }
}

}  // namespace kemtrav::models
