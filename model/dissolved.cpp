#include "kemtrav/model/dissolved.hpp"

#include <cmath>

#include "kemtrav/model/conditions.hpp"
#include "kemtrav/model/equation_of_state.hpp"
#include "kemtrav/model/fugacity.hpp"
#include "kemtrav/model/tables.hpp"
#include "kemtrav/solvers/newton.hpp"

namespace kemtrav::model {
namespace {

// Largest residual of the two conditions accepted after the Newton solves.
constexpr double kAcceptedConditions = 1e-10;
// Scales K of the unknowns of the two Newton solves.
constexpr double kCoarseScale = 1.0;
constexpr double kFineScale = 1e4;

// The terms of the conditions that do not depend on the dissolved contents:
// the interaction sums of the oxides, the standard-state terms and the
// fugacity coefficients in the fluid at P, T and Xf.
struct FixedTerms {
  double P, RT, Xf;
  InteractionSums sums;
  double g1, g2;      // standard-state terms over R T
  double phi1, phi2;  // fugacity coefficients of H2O and CO2 in the fluid
};

FixedTerms fixed_terms(const Composition& x, double P, double T, double Xf, Workspace& ws) {
  FixedTerms c{};
  c.P = P;
  c.Xf = Xf;
  c.RT = ws.xgas(13) * T;
  c.sums = interaction_sums(x, ws);
  double G[2] = {0.0, 0.0};
  double phi[2] = {0.0, 0.0};
  fpt(P, T, Xf, kPureH2O, G, phi, ws);
  c.g1 = standard_state_term(ws, 1, G[0], c.RT);
  fpt(P, T, Xf, kPureCO2, G, phi, ws);
  c.g2 = standard_state_term(ws, 2, G[1], c.RT);
  fpt(P, T, Xf, kMixture, G, phi, ws);
  c.phi1 = phi[0];
  c.phi2 = phi[1];
  return c;
}

// The two conditions at the dissolved mole fractions X1, X2.
void conditions(const FixedTerms& c, double X1, double X2, double* f) {
  const InteractionSums& s = c.sums;
  const ExcessTerms e = excess_terms(X1, X2, s.h2o, s.co2, s.oxides, c.RT);
  const double w = pressure_term(c.P, kReferencePressure, X1, X2, s.co2_volume, c.RT);
  f[0] = h2o_condition(c.phi1, c.P, c.Xf, X1, X2, e.h2o, w, c.g1);
  f[1] = co2_condition(c.phi2, c.P, c.Xf, X2, e.co2, w, c.g2);
}

// Newton's method on the two conditions in the unknowns
// u = 1 + K ln(X / X0): X stays positive, the conditions are nearly linear in
// u, and u starts at 1, where the solver's step cap (just below the smallest
// starting unknown) allows a change of ln X by 1 / K per iteration.  X0 is
// replaced by the solution.
DissolvedNewton newton(const FixedTerms& c, double K, double* X, std::ostream& messages) {
  const double X0[2] = {X[0], X[1]};
  const auto to_X = [&](const double* u, double* x) {
    for (int i = 0; i < 2; ++i) x[i] = X0[i] * std::exp((u[i] - 1.0) / K);
  };
  const auto residuals = [&](int /*n*/, double* u, double* f) {
    double x[2];
    to_X(u, x);
    conditions(c, x[0], x[1], f);
  };
  double u[2] = {1.0, 1.0};
  solvers::NewtonRecord rec;
  const solvers::NewtonResult result = solvers::newt(residuals, rec, u, 2, messages);
  DissolvedNewton o;
  o.stuck = result.stuck();
  o.singular_jacobian = result.status == solvers::NewtonStatus::singular_jacobian;
  o.iteration_limit = result.status == solvers::NewtonStatus::iteration_limit;
  to_X(u, X);
  return o;
}

}  // namespace

Composition mole_fractions(Composition wt, Workspace& ws) {
  prepare_parameters(ws);
  Composition x;
  comp(wt, x, ws.compc);
  return x;
}

// The solver ends once its step is below 1e-8 of an unknown of order 1, so a
// second solve from the first one's result, with K = 1e4, brings ln X to
// about 1e-12.
DissolvedSolution dissolved_at_fluid(const Composition& wt, double P, double T, double Xf, double start_h2o,
                                     double start_co2, Workspace& ws) {
  Composition oxides = wt;
  oxides[0] = 0.0;
  oxides[1] = 0.0;
  Composition x = mole_fractions(oxides, ws);
  const FixedTerms c = fixed_terms(x, P, T, Xf, ws);
  double X[2] = {start_h2o, start_co2};
  DissolvedSolution s;
  s.first = newton(c, kCoarseScale, X, *ws.messages);
  s.second = newton(c, kFineScale, X, *ws.messages);
  double f[2];
  conditions(c, X[0], X[1], f);
  s.converged = std::fabs(f[0]) <= kAcceptedConditions && std::fabs(f[1]) <= kAcceptedConditions;
  s.volume_search_failed = ws.xvm != 0;
  s.h2o_mole_fraction = X[0];
  s.co2_mole_fraction = X[1];
  x[0] = X[0];
  x[1] = X[1];
  const DissolvedWeights w = inverse_comp(x, ws.compc);
  s.h2o_wt_fraction = w.h2o;
  s.co2_wt_fraction = w.co2;
  return s;
}

}  // namespace kemtrav::model
