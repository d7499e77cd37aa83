#include "fluid.hpp"

#include <cmath>

namespace kemtrav::models::dixon1997 {

double attraction(const RedlichKwongFluid& fluid, double temperature_K) {
  const double t = temperature_K - kZeroCelsiusK;
  const double t2 = t * t;
  return kAttractionScale * (((fluid.a0 - fluid.a1 * t) + fluid.a2 * t2) - fluid.a3 * (t2 * t));
}

// P V^3 - R T V^2 - (P b^2 + R T b - a / sqrt(T)) V - a b / sqrt(T) = 0, which
// is (V - b) V (V + b) (P - P_eos(V)): negative at V = b, positive at
// V = b + R T / P (where the repulsive term alone gives P, so the equation of
// state gives less).  Newton's method from the upper end, kept inside the
// bracket by bisection, converges to the root between.
double molar_volume(const RedlichKwongFluid& fluid, double P, double T) {
  const double a = attraction(fluid, T);
  const double b = fluid.b;
  const double RT = kFluidGasConstant * T;
  const double sqrt_T = std::sqrt(T);
  const double c1 = (P * b) * b + RT * b - a / sqrt_T;
  const double c0 = a * b / sqrt_T;
  double lo = b;
  double hi = b + RT / P;
  double V = hi;
  constexpr double kRelativeStep = 1e-15;
  for (int i = 0; i < 200; ++i) {
    const double h = ((P * V - RT) * V - c1) * V - c0;
    if (h == 0.0) return V;
    if (h < 0.0) {
      lo = V;
    } else {
      hi = V;
    }
    const double dh = (3.0 * P * V - 2.0 * RT) * V - c1;
    double next = V - h / dh;
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    if (std::fabs(next - V) <= kRelativeStep * next) return next;
    V = next;
  }
  return V;
}

double log_fugacity_coefficient(const RedlichKwongFluid& fluid, double P, double T) {
  const double a = attraction(fluid, T);
  const double b = fluid.b;
  const double V = molar_volume(fluid, P, T);
  const double R = kFluidGasConstant;
  const double k = a / ((R * (T * std::sqrt(T))) * b);  // a / (R T^1.5 b)
  const double log_ratio = std::log((V + b) / V);
  return (((std::log(V / (V - b)) + b / (V - b)) - 2.0 * k * log_ratio) + k * (log_ratio - b / (V + b))) -
         std::log(P * V / (R * T));
}

double pure_fugacity(const RedlichKwongFluid& fluid, double P, double T) {
  return std::exp(log_fugacity_coefficient(fluid, P, T)) * P;
}

}  // namespace kemtrav::models::dixon1997
