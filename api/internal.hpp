// Pieces shared by the library's sources (not installed).
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kemtrav/calculations.hpp"
#include "kemtrav/properties/step.hpp"
#include "kemtrav/melt.hpp"
#include "kemtrav/model/components.hpp"
#include "kemtrav/model/dissolved.hpp"
#include "kemtrav/model/records.hpp"
#include "kemtrav/solvers/thread_pool.hpp"
#include "kemtrav/status.hpp"

namespace kemtrav::detail {

// Argument checks: each throws std::invalid_argument naming the argument.
void check_temperature(double temperature_K);
void check_pressure(double pressure_Pa);
void check_contents(double h2o_wt_fraction, double co2_wt_fraction, const char* what);
void check_fluid_fraction(double fluid_h2o_mole_fraction);
void check_open_fraction(double open_fraction);

// The warnings of a calculation at a pressure (NaN when it has none, as a
// saturation pressure that was not found), a temperature, and H2O and CO2
// contents (weight fractions; `what` says "dissolved" or "total"): conditions
// outside those of the published experiments, contents implausible as
// weight fractions.
std::vector<std::string> condition_warnings(double pressure_Pa, double temperature_K, double h2o, double co2,
                                            const char* what);

// The model's twelve weight fractions: H2O, CO2, then the melt's oxides as given.
model::Composition model_composition(const Melt& melt, double h2o, double co2);

// A workspace whose messages go to `messages`.
struct CapturedWorkspace {
  model::Workspace ws;
  std::ostringstream messages;
  CapturedWorkspace() { ws.messages = &messages; }
  CapturedWorkspace(const CapturedWorkspace&) = delete;
  CapturedWorkspace& operator=(const CapturedWorkspace&) = delete;
  // The text written since the last take, which is then cleared.
  std::string take();
};

// The first of two statuses in their order of precedence (status.hpp).
Status worse(Status a, Status b);

// The status of a call of the saturation entry from what it recorded in the
// workspace.  `no_fluid`: the call formed no fluid.
Status status_of(const model::Workspace& ws, bool no_fluid);

// The status of the model's solve of the dissolved contents at a fluid.
Status status_of(const model::DissolvedSolution& s);

// The fluid and the properties of a step, as the library reports them.
Fluid fluid_of(const properties::StepNumbers& n);
MagmaProperties properties_of(const properties::StepNumbers& n);
bool no_fluid_composition(const properties::StepNumbers& n);
// No fluid: its composition 0 and its density NaN.
void no_fluid(Fluid& fluid, MagmaProperties& properties);

// A saturation state from the numbers of a step.
SaturationState state_of(const properties::RunState& st, const properties::StepNumbers& n, const model::Workspace& ws,
                         std::string messages);

// A warning where the melt viscosity law gives no viscosity (n.etamelt NaN)
// at the temperature of the step.
void viscosity_warning(const properties::StepNumbers& n, double temperature_K, std::vector<std::string>& warnings);
// The same, added to both the warnings and the result warnings of a result.
void viscosity_warning(const properties::StepNumbers& n, double temperature_K, std::vector<std::string>& warnings,
                       std::vector<std::string>& result_warnings);

// Values of a result that no magma can have (a density that is not
// positive, a fraction outside 0..1, more of a volatile in the melt than in
// the magma): NaN, with those formed from them, a warning saying which, and
// the status impossible_values where no worse one applies.
void settle_impossible(SaturationState& state);
void settle_impossible(SaturationPressure& pressure);

// The fluid of the model's mole fractions, its weight fractions as the model forms them.
Fluid fluid_of_mole_fractions(double h2o, double co2);

// The number of threads for n tasks (solvers/thread_pool.hpp); throws
// std::invalid_argument below 0.
using kemtrav::thread_count;

// Runs task(i) for i in 0..n-1 on thread_count(threads, n) threads
// (solvers/thread_pool.hpp): the error of the first index, in input order,
// whose task threw is rethrown once the tasks under way have ended.
using kemtrav::for_each_index;

}  // namespace kemtrav::detail
