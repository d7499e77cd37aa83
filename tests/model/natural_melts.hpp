// Natural silicate melt compositions for the saturation tests.
//
// Anhydrous major-element compositions in wt % (they need not sum to 100:
// the model rescales the oxides to the volatile-free remainder), with a
// temperature at which such a melt is typically erupted or stored.  The
// values are representative of each rock type, rounded, not a single
// analysis.
#pragma once

#include <array>
#include <string_view>

#include "kemtrav/model/components.hpp"

namespace kemtrav_test {

struct NaturalMelt {
  std::string_view name;
  std::string_view description;
  // SiO2, TiO2, Al2O3, Fe2O3, FeO, MnO, MgO, CaO, Na2O, K2O, wt %.
  std::array<double, 10> oxides_wt_percent;
  double temperature_K;
};

inline constexpr std::array<NaturalMelt, 6> kNaturalMelts = {{
    {"basalt",
     "tholeiitic mid-ocean ridge basalt glass, erupted near 1200 C",
     {50.5, 1.5, 15.5, 1.0, 8.5, 0.17, 7.8, 11.5, 2.7, 0.15},
     1473.15},
    {"andesite",
     "calc-alkaline arc andesite of a subduction-zone stratovolcano, about 1100 C",
     {59.5, 0.8, 17.2, 2.5, 3.8, 0.12, 3.4, 6.6, 3.7, 1.4},
     1373.15},
    {"dacite",
     "arc dacite of a dome-building eruption, stored near 900 C",
     {65.0, 0.6, 16.5, 1.8, 2.5, 0.08, 1.8, 4.7, 4.5, 1.5},
     1173.15},
    {"rhyolite",
     "high-silica rhyolite of a large caldera-forming eruption, about 800 C",
     {77.0, 0.08, 12.6, 0.3, 0.5, 0.03, 0.05, 0.45, 3.9, 4.9},
     1073.15},
    {"phonolite",
     "phonolite of an alkaline intraplate volcano (Plinian pumice), about 850 C",
     {56.5, 0.3, 21.0, 1.5, 1.3, 0.15, 0.3, 2.5, 9.5, 6.5},
     1123.15},
    {"basanite",
     "silica-undersaturated basanite of an ocean-island or continental rift, about 1200 C",
     {44.5, 2.8, 14.0, 2.5, 9.5, 0.18, 9.5, 11.0, 3.8, 1.5},
     1473.15},
}};

// The model's weight-fraction vector for a melt: the two volatiles first,
// then the oxides in the order above (left in wt %, which the model rescales).
inline kemtrav::model::Composition melt_composition(const NaturalMelt& melt, double h2o, double co2) {
  kemtrav::model::Composition wt{};
  wt[0] = h2o;
  wt[1] = co2;
  for (int i = 0; i < 10; ++i) wt[i + 2] = melt.oxides_wt_percent[i];
  return wt;
}

}  // namespace kemtrav_test
