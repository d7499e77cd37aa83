// Small numeric helpers shared by the solvers and the model.
#pragma once

#include <cmath>

namespace kemtrav {

// max(a, b) and min(a, b) in which an operand that is not a number yields the
// other operand (std::max and std::min do not behave this way).
// (Written out rather than calling fmax/fmin, so that they inline.)
inline double max_num(double a, double b) { return (b > a || std::isnan(a)) ? b : a; }
inline double min_num(double a, double b) { return (b < a || std::isnan(a)) ? b : a; }

// A running maximum: starts at 0 and takes only strictly larger values, so a
// value that is not a number never replaces it.
class RunningMax {
 public:
  void take(double v) {
    if (v > value_) value_ = v;
  }
  double value() const { return value_; }

 private:
  double value_ = 0.0;
};

}  // namespace kemtrav
