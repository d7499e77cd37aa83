/*
 * Loads model constants into a workspace and forms the composition-weighted interaction sums of a
 * melt. The dissolved-content solve runs the two steps in that order on one workspace.
 */
#include "kemtrav/model/conditions.hpp"

#include "kemtrav/model/tables.hpp"

namespace kemtrav::model {

void prepare_parameters(Workspace& ws) {
  for (int i = 3; i <= 12; ++i) {
    for (int j = i + 1; j <= 12; ++j) {
      // wo83 is asked only for j > i; the next line mirrors the value, so (3,4) fills entries 28
      // and 39.
      ws.modpar((j - 1) + 12 * (i - 1) + 1) = wo83(j, i);
      ws.modpar((i - 1) + 12 * (j - 1) + 1) = ws.modpar((j - 1) + 12 * (i - 1) + 1);
    }
  }
  for (int i = 1; i <= kComponents; ++i) ws.compc(12 + i) = f1[i - 1];
  ws.xgas(13) = kGasConstant;
  ws.xgas.co2_integral_form = 2;
  ws.funcvc(19) = kReferencePressure;
}

InteractionSums interaction_sums(const Composition& x, const Workspace& ws) {
  InteractionSums s;
  for (int k = 3; k <= 12; ++k) {
    const double xk = x[k - 1];
    s.h2o += volatile_oxide(ws, k - 2, 1) * xk;
    s.co2 += volatile_oxide(ws, k - 2, 2) * xk;
    s.co2_volume += volatile_oxide(ws, k + 8, 2) * xk;
    // Starting at k + 1 counts each oxide pair once.
    for (int j = k + 1; j <= 12; ++j) s.oxides += xk * x[j - 1] * oxide_oxide(ws, k, j);
  }
  return s;
}

}  // namespace kemtrav::model
