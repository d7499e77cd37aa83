// The calibration ranges of the Dixon (1997) model as warnings.
#include <cstdio>

#include "coefficients.hpp"
#include "equations.hpp"

namespace kemtrav::models::dixon1997 {

// Up to five significant digits without trailing zeros, so 48.9 stays "48.9" and 1000.0 becomes
// "1000"; a very large or small value turns to exponent form.
std::string short_number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.5g", value);
  return text;
}

std::vector<std::string> calibration_warnings(double SiO2, double T_K, double P_bar) {
  std::vector<std::string> warnings;
  // Both ends count as inside, and a NaN SiO2 fails both comparisons and gives no warning. The
  // switch to the constants comes earlier, above 48.9, so a melt at 48.95 uses them unwarned.
  if (SiO2 < kSiO2MinWt || SiO2 > kSiO2MaxWt) {
    const bool below = SiO2 < kSiO2MinWt;
    warnings.push_back(
        outside_calibration("SiO2", value_outside(SiO2, short_number(kSiO2MinWt), short_number(kSiO2MaxWt), 5), "wt %",
                            below, short_number(kSiO2MinWt), short_number(kSiO2MaxWt), "dixon-1997") +
        (below ? " (its SiO2 lines are extrapolated)" : " (its MORB reference values are used)"));
  }
  // Compared in K, with the limits converted as a temperature given in °C
  // is, so that 1400 °C given is inside.
  if (T_K < kTemperatureMinC + kZeroCelsiusK || T_K > kTemperatureMaxC + kZeroCelsiusK) {
    warnings.push_back(
        "temperature " +
        value_outside(T_K - kZeroCelsiusK, short_number(kTemperatureMinC), short_number(kTemperatureMaxC), 5) +
        " °C outside the " + short_number(kTemperatureMinC) + "-" + short_number(kTemperatureMaxC) +
        " °C of dixon-1997 (calibrated at 1200 °C)");
  }
  const PressureLimit* exceeded = nullptr;
  // The last match wins, so the table must stay in ascending order: 3000 bar passes 1000 and 2000
  // and keeps 2000. NaN exceeds nothing. The loop variable must be a reference, since its address
  // outlives the loop.
  for (const PressureLimit& limit : kPressureLimits)
    if (P_bar > limit.bar) exceeded = &limit;
  if (exceeded != nullptr) {
    warnings.push_back("pressure " +
                       value_outside(P_bar / kBarPerMPa, "", short_number(exceeded->bar / kBarPerMPa), 5) +
                       " MPa above the " + short_number(exceeded->bar / kBarPerMPa) +
                       " MPa suggested for dixon-1997 by " + exceeded->source);
  }
  return warnings;
}

}  // namespace kemtrav::models::dixon1997
