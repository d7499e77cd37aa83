// One calculation of a run: the degassing step (gas removal, the model, the
// corrections and the magma properties, in properties/step.hpp) and the row
// it gives.
#pragma once

#include <string>

#include "kemtrav/driver/row_format.hpp"
#include "kemtrav/driver/run.hpp"
#include "kemtrav/engine/removal.hpp"
#include "kemtrav/properties/step.hpp"

namespace kemtrav::driver {

using properties::finish_step;
using properties::kPressureFloorThreshold;
using properties::kPressureStepBase;
using properties::kSmallStepFactor;
using properties::pressure_step;
using properties::RunState;
using properties::StepNumbers;

// The engine's gas removal of a run's settings: none (kopen 0), the fraction
// floss of each step's fluid (kopen 1), else the accumulated-removal rule of
// frem, ifac and fac.
engine::Removal removal_of(const Settings& s);

// Gas removal (from the second calculation of the run on) and the model
// call; false when the model gave no result (properties::call_model).
bool call_model(const Settings& s, bool saturation_pressure_run, RunState& st, model::Workspace& ws);

// Next temperature of a temperature path (in steps of dtem to tfin); false
// when the path has ended.
bool temperature_step(const Settings& s, RunState& st);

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
// before, but its row shows NaN in every field after the totals.  `findings`
// receives what the row shows that is not sound.
std::string finish_calculation(RunState& st, const model::Workspace& ws, bool solved, RowFindings& findings);

// Findings on a record as read: negative contents, a temperature outside
// kLowestPlausibleTemperature..kHighestPlausibleTemperature; "" when there
// are none.
inline constexpr double kLowestPlausibleTemperature = 500.0;    // K
inline constexpr double kHighestPlausibleTemperature = 3000.0;  // K
std::string input_findings(double t, const model::Composition& wt);

// The number of rows of the path that starts in `st` (a decompression or a
// temperature path), as the steps will run it, or about that where the
// steps are too many to count one by one.
double path_rows(const Settings& s, RunMode mode, const RunState& st);

}  // namespace kemtrav::driver
