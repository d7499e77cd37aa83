// One degassing step, in pieces a run or a path puts together: the model
// call (after the gas removal, kemtrav/engine/run_state.hpp), then the corrections of the model's results and the
// magma properties; and the pressure and temperature steps of the paths.
// The batch program and the library both calculate their steps with these.
#pragma once

#include <array>

#include "kemtrav/model/facade.hpp"
#include "kemtrav/model/saturation.hpp"

namespace kemtrav::properties {

// Pressure step base of the decompression path, Pa; below twice the base
// the steps are kSmallStepFactor times smaller, and once the pressure falls
// below kPressureFloorThreshold the path ends with a step to the atmosphere.
inline constexpr double kPressureStepBase = 1e6;
inline constexpr double kSmallStepFactor = 0.3f;        // small steps are 0.3f * dp * 0.5
inline constexpr double kPressureFloorThreshold = 1e6;  // Pa

// State of the run loop carried from step to step.
struct RunState {
  double p = 0.0;                 // pressure, Pa
  double t = 0.0;                 // temperature, K
  model::Composition wt{};        // composition passed to the model, weight fractions
  std::array<double, 2> wtot{};   // total H2O and CO2 of the step
  model::Results res{};           // model results, corrected
  double wg = 0.0;                // fluid weight fraction of the step
  int mode = model::kModeBoth;    // model mode
  int kstart = 0;                 // warm-start flag of the model
  int nrec = 0;                   // records read
  int nstep = 0;                  // model calls made in the run
  int nfloor = 0;                 // pressure floors applied
  double dp = kPressureStepBase;  // pressure step base, Pa
  double xcry = 0.0;              // crystal weight fraction
  double rhocry = 1.0;            // crystal density, kg/m3
};

// The totals of H2O and CO2 (weight fractions of what stays) after part of
// a step's fluid is removed: `dissolved` the weight fractions in the melt,
// `fluid` those in the fluid, `fluid_wt_fraction` the fluid's share of melt
// plus fluid.  Of the fluid, the fraction `fraction` leaves; a fluid share
// at or below 1e-16 counts as 1e-16.
std::array<double, 2> totals_after_fluid_removal(double fraction, double fluid_wt_fraction,
                                                 const std::array<double, 2>& dissolved,
                                                 const std::array<double, 2>& fluid);
// The same when `removed` (a fraction of melt plus fluid, at most the fluid's
// share) leaves as fluid: the accumulated-removal rule.
std::array<double, 2> totals_after_mass_removal(double removed, double fluid_wt_fraction,
                                                const std::array<double, 2>& dissolved,
                                                const std::array<double, 2>& fluid);

// The model call of a step (the totals in st.wt, after any gas removal).
// Returns false when the model gave no result: no bracket for the dissolved
// contents (the model then leaves the previous calculation's results in
// place, and they stay there for the next one), or no saturation pressure
// where a melt with dissolved volatiles must have one.
bool call_model(bool saturation_pressure_run, RunState& st, model::Workspace& ws);

// The numbers of one calculation after the corrections of the model's
// results: what the row shows, in internal units.
struct StepNumbers {
  model::Results res{};      // corrected res(1..4): dissolved H2O, CO2 (of the melt), fluid H2O, CO2 (of the fluid)
  double fluid_h2o_x = 0.0;  // kemtravc(3): H2O mole fraction of the fluid (0 when no fluid)
  double fluid_co2_x = 0.0;  // kemtravc(4): CO2 mole fraction of the fluid (0 when no fluid)
  double wg = 0.0;           // fluid weight fraction of melt plus fluid
  double vgas = 0.0;         // fluid volume fraction of melt plus fluid
  double rhomelt = 0.0;      // density of the volatile-bearing melt, kg/m3
  double rhogas = 0.0;       // density of the fluid, kg/m3 (1.0 when there is no fluid)
  double rhomix = 0.0;       // density of melt plus fluid, kg/m3
  double etamelt = 0.0;      // melt viscosity, Pa s (NaN where its law gives none)
  double viscosity_c = 0.0;  // C of the melt-viscosity law, K: no viscosity at or below it
  double etacry = 0.0;       // viscosity of melt with crystals, Pa s
  double etamag = 0.0;       // viscosity of magma with crystals and bubbles, Pa s
};

// The corrections of the model's results and the magma properties; st.res
// and st.wg take the corrected results.
StepNumbers finish_step(RunState& st, const model::Workspace& ws);

// Next pressure of a decompression path; false when the path has ended.
bool pressure_step(RunState& st);

// Next temperature t of a temperature path in steps of step_K to final_K;
// false when the path has ended.
bool next_temperature(double step_K, double final_K, double& t);
// The number of temperatures of the path from start_K as next_temperature
// runs it, or about that where they are too many to count one by one.
double temperature_count(double start_K, double step_K, double final_K);

// Fraction of the current magma mass to remove before the next step under the
// accumulated-removal rule, after `removals_before` removals: `per_step` of
// the initial mass each, from step change_steps[j] on multiplied by
// factors[j] (`changes` of them), referred to the mass that is left.
double accumulated_removal(double per_step, int removals_before, int changes, const int* change_steps,
                           const double* factors);

}  // namespace kemtrav::properties
