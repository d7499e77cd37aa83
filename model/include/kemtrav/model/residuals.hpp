// The two residuals of the H2O–CO2 saturation conditions: for each volatile,
// the log of its fugacity in the fluid minus the log of its mole fraction in
// the melt, its excess term and its standard-state term.
//
// Closed system (funcvc mode != 0): unknowns are the dissolved H2O and CO2
// mole fractions; the fluid composition follows from mass balance.
// Saturation pressure (funcvc mode 0): unknowns are the fluid H2O mole
// fraction and the pressure divided by scale(1).
#pragma once

#include "kemtrav/model/records.hpp"

namespace kemtrav::model {

// funcv(n, x, f): x[0], x[1] the unknowns (closed system: non-positive values
// are raised to 1e-16 in place), f[0], f[1] the residuals.
void funcv(int n, double* x, double* f, Workspace& ws);

// The residual function bound to a workspace, in the form the Newton solver calls.
struct Residuals {
  Workspace& ws;
  void operator()(int n, double* x, double* f) { funcv(n, x, f, ws); }
};

}  // namespace kemtrav::model
