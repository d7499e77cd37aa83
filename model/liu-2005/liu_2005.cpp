// The model of Liu et al. (2005) at the interface: units converted to the
// equations' (MPa, wt %, ppm), inputs checked, every solution checked by
// putting it back into the equations, and the calibration warnings.
#include "kemtrav/models/liu_2005.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "calibration.hpp"
#include "coefficients.hpp"
#include "equations.hpp"
#include "kemtrav/models/closed_system.hpp"
#include "saturation.hpp"

namespace kemtrav::models::liu2005 {

namespace {

// A saturation pressure must give back the dissolved contents to this
// relative misfit through the dissolved contents at its fluid.
constexpr double kRootCheckTolerance = 1e-8;
// Where the fluid is too nearly pure for that, the roundings of x either side
// of it within which the contents must be bracketed.
constexpr int kRoundingsOfX = 4;

const Liu2005 kModel;

std::string number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", v);
  return buffer;
}

// Why a melt is not acceptable, or an empty text.
std::string melt_problem(const MeltComposition& m) {
  const double oxides[] = {m.SiO2, m.TiO2, m.Al2O3, m.Fe2O3, m.FeO, m.MnO, m.MgO, m.CaO, m.Na2O, m.K2O, m.P2O5};
  for (double v : oxides)
    if (!(std::isfinite(v) && v >= 0.0)) return "melt oxides must be finite wt % >= 0";
  return {};
}

std::string temperature_problem(double T) {
  if (!(std::isfinite(T) && T > 0.0)) return "temperature must be a finite value above 0 K";
  return {};
}

// Whether the dissolved contents at (P, x) give back w (wt %) and c (ppm) of
// the volatiles present: each to kRootCheckTolerance, or else between its
// values at the fluid compositions a few roundings either side of x.  (Within
// about 1e-9 of a pure fluid, P and x cannot place the minor volatile any
// closer: one rounding of x or of P is a relative change of about
// 1e-16 / (1 - x) in its partial pressure.)
bool gives_back(double P, double x, double T, double w, double c) {
  const Dissolved d = dissolved_at(P, x, T);
  auto close = [](double v, double target) {
    return !(target > 0.0) || std::fabs(v - target) <= kRootCheckTolerance * target;
  };
  if (close(d.h2o_wt_percent, w) && close(d.co2_ppm, c)) return true;
  double x_below = x, x_above = x;
  for (int i = 0; i < kRoundingsOfX; ++i) {
    x_below = std::nextafter(x_below, 0.0);
    x_above = std::nextafter(x_above, 1.0);
  }
  const Dissolved below = dissolved_at(P, x_below, T);
  const Dissolved above = dissolved_at(P, x_above, T);
  auto between = [](double a, double b, double target) { return (a - target) * (b - target) <= 0.0; };
  return (close(d.h2o_wt_percent, w) || between(below.h2o_wt_percent, above.h2o_wt_percent, w)) &&
         (close(d.co2_ppm, c) || between(below.co2_ppm, above.co2_ppm, c));
}

}  // namespace

SaturationPressureResult Liu2005::saturation_pressure(const MeltComposition& melt, double T, double h2o,
                                                      double co2) const {
  if (std::string p = melt_problem(melt); !p.empty()) return refused<SaturationPressureResult>(p);
  if (std::string p = temperature_problem(T); !p.empty()) return refused<SaturationPressureResult>(p);
  if (!(std::isfinite(h2o) && std::isfinite(co2) && h2o >= 0.0 && co2 >= 0.0 && h2o + co2 < 1.0))
    return refused<SaturationPressureResult>("dissolved H2O and CO2 must be weight fractions >= 0 with a sum below 1");

  SaturationPressureResult r;
  add_temperature_warning(T, r.diagnostics.warnings);
  add_composition_warnings(melt, r.diagnostics.warnings);

  const double w = h2o * kWtPercentPerFraction;
  const double c = co2 * kPpmPerFraction;
  const Saturation s = solve_saturation(w, c, T);
  switch (s.status) {
    case SaturationStatus::ok: break;
    case SaturationStatus::no_volatiles:
      r.diagnostics.outcome = Outcome::undersaturated;
      r.diagnostics.detail = "the melt holds no H2O or CO2 to saturate";
      return r;
    case SaturationStatus::above_h2o_maximum:
      r.diagnostics.outcome = Outcome::no_root;
      r.diagnostics.detail = "H2O " + number(w) + " wt % above the maximum solubility " +
                             number(s.h2o_maximum_wt_percent) + " wt % of the H2O equation at " +
                             number(T - kZeroCelsiusK) + " °C";
      return r;
    case SaturationStatus::no_root:
      r.diagnostics.outcome = Outcome::no_root;
      r.diagnostics.detail = "no pressure saturates these contents in the H2O and CO2 equations";
      return r;
    case SaturationStatus::not_converged:
      r.diagnostics.outcome = Outcome::not_converged;
      r.diagnostics.detail = "the saturation pressure solve did not converge";
      return r;
  }

  // The solution must give back the contents of the volatiles it saturates.
  if (!(std::isfinite(s.pressure_MPa) && gives_back(s.pressure_MPa, s.h2o_mole_fraction, T, w, c))) {
    r.diagnostics.outcome = Outcome::not_converged;
    r.diagnostics.detail = "the saturation pressure found does not give back the dissolved contents";
    return r;
  }
  r.pressure_Pa = s.pressure_MPa * kPaPerMPa;
  r.fluid_h2o_mole_fraction = s.h2o_mole_fraction;
  add_pressure_warning(r.pressure_Pa, r.diagnostics.warnings);
  return r;
}

DissolvedResult Liu2005::dissolved_at_fluid(const MeltComposition& melt, double P, double T, double x) const {
  if (std::string p = melt_problem(melt); !p.empty()) return refused<DissolvedResult>(p);
  if (std::string p = temperature_problem(T); !p.empty()) return refused<DissolvedResult>(p);
  if (!(std::isfinite(P) && P >= 0.0)) return refused<DissolvedResult>("pressure must be a finite value >= 0 Pa");
  if (!(x >= 0.0 && x <= 1.0)) return refused<DissolvedResult>("fluid H2O mole fraction must lie in 0..1");

  DissolvedResult r;
  add_temperature_warning(T, r.diagnostics.warnings);
  add_pressure_warning(P, r.diagnostics.warnings);
  add_composition_warnings(melt, r.diagnostics.warnings);
  const Dissolved d = dissolved_at(P / kPaPerMPa, x, T);
  r.h2o_wt_fraction = d.h2o_wt_percent / kWtPercentPerFraction;
  r.co2_wt_fraction = d.co2_ppm / kPpmPerFraction;
  return r;
}

// The state's warnings are those of its own inputs (P, T, melt): every
// dissolved content it uses is evaluated at P, and the saturation pressure of
// the totals only decides whether a fluid forms at P (a state at 100 MPa
// whose totals would saturate at 600 MPa is inside the calibration; one at
// 600 MPa without fluid is not).
StateResult Liu2005::saturation_state(const MeltComposition& melt, double P, double T, double W, double C) const {
  if (std::string p = melt_problem(melt); !p.empty()) return refused<StateResult>(p);
  StateResult r = closed_system_state(*this, melt, P, T, W, C);
  if (r.diagnostics.outcome == Outcome::invalid_input) return r;
  r.diagnostics.warnings.clear();
  add_temperature_warning(T, r.diagnostics.warnings);
  add_pressure_warning(P, r.diagnostics.warnings);
  add_composition_warnings(melt, r.diagnostics.warnings);
  return r;
}

const SolubilityModel& model() { return kModel; }

}  // namespace kemtrav::models::liu2005
