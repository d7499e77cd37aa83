/*
 * Melt compositions are checked once, on construction, and then kept as given. Every factory ends
 * in the private constructor, and those taking total iron first pass through split_iron, so no
 * Melt exists with a negative, non-finite or all-zero content. The scale is not recorded: weight
 * percent and weight fractions run the same code, and weight_fractions() divides by the sum only
 * when asked. The ten contents are handled by position, so the field order of Oxides must hold
 * throughout.
 */
#include "kemtrav/melt.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "kemtrav/solvers/numeric.hpp"

namespace kemtrav {
namespace {

// Indexed like Melt::Contents; an order different from to_array() would make the constructor's
// errors name the wrong oxide.
constexpr const char* kNames[Melt::kOxides] = {"SiO2", "TiO2", "Al2O3", "Fe2O3", "FeO",
                                               "MnO",  "MgO",  "CaO",   "Na2O",  "K2O"};
constexpr int kFe2O3 = 3;
constexpr int kFeO = 4;

// A number as the shortest text that reads back to it.
std::string shortest_text(double v) {
  // The shortest text of a double takes at most 24 characters, so the buffer cannot run out and
  // the error code needs no look.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}

// Total iron as FeO split by moles of iron.
Melt::Contents split_iron(const OxidesTotalIron& o, double ratio) {
  // Written as a negation so that a NaN ratio is refused too.
  if (!(ratio >= 0.0 && ratio <= 1.0)) {
    throw std::invalid_argument("Fe3+/Fe(total) must lie between 0 and 1, not " + std::to_string(ratio));
  }
  // Checked before the split, since the constructor's error would name Fe2O3 or FeO, which the
  // caller never gave.
  if (!std::isfinite(o.FeOT) || o.FeOT < 0.0) {
    throw std::invalid_argument("FeOT must be a finite number >= 0, not " + std::to_string(o.FeOT));
  }
  // FeOT = 10 with ratio 0.2 gives Fe2O3 = 2.223 and FeO = 8; the sum exceeds 10 because Fe2O3
  // carries more oxygen per iron.
  const double fe2o3 = ratio * o.FeOT * (kMolarMassFe2O3 / 2.0) / kMolarMassFeO;
  const double feo = (1.0 - ratio) * o.FeOT;
  return {o.SiO2, o.TiO2, o.Al2O3, fe2o3, feo, o.MnO, o.MgO, o.CaO, o.Na2O, o.K2O};
}

}  // namespace

Melt::Melt(const Contents& contents) : contents_(contents) {
  double sum = 0.0;
  for (int i = 0; i < kOxides; ++i) {
    const double v = contents_[i];
    if (!std::isfinite(v) || v < 0.0) {
      throw std::invalid_argument(std::string("melt composition: ") + kNames[i] +
                                  " must be a finite number >= 0, not " + std::to_string(v));
    }
    if (v > 0.0 && v < std::numeric_limits<double>::min()) {
      // A subnormal number holds too few digits for its proportion to be that given.
      throw std::invalid_argument(std::string("melt composition: ") + kNames[i] + " = " + shortest_text(v) +
                                  " is too small a number to calculate with (below 2.2e-308); give the oxides in "
                                  "wt % or as weight fractions, or 0");
    }
    sum += v;
  }
  // The sum may overflow to infinity and still pass; weight_fractions() deals with that case.
  if (!(sum > 0.0)) throw std::invalid_argument("melt composition: no oxide content above 0");
}

Oxides Oxides::from_array(const std::array<double, 10>& c) {
  return Oxides{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9]};
}

std::array<double, 10> Oxides::to_array() const { return {SiO2, TiO2, Al2O3, Fe2O3, FeO, MnO, MgO, CaO, Na2O, K2O}; }

Melt Melt::from_wt_percent(const Oxides& wt_percent) { return Melt(wt_percent.to_array()); }
Melt Melt::from_weight_fractions(const Oxides& weight_fractions) { return Melt(weight_fractions.to_array()); }

Melt Melt::from_wt_percent_total_iron(const OxidesTotalIron& wt_percent, double fe3_over_fe_total) {
  return Melt(split_iron(wt_percent, fe3_over_fe_total));
}
Melt Melt::from_weight_fractions_total_iron(const OxidesTotalIron& weight_fractions, double fe3_over_fe_total) {
  return Melt(split_iron(weight_fractions, fe3_over_fe_total));
}

Melt::Contents Melt::weight_fractions() const {
  double sum = 0.0;
  for (double v : contents_) sum += v;
  Contents scaled = contents_;
  if (std::isinf(sum)) {
    // Huge contents whose sum overflows: all scaled by one power of two
    // first (exact, the proportions unchanged), as the model does.
    double largest = 0.0;
    for (double v : contents_) largest = max_num(largest, v);
    sum = 0.0;
    for (double& v : scaled) {
      // Brings the largest content into [1, 2), so the sum of ten stays below 20.
      v = std::ldexp(v, -std::ilogb(largest));
      sum += v;
    }
  }
  Contents w;
  for (int i = 0; i < kOxides; ++i) w[i] = scaled[i] / sum;
  return w;
}

Oxides Melt::oxide_weight_fractions() const { return Oxides::from_array(weight_fractions()); }

double Melt::fe3_over_fe_total() const {
  // Fe2O3 holds two irons per formula unit. The scale of the contents cancels in the ratio, so
  // they need no normalising.
  const double fe3 = 2.0 * contents_[kFe2O3] / kMolarMassFe2O3;  // moles of Fe3+ per unit of content
  const double fe2 = contents_[kFeO] / kMolarMassFeO;
  const double total = fe3 + fe2;
  return total > 0.0 ? fe3 / total : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace kemtrav
