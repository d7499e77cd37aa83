#include "kemtrav/model/facade.hpp"

#include <cstdio>
#include <limits>
#include <ostream>

#include "kemtrav/model/co2_limit.hpp"

namespace kemtrav::model {
namespace {

// Elements of the records the result is read from.
constexpr int kFluidH2OMoleFraction = 3;  // kemtravc(3)
constexpr int kFluidCO2MoleFraction = 4;  // kemtravc(4)
constexpr int kFluidMolarVolume = 1;      // gasvol(1), m3/mol
constexpr int kDissolvedH2OVolume = 2;    // gasvol(2), m3/mol

// A two-volatile saturation pressure whose Newton solve ended on no solution
// and that no second route found.
// (Only what the call itself recorded: the result of a record must not
// depend on the records calculated before it in the same workspace.)
bool unsolved_saturation_pressure(const SaturationInput& in, const SaturationDiagnostics& d) {
  if (in.mode != kModeSaturationPressure || d.no_result || d.route != SaturationRoute::model) return false;
  if (!(in.composition[0] > 0.0 && in.composition[1] > 0.0)) return false;
  return d.residual_test_failed || d.newton_iteration_limit || d.newton_stalled;
}

// Such a melt may hold more CO2 than the model dissolves at any pressure with
// its H2O: then it has no saturation pressure, and the call gives none.
void settle_beyond_solubility(const SaturationInput& in, SaturationOutput& out, Workspace& ws) {
  const Co2Limit limit = largest_co2_solubility(in.composition, in.temperature_K);
  if (!limit.found || !(in.composition[1] > limit.co2_wt_fraction)) return;
  SaturationDiagnostics& d = ws.diagnostics;
  d.beyond_solubility = true;
  d.largest_co2_wt_fraction = limit.co2_wt_fraction;
  d.largest_co2_pressure_Pa = limit.pressure_Pa;
  char text[200];
  std::snprintf(text, sizeof text,
                " no saturation pressure: more CO2 than the model dissolves at any pressure; largest solubility "
                "%.6g ppm at %.6g MPa\n",
                limit.co2_wt_fraction * 1e6, limit.pressure_Pa * 1e-6);
  *ws.messages << text;
  out.pressure_Pa = std::numeric_limits<double>::quiet_NaN();
  out.solved = false;
}

}  // namespace

SaturationOutput saturate(const SaturationInput& in, Workspace& ws) {
  SaturationOutput out;
  out.pressure_Pa = in.pressure_Pa;
  out.composition = in.composition;
  out.mode = in.mode;
  out.results = in.previous_results;
  int kstart = 0;
  kemtrav2(out.pressure_Pa, in.temperature_K, out.composition, out.results, kstart, out.mode, ws);
  out.solved = !ws.diagnostics.no_result;
  if (unsolved_saturation_pressure(in, ws.diagnostics)) settle_beyond_solubility(in, out, ws);
  out.fluid_h2o_mole_fraction = ws.kemtravc(kFluidH2OMoleFraction);
  out.fluid_co2_mole_fraction = ws.kemtravc(kFluidCO2MoleFraction);
  out.fluid_molar_volume_m3 = ws.gasvol(kFluidMolarVolume);
  out.dissolved_h2o_molar_volume_m3 = ws.gasvol(kDissolvedH2OVolume);
  out.diagnostics = ws.diagnostics;
  return out;
}

}  // namespace kemtrav::model
