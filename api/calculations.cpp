// Saturation states, saturation pressures and paths: the batch program's
// calculations, one record (or one path) at a time.

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "internal.hpp"
#include "kemtrav/calculations.hpp"
#include "kemtrav/engine/path.hpp"
#include "kemtrav/engine/run_state.hpp"
#include "kemtrav/engine/schedules.hpp"
#include "kemtrav/properties/step.hpp"
#include "kemtrav/model/number_text.hpp"
#include "kemtrav/model/saturation.hpp"

namespace kemtrav {
namespace {

using detail::CapturedWorkspace;

// What a calculation is: a saturation pressure (whose step keeps the
// dissolved contents as the model gave them), or a state of given totals.
enum class Run { saturation_pressure, state };

void set_up(CapturedWorkspace& cw, Run run) {
  model::set_saturation_pressure_run(cw.ws, run == Run::saturation_pressure);
}

// A record's starting state, as the batch program sets it.
properties::RunState record_state(const Melt& melt, double p, double t, double h2o, double co2) {
  properties::RunState st;
  st.p = p;
  st.t = t;
  st.wt = detail::model_composition(melt, h2o, co2);
  st.dp = properties::kPressureStepBase;
  st.kstart = 0;
  st.xcry = 0.0;
  st.mode = model::kModeBoth;
  return st;
}

// Relative margin by which a saturation pressure may exceed the pressure of
// a melt that is taken as undersaturated.
constexpr double kSaturationMargin = 1e-6;

// When its Newton solve fails, the closed-system calculation falls back on
// the totals as the dissolved contents: no fluid.  That is also the answer
// for an undersaturated melt, and the solve often fails on such a melt,
// whose conditions have no solution with a fluid.  The saturation pressure
// of the totals tells the two apart: a melt that is saturated only above
// the pressure of the step is undersaturated, whatever the solve met.
void settle_no_fluid(const Melt& melt, SaturationState& state) {
  const Status s = state.status;
  const bool newton_trouble = s == Status::newton_residual_test_failed || s == Status::singular_jacobian ||
                              s == Status::newton_iteration_limit || s == Status::newton_stalled;
  if (!newton_trouble || state.properties.fluid_weight_fraction != 0.0) return;
  const double h2o = state.h2o_total_wt_fraction;
  const double co2 = state.co2_total_wt_fraction;
  if (!(h2o >= 0.0 && co2 >= 0.0 && h2o + co2 < 1.0)) return;
  const SaturationPressure sat = saturation_pressure(melt, state.temperature_K, h2o, co2);
  const bool solved = sat.status == Status::ok || sat.status == Status::ok_after_fallback;
  const bool below = solved && sat.pressure_Pa <= state.pressure_Pa * (1.0 + kSaturationMargin);
  if (below || sat.status == Status::undersaturated) state.status = Status::undersaturated;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr Fluid kNoFluid{kNaN, kNaN, kNaN, kNaN};
constexpr MagmaProperties kNoProperties{kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};

// One step of a run: the model call, the corrections and the properties.
// A step the model gave no result (no bracket) shows none, as the batch
// program's row shows NaN after the totals: what the calculation carries on
// to the next step is no result of this one.
SaturationState step(const Melt& melt, const engine::Removal& removal, properties::RunState& st,
                     CapturedWorkspace& cw) {
  cw.ws.xvm = 0;
  if (!removal.is_closed() && st.nstep > 0) engine::remove_gas(removal, st);
  const bool solved = properties::call_model(false, st, cw.ws);
  const properties::StepNumbers n = properties::finish_step(st, cw.ws);
  SaturationState state = detail::state_of(st, n, cw.ws, cw.take());
  if (!solved) {
    state.h2o_dissolved_wt_fraction = kNaN;
    state.co2_dissolved_wt_fraction = kNaN;
    state.fluid = kNoFluid;
    state.properties = kNoProperties;
  }
  settle_no_fluid(melt, state);
  state.warnings = detail::condition_warnings(state.pressure_Pa, state.temperature_K, state.h2o_total_wt_fraction,
                                              state.co2_total_wt_fraction, "total");
  if (solved) detail::viscosity_warning(n, st.t, state.warnings, state.result_warnings);
  detail::settle_impossible(state);
  return state;
}

// The library's own model's side of a path: its workspace and the state it
// carries from one step to the next.  A decompression takes each step's
// pressure, a temperature path its temperature; the rest stays as the last
// step left it.
class OwnBackend final : public engine::PathBackend<SaturationState> {
 public:
  enum class Varies { pressure, temperature };
  OwnBackend(const Melt& melt, const engine::Removal& removal, const properties::RunState& start, Varies varies)
      : melt_(melt), removal_(removal), st_(start), varies_(varies) {
    set_up(cw_, Run::state);
  }

  SaturationState step(std::size_t, double pressure_Pa, double temperature_K) override {
    if (varies_ == Varies::pressure) {
      st_.p = pressure_Pa;
    } else {
      st_.t = temperature_K;
    }
    return kemtrav::step(melt_, removal_, st_, cw_);
  }

 private:
  const Melt& melt_;
  const engine::Removal& removal_;
  properties::RunState st_;
  const Varies varies_;
  CapturedWorkspace cw_;
};

}  // namespace

SaturationState saturation_state(const Melt& melt, double pressure_Pa, double temperature_K,
                                 double h2o_total_wt_fraction, double co2_total_wt_fraction) {
  detail::check_pressure(pressure_Pa);
  detail::check_temperature(temperature_K);
  detail::check_contents(h2o_total_wt_fraction, co2_total_wt_fraction, "total");
  CapturedWorkspace cw;
  set_up(cw, Run::state);
  properties::RunState st =
      record_state(melt, pressure_Pa, temperature_K, h2o_total_wt_fraction, co2_total_wt_fraction);
  return step(melt, engine::Removal::closed(), st, cw);
}

SaturationPressure saturation_pressure(const Melt& melt, double temperature_K, double h2o_dissolved_wt_fraction,
                                       double co2_dissolved_wt_fraction) {
  detail::check_temperature(temperature_K);
  detail::check_contents(h2o_dissolved_wt_fraction, co2_dissolved_wt_fraction, "dissolved");
  CapturedWorkspace cw;
  set_up(cw, Run::saturation_pressure);
  // The pressure of the record is replaced by the saturation pressure; none of
  // the calculation depends on it.
  properties::RunState st = record_state(melt, model::kReferencePressure, temperature_K, h2o_dissolved_wt_fraction,
                                         co2_dissolved_wt_fraction);
  cw.ws.xvm = 0;
  const bool solved = properties::call_model(true, st, cw.ws);
  const properties::StepNumbers n = properties::finish_step(st, cw.ws);
  std::string messages = cw.take();

  SaturationPressure r;
  r.pressure_Pa = st.p;
  r.temperature_K = st.t;
  r.h2o_dissolved_wt_fraction = n.res[0];
  r.co2_dissolved_wt_fraction = n.res[1];
  r.fluid = detail::fluid_of(n);
  r.properties = detail::properties_of(n);
  if (h2o_dissolved_wt_fraction == 0.0 && co2_dissolved_wt_fraction == 0.0) detail::no_fluid(r.fluid, r.properties);
  // No fluid composition: no dissolved volatile, saturated at no pressure.
  r.status = detail::status_of(cw.ws, detail::no_fluid_composition(n));
  if (!solved) {
    // No saturation pressure: no incipient fluid, and no melt at a pressure to have properties.
    r.pressure_Pa = kNaN;
    r.fluid = kNoFluid;
    r.properties = kNoProperties;
  }
  r.messages = std::move(messages);
  r.warnings = detail::condition_warnings(r.pressure_Pa, temperature_K, h2o_dissolved_wt_fraction,
                                          co2_dissolved_wt_fraction, "dissolved");
  if (solved) detail::viscosity_warning(n, st.t, r.warnings, r.result_warnings);
  detail::settle_impossible(r);
  return r;
}

std::vector<SaturationState> decompression_path(const Melt& melt, double temperature_K, double h2o_total_wt_fraction,
                                                double co2_total_wt_fraction, std::span<const double> pressures_Pa,
                                                double open_fraction) {
  return decompression_path(melt, temperature_K, h2o_total_wt_fraction, co2_total_wt_fraction, pressures_Pa,
                            open_fraction, std::stop_token{});
}

std::vector<SaturationState> decompression_path(const Melt& melt, double temperature_K, double h2o_total_wt_fraction,
                                                double co2_total_wt_fraction, std::span<const double> pressures_Pa,
                                                double open_fraction, std::stop_token stop) {
  detail::check_temperature(temperature_K);
  detail::check_contents(h2o_total_wt_fraction, co2_total_wt_fraction, "total");
  detail::check_open_fraction(open_fraction);
  for (const double p : pressures_Pa) detail::check_pressure(p);
  if (pressures_Pa.empty()) return {};
  const engine::Removal removal = engine::Removal::open_fraction(open_fraction);
  OwnBackend backend(melt, removal,
                     record_state(melt, pressures_Pa[0], temperature_K, h2o_total_wt_fraction, co2_total_wt_fraction),
                     OwnBackend::Varies::pressure);
  const std::vector<double> temperatures(pressures_Pa.size(), temperature_K);
  return engine::run_path<SaturationState>(backend, {pressures_Pa, temperatures}, stop);
}

std::vector<SaturationState> temperature_path(const Melt& melt, double pressure_Pa, double h2o_total_wt_fraction,
                                              double co2_total_wt_fraction, std::span<const double> temperatures_K,
                                              double open_fraction) {
  return temperature_path(melt, pressure_Pa, h2o_total_wt_fraction, co2_total_wt_fraction, temperatures_K,
                          open_fraction, std::stop_token{});
}

std::vector<SaturationState> temperature_path(const Melt& melt, double pressure_Pa, double h2o_total_wt_fraction,
                                              double co2_total_wt_fraction, std::span<const double> temperatures_K,
                                              double open_fraction, std::stop_token stop) {
  detail::check_pressure(pressure_Pa);
  detail::check_contents(h2o_total_wt_fraction, co2_total_wt_fraction, "total");
  detail::check_open_fraction(open_fraction);
  for (const double t : temperatures_K) detail::check_temperature(t);
  if (temperatures_K.empty()) return {};
  const engine::Removal removal = engine::Removal::open_fraction(open_fraction);
  OwnBackend backend(melt, removal,
                     record_state(melt, pressure_Pa, temperatures_K[0], h2o_total_wt_fraction, co2_total_wt_fraction),
                     OwnBackend::Varies::temperature);
  const std::vector<double> pressures(temperatures_K.size(), pressure_Pa);
  return engine::run_path<SaturationState>(backend, {pressures, temperatures_K}, stop);
}

std::vector<double> standard_decompression_pressures(double start_pressure_Pa) {
  detail::check_pressure(start_pressure_Pa);
  return engine::decompression_schedule(start_pressure_Pa);
}

std::vector<double> path_pressures(double start_pressure_Pa) {
  detail::check_pressure(start_pressure_Pa);
  return engine::path_pressures(start_pressure_Pa);
}

std::vector<SaturationState> decompression_path_from_saturation(const Melt& melt, double temperature_K,
                                                                double h2o_wt_fraction, double co2_wt_fraction,
                                                                double open_fraction, std::stop_token stop) {
  detail::check_open_fraction(open_fraction);
  const SaturationPressure sat = saturation_pressure(melt, temperature_K, h2o_wt_fraction, co2_wt_fraction);
  if (!sat.ok() || !std::isfinite(sat.pressure_Pa)) return {};
  const std::vector<double> pressures = path_pressures(sat.pressure_Pa);
  // At its saturation pressure the melt holds its contents and the incipient
  // fluid, no fluid mass yet; so nothing leaves before the next step, and the
  // steps below start from the contents as totals.
  SaturationState first;
  first.pressure_Pa = sat.pressure_Pa;
  first.temperature_K = temperature_K;
  first.h2o_total_wt_fraction = first.h2o_dissolved_wt_fraction = h2o_wt_fraction;
  first.co2_total_wt_fraction = first.co2_dissolved_wt_fraction = co2_wt_fraction;
  first.fluid = sat.fluid;
  first.properties = sat.properties;
  first.status = sat.status;
  first.messages = sat.messages;
  first.warnings = sat.warnings;
  std::vector<SaturationState> path{std::move(first)};
  if (stop.stop_requested()) return path;
  std::vector<SaturationState> below =
      decompression_path(melt, temperature_K, h2o_wt_fraction, co2_wt_fraction,
                         std::span<const double>(pressures).subspan(1), open_fraction, stop);
  for (SaturationState& s : below) path.push_back(std::move(s));
  return path;
}

std::vector<double> standard_temperatures(double start_K, double step_K, double final_K) {
  detail::check_temperature(start_K);
  if (!std::isfinite(step_K)) throw std::invalid_argument("temperature step must be a finite number of K");
  const auto rounded = [](double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", v);
    return std::string(text);
  };
  // As the batch program counts the rows of its temperature path before it starts.
  const double count = engine::temperature_schedule_length(start_K, step_K, final_K);
  if (count > kMaxScheduleTemperatures) {
    throw std::invalid_argument("temperature schedule from " + model::number_text(start_K) + " K in steps of " +
                                model::number_text(step_K) + " K to " + model::number_text(final_K) +
                                " K would hold about " + rounded(count) + " temperatures, more than " +
                                rounded(kMaxScheduleTemperatures));
  }
  return engine::temperature_schedule(start_K, step_K, final_K);
}

}  // namespace kemtrav
