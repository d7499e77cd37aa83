// Dissolved contents of a melt saturated with a fluid of given composition:
// the model's solve (model/dissolved.hpp) started from the single-volatile
// solutions, each result checked with the saturation pressure of its
// dissolved contents.

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "internal.hpp"
#include "kemtrav/calculations.hpp"
#include "kemtrav/model/dissolved.hpp"
#include "kemtrav/model/saturation.hpp"

namespace kemtrav {
namespace {

using detail::CapturedWorkspace;
using model::Composition;

// Marks values that were not found, so that they cannot be mistaken for a content of zero.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The dissolved content of one volatile alone: the saturation entry for that
// volatile at P, T.
struct PureSolution {
  double dissolved_wt = kNaN;  // weight fraction of the melt
  double mole_fraction = kNaN;
  bool solved = false;  // false: no root was found
  Status status = Status::ok;
  std::string messages;
};

// Runs the saturation entry for the volatile chosen by `mode` on the melt's oxides with no
// volatiles, then converts the dissolved weight fraction to the mole fraction that mixed() starts
// from.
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
  // Only a missing bracket means there is no root; other trouble stays in the status while the
  // numbers are still used. An unsolved result keeps its NaN values.
  s.solved = !cw.ws.written.not_bracketed;
  if (!s.solved) return s;
  // Relies on the H2O-only mode being 1 and the CO2-only mode 2, so that mode - 1 picks that
  // volatile's slot in the results and in the composition.
  s.dissolved_wt = res[mode - 1];
  const Composition x =
      model::mole_fractions(detail::model_composition(melt, mode == model::kModeH2OOnly ? s.dissolved_wt : 0.0,
                                                      mode == model::kModeCO2Only ? s.dissolved_wt : 0.0),
                            cw.ws);
  s.mole_fraction = x[mode - 1];
  return s;
}

struct EndMembers {
  PureSolution h2o;
  PureSolution co2;
};

// Neither solution depends on the fluid composition, so one pair serves a whole isobar.
EndMembers end_members(const Melt& melt, double P, double T) {
  return {pure_solution(melt, P, T, model::kModeH2OOnly), pure_solution(melt, P, T, model::kModeCO2Only)};
}

// Checks a result with the saturation pressure of its dissolved contents.
void check(const Melt& melt, DissolvedAtFluid& r) {
  const double h2o = r.h2o_dissolved_wt_fraction;
  const double co2 = r.co2_dissolved_wt_fraction;
  // NaN contents fail these comparisons and end here too, before saturation_pressure could throw
  // on them. The check fields then keep their NaN.
  if (!(h2o >= 0.0 && co2 >= 0.0 && h2o + co2 < 1.0)) {  // not contents of a melt: nothing to check
    r.status = detail::worse(r.status, Status::newton_residual_test_failed);
    return;
  }
  const SaturationPressure back =
      saturation_pressure(melt, r.temperature_K, r.h2o_dissolved_wt_fraction, r.co2_dissolved_wt_fraction);
  r.check_pressure_Pa = back.pressure_Pa;
  r.check_fluid_h2o_mole_fraction = back.fluid.h2o_mole_fraction;
  r.messages += back.messages;
  // A saturation pressure from the second route is a solution like any other.
  if (back.status != Status::ok && back.status != Status::ok_after_fallback) {
    // The pressure and fluid found are already stored for the caller, but after a failed solve
    // they are not compared.
    r.status = detail::worse(r.status, back.status);
    return;
  }
  // Relative for pressure: at 1e8 Pa a difference of 100 Pa passes. The fluid tolerance is
  // absolute, so 0.5 may come back as 0.5000005.
  const bool pressure_back = std::fabs(back.pressure_Pa - r.pressure_Pa) <= kCheckPressureTolerance * r.pressure_Pa;
  const bool fluid_back = std::fabs(back.fluid.h2o_mole_fraction - r.fluid.h2o_mole_fraction) <= kCheckFluidTolerance;
  // The negation also catches a NaN from the check, which makes a comparison false.
  if (!(pressure_back && fluid_back)) r.status = detail::worse(r.status, Status::newton_residual_test_failed);
}

// The check fields start as NaN, so a result that never reaches check() does not look checked.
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
  // Both contents become NaN, also that of the absent volatile set to 0 above, and the check is
  // skipped for want of contents.
  if (!s.solved) {
    r.h2o_dissolved_wt_fraction = kNaN;
    r.co2_dissolved_wt_fraction = kNaN;
    return r;
  }
  check(melt, r);
  return r;
}

// A fluid of both volatiles, solved from the end members (each volatile's
// solubility times its fraction in the fluid).
DissolvedAtFluid mixed(const Melt& melt, double P, double T, double xh, const EndMembers& ends) {
  DissolvedAtFluid r = start_result(P, T, xh);
  // The start needs both solubilities, so one failed end member is enough to give up. The end
  // members' messages are passed on only in this case.
  if (!ends.h2o.solved || !ends.co2.solved) {  // no starting values
    r.status = detail::worse(ends.h2o.status, ends.co2.status);
    r.messages = ends.h2o.messages + ends.co2.messages;
    r.h2o_dissolved_wt_fraction = kNaN;
    r.co2_dissolved_wt_fraction = kNaN;
    return r;
  }
  CapturedWorkspace cw;
  const double Xf = 1.0 - xh;
  // The start takes each solubility in proportion to the fluid: with xh = 0.25 and pure
  // solubilities of 0.1 and 0.004 in mole fraction, it is 0.025 H2O and 0.003 CO2.
  const model::DissolvedSolution s =
      model::dissolved_at_fluid(detail::model_composition(melt, 0.0, 0.0), P, T, Xf, xh * ends.h2o.mole_fraction,
                                Xf * ends.co2.mole_fraction, cw.ws);
  r.messages = cw.take();
  r.status = detail::status_of(s);
  r.h2o_dissolved_mole_fraction = s.h2o_mole_fraction;
  r.co2_dissolved_mole_fraction = s.co2_mole_fraction;
  r.h2o_dissolved_wt_fraction = s.h2o_wt_fraction;
  r.co2_dissolved_wt_fraction = s.co2_wt_fraction;
  // Must come after the contents and the status are set: it reads the contents and can only keep
  // the status or replace it by a graver one.
  check(melt, r);
  return r;
}

// Exact comparisons are meant: only a fluid of exactly 1 or 0 takes the single-volatile solution,
// and one merely close to an end goes through the mixed solve.
DissolvedAtFluid at_fluid(const Melt& melt, double P, double T, double xh, const EndMembers& ends) {
  if (xh == 1.0) return end_member(melt, P, T, ends.h2o, true);
  if (xh == 0.0) return end_member(melt, P, T, ends.co2, false);
  return mixed(melt, P, T, xh, ends);
}

// The warnings of the conditions (the dissolved contents follow from them).
DissolvedAtFluid with_warnings(DissolvedAtFluid r) {
  // Zero contents draw no warning, so only temperature and pressure are judged here.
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

// Gives the same result as dissolved_at_fluid with a fraction of 1, but solves for H2O alone. The
// 1.0 passed to the check is that fraction.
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
  // The 0.5 is just a valid fraction, as the curve makes its own; pressure and temperature are
  // what is checked.
  check_point(pressure_Pa, temperature_K, 0.5);
  // Fewer than two points could not hold both ends of the curve.
  if (points < 2) throw std::invalid_argument("an isobar needs at least 2 points, not " + std::to_string(points));
  // Solved once before the threads start and only read by them, which spares two solves per point.
  const EndMembers ends = end_members(melt, pressure_Pa, temperature_K);
  std::vector<DissolvedAtFluid> out(static_cast<std::size_t>(points));
  const int last = points - 1;
  detail::for_each_index(out.size(), threads, [&](std::size_t i) {
    const int k = static_cast<int>(i);
    // From pure H2O to pure CO2; the ends exactly 1 and 0.
    const double xh = k == last ? 0.0 : 1.0 - static_cast<double>(k) / static_cast<double>(last);
    // Each index writes its own element of a vector already at full size, so the threads need no
    // lock.
    out[i] = with_warnings(at_fluid(melt, pressure_Pa, temperature_K, xh, ends));
  });
  return out;
}

std::vector<DissolvedAtFluid> isopleth(const Melt& melt, double fluid_h2o_mole_fraction, double temperature_K,
                                       std::span<const double> pressures_Pa, int threads) {
  // Every pressure is checked before the first solve, so a bad one late in the list throws before
  // any work is done.
  for (const double p : pressures_Pa) check_point(p, temperature_K, fluid_h2o_mole_fraction);
  std::vector<DissolvedAtFluid> out(pressures_Pa.size());
  detail::for_each_index(out.size(), threads, [&](std::size_t i) {
    // Solubility changes with pressure, so unlike on an isobar each point solves its own end
    // members.
    out[i] = dissolved_at_fluid(melt, pressures_Pa[i], temperature_K, fluid_h2o_mole_fraction);
  });
  return out;
}

}  // namespace kemtrav
