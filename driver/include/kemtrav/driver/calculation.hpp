// One calculation of a run, in pieces the run loops put together: gas
// removal and the model call, then the corrections, the magma properties and
// the row; and the pressure and temperature steps of the paths.
#pragma once

#include <array>
#include <string>

#include "kemtrav/driver/row_format.hpp"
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
// Returns false when the model gave no result: no bracket for the dissolved
// contents (the model then leaves the previous calculation's results in
// place, and they stay there for the next one), or no saturation pressure
// where a melt with dissolved volatiles must have one.
bool call_model(const Settings& s, bool saturation_pressure_run, RunState& st, model::Workspace& ws);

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
  double etamelt = 0.0;      // melt viscosity, Pa s
  double etacry = 0.0;       // viscosity of melt with crystals, Pa s
  double etamag = 0.0;       // viscosity of magma with crystals and bubbles, Pa s
};

// The corrections of the model's results and the magma properties; st.res
// and st.wg take the corrected results.
StepNumbers finish_step(RunState& st, const model::Workspace& ws);

// The quantities of the row of a calculation.
RowValues row_values(const RunState& st, const StepNumbers& n);

// What a row shows that the reader should know of: fields too wide for the
// format (asterisks) and property values no magma can have (a negative
// content, density or fraction, a fraction above 100 %).  Each field is
// reported once per record.
struct RowFindings {
  unsigned reported = 0;  // bit k-1: field k already reported for the record
  std::string text;       // the new findings of the last row, "; " between them ("": none)
};

// The corrections of the model's results, the magma properties and the row.
// A calculation the model did not solve (`solved` false) is carried through
// as far as the state of the run goes, so that the next calculation is as
// before, but its row shows NaN in every field after the totals.  When
// `findings` is not null it receives what the row shows that is not sound.
std::string finish_calculation(RunState& st, const model::Workspace& ws, bool solved = true,
                               RowFindings* findings = nullptr);

// Findings on a record as read: negative contents, a temperature outside
// kPlausibleTemperature; "" when there are none.
inline constexpr double kLowestPlausibleTemperature = 500.0;    // K
inline constexpr double kHighestPlausibleTemperature = 3000.0;  // K
std::string input_findings(double t, const model::Composition& wt);

// The number of rows of the path that starts in `st` (kl 1: decompression,
// 2: temperature path), as the steps will run it, or about that where the
// steps are too many to count one by one.
double path_rows(const Settings& s, int kl, const RunState& st);

// Next pressure of a decompression path; false when the path has ended.
bool pressure_step(RunState& st);

// Next temperature of a temperature path; false when the path has ended.
bool temperature_step(const Settings& s, RunState& st);

}  // namespace kemtrav::driver
