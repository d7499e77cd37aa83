// A typed call of the saturation entry: a melt and its conditions in, a
// result struct out, the caller's input untouched.  The entry itself
// (kemtrav2, saturation.hpp) keeps its legacy form behind it: arrays changed
// in place and results left in the workspace's records.  The batch program,
// the library and the published-model interface go through this call.
#pragma once

#include "kemtrav/model/components.hpp"
#include "kemtrav/model/records.hpp"
#include "kemtrav/model/saturation.hpp"

namespace kemtrav::model {

struct SaturationInput {
  // Weight fractions of the twelve components: H2O and CO2 (the totals of
  // melt plus fluid, or in mode 0 the dissolved contents), then the ten
  // oxides SiO2 TiO2 Al2O3 Fe2O3 FeO MnO MgO CaO Na2O K2O on any scale.
  Composition composition{};
  double pressure_Pa = 0.0;  // in mode 0 the starting value of the entry, replaced by the result
  double temperature_K = 0.0;
  int mode = kModeBoth;  // kModeSaturationPressure, kModeH2OOnly, kModeCO2Only, kModeBoth
  // The results of the caller's previous calculation: where the entry finds
  // no solution it leaves them as they are, and so does this call.
  Results previous_results{};
};

struct SaturationOutput {
  double pressure_Pa = 0.0;  // as given, or in mode 0 the saturation pressure
  Results results{};         // res(1..4): dissolved H2O and CO2 (of the melt), fluid H2O and CO2 (of the fluid)
  double fluid_h2o_mole_fraction = 0.0;  // 0 when there is no fluid
  double fluid_co2_mole_fraction = 0.0;
  double fluid_molar_volume_m3 = 0.0;  // of the last fugacity call of the entry
  double dissolved_h2o_molar_volume_m3 = 0.0;
  // The composition as the entry left it: the oxides rescaled to fill what
  // the volatiles leave, a volatile below the absent threshold set to 0.
  Composition composition{};
  int mode = kModeBoth;  // the mode the entry ended in (a volatile may have been dropped)
  // false: the entry found no bracket for the dissolved contents and gave no
  // result (diagnostics.no_result).  `results` are then what it left: the
  // previous results, or zeros where it had set them before the bracket
  // failed (modes 1 and 2 start from zeros, and so does the second stage of
  // mode 3 after a volatile was left out); neither is a result.  Also false,
  // with the pressure NaN and a message, for a two-volatile saturation
  // pressure of a melt holding more CO2 than the model dissolves at any
  // pressure (diagnostics.beyond_solubility): its solve ended on the point
  // nearest to a solution, which is none.
  bool solved = true;
  SaturationDiagnostics diagnostics;
};

// One call of the saturation entry on a copy of `in`, with `ws` as its
// workspace (whose records it leaves as the entry leaves them).  Throws
// PressureOutOfRange as the entry does.
SaturationOutput saturate(const SaturationInput& in, Workspace& ws);

}  // namespace kemtrav::model
