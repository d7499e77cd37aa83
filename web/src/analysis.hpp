// One analysis typed into the page's form: its saturation pressure, the
// isobars and isopleths of its melt, its decompression path from that
// pressure and, at a pressure given, its saturation state and the dissolved
// contents at a fluid, as the text of a JSON object the page draws from.  The numbers are the library's:
// Pa, K and weight fractions, NaN written null.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace kemtrav::web {

struct AnalysisInput {
  std::array<double, 11> oxides{};  // wt %: SiO2 TiO2 Al2O3 Fe2O3 FeO MnO MgO CaO Na2O K2O P2O5
  double temperature_K = 0.0;
  double h2o_wt_percent = 0.0;  // dissolved
  double co2_ppm = 0.0;         // dissolved
  std::vector<double> isobars_Pa;
  int isobar_points = 21;
  double open_fraction = 0.0;             // of the path (the library's own model)
  double state_Pa = 0.0;                  // the saturation state of the contents as totals at this pressure (0: none)
  double fluid_h2o_mole_fraction = -1.0;  // the dissolved contents at state_Pa with this fluid (below 0: none)
  std::string model;                      // "" or a model's name
};

std::string analysis_json(const AnalysisInput& in);

}  // namespace kemtrav::web
