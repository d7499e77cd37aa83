#include "kemtrav/model/saturation.hpp"

#include <cmath>
#include <limits>
#include <ostream>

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

// Volatile–oxide table V(r, v) and oxide–oxide matrix W(i, j) in modpar.
double V(const Workspace& ws, int r, int v) { return ws.modpar(144 + r + 20 * (v - 1)); }
double W(const Workspace& ws, int i, int j) { return ws.modpar((i - 1) + 12 * (j - 1) + 1); }

// Per-call preparation of the parameters.
void prepare_parameters(Workspace& ws) {
  for (int i = 3; i <= 12; ++i) {
    for (int j = i + 1; j <= 12; ++j) {
      ws.modpar((j - 1) + 12 * (i - 1) + 1) = wo83(j, i);
      ws.modpar((i - 1) + 12 * (j - 1) + 1) = ws.modpar((j - 1) + 12 * (i - 1) + 1);
    }
  }
  for (int i = 1; i <= kComponents; ++i) ws.compc(12 + i) = f1[i - 1];
  ws.xgas(13) = kGasConstant;
  ws.xgas.co2_integral_form = 2;
  ws.funcvc(19) = kReferencePressure;
}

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
  const double L = std::log(p / kReferencePressure);
  fv(1) = 0.0;
  fv(2) = 0.0;
  fv(3) = 0.0;
  fv(4) = 0.0;
  fv(18) = 0.0;
  for (int k = 3; k <= 12; ++k) {
    const double x = xmol[k - 1];
    fv(1) += V(ws, k - 2, 1) * x;
    fv(2) += (V(ws, k - 2, 2) + V(ws, k + 8, 2) * L) * x;
    if (mode == kModeSaturationPressure) fv(3) += V(ws, k - 2, 2) * x;
    fv(4) += V(ws, k + 8, 2) * x;
    for (int j = k + 1; j <= 12; ++j) fv(18) += x * xmol[j - 1] * W(ws, k, j);
  }
  const double RT = ws.xgas(13) * t;
  fv(13) = (fv(1) - fv(18)) / RT;
  fv(14) = (fv(2) - fv(18)) / RT;
  if (mode == kModeSaturationPressure) {
    const double m = (1.0 - X1) - X2;
    fv(13) = m * (((1.0 - X1) * fv(1) - X2 * fv(3)) - m * fv(18)) / RT;
    fv(14) = m * (((1.0 - X2) * fv(3) - X1 * fv(1)) - m * fv(18)) / RT;
  }
}

// Standard-state terms of the volatiles the mode involves, and the fugacity
// coefficients of their pure fluids in kemtravc(15), kemtravc(16).
void standard_state_terms(double p, double t, int mode, Workspace& ws) {
  const double RT = ws.xgas(13) * t;
  double G[2] = {0.0, 0.0};
  const int first = (mode == kModeBoth) ? 1 : mode;
  const int last = (mode == kModeBoth) ? 2 : mode;
  for (int v = first; v <= last; ++v) {
    fpt(p, t, 0.0, v, G, ws.kemtravc.at(15), ws);
    ws.funcvc(8 + v) = G[v - 1] / RT + ws.modpar(184 + v);
  }
}

void write_bracket_failure(double p, double t, Workspace& ws) {
  *ws.messages << " *** error from kemtrav2\n"
               << " at P = " << number_text(p) << "  and T = " << number_text(t) << "\n"
               << " the solution cannot be bracketed\n";
}

enum class Outcome { solved, bracket_failed, restart };

Outcome two_volatiles(Composition& wt, Composition& xmol, int& kstart, int& mode, Workspace& ws);

// Single volatile against a fluid of that volatile alone (modes 1, 2), or the
// H2O-alone first stage of mode 3.
Outcome single_volatile(double p, double t, Composition& wt, Composition& xmol, Results& res, int& kstart,
                        int& mode, Workspace& ws) {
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
  const auto f = [&](double x) { return std::log(p * phi / x) - excess * ((1.0 - x) * (1.0 - x)) - standard; };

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
  Residuals residuals{ws};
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
    bool stuck = false;
    ws.newtv.its = 0;  // the solver counts from 1; 0 tells a solve that ends at its start
    solvers::newt(residuals, ws.newtv, u, 2, stuck, *ws.messages);
    ws.diagnostics.newton_stalled = stuck;
    ws.diagnostics.newton_iteration_limit = ws.newtv.its > solvers::kNewtonMaxIterations;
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
    double G[2] = {0.0, 0.0};
    fpt(P, t, Xf, v, G, ws.kemtravc.at(15), ws);
    fv(8 + v) = G[v - 1] / RT + ws.modpar(184 + v);
    const double phi = ws.kemtravc(14 + v);
    const double W = std::log(P / fv(19)) * ((1.0 - X1) - X2) * fv(4) / RT;
    if (v == kModeH2OOnly) return std::log(phi * P * (1.0 - Xf) / X1) - (fv(13) - X2 * W) - fv(9);
    return std::log(phi * P * Xf / X2) - (fv(14) + (1.0 - X2) * W) - fv(10);
  };

  const double guess = (v == kModeH2OOnly) ? std::pow(fv(7) / kSqrtLawFactor, 1.0 / kSqrtLawExponent)
                                           : fv(8) / kCO2PerPascal;
  const double z0 = min_num(max_num(std::log(guess), kLnPressureMin), kLnPressureMax);
  RootFinderState search;
  double half_width = 0.25;
  for (;;) {
    const double lo = max_num(z0 - half_width, kLnPressureMin);
    const double hi = min_num(z0 + half_width, kLnPressureMax);
    double z = 0.0, fz = 0.0;
    if (find_root(residual, lo, hi, kLnPressureTolerance, z, fz, search) == 2) {
      p = std::exp(z);
      break;
    }
    if (lo <= kLnPressureMin && hi >= kLnPressureMax) {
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

// Saturation pressure: Newton solution for the fluid H2O mole fraction and
// the scaled pressure.  Returns false when there is nothing to solve (no
// dissolved volatile at all).
bool saturation_pressure(double& p, double t, const Composition& wt, Workspace& ws) {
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
  Residuals residuals{ws};
  bool stuck = false;
  ws.newtv.its = 0;  // the solver counts from 1; 0 tells a solve that ends at its start
  solvers::newt(residuals, ws.newtv, u, 2, stuck, *ws.messages);
  ws.diagnostics.newton_stalled = stuck;
  ws.diagnostics.newton_iteration_limit = ws.newtv.its > solvers::kNewtonMaxIterations;
  // Equilibrium conditions that are not numbers (a temperature, a content or
  // an oxide that is not a finite number) end the solve at its starting
  // point, which is no saturation pressure: say so and return NaN.
  if (!std::isfinite(ws.newtv.resid[0]) || !std::isfinite(ws.newtv.resid[1])) {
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

void kemtrav2(double& p, double t, Composition& wt, Results& res, int& kstart, int& mode, Workspace& ws) {
  FuncvcRecord& fv = ws.funcvc;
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
      if (!saturation_pressure(p, t, wt, ws)) {
        renormalise_oxides(wt);
        return;
      }
      break;
    }
    standard_state_terms(p, t, mode, ws);
    const Outcome outcome = single_volatile(p, t, wt, xmol, res, kstart, mode, ws);
    if (outcome == Outcome::bracket_failed) return;
    if (outcome == Outcome::restart) {
      restarted = true;
      continue;
    }
    break;
  }

  // Results.
  const DissolvedWeights dissolved = inverse_comp(xmol, ws.compc);
  res[0] = dissolved.h2o;
  res[1] = dissolved.co2;
  const double M1 = ws.compc(1);
  const double M2 = ws.compc(2);
  res[2] = M1 * ws.kemtravc(3) / (M1 * ws.kemtravc(3) + M2 * ws.kemtravc(4));
  res[3] = 1.0 - res[2];
  if (mode == kModeBoth) {
    const double F = (((wt[0] + wt[1]) - res[0]) - res[1]) / ((1.0 - res[0]) - res[1]);
    if (F < kNoFluid) {
      res = {wt[0], wt[1], 0.0, 0.0};
      ws.kemtravc(3) = 0.0;
      ws.kemtravc(4) = 0.0;
    }
  }
  if (restarted) mode = kModeBoth;
  renormalise_oxides(wt);
}

}  // namespace kemtrav::model
