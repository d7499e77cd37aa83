#include "kemtrav/model/residuals.hpp"

#include <cmath>
#include <cstring>

#include "kemtrav/model/conditions.hpp"
#include "kemtrav/model/equation_of_state.hpp"
#include "kemtrav/model/fugacity.hpp"

namespace kemtrav::model {
namespace {

constexpr double kSmallest = 1e-16;
constexpr double kBelowOne = 0.9999999999999999;  // the largest double below 1

void closed_system(double* x, double* f, Workspace& ws) {
  FuncvcRecord& fv = ws.funcvc;
  for (int i = 1; i <= 2; ++i) {
    if (x[i - 1] <= 0.0) x[i - 1] = kSmallest;
  }
  double m[2] = {x[0], x[1]};
  if (ws.scale.rescaled == 1) m[ws.scale.index - 1] = ws.scale(2) * x[ws.scale.index - 1];

  double s = ((1.0 - m[1]) * fv(5) - (1.0 - fv(6)) * m[0]) / (((fv(6) - m[1]) + fv(5)) - m[0]);
  if (s <= kSmallest) s = kSmallest;
  if (s >= kBelowOne) s = kBelowOne;
  fv(11) = s;
  fv(12) = 1.0 - s;

  const double P = fv(15);
  const double T = fv(16);
  double G[2];
  fpt(P, T, fv(12), kMixture, G, ws.kemtravc.at(15), ws);

  const double RT = ws.xgas(13) * T;
  const ClosedSystemExcess e = closed_system_excess(m[0], m[1], fv(1), fv(2), fv(18), RT);
  for (int i = 1; i <= 2; ++i) {
    fv(12 + i) = e.e[i - 1];
    f[i - 1] = closed_system_condition(fv(10 + i), ws.kemtravc(14 + i), P, m[i - 1], fv(12 + i), fv(8 + i));
  }
}

// Elements of vm1 that a pure-fluid volume solve of species k refreshes: its
// own c, d, e, b, then the fluid's b, c, d, e and y.
constexpr int kRefreshed[2][9] = {{1, 5, 9, 13, 15, 16, 17, 18, 19}, {4, 8, 12, 14, 15, 16, 17, 18, 19}};

// Pure-fluid fugacity call of the saturation-pressure residuals.  The
// finite-difference Jacobian perturbs the fluid composition at an unchanged
// pressure, where the pure-fluid terms are the same: such a call is answered
// from the memo of the last call of that species, with every effect the call
// has on the records (and on the volume-bracket budget) repeated, so that
// nothing differs from solving again.
void pure_fluid(double P, double T, double Xf, int k, double* G, Workspace& ws) {
  PureFluidMemo& memo = ws.pure_fluid_memo[k - 1];
  const double R = ws.xgas(13);
  const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  if (memo.valid && same(memo.P, P) && same(memo.T, T) && same(memo.R, R) && ws.volume_brackets_left >= memo.brackets) {
    ws.volume_brackets_left -= memo.brackets;
    ws.gasvol(1) = memo.V;
    if (k == kPureH2O) ws.gasvol(2) = memo.vbar;
    for (int i = 0; i < 9; ++i) ws.vm1(kRefreshed[k - 1][i]) = memo.vm1[i];
    if (memo.gave_up) ws.xvm = 1;
    G[k - 1] = memo.G;
    ws.kemtravc(14 + k) = memo.phi;
    return;
  }
  const long long left = ws.volume_brackets_left;
  const int xvm = ws.xvm;
  ws.xvm = 0;
  fpt(P, T, Xf, k, G, ws.kemtravc.at(15), ws);
  memo.gave_up = ws.xvm == 1;
  if (xvm == 1) ws.xvm = 1;
  memo.brackets = left - ws.volume_brackets_left;
  // A solve cut short by the budget is not kept: with more budget it would differ.
  memo.valid = ws.volume_brackets_left > 0;
  memo.P = P;
  memo.T = T;
  memo.R = R;
  memo.V = ws.gasvol(1);
  memo.vbar = ws.gasvol(2);
  for (int i = 0; i < 9; ++i) memo.vm1[i] = ws.vm1(kRefreshed[k - 1][i]);
  memo.G = G[k - 1];
  memo.phi = ws.kemtravc(14 + k);
}

void saturation_pressure(const double* x, double* f, Workspace& ws) {
  FuncvcRecord& fv = ws.funcvc;
  const double X1 = ws.kemtravc(1);
  const double X2 = ws.kemtravc(2);
  const double Xf = 1.0 - x[0];
  const double P = ws.scale(1) * x[1];
  const double T = fv(16);
  const double RT = ws.xgas(13) * T;
  double G[2];
  for (int k = 1; k <= 2; ++k) {
    pure_fluid(P, T, Xf, k, G, ws);
    fv(8 + k) = standard_state_term(ws, k, G[k - 1], RT);
  }
  fpt(P, T, Xf, kMixture, G, ws.kemtravc.at(15), ws);
  const double phi1 = ws.kemtravc(15);
  const double phi2 = ws.kemtravc(16);
  const double w = pressure_term(P, fv(19), X1, X2, fv(4), RT);
  f[0] = h2o_condition(phi1, P, Xf, X1, X2, fv(13), w, fv(9));
  f[1] = co2_condition(phi2, P, Xf, X2, fv(14), w, fv(10));
}

}  // namespace

void funcv(int /*n*/, double* x, double* f, Workspace& ws) {
  ws.counters.funcv += 1;
  if (ws.funcvc.mode != 0) {
    closed_system(x, f, ws);
  } else {
    saturation_pressure(x, f, ws);
  }
}

}  // namespace kemtrav::model
