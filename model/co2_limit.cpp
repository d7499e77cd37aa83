#include "kemtrav/model/co2_limit.hpp"

#include <cmath>
#include <sstream>

#include "kemtrav/model/dissolved.hpp"
#include "kemtrav/model/records.hpp"
#include "kemtrav/model/saturation.hpp"
#include "kemtrav/solvers/brent.hpp"
#include "kemtrav/solvers/golden_section.hpp"

namespace kemtrav::model {
namespace {

// Pressures of the scan per factor 10, and the steps of the golden-section
// search in ln P.
constexpr int kPointsPerDecade = 12;
// The ends of the fluid's CO2 mole fraction searched: kFluidEnd .. 1 - kFluidEnd.
constexpr double kFluidEnd = 1e-9;
constexpr int kPressureSteps = 40;

// The single-volatile solubility at P, T as a mole fraction (NaN where there is none).
double pure_mole_fraction(const Composition& oxides, double P, double T, int mode, Workspace& ws) {
  Composition wt = oxides;
  Results res{};
  int kstart = 0;
  int m = mode;
  double p = P;
  kemtrav2(p, T, wt, res, kstart, m, ws);
  if (ws.diagnostics.no_result || ws.xvm != 0) return std::nan("");
  Composition w = oxides;
  w[mode - 1] = res[mode - 1];
  return mole_fractions(w, ws)[mode - 1];
}

struct Point {
  bool found = false;
  double co2 = 0.0;  // dissolved CO2, weight fraction
  double xf = 0.0;   // CO2 mole fraction of the fluid
};

// The melt at P saturated with the fluid whose H2O it holds as h2o: the
// dissolved H2O falls from the pure-H2O solubility to 0 as the fluid's CO2
// rises from 0 to 1, and the fluid is found between the two (Brent's method).
Point at_pressure(const Composition& oxides, double h2o, double P, double T, Workspace& ws) {
  Point pt;
  const double x1 = pure_mole_fraction(oxides, P, T, kModeH2OOnly, ws);
  const double x2 = pure_mole_fraction(oxides, P, T, kModeCO2Only, ws);
  if (!(x1 > 0.0 && x2 > 0.0)) return pt;
  bool failed = false;
  double co2 = 0.0;
  const auto excess_h2o = [&](double xf) {
    if (failed) return 0.0;
    ws.xvm = 0;
    const DissolvedSolution s = dissolved_at_fluid(oxides, P, T, xf, (1.0 - xf) * x1, xf * x2, ws);
    if (!s.converged || s.volume_search_failed) {
      failed = true;
      return 0.0;  // ends the search: no fluid found at this pressure
    }
    co2 = s.co2_wt_fraction;
    return s.h2o_wt_fraction - h2o;
  };
  const solvers::BrentResult r = solvers::brent(excess_h2o, kFluidEnd, 1.0 - kFluidEnd);
  // No sign change: the pure-H2O end holds less H2O than given (the melt is saturated only above P).
  if (failed || !r.converged()) return pt;
  // The last evaluation was at the root.
  excess_h2o(r.root);
  if (failed) return pt;
  pt.found = true;
  pt.co2 = co2;
  pt.xf = r.root;
  return pt;
}

}  // namespace

Co2Limit largest_co2_solubility(const Composition& wt, double T) {
  Workspace ws;
  std::ostringstream discarded;
  ws.messages = &discarded;
  Composition oxides = wt;
  const double h2o = wt[0];
  oxides[0] = 0.0;
  oxides[1] = 0.0;
  Co2Limit limit;
  const auto take = [&](double lnP) {
    const double P = std::exp(lnP);
    const Point pt = at_pressure(oxides, h2o, P, T, ws);
    if (pt.found && pt.co2 > limit.co2_wt_fraction) {
      limit.found = true;
      limit.co2_wt_fraction = pt.co2;
      limit.pressure_Pa = P;
      limit.fluid_co2_fraction = pt.xf;
    }
    return pt.found ? pt.co2 : -1.0;
  };
  // A scan over ln P, then a golden-section search around its largest point.
  const double lo = std::log(kCo2LimitLowestPressure);
  const double hi = std::log(kCo2LimitHighestPressure);
  const double step = std::log(10.0) / kPointsPerDecade;
  const int n = static_cast<int>(std::round((hi - lo) / step));
  int best = -1;
  double best_co2 = -1.0;
  for (int i = 0; i <= n; ++i) {
    const double c = take(lo + i * step);
    if (c > best_co2) {
      best_co2 = c;
      best = i;
    }
  }
  if (best < 0) return limit;
  const double a = lo + (best > 0 ? best - 1 : 0) * step;
  const double b = lo + (best < n ? best + 1 : n) * step;
  solvers::GoldenSection search = solvers::golden_section_start(take, a, b);
  for (int k = 0; k < kPressureSteps; ++k) solvers::golden_section_step(search, take);
  return limit;
}

}  // namespace kemtrav::model
