// The gas removal of the engine on the state a run of the library's own
// model carries from step to step (kemtrav/properties/step.hpp): for the
// batch program and the library's own paths, not installed for users.
#pragma once

#include "kemtrav/engine/removal.hpp"
#include "kemtrav/properties/step.hpp"

namespace kemtrav::engine {

// Before a step other than the first of a run: the removal from the last
// step's melt and fluid (st.res, st.wg), the totals (st.wt) referred to the
// mass that stays.
void remove_gas(const Removal& removal, properties::RunState& st);

}  // namespace kemtrav::engine
