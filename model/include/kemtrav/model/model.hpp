// The saturation model, in the order its pieces build on one another.
#pragma once

#include "kemtrav/model/tables.hpp"             // constant parameters
#include "kemtrav/model/records.hpp"            // shared records, the Workspace
#include "kemtrav/model/components.hpp"         // weight <-> model mole fractions
#include "kemtrav/model/root_finder.hpp"        // bracketing scalar root finder
#include "kemtrav/model/equation_of_state.hpp"  // fluid molar volume
#include "kemtrav/model/fugacity.hpp"           // fugacity coefficients, standard-state terms
#include "kemtrav/model/residuals.hpp"          // saturation residuals
#include "kemtrav/model/saturation.hpp"         // the saturation entry kemtrav2
#include "kemtrav/model/number_text.hpp"        // numbers in message lines
