// Golden-section search for the largest value of a function on a bracket:
// two inner points at the golden ratio, and at each step the bracket shrunk
// to the side of the larger value, by the inverse golden ratio, with one new
// evaluation.  The caller runs the steps and decides when to stop (a count
// of steps, a width, or a value it was looking for), so that a search that
// ends on a value (a root found on the way) reads the state as it stands.
#pragma once

namespace kemtrav::solvers {

// (sqrt(5) - 1) / 2, the double nearest to it.
inline constexpr double kInverseGolden = 0.6180339887498949;

struct GoldenSection {
  double a = 0.0, b = 0.0;    // the bracket
  double x1 = 0.0, x2 = 0.0;  // its inner points, x1 = b - g (b - a) and x2 = a + g (b - a)
  double f1 = 0.0, f2 = 0.0;  // the function there
};

// The search on [a, b]: the inner points, then f at x1 and at x2, in that order.
template <class F>
GoldenSection golden_section_start(F&& f, double a, double b) {
  GoldenSection s;
  s.a = a;
  s.b = b;
  s.x1 = b - kInverseGolden * (b - a);
  s.x2 = a + kInverseGolden * (b - a);
  s.f1 = f(s.x1);
  s.f2 = f(s.x2);
  return s;
}

// One step: the bracket loses the side beyond the inner point of the smaller
// value (that beyond x1 when the two are equal or either is not a number),
// and f is evaluated at the new inner point.
template <class F>
void golden_section_step(GoldenSection& s, F&& f) {
  if (s.f1 > s.f2) {
    s.b = s.x2;
    s.x2 = s.x1;
    s.f2 = s.f1;
    s.x1 = s.b - kInverseGolden * (s.b - s.a);
    s.f1 = f(s.x1);
  } else {
    s.a = s.x1;
    s.x1 = s.x2;
    s.f1 = s.f2;
    s.x2 = s.a + kInverseGolden * (s.b - s.a);
    s.f2 = f(s.x2);
  }
}

}  // namespace kemtrav::solvers
