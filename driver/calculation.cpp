#include "kemtrav/driver/calculation.hpp"

namespace kemtrav::driver {

using model::Workspace;

RowValues row_values(const RunState& st, const StepNumbers& n) {
  return RowValues{st.p,      st.t,      st.wtot[0],    st.wtot[1], n.res[0],
                   n.res[1],  n.res[3],  n.fluid_co2_x, n.wg,       n.vgas,
                   n.rhomelt, n.rhogas,  n.rhomix,      n.etacry,   n.etamag};
}

std::string finish_calculation(RunState& st, const Workspace& ws) {
  const StepNumbers n = finish_step(st, ws);
  return format_row(row_values(st, n));
}

}  // namespace kemtrav::driver
