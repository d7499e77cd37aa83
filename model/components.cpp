#include "kemtrav/model/components.hpp"

#include <cmath>
#include <limits>

#include "kemtrav/solvers/numeric.hpp"

namespace kemtrav::model {

// Element access in component numbering 1..12.
namespace {
inline double& el(Composition& c, int i) { return c[i - 1]; }

// Oxide sums from which the oxides are rescaled before they are normalised:
// their sum overflows (huge contents), or is so small that the scaled oxides
// would lose digits below the smallest normal number.
constexpr double kSmallestPlainSum = 0x1p-960;

// The sum of the oxides w(3..12), after scaling them all by one power of two
// (exact: the proportions are unchanged to the last bit) when their plain
// sum overflows or is tiny, so that huge or tiny contents normalise as the
// same proportions at an ordinary scale do.  Ordinary sums are as they were.
double oxide_sum(Composition& w) {
  double s = 0.0;
  for (int i = 3; i <= 12; ++i) s += el(w, i);
  if (!(s == std::numeric_limits<double>::infinity() || (s > 0.0 && s < kSmallestPlainSum))) return s;
  double largest = 0.0;
  for (int i = 3; i <= 12; ++i) largest = max_num(largest, el(w, i));
  if (!std::isfinite(largest) || !(largest > 0.0)) return s;  // an infinite content stays as it was
  const int e = std::ilogb(largest);
  s = 0.0;
  for (int i = 3; i <= 12; ++i) {
    el(w, i) = std::ldexp(el(w, i), -e);
    s += el(w, i);
  }
  return s;
}
}  // namespace

void comp(Composition& w, Composition& x, Elements<36>& compc) {
  const double s = oxide_sum(w);
  for (int i = 1; i <= 12; ++i) {
    if (i >= 3) el(w, i) = ((1.0 - el(w, 1)) - el(w, 2)) * el(w, i) / s;
    compc(24 + i) = el(w, i) / compc(i);
  }
  // Silica assigned to the divalent and alkali oxides.
  compc(27) = ((compc(27) - 0.5 * (((compc(31) + compc(32)) + compc(33)) + compc(34))) - compc(35)) - compc(36);
  double total = 0.0;
  for (int i = 1; i <= 12; ++i) {
    el(x, i) = compc(12 + i) * compc(24 + i);
    total += el(x, i);
  }
  for (int i = 1; i <= 12; ++i) {
    el(x, i) = el(x, i) / total;
    if (i >= 3) el(x, i) = el(x, i) / ((1.0 - el(x, 1)) - el(x, 2));
  }
}

DissolvedWeights inverse_comp(Composition& x, Elements<36>& compc) {
  const double m = (1.0 - el(x, 1)) - el(x, 2);
  for (int i = 3; i <= 12; ++i) el(x, i) = m * el(x, i);
  for (int i = 1; i <= 12; ++i) compc(24 + i) = el(x, i) / compc(12 + i);
  // Undo the silica assignment.
  compc(27) = ((compc(27) + 0.5 * (((compc(31) + compc(32)) + compc(33)) + compc(34))) + compc(35)) + compc(36);
  double total = 0.0;
  double mass1 = 0.0;
  double mass2 = 0.0;
  for (int i = 1; i <= 12; ++i) {
    const double mass = compc(i) * compc(24 + i);
    if (i == 1) mass1 = mass;
    if (i == 2) mass2 = mass;
    total += mass;
  }
  return {mass1 / total, mass2 / total};
}

}  // namespace kemtrav::model
