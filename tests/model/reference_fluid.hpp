// The pure-fluid coefficients of the modified Redlich–Kwong equation of state
// of H2O and CO2, written out again from their published form, for tests that
// check the model's fluid routines against an independent reading.
#pragma once

#include <cmath>

namespace kemtrav_test {

constexpr double kR = 8.31451;  // J/(mol K)

struct PureCoefficients {
  double b, c, d, e;  // m3/mol, and the a(V) = c + d/V + e/V^2 coefficients
};

inline PureCoefficients water(double T) {
  return {2.9e-5, 0.1 * (290.78f - 0.30276f * T + 0.00014774 * T * T),
          1e-7 * (-8374.0 + 19.437f * T - 0.008148 * T * T), 1e-13 * (76600.0 - 133.9f * T + 0.1071f * T * T)};
}

inline PureCoefficients carbon_dioxide(double T) {
  return {5.8e-5, 0.1 * (28.31f + 0.10721f * T - 8.81e-6 * T * T), 1e-7 * (9380.0 - 8.53f * T + 0.001189 * T * T),
          1e-13 * (-368654.0 + 715.9f * T + 0.1534f * T * T)};
}

// Geometric-mean cross coefficient, zero unless both have the same sign.
inline double geometric_mean(double a, double b) { return a * b > 0.0 ? std::sqrt(a * b) : 0.0; }

}  // namespace kemtrav_test
