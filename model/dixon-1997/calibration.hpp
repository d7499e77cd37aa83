// The calibration ranges of the Dixon (1997) model as warnings: one short
// text for each range the inputs or the result of a calculation lie outside.
// They never change a result.
#pragma once

#include <string>
#include <vector>

namespace kemtrav::models::dixon1997 {

// The warnings for a melt of SiO2 (wt %) at T (K) and, when the calculation
// has one (an input pressure, or a saturation pressure found), at P (bar);
// pass NaN for no pressure.  The pressure warning names the highest of the
// suggested limits that P exceeds.
std::vector<std::string> calibration_warnings(double SiO2_wt, double temperature_K, double pressure_bar);

// A number as a user reads it in a message: four significant digits.
std::string short_number(double value);

}  // namespace kemtrav::models::dixon1997
