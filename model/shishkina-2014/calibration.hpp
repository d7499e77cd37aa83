// The calibration of the Shishkina et al. (2014) equations, and the warnings
// a result outside it carries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kemtrav::models::shishkina2014 {

struct Range {
  double low;
  double high;
};

// The calibrated conditions of one of the model's two equations.
struct EquationCalibration {
  std::string_view equation;  // "H2O" (Eq. 9) or "CO2" (Eq. 13)
  Range pressure_MPa;
  Range temperature_C;
  Range SiO2_wt_percent;
};

// Calibration of the H2O equation (MPa, °C, wt % SiO2 as given), as the
// reference values check it.  The paper (Table 1 of the reference
// implementation's restatement) gives 0-500 MPa and SiO2 below 65 wt %,
// 1050-1400 °C, preferably 1150-1250 °C.
inline constexpr EquationCalibration kH2OCalibration = {"H2O", {50.0, 500.0}, {1050.0, 1400.0}, {40.0, 65.0}};

// Calibration of the CO2 equation (MPa, °C, wt % SiO2 as given), as the
// reference values check it.  The paper gives 50-500 MPa, 1200-1250 °C and
// mostly basaltic melts; SiO2 40-57 wt % is the calibration data's range
// with a 5 % margin.
inline constexpr EquationCalibration kCO2Calibration = {"CO2", {50.0, 500.0}, {1200.0, 1300.0}, {40.0, 57.0}};

// The model's name in its warnings.
inline constexpr std::string_view kModelName = "shishkina-2014";

// A number in a message: four significant digits.
std::string format_number(double value);

// Appends a warning for each calibrated range of either equation that the
// pressure (MPa; the label says which pressure, NaN skips the check), the
// temperature (K) or the melt's SiO2 (wt % as given) lies outside.  Both
// equations are checked whatever the volatiles: the model is one H2O-CO2
// model.  Where both equations share a range, one warning names both.
void check_pressure(std::string_view label, double pressure_MPa, std::vector<std::string>& warnings);
void check_temperature(double temperature_K, std::vector<std::string>& warnings);
void check_silica(double SiO2_wt_percent, std::vector<std::string>& warnings);

// Appends the warning of a mixed fluid (0 < XH2O < 1): the paper's equations
// are for pure H2O or pure CO2 fluids, and a mixed fluid enters them through
// ideal partial pressures only.
void check_fluid(double fluid_h2o_mole_fraction, std::vector<std::string>& warnings);

}  // namespace kemtrav::models::shishkina2014
