// The calibration warnings of Iacono-Marziano et al. (2012): one short text
// for each calibrated range a calculation's inputs or result lie outside.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kemtrav::models::iacono_marziano_2012 {

// Appends "temperature 850 °C below the calibrated 1000-1400 °C of <model>"
// when T (K) lies outside the calibrated temperatures.
void warn_temperature(std::string_view model, double temperature_K, std::vector<std::string>& warnings);

// Appends "<quantity> 1414.6 MPa above the calibrated 10-1000 MPa of <model>"
// when P (bar) lies outside the calibrated pressures.  `quantity` names the
// pressure: "pressure" for an input, "saturation pressure" for a result.
void warn_pressure(std::string_view model, std::string_view quantity, double pressure_bar,
                   std::vector<std::string>& warnings);

}  // namespace kemtrav::models::iacono_marziano_2012
