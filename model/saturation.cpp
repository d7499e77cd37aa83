#include "kemtrav/model/saturation.hpp"

#include <cmath>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>

#include "kemtrav/model/conditions.hpp"
#include "kemtrav/model/equation_of_state.hpp"
#include "kemtrav/model/fugacity.hpp"
#include "kemtrav/model/number_text.hpp"
#include "kemtrav/model/residuals.hpp"
#include "kemtrav/model/root_finder.hpp"
#include "kemtrav/model/tables.hpp"
#include "kemtrav/solvers/newton.hpp"

namespace kemtrav::model {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Accepted pressure range of modes 1..3, Pa.
constexpr double kPressureMin = 1.0;
constexpr double kPressureMax = 1e12;
// Square-root water solubility law: weight fraction = 4.1e-6 * P^0.5 (P in Pa).
constexpr double kSqrtLawFactor = 4.1e-6;
constexpr double kSqrtLawExponent = 0.5;
// Pressure-scale enlargement for water-poor, CO2-bearing melts (saturation pressure).
constexpr double kWaterPoor = 0.01f;
constexpr double kCO2Bearing = 0.01f;
constexpr double kScaleEnlargement = 10.0;
// Starting values of the fluid H2O mole fraction and of the scaled pressure.
constexpr double kStartFluidH2O = 0.5;
constexpr double kStartScaledPressure = 1.0;
// Starting ratio of dissolved CO2 to dissolved H2O.
constexpr double kStartCO2Ratio = 0.1f;
// Single-volatile bracket: initial ends, widening factors, cap, floor, width tolerance.
constexpr double kBracketLow = 0.8f;
constexpr double kBracketHigh = 1.2f;
constexpr double kWidenLow = 0.5;
constexpr double kWidenHigh = 1.5;
constexpr double kBracketCap = 1.0;
constexpr double kBracketFloor = 1e-15;
constexpr double kBracketTolerance = 1e-12;
// Margin below the total content when a starting value is clipped.
constexpr double kClipMargin = 1e-6;
// Total mole fraction below which a volatile is treated as absent.
constexpr double kAbsent = 5e-5;
// Ratio of the starting values below which the smaller unknown is rescaled.
constexpr double kRescaleRatio = 0.9f;
// Largest residual accepted after a Newton solution, and the damping of a retry.
constexpr double kAcceptedResidual = 0.1;
constexpr double kRetryDamping = 0.8f;
// Fluid weight fraction below which no fluid is reported.
constexpr double kNoFluid = 1e-8;
// Pressure search of a melt holding one volatile (saturation pressure), in ln P.
constexpr double kLnPressureMin = 0.0;                 // 1 Pa
constexpr double kLnPressureMax = 27.631021115928547;  // ln 1e12
constexpr double kLnPressureTolerance = 1e-12;
constexpr double kCO2PerPascal = 5e-12;  // rough CO2 solubility of a basalt, weight fraction per Pa

// Second routes (see SaturationRoute).
// Largest residual of a solution of the saturation conditions.
constexpr double kSolvedResidual = 1e-6;
// Fluid weight fraction below which a closed-system state is checked against the saturation of its totals, and
// the relative difference within which the fluid of the first solve stands for the one the second route finds.
constexpr double kVanishingFluid = 1e-4;
constexpr double kSameFluid = 1e-2;
// Inner solves: the fixed point of the fluid composition (saturation pressure) and Newton's method for the
// dissolved contents at a fluid (closed system); their iteration limit and tolerances.
constexpr int kFixedPointIterations = 200;
constexpr double kFluidTolerance =
    1e-10;  // CO2 mole fraction of the fluid, absolute (the volume solve's noise is 1e-13)
constexpr double kDissolvedTolerance = 1e-12;  // step in the ln of the dissolved mole fractions
// A plain sign of the oversaturation, and the largest step of the fluid's CO2 mole fraction that leaves it so.
constexpr double kPlainSign = 0.1;
constexpr double kPlainSignStep = 0.01;
// Fluid-composition search of a closed-system state: distance of its ends from the pure fluids, width tolerance.
constexpr double kFluidSearchEnd = 1e-12;
constexpr double kFluidSearchTolerance = 1e-14;
// Pressure search: steps in ln P up (a factor 2) and down (a factor 10) to bracket the lowest root.
constexpr double kLnStepUp = 0.69314718055994531;
constexpr double kLnStepDown = 2.302585092994046;
// Lowest pressure of the check that a closed-system melt is saturated below its pressure, Pa.
constexpr double kSaturationCheckFloor = 1e5;
// The saturation-pressure Newton solve is asked at this iteration whether its root lies beyond its reach.
constexpr int kReachCheckIteration = 100;
constexpr double kReachMargin = 1.01;
// Lowest root of a one-volatile saturation pressure: start of the search below an upper root, and its first step, in ln
// P.
constexpr double kBelowUpperRoot = 1e-6;
constexpr double kLowerRootStep = 0.25;

// Composition step: mole fractions, interaction sums and excess terms.
void composition_step(double p, double t, Composition& wt, Composition& xmol, int mode, Workspace& ws) {
  FuncvcRecord& fv = ws.funcvc;
  comp(wt, xmol, ws.compc);
  const double X1 = xmol[0];
  const double X2 = xmol[1];
  fv(5) = X1;
  fv(6) = X2;
  fv(7) = wt[0];
  fv(8) = wt[1];
  if (mode == kModeSaturationPressure) {
    ws.kemtravc(1) = X1;
    ws.kemtravc(2) = X2;
  }
  const InteractionSums sums = interaction_sums(xmol, ws);
  fv(1) = sums.h2o;
  fv(3) = mode == kModeSaturationPressure ? sums.co2 : 0.0;
  fv(4) = sums.co2_volume;
  fv(18) = sums.oxides;
  // The CO2 term of the closed system, its pressure part at p.
  const double L = std::log(p / kReferencePressure);
  fv(2) = 0.0;
  for (int k = 3; k <= 12; ++k)
    fv(2) += (volatile_oxide(ws, k - 2, 2) + volatile_oxide(ws, k + 8, 2) * L) * xmol[k - 1];
  const double RT = ws.xgas(13) * t;
  if (mode == kModeSaturationPressure) {
    const ExcessTerms e = excess_terms(X1, X2, fv(1), fv(3), fv(18), RT);
    fv(13) = e.h2o;
    fv(14) = e.co2;
  } else {
    fv(13) = one_volatile_excess(fv(1), fv(18), RT);
    fv(14) = one_volatile_excess(fv(2), fv(18), RT);
  }
}

// The standard-state term over R T of volatile v (1 H2O, 2 CO2) at p, from
// its pure fluid, whose fugacity coefficient it leaves in kemtravc(14 + v)
// (the pure fluid's terms do not depend on the fluid's composition).
double pure_fluid_standard_term(double p, double t, int v, Workspace& ws) {
  const double RT = ws.xgas(13) * t;
  double G[2] = {0.0, 0.0};
  fpt(p, t, 0.0, v, G, ws.kemtravc.at(15), ws);
  return standard_state_term(ws, v, G[v - 1], RT);
}

// Standard-state terms of the volatiles the mode involves, and the fugacity
// coefficients of their pure fluids in kemtravc(15), kemtravc(16).
void standard_state_terms(double p, double t, int mode, Workspace& ws) {
  const int first = (mode == kModeBoth) ? 1 : mode;
  const int last = (mode == kModeBoth) ? 2 : mode;
  for (int v = first; v <= last; ++v) ws.funcvc(8 + v) = pure_fluid_standard_term(p, t, v, ws);
}

// The larger magnitude of two residuals; NaN when either is not a number.
double largest_of(double a, double b) {
  const double x = std::fabs(a);
  const double y = std::fabs(b);
  if (std::isnan(x) || std::isnan(y)) return kNaN;
  return x > y ? x : y;
}

// A Newton solve of the model's two unknowns u on its residuals, from its
// first iteration; how it ended goes into the diagnostics and into what the
// messages say.  True when it ended stuck short of a root.
template <class Stop = solvers::NeverStop>
bool newton_solve(double* u, Workspace& ws, Stop&& stop = {}) {
  Residuals residuals{ws};
  ws.newtv.its = 0;  // the solver counts from 1; 0 tells a solve that ends at its start
  const solvers::NewtonResult newton = solvers::newt(residuals, ws.newtv, u, 2, *ws.messages, stop);
  if (newton.status == solvers::NewtonStatus::singular_jacobian) ws.written.singular_jacobian = true;
  ws.diagnostics.newton_stalled = newton.stuck();
  ws.diagnostics.newton_iteration_limit = newton.status == solvers::NewtonStatus::iteration_limit;
  return newton.stuck();
}

void write_bracket_failure(double p, double t, Workspace& ws) {
  ws.written.not_bracketed = true;
  *ws.messages << " *** error from kemtrav2\n"
               << " at P = " << number_text(p) << "  and T = " << number_text(t) << "\n"
               << " the solution cannot be bracketed\n";
}

enum class Outcome { solved, bracket_failed, restart };

Outcome two_volatiles(Composition& wt, Composition& xmol, int& kstart, int& mode, Workspace& ws);

// Single volatile against a fluid of that volatile alone (modes 1, 2), or the
// H2O-alone first stage of mode 3.
Outcome single_volatile(double p, double t, Composition& wt, Composition& xmol, Results& res, int& kstart, int& mode,
                        Workspace& ws) {
  FuncvcRecord& fv = ws.funcvc;
  const bool first_stage = (mode == kModeBoth);
  if (first_stage) mode = kModeH2OOnly;
  const int v = mode;

  // Square-root estimate of the dissolved H2O mole fraction.
  Composition scratch;
  scratch[0] = kSqrtLawFactor * std::pow(p, kSqrtLawExponent);
  scratch[1] = 0.0;
  for (int i = 3; i <= 12; ++i) scratch[i - 1] = wt[i - 1];
  Composition xs;
  comp(scratch, xs, ws.compc);
  const double e = xs[0];
  ws.kemtravd(1) = e;
  ws.kemtravd(2) = kStartCO2Ratio * e;

  const double phi = ws.kemtravc(14 + v);
  const double excess = fv(12 + v);
  const double standard = fv(8 + v);
  const auto f = [&](double x) { return one_volatile_condition(phi, p, x, excess, standard); };

  double lo = kBracketLow * ws.kemtravd(v);
  double hi = kBracketHigh * ws.kemtravd(v);
  double r = 0.0;
  for (;;) {
    if (hi >= kBracketCap) hi = kBracketCap;
    double fx = 0.0;
    if (find_root(f, lo, hi, kBracketTolerance, r, fx, ws.nb02b) == 2) break;
    lo = kWidenLow * lo;
    hi = kWidenHigh * hi;
    // Widening ends once the lower end has fallen below the floor and the
    // upper end has passed the cap.  Ends that widening can never bring
    // there end it too: a lower end that is not a finite number, an upper
    // end that is not a positive number (a negative or zero starting value).
    const bool low_exhausted = lo < kBracketFloor || !std::isfinite(lo);
    const bool high_exhausted = !(hi <= kBracketCap) || !(hi > 0.0);
    if (low_exhausted && high_exhausted) {
      write_bracket_failure(p, t, ws);
      return Outcome::bracket_failed;
    }
  }

  xmol[0] = 0.0;
  xmol[1] = 0.0;
  res = {0.0, 0.0, 0.0, 0.0};
  ws.kemtravc(3) = 0.0;
  ws.kemtravc(4) = 0.0;
  if (!first_stage) {
    xmol[v - 1] = r;
    ws.kemtravc(v + 2) = 1.0;
    return Outcome::solved;
  }
  ws.kemtravd(1) = r;
  ws.kemtravd(2) = kStartCO2Ratio * r;
  for (int i = 1; i <= 2; ++i) {
    if (ws.kemtravd(i) >= fv(4 + i)) ws.kemtravd(i) = fv(4 + i) - kClipMargin;
  }
  mode = kModeBoth;
  kstart = 1;
  return two_volatiles(wt, xmol, kstart, mode, ws);
}

// Two-volatile Newton solution for the dissolved H2O and CO2 mole fractions.
Outcome two_volatiles(Composition& wt, Composition& xmol, int& kstart, int& mode, Workspace& ws) {
  FuncvcRecord& fv = ws.funcvc;
  ScaleRecord& sc = ws.scale;
  int attempts = 0;
  double u[2] = {0.0, 0.0};
  double u0[2] = {0.0, 0.0};
  double F[2] = {0.0, 0.0};
  for (;;) {
    for (int i = 1; i <= 2; ++i) {
      const int o = 3 - i;
      if (fv(4 + i) < kAbsent) {
        // Restart with the other volatile alone.
        mode = o;
        if (wt[i - 1] > 0.0) ws.diagnostics.dropped_volatile = i;  // present, but left out
        wt[i - 1] = 0.0;
        kstart = 0;
        return Outcome::restart;
      }
      if (ws.kemtravd(i) / ws.kemtravd(o) < kRescaleRatio) {
        sc.rescaled = 1;
        sc.index = i;
        sc(2) = ws.kemtravd(i) / ws.kemtravd(o);
        ws.kemtravd(i) = ws.kemtravd(o);
      }
    }
    if (attempts == 0) {
      u[0] = ws.kemtravd(1);
      u[1] = ws.kemtravd(2);
      u0[0] = u[0];
      u0[1] = u[1];
    }
    const bool stuck = newton_solve(u, ws);
    funcv(2, u, F, ws);
    if (stuck) *ws.messages << " convergency problems in newt\n";

    bool retry = false;
    bool totals = false;  // u holds the total mole fractions, not a solution
    for (int i = 1; i <= 2; ++i) {
      if (std::fabs(F[i - 1]) > kAcceptedResidual) {
        attempts += 1;
        kstart = 0;
        for (int j = 0; j < 2; ++j) u[j] = kRetryDamping * u0[j] / attempts;
        if (attempts <= 2) {
          retry = true;
          break;
        }
        u[0] = fv(5);
        u[1] = fv(6);
        totals = true;
        ws.diagnostics.residual_test_failed = true;
      }
      if (sc.rescaled == 1 && i == sc.index && !totals) u[i - 1] = sc(2) * u[i - 1];
      xmol[i - 1] = u[i - 1];
    }
    if (!retry) break;
  }
  ws.kemtravc(3) = fv(11);
  ws.kemtravc(4) = 1.0 - ws.kemtravc(3);
  return Outcome::solved;
}

// ---------------------------------------------------------------------------
// Second routes.  Each runs only after the first route ended on a result that
// is plainly wrong, and its result is kept only when it solves the saturation
// conditions; otherwise the records are put back as the first route left
// them, so that its result stands unchanged.

// What the call of the saturation entry lets its routes do, and what they ask of it.
struct Routes {
  std::ostringstream& held;  // the messages of the call so far (written out when the call ends)
  MessageFlags& written;     // what they say
  bool may_cut_short;        // the saturation-pressure Newton solve may end once its root is out of its reach
  bool redo = false;         // set when the call must be made again without cutting short

  // The messages of the call so far go.
  void drop_messages() {
    held.str(std::string());
    held.clear();
    written = MessageFlags{};
  }

  // A second route gave the result by `route`: what the first route's Newton
  // solve met becomes what the first route met, and its messages go.
  void second_route_gave_result(SaturationRoute route, SaturationDiagnostics& diag) {
    diag.first_newton_stalled = diag.newton_stalled;
    diag.first_newton_iteration_limit = diag.newton_iteration_limit;
    diag.first_residual_test_failed = diag.residual_test_failed;
    diag.newton_stalled = false;
    diag.newton_iteration_limit = false;
    diag.residual_test_failed = false;
    diag.route = route;
    drop_messages();
  }
};

// The records as they were before a trial, to be put back if the trial is
// discarded (the work counters keep counting).
class Snapshot {
 public:
  explicit Snapshot(const Workspace& ws) : saved_(ws) {}
  void restore(Workspace& ws) const {
    // The messages of the trial stay (they are held apart), and so does what they say.
    const WorkCounters counters = ws.counters;
    const MessageFlags written = ws.written;
    std::ostream* const messages = ws.messages;
    ws = saved_;
    ws.counters = counters;
    ws.written = written;
    ws.messages = messages;
  }

 private:
  Workspace saved_;
};

// The saturation conditions of a melt with dissolved mole fractions X1, X2,
// as the saturation-pressure setting writes them: excess terms over RT and
// the coefficient of ln(P/P0) in the CO2 term.
struct DissolvedTerms {
  double X1 = 0.0;
  double X2 = 0.0;
  double e1 = 0.0;  // funcvc(13) of the saturation-pressure setting
  double e2 = 0.0;  // funcvc(14)
  double E4 = 0.0;  // funcvc(4)
};

// Standard-state terms of H2O and CO2 over RT at pressure P.
void standard_terms_at(double P, double t, double& s1, double& s2, Workspace& ws) {
  s1 = pure_fluid_standard_term(P, t, kPureH2O, ws);
  s2 = pure_fluid_standard_term(P, t, kPureCO2, ws);
}

// Oversaturation of a melt of dissolved terms d at pressure P (standard-state
// terms s1, s2): ln(y1 + y2), where y1, y2 are the fluid mole fractions of H2O
// and CO2 that the dissolved contents hold in equilibrium, with the fugacity
// coefficients of a fluid of their own composition (a fixed point of the CO2
// mole fraction xf, started from xf and left in it).  It is positive below the
// saturation pressure (the contents need more than P: a fluid forms), negative
// above, and zero at it, where the two equations of the saturation-pressure
// setting hold with the fluid xf.  NaN when the fixed point fails.
//
// With `sign_only` the iteration may end as soon as the sign is plain: the
// value is then beyond kPlainSign while the fluid still moves by less than
// kPlainSignStep (its derivative in xf is of order 1).  The answer only
// decides whether a second route is tried, which then works with converged
// values.
double oversaturation(double P, double t, const DissolvedTerms& d, double s1, double s2, double& xf, Workspace& ws,
                      bool sign_only = false) {
  const double RT = ws.xgas(13) * t;
  const double W = pressure_term(P, ws.funcvc(19), d.X1, d.X2, d.E4, RT);
  const double a1 = h2o_fugacity_held(P, d.X1, d.X2, d.e1, W, s1);
  const double a2 = co2_fugacity_held(P, d.X2, d.e2, W, s2);
  // The fixed point lies between a fluid that gives back more CO2 than it
  // has and one that gives back less: those ends bound the iteration, which
  // halves the bracket when a step would leave it.
  double lo = 0.0, hi = 1.0;
  double G[2] = {0.0, 0.0};
  for (int i = 0; i < kFixedPointIterations; ++i) {
    fpt(P, t, xf, kMixture, G, ws.kemtravc.at(15), ws);
    const double y1 = a1 / ws.kemtravc(15);
    const double y2 = a2 / ws.kemtravc(16);
    const double next = y2 / (y1 + y2);
    if (!(next > 0.0 && next < 1.0)) return kNaN;
    if (std::fabs(next - xf) <= kFluidTolerance) {
      xf = next;
      return std::log(y1 + y2);
    }
    if (sign_only && std::fabs(next - xf) < kPlainSignStep && std::fabs(std::log(y1 + y2)) > kPlainSign) {
      xf = next;
      return std::log(y1 + y2);
    }
    if (next > xf) {
      lo = xf;
    } else {
      hi = xf;
    }
    xf = (next > lo && next < hi) ? next : 0.5 * (lo + hi);
  }
  return kNaN;
}

// Oversaturation at ln P = z (standard-state terms computed there), its
// fixed point started from xf and left in it.
double oversaturation_at(double z, double t, const DissolvedTerms& d, double& xf, Workspace& ws) {
  const double P = std::exp(z);
  double s1 = 0.0, s2 = 0.0;
  standard_terms_at(P, t, s1, s2, ws);
  return oversaturation(P, t, d, s1, s2, xf, ws);
}

// The lowest pressure at which the melt of dissolved terms d is saturated:
// oversaturation is bracketed in ln P from p_start, upward at steps of a
// factor 2 while it is positive (downward first at steps of a factor 10 while
// it is not), and its root found.  Each evaluation starts its fluid from that
// of the last pressure found oversaturated, so the search follows the fluid
// from low pressure.  Leaves the fluid's CO2 mole fraction at the root in xf.
// False when there is none between 1 and 1e12 Pa or an evaluation fails.
bool pressure_search(double p_start, double t, const DissolvedTerms& d, double& p, double& xf, Workspace& ws) {
  ws.counters.pressure_searches += 1;
  double xf_lo = xf;  // the fluid at the oversaturated end
  const auto g = [&](double z) {
    xf = xf_lo;
    return oversaturation_at(z, t, d, xf, ws);
  };
  double z = min_num(max_num(std::log(p_start), kLnPressureMin), kLnPressureMax);
  if (!std::isfinite(z)) return false;
  double gz = g(z);
  while (!(gz > 0.0)) {  // down to an oversaturated pressure
    if (!std::isfinite(gz) || z <= kLnPressureMin) return false;
    z = max_num(z - kLnStepDown, kLnPressureMin);
    gz = g(z);
  }
  double lo = z;
  xf_lo = xf;
  while (gz > 0.0) {  // up to the first pressure that is not
    if (z >= kLnPressureMax) return false;
    lo = z;
    xf_lo = xf;
    z = min_num(z + kLnStepUp, kLnPressureMax);
    gz = g(z);
    if (!std::isfinite(gz)) return false;
  }
  const double hi = z;
  RootFinderState search;
  double root = 0.0, groot = 0.0;
  if (find_root(g, lo, hi, kLnPressureTolerance, root, groot, search) != 2) return false;
  if (!std::isfinite(g(root))) return false;  // the fluid of the root itself
  p = std::exp(root);
  return true;
}

// Closed system at P, T with the standard-state terms in funcvc(9), (10): the
// dissolved mole fractions m of the melt in equilibrium with a fluid of CO2
// mole fraction xf (Newton's method, started from m and left in it), and how
// far the totals are from the line through m and the fluid (zero when the
// totals split into that melt and that fluid).  NaN when that solve fails.
// (The library's dissolved contents at a fluid, dissolved.hpp, solve the same
// conditions in the saturation-pressure setting with a solver of their own:
// the same contents, other roundings; see there.)
double mass_balance_gap(double P, double t, double xf, double* m, Workspace& ws) {
  FuncvcRecord& fv = ws.funcvc;
  double G[2] = {0.0, 0.0};
  fpt(P, t, xf, kMixture, G, ws.kemtravc.at(15), ws);
  const double RT = ws.xgas(13) * t;
  const double y[2] = {1.0 - xf, xf};
  const double a[2] = {closed_system_activity(y[0], ws.kemtravc(15), P, fv(9)),
                       closed_system_activity(y[1], ws.kemtravc(16), P, fv(10))};
  // Newton's method in ln m on the closed-system conditions as
  // ln m_i + e_i(m) = ln a_i, the Jacobian exact.
  const double E[2] = {fv(1), fv(2)};
  const double E18 = fv(18);
  for (int it = 0;; ++it) {
    if (it == kFixedPointIterations) return kNaN;
    const ClosedSystemExcess e = closed_system_excess(m[0], m[1], E[0], E[1], E18, RT);
    const double r = e.r;
    double R[2];
    double J[2][2];
    for (int i = 0; i < 2; ++i) {
      const double A = e.A[i];
      R[i] = std::log(m[i] / a[i]) + e.e[i];
      for (int k = 0; k < 2; ++k) {
        const double de = ((-E[k] * r - A) + 2.0 * r * E18) / RT;  // de_i/dm_k: dA_i/dm_k = -E_k, dr/dm_k = -1
        J[i][k] = (i == k ? 1.0 : 0.0) + de * m[k];
      }
    }
    const double det = J[0][0] * J[1][1] - J[0][1] * J[1][0];
    double dz[2] = {-(R[0] * J[1][1] - R[1] * J[0][1]) / det, -(J[0][0] * R[1] - J[1][0] * R[0]) / det};
    const double size = max_num(std::fabs(dz[0]), std::fabs(dz[1]));
    if (!std::isfinite(size)) return kNaN;
    if (size > 1.0) {
      dz[0] = dz[0] / size;
      dz[1] = dz[1] / size;
    }
    m[0] = m[0] * std::exp(dz[0]);
    m[1] = m[1] * std::exp(dz[1]);
    if (size <= kDissolvedTolerance) break;
  }
  const double X1 = fv(5);
  const double X2 = fv(6);
  return (X1 - m[0]) * (y[1] - m[1]) - (X2 - m[1]) * (y[0] - m[0]);
}

// Is a closed-system melt saturated at its pressure P: is the lowest
// saturation pressure of its totals (taken as dissolved) above P?  The same
// question as the saturation-pressure setting of the totals answers, asked
// at P (most melts that are not saturated end there), then at pressures
// rising by factors of 2 from kSaturationCheckFloor, as the pressure search
// follows the fluid: all must be oversaturated.  `oxides` holds the melt's
// mole fractions of the composition step.
//
// This is the decision inside the closed-system solve, and the only one in
// the model.  The library asks a related question after the solve, of its
// result (settle_no_fluid in api/calculations.cpp): whether the saturation
// pressure it reports for the totals, with a solution's status, is at or
// below P; it only relabels a state without fluid whose solve met Newton
// trouble.  The two are kept apart by design.  This one must be cheap and
// leave no trace: it runs on the records of the call in progress (the
// standard-state terms at P already in them), writes no message and no
// status, samples the pressures below P instead of solving for the root,
// and a wrong answer costs only a second route tried in vain (whose result
// is kept only when it solves the conditions) or not tried.  The library's
// must agree with what a saturation-pressure call of the same totals gives
// the user: its whole calculation, with the Newton solve, its second
// routes, the largest CO2 solubility and the checks of impossible values,
// and its statuses, none of which the model has.
bool lowest_saturation_pressure_above(double P, double t, const Composition& oxides, Workspace& ws) {
  FuncvcRecord& fv = ws.funcvc;
  ws.counters.saturation_checks += 1;
  // The closed system's records hold no CO2 sum without its pressure term: formed here.
  const double E3 = interaction_sums(oxides, ws).co2;
  const double RT = ws.xgas(13) * t;
  DissolvedTerms d;
  d.X1 = fv(5);
  d.X2 = fv(6);
  const ExcessTerms e = excess_terms(d.X1, d.X2, fv(1), E3, fv(18), RT);
  d.e1 = e.h2o;
  d.e2 = e.co2;
  d.E4 = fv(4);
  double xf = kStartFluidH2O;
  if (!(oversaturation(P, t, d, fv(9), fv(10), xf, ws, true) > 0.0)) return false;
  xf = kStartFluidH2O;
  const double top = std::log(P);
  for (double z = std::log(kSaturationCheckFloor); z < top; z += kLnStepUp) {
    if (!(oversaturation_at(z, t, d, xf, ws) > 0.0)) return false;
  }
  return true;
}

// The fluid of a saturated closed-system state at P: a bracketed search on
// the fluid's CO2 mole fraction for the melt and fluid the totals split into.
// Leaves the dissolved mole fractions in m; false when the search fails or
// the split needs a negative amount of fluid.
bool fluid_search(double P, double t, double* m, Workspace& ws) {
  FuncvcRecord& fv = ws.funcvc;
  ws.counters.fluid_searches += 1;
  m[0] = fv(5);
  m[1] = fv(6);
  bool failed = false;
  const auto h = [&](double xf) {
    const double gap = mass_balance_gap(P, t, xf, m, ws);
    if (!std::isfinite(gap)) failed = true;
    return failed ? 0.0 : gap;
  };
  RootFinderState search;
  double xf = 0.0, hx = 0.0;
  if (find_root(h, kFluidSearchEnd, 1.0 - kFluidSearchEnd, kFluidSearchTolerance, xf, hx, search) != 2) return false;
  h(xf);  // the melt of the root itself
  if (failed) return false;
  const double amount = ((fv(5) + fv(6)) - m[0] - m[1]) / ((1.0 - m[0]) - m[1]);
  return amount > 0.0;
}

// The lower root of a one-volatile saturation residual below its upper root
// z_upper (ln P): bracketed by steps that double downward from just below it,
// until the residual is negative.  Replaces p when found.
template <class Residual>
void lowest_root(Residual& residual, double z_upper, double& p, Workspace& ws) {
  ws.counters.lowest_root_searches += 1;
  double hi = z_upper - kBelowUpperRoot;
  if (!(residual(hi) > 0.0)) return;
  double step = kLowerRootStep;
  double lo = hi;
  for (;;) {
    if (lo <= kLnPressureMin) return;
    lo = max_num(hi - step, kLnPressureMin);
    const double f = residual(lo);
    if (f < 0.0) break;
    if (!(f > 0.0)) return;
    hi = lo;
    step = 2.0 * step;
  }
  RootFinderState search;
  double z = 0.0, fz = 0.0;
  if (find_root(residual, lo, hi, kLnPressureTolerance, z, fz, search) != 2) return;
  p = std::exp(z);
  ws.diagnostics.route = SaturationRoute::lowest_root;
}

// Saturation pressure of a melt that holds only one volatile: the pressure at
// which the melt is saturated with a fluid of that volatile alone, solved in
// ln P on a bracket that widens until it holds the root.  The root search has
// its own state, because every trial pressure runs a volume search of its own.
void one_volatile_pressure(double& p, double t, Workspace& ws) {
  FuncvcRecord& fv = ws.funcvc;
  const double X1 = ws.kemtravc(1);
  const double X2 = ws.kemtravc(2);
  const int v = (X2 == 0.0) ? kModeH2OOnly : kModeCO2Only;
  const double Xf = (v == kModeH2OOnly) ? 0.0 : 1.0;  // CO2 mole fraction of the fluid
  const double RT = ws.xgas(13) * t;

  const auto residual = [&](double lnP) {
    const double P = std::exp(lnP);
    fv(8 + v) = pure_fluid_standard_term(P, t, v, ws);
    const double phi = ws.kemtravc(14 + v);
    const double w = pressure_term(P, fv(19), X1, X2, fv(4), RT);
    if (v == kModeH2OOnly) return h2o_condition(phi, P, Xf, X1, X2, fv(13), w, fv(9));
    return co2_condition(phi, P, Xf, X2, fv(14), w, fv(10));
  };

  const double guess =
      (v == kModeH2OOnly) ? std::pow(fv(7) / kSqrtLawFactor, 1.0 / kSqrtLawExponent) : fv(8) / kCO2PerPascal;
  const double z0 = min_num(max_num(std::log(guess), kLnPressureMin), kLnPressureMax);
  RootFinderState search;
  double half_width = 0.25;
  for (;;) {
    const double lo = max_num(z0 - half_width, kLnPressureMin);
    const double hi = min_num(z0 + half_width, kLnPressureMax);
    double z = 0.0, fz = 0.0;
    if (find_root(residual, lo, hi, kLnPressureTolerance, z, fz, search) == 2) {
      p = std::exp(z);
      // The residual rises through the lower root and falls through the
      // upper one (the solubility falls again at a few GPa): a bracket
      // whose lower end has the higher value held the upper root.
      const bool upper = search.fa > 0.0 || (search.fa == 0.0 && search.fb < 0.0);
      if (upper) lowest_root(residual, z, p, ws);
      break;
    }
    if (lo <= kLnPressureMin && hi >= kLnPressureMax) {
      ws.written.not_bracketed = true;
      *ws.messages << " *** error from kemtrav2\n"
                   << " no saturation pressure between 1 and 1e12 Pa at T = " << number_text(t) << "\n"
                   << " the solution cannot be bracketed\n";
      p = kNaN;
      break;
    }
    half_width = 2.0 * half_width;
  }

  // Leave the fluid of the result in kemtravc and gasvol: the dissolved-H2O
  // volume from the pure-H2O call, the fluid volume from the last call.
  double G[2] = {0.0, 0.0};
  if (std::isfinite(p)) {
    fpt(p, t, 0.0, kPureH2O, G, ws.kemtravc.at(15), ws);
    if (v == kModeCO2Only) fpt(p, t, 1.0, kPureCO2, G, ws.kemtravc.at(15), ws);
  }
  ws.kemtravc(3) = (v == kModeH2OOnly) ? 1.0 : 0.0;
  ws.kemtravc(4) = 1.0 - ws.kemtravc(3);
}

// The result of a saturation-pressure solve put into the records as the
// Newton solve leaves it: the residuals evaluated at (fluid H2O mole fraction,
// scaled pressure) u.  False when they are not those of a solution.
bool solved_at(double* u, Workspace& ws) {
  double F[2] = {0.0, 0.0};
  funcv(2, u, F, ws);
  return largest_of(F[0], F[1]) <= kSolvedResidual;
}

// Saturation pressure: Newton solution for the fluid H2O mole fraction and
// the scaled pressure; when it fails, a bracketed search in ln P.  Returns
// false when there is nothing to solve (no dissolved volatile at all).
bool saturation_pressure(double& p, double t, const Composition& wt, Workspace& ws, Routes& routes) {
  FuncvcRecord& fv = ws.funcvc;
  if (wt[0] == 0.0 && wt[1] == 0.0) {
    *ws.messages << " no dissolved H2O or CO2: the saturation pressure is undefined\n";
    p = kNaN;
    ws.kemtravc(3) = 0.0;
    ws.kemtravc(4) = 0.0;
    return false;
  }
  if (wt[0] == 0.0 || wt[1] == 0.0) {
    one_volatile_pressure(p, t, ws);
    return true;
  }
  double u[2] = {kStartFluidH2O, kStartScaledPressure};
  double ps = std::pow(wt[0] / kSqrtLawFactor, 1.0 / kSqrtLawExponent);
  if (wt[0] < kWaterPoor && wt[1] / wt[0] >= kCO2Bearing) ps = kScaleEnlargement * ps;
  ws.scale(1) = ps;
  DissolvedTerms d;
  d.X1 = ws.kemtravc(1);
  d.X2 = ws.kemtravc(2);
  d.e1 = fv(13);
  d.e2 = fv(14);
  d.E4 = fv(4);
  const bool numbers = std::isfinite(t) && std::isfinite(ps) && std::isfinite(d.X1) && std::isfinite(d.X2) &&
                       std::isfinite(d.e1) && std::isfinite(d.e2) && std::isfinite(d.E4);

  // The Newton steps are capped just below the smallest starting unknown, so
  // the scaled pressure grows by less than that cap per iteration.  A solve
  // still running at kReachCheckIteration is asked once whether the melt is
  // still oversaturated at pressures up to the highest it could reach (at
  // steps of a factor 2); if so, the lowest saturation pressure is searched,
  // and if that lies beyond the reach, the solve cannot end at a root: it
  // ends there and the search gives the result.  Otherwise the check leaves
  // no trace.
  const double step_cap = solvers::kStepCapFactor * min_num(u[0], u[1]);
  bool cut_short = false;
  double beyond = 0.0;     // the saturation pressure beyond the reach
  double beyond_xf = 0.0;  // its fluid's CO2 mole fraction
  const auto beyond_reach = [&](int its, const double* x) {
    if (its != kReachCheckIteration || !routes.may_cut_short || !numbers) return false;
    const double here = ps * x[1];
    const double reach = ps * (x[1] + (solvers::kNewtonMaxIterations - its + 1) * step_cap * kReachMargin);
    if (!(here >= kPressureMin && reach <= kPressureMax && here < reach)) return false;
    const Snapshot before(ws);
    double xf = (x[0] > 0.0 && x[0] < 1.0) ? 1.0 - x[0] : kStartFluidH2O;
    bool oversaturated = true;
    for (double P = here;; P = min_num(2.0 * P, reach)) {
      double s1 = 0.0, s2 = 0.0;
      standard_terms_at(P, t, s1, s2, ws);
      if (!(oversaturation(P, t, d, s1, s2, xf, ws) > 0.0)) {
        oversaturated = false;
        break;
      }
      if (P >= reach) break;
    }
    double found = 0.0;
    cut_short = oversaturated && pressure_search(min_num(ps, here), t, d, found, xf, ws) && found > reach;
    before.restore(ws);
    if (cut_short) {
      ws.counters.newton_cut_short += 1;
      beyond = found;
      beyond_xf = xf;
    }
    return cut_short;
  };
  const bool stuck = newton_solve(u, ws, beyond_reach);
  const double r0 = ws.newtv.resid[0];
  const double r1 = ws.newtv.resid[1];
  const bool failed =
      cut_short || stuck || ws.diagnostics.newton_iteration_limit || !(largest_of(r0, r1) <= kSolvedResidual);

  if (failed && numbers) {
    // Second route: the lowest pressure at which the melt is oversaturated no
    // more, searched upward from where the Newton solve stopped.
    const Snapshot before(ws);
    const double stopped = ps * u[1];
    const double start = (stopped >= kPressureMin && stopped <= kPressureMax) ? min_num(ps, stopped) : ps;
    double xf = (u[0] > 0.0 && u[0] < 1.0) ? 1.0 - u[0] : kStartFluidH2O;
    double found = beyond;
    if (cut_short) xf = beyond_xf;
    if (cut_short || pressure_search(start, t, d, found, xf, ws)) {
      double v[2] = {1.0 - xf, found / ps};
      if (solved_at(v, ws)) {
        routes.second_route_gave_result(SaturationRoute::pressure_search, ws.diagnostics);
        if (cut_short) ws.diagnostics.first_newton_iteration_limit = true;
        ws.kemtravc(3) = v[0];
        ws.kemtravc(4) = 1.0 - v[0];
        p = ps * v[1];
        return true;
      }
    }
    before.restore(ws);
    if (cut_short) {
      // The solve must run to its end after all, as it did alone.
      routes.redo = true;
      return true;
    }
  }
  // A Newton solve that ended on a point that is no solution, without a
  // message of its own, and that no second route could replace.
  const bool unsolved = !(largest_of(r0, r1) <= kSolvedResidual) && std::isfinite(r0) && std::isfinite(r1);
  if (unsolved && !stuck && !ws.diagnostics.newton_iteration_limit) ws.diagnostics.residual_test_failed = true;

  // Equilibrium conditions that are not numbers (a temperature, a content or
  // an oxide that is not a finite number) end the solve at its starting
  // point, which is no saturation pressure: say so and return NaN.
  if (!std::isfinite(r0) || !std::isfinite(r1)) {
    ws.written.not_bracketed = true;
    *ws.messages << " *** error from kemtrav2\n"
                 << " the saturation conditions are not numbers at T = " << number_text(t) << "\n";
    p = kNaN;
    ws.kemtravc(3) = kNaN;
    ws.kemtravc(4) = kNaN;
    return true;
  }
  ws.kemtravc(3) = u[0];
  ws.kemtravc(4) = 1.0 - u[0];
  p = ps * u[1];
  return true;
}

void renormalise_oxides(Composition& wt) {
  double sum = 0.0;
  for (int k = 3; k <= 12; ++k) sum += wt[k - 1];
  for (int k = 3; k <= 12; ++k) wt[k - 1] = wt[k - 1] / sum;
}

}  // namespace

PressureOutOfRange::PressureOutOfRange(double p)
    : std::runtime_error("pressure " + number_text(p) + " Pa out of range"), p_(p) {}

std::string PressureOutOfRange::message() const {
  return " **error in calling kemtrav\n p = " + number_text(p_) + " out of range\n";
}

namespace {

// The dissolved weight fractions and the fluid of the melt mole fractions x
// (the oxides as the composition step left them, scaled here, in the copy,
// to the melt with its volatiles) into res.
void dissolved_results(Composition x, Results& res, Workspace& ws) {
  const DissolvedWeights dissolved = inverse_comp(x, ws.compc);
  res[0] = dissolved.h2o;
  res[1] = dissolved.co2;
  const double M1 = ws.compc(1);
  const double M2 = ws.compc(2);
  res[2] = M1 * ws.kemtravc(3) / (M1 * ws.kemtravc(3) + M2 * ws.kemtravc(4));
  res[3] = 1.0 - res[2];
}

// A closed-system result without fluid: the totals `wt` are the dissolved contents.
void no_fluid_result(const Composition& wt, Results& res, Workspace& ws) {
  res = {wt[0], wt[1], 0.0, 0.0};
  ws.kemtravc(3) = 0.0;
  ws.kemtravc(4) = 0.0;
}

// Fluid weight fraction of a closed-system result.
double fluid_fraction(const Composition& wt, const Results& res) {
  return (((wt[0] + wt[1]) - res[0]) - res[1]) / ((1.0 - res[0]) - res[1]);
}

// What the second route of a closed-system state decided.
enum class ClosedSystemRoute { kept, fluid, no_fluid };

// Second route of a closed-system state with two volatiles whose first solve
// ended without fluid, or with a vanishing fluid (its weight fraction
// first_fluid below kVanishingFluid).  When the totals `wt` are saturated at
// P, the fluid from a bracketed search on its composition; a first result
// whose fluid agrees with it (within kSameFluid) is kept as it was.  When
// they are not, a vanishing fluid is none.  `fluid`: the result is in xmol
// and the records; `no_fluid`: the records are as the first route left them.
ClosedSystemRoute closed_system_second_route(double p, double t, const Composition& wt, Composition& xmol,
                                             double first_fluid, Workspace& ws, Routes& routes) {
  FuncvcRecord& fv = ws.funcvc;
  const bool no_fluid = !(first_fluid >= kNoFluid);
  const Snapshot before(ws);
  const auto second_route_gives_result = [&] {
    routes.second_route_gave_result(SaturationRoute::fluid_search, ws.diagnostics);
    ws.diagnostics.first_no_fluid = no_fluid;
  };
  if (!lowest_saturation_pressure_above(p, t, xmol, ws)) {
    before.restore(ws);
    if (no_fluid) return ClosedSystemRoute::kept;
    // A vanishing fluid above the saturation pressure of the totals.
    second_route_gives_result();
    return ClosedSystemRoute::no_fluid;
  }
  double m[2] = {0.0, 0.0};
  if (fluid_search(p, t, m, ws)) {
    // The records as the first route leaves them: the pure fluids at P (the
    // dissolved-H2O volume among them), then the fluid of the solution.
    standard_state_terms(p, t, kModeBoth, ws);
    ws.scale.rescaled = 0;
    double F[2] = {0.0, 0.0};
    funcv(2, m, F, ws);
    if (largest_of(F[0], F[1]) <= kSolvedResidual) {
      ws.kemtravc(3) = fv(11);
      ws.kemtravc(4) = 1.0 - ws.kemtravc(3);
      Composition x = xmol;
      x[0] = m[0];
      x[1] = m[1];
      if (!no_fluid) {
        Results found{};
        dissolved_results(x, found, ws);
        const double fluid = fluid_fraction(wt, found);
        if (std::fabs(fluid - first_fluid) <= kSameFluid * fluid) {
          before.restore(ws);
          return ClosedSystemRoute::kept;
        }
      }
      second_route_gives_result();
      xmol = x;
      return ClosedSystemRoute::fluid;
    }
  }
  before.restore(ws);
  return ClosedSystemRoute::kept;
}

// Second route of a closed-system state whose first solve left out a
// volatile below the absent threshold and ended without fluid: with both
// volatiles of the totals `wt` (the composition as given), when they are
// saturated at P, the fluid from the bracketed search.  True when that gave
// the result, in wt, xmol and the records.
bool dropped_volatile_second_route(double p, double t, Composition& wt, Composition& xmol, Workspace& ws,
                                   Routes& routes) {
  const Snapshot before(ws);
  Composition both = wt;
  Composition x;
  composition_step(p, t, both, x, kModeBoth, ws);
  standard_state_terms(p, t, kModeBoth, ws);
  if (closed_system_second_route(p, t, both, x, 0.0, ws, routes) == ClosedSystemRoute::fluid) {
    ws.diagnostics.dropped_volatile = 0;
    wt = both;
    xmol = x;
    return true;
  }
  before.restore(ws);
  return false;
}

void solve(double& p, double t, Composition& wt, Results& res, int& kstart, int& mode, Workspace& ws, Routes& routes) {
  FuncvcRecord& fv = ws.funcvc;
  Composition given;  // for a second route after a volatile was left out (mode 3)
  if (mode == kModeBoth) given = wt;
  ws.volume_brackets_left = kVolumeBracketBudget;
  ws.diagnostics = SaturationDiagnostics{};
  // Set-up.
  fv(15) = p;
  fv(19) = kReferencePressure;
  prepare_parameters(ws);
  if (mode != kModeSaturationPressure && !(p >= kPressureMin && p <= kPressureMax)) throw PressureOutOfRange(p);
  fv.mode = mode;
  ws.scale.rescaled = 0;
  fv(16) = t;
  if (mode != kModeBoth) res = {0.0, 0.0, 0.0, 0.0};

  bool restarted = false;
  Composition xmol;
  for (;;) {  // composition step; the single-volatile restart comes back here
    composition_step(p, t, wt, xmol, mode, ws);
    if (mode == kModeSaturationPressure) {
      if (!saturation_pressure(p, t, wt, ws, routes)) {
        renormalise_oxides(wt);
        return;
      }
      if (routes.redo) return;
      break;
    }
    standard_state_terms(p, t, mode, ws);
    const Outcome outcome = single_volatile(p, t, wt, xmol, res, kstart, mode, ws);
    if (outcome == Outcome::bracket_failed) {
      ws.diagnostics.no_result = true;
      return;
    }
    if (outcome == Outcome::restart) {
      restarted = true;
      continue;
    }
    break;
  }

  // Results.
  dissolved_results(xmol, res, ws);
  if (mode == kModeBoth) {
    double F = fluid_fraction(wt, res);
    // A state without fluid, or with a vanishing fluid, may be one whose
    // solve ended on (or near) the totals as the dissolved contents while the
    // melt is saturated, or, with a vanishing fluid, while it is not.
    if (F < kVanishingFluid) {
      switch (closed_system_second_route(p, t, wt, xmol, F, ws, routes)) {
        case ClosedSystemRoute::fluid:
          dissolved_results(xmol, res, ws);
          F = fluid_fraction(wt, res);
          break;
        case ClosedSystemRoute::no_fluid: F = 0.0; break;
        case ClosedSystemRoute::kept: break;
      }
    }
    if (F < kNoFluid) no_fluid_result(wt, res, ws);
  } else if (restarted && fluid_fraction(wt, res) < kNoFluid) {
    // The volatile left out may be what saturates the melt.
    Composition both = given;
    if (dropped_volatile_second_route(p, t, both, xmol, ws, routes)) {
      wt = both;
      dissolved_results(xmol, res, ws);
      if (fluid_fraction(wt, res) < kNoFluid) no_fluid_result(wt, res, ws);
    }
  }
  if (restarted) mode = kModeBoth;
  renormalise_oxides(wt);
}

}  // namespace

void kemtrav2(double& p, double t, Composition& wt, Results& res, int& kstart, int& mode, Workspace& ws) {
  std::ostream* const out = ws.messages;
  if (mode == kModeH2OOnly || mode == kModeCO2Only) {
    // One volatile against its pure fluid: no second route, nothing to hold.
    ws.written = MessageFlags{};
    Routes routes{ws.held.stream, ws.written, false};
    solve(p, t, wt, res, kstart, mode, ws, routes);
    return;
  }
  // The messages of the call are held until it ends: a second route that
  // gives the result drops those of the first one.
  std::ostringstream& held = ws.held.stream;
  Routes routes{held, ws.written, true};
  routes.drop_messages();  // those the last call held
  struct PutBack {
    Workspace& ws;
    std::ostream* out;
    ~PutBack() { ws.messages = out; }
  } put_back{ws, out};
  ws.messages = &held;
  const double p_in = p;
  const Composition wt_in = wt;
  const Results res_in = res;
  const int kstart_in = kstart;
  const int mode_in = mode;
  const int xvm_in = ws.xvm;
  solve(p, t, wt, res, kstart, mode, ws, routes);
  if (routes.redo) {
    p = p_in;
    wt = wt_in;
    res = res_in;
    kstart = kstart_in;
    mode = mode_in;
    ws.xvm = xvm_in;
    routes.drop_messages();
    routes.may_cut_short = false;
    routes.redo = false;
    solve(p, t, wt, res, kstart, mode, ws, routes);
  }
  ws.messages = out;
  if (held.tellp() > 0) *out << held.str();
}

}  // namespace kemtrav::model
