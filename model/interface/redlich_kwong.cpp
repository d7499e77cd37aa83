/*
 * Finds the fugacity of a pure gas by solving the Redlich-Kwong cubic in closed form. Pressure and
 * temperature are first reduced to BP and A2B; these give the compressibility Z, and Z gives ln
 * phi. No state is kept between calls.
 */
#include "kemtrav/models/redlich_kwong.hpp"

#include <cmath>

namespace kemtrav::models::redlich_kwong {

namespace {

constexpr double kThird = 0.333333;
constexpr double kTwoOver27 = 0.074074;

// sign(y) |y|^0.333333: the code's cube root.
double rounded_cube_root(double y) {
  // std::pow returns NaN for a negative base with this exponent, and V below can be negative.
  const double sign = y > 0.0 ? 1.0 : (y < 0.0 ? -1.0 : 0.0);
  return sign * std::pow(std::fabs(y), kThird);
}

// The larger of a and b; a NaN operand yields the other.
double larger(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return b > a ? b : a;
}

}  // namespace

double ln_fugacity_coefficient(double BP, double A2B) {
  if (A2B < 1e-10) A2B = 0.001;
  const double RR = -A2B * (BP * BP);
  const double QQ = BP * (A2B - BP - 1.0);
  // Substituting Z = y + 1/3 removes the square term, leaving y^3 + XM y + XN = 0.
  const double XN = QQ * kThird + RR - kTwoOver27;
  const double XM = QQ - kThird;
  const double XNN = XN * XN * 0.25;
  const double XMM = XM * XM * XM / 27.0;
  const double ARG = XNN + XMM;
  double Z;
  if (ARG > 0.0) {
    // One real root.
    const double s = std::sqrt(ARG);
    const double U = -XN / 2.0 + s;
    const double V = -XN / 2.0 - s;
    // For BP = A2B = 1, U = 1.342 and V = 0.0654, so Z = 1.103 + 0.403 + 0.333 = 1.839.
    Z = rounded_cube_root(U) + rounded_cube_root(V) + kThird;
  } else if (ARG < 0.0) {
    // Three real roots: the largest is the gas.
    double COSPHI = std::sqrt(-XNN / XMM);
    if (XN > 0.0) COSPHI = -COSPHI;
    const double PHI = std::atan(std::sqrt(1.0 - COSPHI * COSPHI) / COSPHI) * kThird;
    const double FAC = 2.0 * std::sqrt(-XM * kThird);
    Z = FAC * larger(larger(std::cos(PHI), std::cos(PHI + 2.0944)), std::cos(PHI + 4.18879)) + kThird;
  } else {
    return 1.0;
  }
  double ZBP = Z - BP;
  // Keeps the logarithm finite when Z does not exceed BP.
  if (ZBP < 1e-6) ZBP = 1e-6;
  double FP = Z - 1.0 - std::log(ZBP) - A2B * std::log(1.0 + BP / Z);
  if (FP < -37.0 || FP > 37.0) FP = 1e-6;
  return FP;
}

double ln_fugacity_bar(double a, double b, double P_bar, double T_K) {
  const double P_atm = P_bar / kBarPerAtm;
  const double A2B = a / (b * kR * std::pow(T_K, 1.5) * 1e-6);
  const double BP = P_atm * b / (kR * T_K);
  // BP used atm; the factor returns the pressure to bar.
  return ln_fugacity_coefficient(BP, A2B) + std::log(kBarPerAtm * P_atm);
}

}  // namespace kemtrav::models::redlich_kwong
