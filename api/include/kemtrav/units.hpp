// Conversions to and from the units of the library (Pa, weight fractions).
#pragma once

namespace kemtrav::units {

inline constexpr double kPascalPerMegapascal = 1e6;

constexpr double Pa_from_MPa(double MPa) { return MPa * kPascalPerMegapascal; }
constexpr double MPa_from_Pa(double Pa) { return Pa / kPascalPerMegapascal; }
constexpr double fraction_from_wt_percent(double wt_percent) { return wt_percent / 100.0; }
constexpr double wt_percent_from_fraction(double fraction) { return fraction * 100.0; }
constexpr double fraction_from_ppm(double ppm) { return ppm / 1e6; }
constexpr double ppm_from_fraction(double fraction) { return fraction * 1e6; }

}  // namespace kemtrav::units
