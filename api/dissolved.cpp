// Dissolved contents of a melt saturated with a fluid of given composition:
// the equilibrium conditions of the saturation-pressure setting, solved with
// the pressure and the fluid held and the two dissolved mole fractions as
// the unknowns.

#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>

#include "internal.hpp"
#include "kemtrav/calculations.hpp"
#include "kemtrav/model/equation_of_state.hpp"
#include "kemtrav/model/fugacity.hpp"
#include "kemtrav/model/saturation.hpp"
#include "kemtrav/model/tables.hpp"
#include "kemtrav/solvers/newton.hpp"

namespace kemtrav {
namespace {

using detail::CapturedWorkspace;
using model::Composition;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Largest residual of the two conditions accepted after the Newton solves.
constexpr double kAcceptedConditions = 1e-10;
// Scales K of the unknowns of the two Newton solves.
constexpr double kCoarseScale = 1.0;
constexpr double kFineScale = 1e4;

// Volatile–oxide interaction V(r, v) and oxide–oxide interaction W(i, j), i < j, J/mol.
double V(int r, int v) { return model::kVolatileOxide[(r - 1) + 20 * (v - 1)]; }
double W(int i, int j) { return model::wo83(j, i); }

// The workspace records the saturation entry prepares at every call and the
// routines used here read.
void prepare(model::Workspace& ws) {
  for (int i = 1; i <= model::kComponents; ++i) ws.compc(12 + i) = model::f1[i - 1];
  ws.xgas(13) = model::kGasConstant;
  ws.xgas.co2_integral_form = 2;
  ws.funcvc(19) = model::kReferencePressure;
}

// Model mole fractions of the melt: x(1), x(2) of the whole, x(3..12) of the
// volatile-free melt.
Composition mole_fractions(const Melt& melt, double h2o, double co2, model::Workspace& ws) {
  Composition wt = detail::model_composition(melt, h2o, co2);
  Composition x;
  model::comp(wt, x, ws.compc);
  return x;
}

// The constants of the solve at P, T and the fluid composition: interaction
// sums of the oxides, standard-state terms, fugacity coefficients in the fluid.
struct FixedTerms {
  double P, RT, Xf;        // Xf: CO2 mole fraction of the fluid
  double e1, e3, e4, e18;  // funcvc(1), (3), (4), (18) of the saturation-pressure composition step
  double g1, g2;           // standard-state terms over R T
  double phi1, phi2;       // fugacity coefficients of H2O and CO2 in the fluid
};

FixedTerms fixed_terms(const Composition& x, double P, double T, double Xf, model::Workspace& ws) {
  FixedTerms c{};
  c.P = P;
  c.Xf = Xf;
  c.RT = ws.xgas(13) * T;
  for (int k = 3; k <= 12; ++k) {
    const double xk = x[k - 1];
    c.e1 += V(k - 2, 1) * xk;
    c.e3 += V(k - 2, 2) * xk;
    c.e4 += V(k + 8, 2) * xk;
    for (int j = k + 1; j <= 12; ++j) c.e18 += xk * x[j - 1] * W(k, j);
  }
  double G[2] = {0.0, 0.0};
  double phi[2] = {0.0, 0.0};
  model::fpt(P, T, Xf, model::kPureH2O, G, phi, ws);
  c.g1 = G[0] / c.RT + ws.modpar(185);
  model::fpt(P, T, Xf, model::kPureCO2, G, phi, ws);
  c.g2 = G[1] / c.RT + ws.modpar(186);
  model::fpt(P, T, Xf, model::kMixture, G, phi, ws);
  c.phi1 = phi[0];
  c.phi2 = phi[1];
  return c;
}

// The two equilibrium conditions at the dissolved mole fractions X1, X2, in
// the form of the saturation-pressure residuals.
void conditions(const FixedTerms& c, double X1, double X2, double* f) {
  const double m = (1.0 - X1) - X2;
  const double excess1 = m * (((1.0 - X1) * c.e1 - X2 * c.e3) - m * c.e18) / c.RT;
  const double excess2 = m * (((1.0 - X2) * c.e3 - X1 * c.e1) - m * c.e18) / c.RT;
  const double w = std::log(c.P / model::kReferencePressure) * ((1.0 - X1) - X2) * c.e4 / c.RT;
  f[0] = std::log(c.phi1 * c.P * (1.0 - c.Xf) / X1) - (excess1 - X2 * w) - c.g1;
  f[1] = std::log(c.phi2 * c.P * c.Xf / X2) - (excess2 + (1.0 - X2) * w) - c.g2;
}

// The dissolved content of one volatile alone: the saturation entry for that
// volatile at P, T.
struct PureSolution {
  double dissolved_wt = kNaN;  // weight fraction of the melt
  double mole_fraction = kNaN;
  bool solved = false;  // false: no root was found
  Status status = Status::ok;
  std::string messages;
};

PureSolution pure_solution(const Melt& melt, double P, double T, int mode) {
  CapturedWorkspace cw;
  Composition wt = detail::model_composition(melt, 0.0, 0.0);
  model::Results res{};
  int kstart = 0;
  int m = mode;
  double p = P;
  model::kemtrav2(p, T, wt, res, kstart, m, cw.ws);
  PureSolution s;
  s.messages = cw.take();
  s.status = detail::status_of(cw.ws, false);
  s.solved = !cw.ws.written.not_bracketed;
  if (!s.solved) return s;
  s.dissolved_wt = res[mode - 1];
  prepare(cw.ws);
  const Composition x = mole_fractions(melt, mode == model::kModeH2OOnly ? s.dissolved_wt : 0.0,
                                       mode == model::kModeCO2Only ? s.dissolved_wt : 0.0, cw.ws);
  s.mole_fraction = x[mode - 1];
  return s;
}

struct EndMembers {
  PureSolution h2o;
  PureSolution co2;
};

EndMembers end_members(const Melt& melt, double P, double T) {
  return {pure_solution(melt, P, T, model::kModeH2OOnly), pure_solution(melt, P, T, model::kModeCO2Only)};
}

// The first of two statuses in the order of precedence.
Status worse(Status a, Status b) {
  constexpr Status order[] = {Status::volume_search_failed,
                              Status::not_bracketed,
                              Status::newton_residual_test_failed,
                              Status::singular_jacobian,
                              Status::newton_iteration_limit,
                              Status::newton_stalled,
                              Status::undersaturated,
                              Status::ok_volatile_dropped,
                              Status::ok_after_fallback,
                              Status::ok};
  for (const Status s : order) {
    if (a == s || b == s) return s;
  }
  return a;
}

// Checks a result with the saturation pressure of its dissolved contents.
void check(const Melt& melt, DissolvedAtFluid& r) {
  const double h2o = r.h2o_dissolved_wt_fraction;
  const double co2 = r.co2_dissolved_wt_fraction;
  if (!(h2o >= 0.0 && co2 >= 0.0 && h2o + co2 < 1.0)) {  // not contents of a melt: nothing to check
    r.status = worse(r.status, Status::newton_residual_test_failed);
    return;
  }
  const SaturationPressure back =
      saturation_pressure(melt, r.temperature_K, r.h2o_dissolved_wt_fraction, r.co2_dissolved_wt_fraction);
  r.check_pressure_Pa = back.pressure_Pa;
  r.check_fluid_h2o_mole_fraction = back.fluid.h2o_mole_fraction;
  r.messages += back.messages;
  // A saturation pressure from the second route is a solution like any other.
  if (back.status != Status::ok && back.status != Status::ok_after_fallback) {
    r.status = worse(r.status, back.status);
    return;
  }
  const bool pressure_back = std::fabs(back.pressure_Pa - r.pressure_Pa) <= kCheckPressureTolerance * r.pressure_Pa;
  const bool fluid_back = std::fabs(back.fluid.h2o_mole_fraction - r.fluid.h2o_mole_fraction) <= kCheckFluidTolerance;
  if (!(pressure_back && fluid_back)) r.status = worse(r.status, Status::newton_residual_test_failed);
}

DissolvedAtFluid start_result(double P, double T, double xh) {
  DissolvedAtFluid r;
  r.pressure_Pa = P;
  r.temperature_K = T;
  r.fluid = detail::fluid_of_mole_fractions(xh, 1.0 - xh);
  r.check_pressure_Pa = kNaN;
  r.check_fluid_h2o_mole_fraction = kNaN;
  return r;
}

// A fluid of one volatile: the single-volatile solution.
DissolvedAtFluid end_member(const Melt& melt, double P, double T, const PureSolution& s, bool water) {
  DissolvedAtFluid r = start_result(P, T, water ? 1.0 : 0.0);
  r.h2o_dissolved_wt_fraction = water ? s.dissolved_wt : 0.0;
  r.co2_dissolved_wt_fraction = water ? 0.0 : s.dissolved_wt;
  r.h2o_dissolved_mole_fraction = water ? s.mole_fraction : 0.0;
  r.co2_dissolved_mole_fraction = water ? 0.0 : s.mole_fraction;
  r.status = s.status;
  r.messages = s.messages;
  if (!s.solved) {
    r.h2o_dissolved_wt_fraction = kNaN;
    r.co2_dissolved_wt_fraction = kNaN;
    return r;
  }
  check(melt, r);
  return r;
}

// Newton's method on the two conditions in the unknowns
// u = 1 + K ln(X / X0): X stays positive, the conditions are nearly linear in
// u, and u starts at 1, where the solver's step cap (just below the smallest
// starting unknown) allows a change of ln X by 1 / K per iteration.  X0 is
// replaced by the solution.
struct NewtonOutcome {
  bool stuck = false;
  bool iteration_limit = false;
  bool singular_jacobian = false;  // a Jacobian with a zero row ended the solve
};

NewtonOutcome newton(const FixedTerms& c, double K, double* X, std::ostream& messages) {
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
  NewtonOutcome o;
  solvers::NewtonRecord rec;
  const solvers::NewtonResult result = solvers::newt(residuals, rec, u, 2, messages);
  o.stuck = result.stuck();
  o.singular_jacobian = result.status == solvers::NewtonStatus::singular_jacobian;
  o.iteration_limit = rec.its > solvers::kNewtonMaxIterations;
  to_X(u, X);
  return o;
}

// A fluid of both volatiles.  The starting values are the end members (each
// volatile's solubility times its fraction in the fluid).  The solver ends
// once its step is below 1e-8 of an unknown of order 1, so a second solve
// from the first one's result, with K = 1e4, brings ln X to about 1e-12.
DissolvedAtFluid mixed(const Melt& melt, double P, double T, double xh, const EndMembers& ends) {
  DissolvedAtFluid r = start_result(P, T, xh);
  if (!ends.h2o.solved || !ends.co2.solved) {  // no starting values
    r.status = worse(ends.h2o.status, ends.co2.status);
    r.messages = ends.h2o.messages + ends.co2.messages;
    r.h2o_dissolved_wt_fraction = kNaN;
    r.co2_dissolved_wt_fraction = kNaN;
    return r;
  }
  CapturedWorkspace cw;
  prepare(cw.ws);
  Composition x = mole_fractions(melt, 0.0, 0.0, cw.ws);
  const double Xf = 1.0 - xh;
  const FixedTerms c = fixed_terms(x, P, T, Xf, cw.ws);
  double X[2] = {xh * ends.h2o.mole_fraction, Xf * ends.co2.mole_fraction};
  const NewtonOutcome first = newton(c, kCoarseScale, X, cw.messages);
  const NewtonOutcome second = newton(c, kFineScale, X, cw.messages);
  double f[2];
  conditions(c, X[0], X[1], f);
  r.messages = cw.take();

  // The second solve is the one whose result is kept: the first one's
  // troubles matter only through where the second one starts.
  const bool converged = std::fabs(f[0]) <= kAcceptedConditions && std::fabs(f[1]) <= kAcceptedConditions;
  if (cw.ws.xvm != 0) {
    r.status = Status::volume_search_failed;
  } else if (converged) {
    r.status = Status::ok;
  } else if (second.stuck && (first.singular_jacobian || second.singular_jacobian)) {
    r.status = Status::singular_jacobian;
  } else if (second.iteration_limit) {
    r.status = Status::newton_iteration_limit;
  } else if (second.stuck) {
    r.status = Status::newton_stalled;
  } else if (first.iteration_limit) {
    r.status = Status::newton_iteration_limit;
  } else {
    r.status = Status::newton_residual_test_failed;
  }

  r.h2o_dissolved_mole_fraction = X[0];
  r.co2_dissolved_mole_fraction = X[1];
  x[0] = X[0];
  x[1] = X[1];
  const model::DissolvedWeights w = model::inverse_comp(x, cw.ws.compc);
  r.h2o_dissolved_wt_fraction = w.h2o;
  r.co2_dissolved_wt_fraction = w.co2;
  check(melt, r);
  return r;
}

DissolvedAtFluid at_fluid(const Melt& melt, double P, double T, double xh, const EndMembers& ends) {
  if (xh == 1.0) return end_member(melt, P, T, ends.h2o, true);
  if (xh == 0.0) return end_member(melt, P, T, ends.co2, false);
  return mixed(melt, P, T, xh, ends);
}

// The warnings of the conditions (the dissolved contents follow from them).
DissolvedAtFluid with_warnings(DissolvedAtFluid r) {
  r.warnings = detail::condition_warnings(r.pressure_Pa, r.temperature_K, 0.0, 0.0, "dissolved");
  return r;
}

void check_point(double P, double T, double xh) {
  detail::check_pressure(P);
  detail::check_temperature(T);
  detail::check_fluid_fraction(xh);
}

}  // namespace

DissolvedAtFluid dissolved_at_fluid(const Melt& melt, double pressure_Pa, double temperature_K,
                                    double fluid_h2o_mole_fraction) {
  check_point(pressure_Pa, temperature_K, fluid_h2o_mole_fraction);
  return with_warnings(at_fluid(melt, pressure_Pa, temperature_K, fluid_h2o_mole_fraction,
                                end_members(melt, pressure_Pa, temperature_K)));
}

DissolvedAtFluid h2o_solubility(const Melt& melt, double pressure_Pa, double temperature_K) {
  check_point(pressure_Pa, temperature_K, 1.0);
  const PureSolution s = pure_solution(melt, pressure_Pa, temperature_K, model::kModeH2OOnly);
  return with_warnings(end_member(melt, pressure_Pa, temperature_K, s, true));
}

DissolvedAtFluid co2_solubility(const Melt& melt, double pressure_Pa, double temperature_K) {
  check_point(pressure_Pa, temperature_K, 0.0);
  const PureSolution s = pure_solution(melt, pressure_Pa, temperature_K, model::kModeCO2Only);
  return with_warnings(end_member(melt, pressure_Pa, temperature_K, s, false));
}

std::vector<DissolvedAtFluid> isobar(const Melt& melt, double pressure_Pa, double temperature_K, int points,
                                     int threads) {
  check_point(pressure_Pa, temperature_K, 0.5);
  if (points < 2) throw std::invalid_argument("an isobar needs at least 2 points, not " + std::to_string(points));
  const EndMembers ends = end_members(melt, pressure_Pa, temperature_K);
  std::vector<DissolvedAtFluid> out(static_cast<std::size_t>(points));
  const int last = points - 1;
  detail::for_each_index(out.size(), threads, [&](std::size_t i) {
    const int k = static_cast<int>(i);
    // From pure H2O to pure CO2; the ends exactly 1 and 0.
    const double xh = k == last ? 0.0 : 1.0 - static_cast<double>(k) / static_cast<double>(last);
    out[i] = with_warnings(at_fluid(melt, pressure_Pa, temperature_K, xh, ends));
  });
  return out;
}

std::vector<DissolvedAtFluid> isopleth(const Melt& melt, double fluid_h2o_mole_fraction, double temperature_K,
                                       std::span<const double> pressures_Pa, int threads) {
  for (const double p : pressures_Pa) check_point(p, temperature_K, fluid_h2o_mole_fraction);
  std::vector<DissolvedAtFluid> out(pressures_Pa.size());
  detail::for_each_index(out.size(), threads, [&](std::size_t i) {
    out[i] = dissolved_at_fluid(melt, pressures_Pa[i], temperature_K, fluid_h2o_mole_fraction);
  });
  return out;
}

}  // namespace kemtrav
