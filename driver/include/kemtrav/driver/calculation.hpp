// One calculation of a run: the degassing step (gas removal, the model, the
// corrections and the magma properties, in properties/step.hpp) and the row
// it gives.
#pragma once

#include <string>

#include "kemtrav/driver/row_format.hpp"
#include "kemtrav/driver/run.hpp"
#include "kemtrav/properties/step.hpp"

namespace kemtrav::driver {

using properties::call_model;
using properties::finish_step;
using properties::kPressureStepBase;
using properties::pressure_step;
using properties::remove_gas;
using properties::RunState;
using properties::StepNumbers;
using properties::temperature_step;

// The quantities of the row of a calculation.
RowValues row_values(const RunState& st, const StepNumbers& n);

// The corrections of the model's results, the magma properties and the row.
std::string finish_calculation(RunState& st, const model::Workspace& ws);

}  // namespace kemtrav::driver
