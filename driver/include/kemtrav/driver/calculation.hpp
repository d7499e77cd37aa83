// One calculation of a run, in pieces the run loops put together: gas
// removal and the model call, then the corrections, the magma properties and
// the row; and the pressure and temperature steps of the paths.
#pragma once

#include <array>
#include <string>

#include "kemtrav/driver/run.hpp"
#include "kemtrav/model/saturation.hpp"

namespace kemtrav::driver {

// Pressure step base of the decompression path, Pa.
inline constexpr double kPressureStepBase = 1e6;

// State of the run loop carried from step to step.
struct RunState {
  double p = 0.0;                    // pressure, Pa
  double t = 0.0;                    // temperature, K
  model::Composition wt{};           // composition passed to the model, weight fractions
  std::array<double, 2> wtot{};      // total H2O and CO2 of the step
  model::Results res{};              // model results, corrected
  double wg = 0.0;                   // fluid weight fraction of the step
  int mode = model::kModeBoth;       // model mode
  int kstart = 0;                    // warm-start flag of the model
  int nrec = 0;                      // records read
  int nstep = 0;                     // model calls made in the run
  int nfloor = 0;                    // pressure floors applied
  double dp = kPressureStepBase;     // pressure step base, Pa
  double xcry = 0.0;                 // crystal weight fraction
  double rhocry = 1.0;               // crystal density, kg/m3
};

// Open-system degassing before a step: part of the previous step's fluid is
// removed and the totals are referred to the remaining mass.
void remove_gas(const Settings& s, RunState& st);

// Gas removal (from the second calculation of the run on) and the model call.
void call_model(const Settings& s, bool saturation_pressure_run, RunState& st, model::Workspace& ws);

// The corrections of the model's results, the magma properties and the row.
std::string finish_calculation(RunState& st, const model::Workspace& ws);

// Next pressure of a decompression path; false when the path has ended.
bool pressure_step(RunState& st);

// Next temperature of a temperature path; false when the path has ended.
bool temperature_step(const Settings& s, RunState& st);

}  // namespace kemtrav::driver
