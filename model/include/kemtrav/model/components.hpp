// Conversion between weight fractions of the twelve components and the
// model's mole fractions.
//
// Before the mole fractions are formed, part of the silica is assigned to the
// divalent and alkali oxides (half a SiO2 to each of FeO, MnO, MgO, CaO, one
// SiO2 to each of Na2O, K2O), and every component is weighted by its basis
// factor.  Arrays are the twelve components in order, element i at [i-1].
#pragma once

#include <array>

#include "kemtrav/model/records.hpp"

namespace kemtrav::model {

using Composition = std::array<double, kComponents>;

// Forward conversion.  w: weight fractions, of which the oxides w(3..12) are
// rescaled in place so that all twelve sum to 1 (w(1), w(2) untouched).
// x: model mole fractions; x(1), x(2) of the whole composition, x(3..12) of
// the volatile-free melt (they sum to 1).  Uses compc(1..24), writes compc(25..36).
void comp(Composition& w, Composition& x, Elements<36>& compc);

// Dissolved weight fractions of H2O and CO2 in the melt, from the dissolved
// mole fractions x(1), x(2) and the volatile-free oxide fractions x(3..12).
// x(3..12) are turned into fractions of the whole in place.
struct DissolvedWeights {
  double h2o;
  double co2;
};
DissolvedWeights inverse_comp(Composition& x, Elements<36>& compc);

}  // namespace kemtrav::model
