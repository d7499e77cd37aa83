/*
 * Runs one saturation calculation on working copies of pressure, composition, mode and earlier
 * results, so the const input stays unchanged, then gathers the fluid fractions and molar volumes
 * that the solve left in the workspace.
 */
#include "kemtrav/model/facade.hpp"

namespace kemtrav::model {
namespace {

// Elements of the records the result is read from.
constexpr int kFluidH2OMoleFraction = 3;  // kemtravc(3)
constexpr int kFluidCO2MoleFraction = 4;  // kemtravc(4)
constexpr int kFluidMolarVolume = 1;      // gasvol(1), m3/mol
constexpr int kDissolvedH2OVolume = 2;    // gasvol(2), m3/mol

}  // namespace

SaturationOutput saturate(const SaturationInput& in, Workspace& ws) {
  SaturationOutput out;
  out.pressure_Pa = in.pressure_Pa;
  out.composition = in.composition;
  out.mode = in.mode;
  out.results = in.previous_results;
  int kstart = 0;
  kemtrav2(out.pressure_Pa, in.temperature_K, out.composition, out.results, kstart, out.mode, ws);
  // The readings below are copied even when there is no result, so check solved before using them.
  out.solved = !ws.diagnostics.no_result;
  out.fluid_h2o_mole_fraction = ws.kemtravc(kFluidH2OMoleFraction);
  out.fluid_co2_mole_fraction = ws.kemtravc(kFluidCO2MoleFraction);
  out.fluid_molar_volume_m3 = ws.gasvol(kFluidMolarVolume);
  out.dissolved_h2o_molar_volume_m3 = ws.gasvol(kDissolvedH2OVolume);
  out.diagnostics = ws.diagnostics;
  return out;
}

}  // namespace kemtrav::model
