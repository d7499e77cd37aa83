// The calibration of Liu et al. (2005): the pressures, temperatures and melt
// compositions the model was fitted to, as data, and the warnings of a result
// whose inputs or outcome lie outside them.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "kemtrav/models/solubility_model.hpp"

namespace kemtrav::models::liu2005 {

// An inclusive range.
struct Range {
  double low;
  double high;
};

struct OxideRange {
  std::string_view oxide;
  double MeltComposition::*wt_percent;
  Range range;  // wt %
};

// Total pressure, MPa: the range of the mixed-fluid model, Liu et al. (2005)
// (calibration data: CO2 75-551 MPa, H2O 0.1-500 MPa).
inline constexpr Range kPressureMPa = {0.0, 500.0};

// Temperature, degrees C, Liu et al. (2005) (calibration data: CO2
// 800-1150 degrees C, H2O 700-1200 degrees C).
inline constexpr Range kTemperatureC = {700.0, 1200.0};

// Melt oxides as given, wt %, inclusive: the minimum to maximum of the H2O and
// CO2 calibration melts of Liu et al. (2005) (metaluminous high-silica
// rhyolites and haplogranites) widened by 5 % and combined, as the reference
// values use them.  The equations have no compositional term.
inline constexpr std::array<OxideRange, 8> kOxideRanges = {{
    {"SiO2", &MeltComposition::SiO2, {71.0, 82.0}},
    {"TiO2", &MeltComposition::TiO2, {0.0, 0.21}},
    {"FeO", &MeltComposition::FeO, {0.0, 1.5}},
    {"Al2O3", &MeltComposition::Al2O3, {11.5, 14.2}},
    {"MgO", &MeltComposition::MgO, {0.0, 0.18}},
    {"CaO", &MeltComposition::CaO, {0.0, 1.2}},
    {"Na2O", &MeltComposition::Na2O, {3.2, 4.9}},
    {"K2O", &MeltComposition::K2O, {3.4, 6.0}},
}};

// Appends one warning for each oxide of the melt outside its range.
void add_composition_warnings(const MeltComposition& melt, std::vector<std::string>& warnings);
// Appends a warning when T (K) lies outside the temperature range.
void add_temperature_warning(double temperature_K, std::vector<std::string>& warnings);
// Appends a warning when P (Pa) lies outside the pressure range.
void add_pressure_warning(double pressure_Pa, std::vector<std::string>& warnings);

}  // namespace kemtrav::models::liu2005
