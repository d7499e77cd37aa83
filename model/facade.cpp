#include "kemtrav/model/facade.hpp"

#include <bit>
#include <cstdint>

namespace kemtrav::model {
namespace {

// A NaN with a payload of its own, put in the fluid's H2O mole fraction
// before the entry is called: every result the entry gives writes that
// element, so when the payload is still there the entry gave none.  (The
// record pipeline of the batch program marks unread values with a payload of
// its own; the two never meet.)
constexpr std::uint64_t kUnsolvedBits = 0x7ffc0de0dead0002ULL;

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
  const double fluid_before = ws.kemtravc(kFluidH2OMoleFraction);
  ws.kemtravc(kFluidH2OMoleFraction) = std::bit_cast<double>(kUnsolvedBits);
  try {
    kemtrav2(out.pressure_Pa, in.temperature_K, out.composition, out.results, kstart, out.mode, ws);
  } catch (...) {
    ws.kemtravc(kFluidH2OMoleFraction) = fluid_before;
    throw;
  }
  if (std::bit_cast<std::uint64_t>(ws.kemtravc(kFluidH2OMoleFraction)) == kUnsolvedBits) {
    ws.kemtravc(kFluidH2OMoleFraction) = fluid_before;
    out.solved = false;
  }
  out.fluid_h2o_mole_fraction = ws.kemtravc(kFluidH2OMoleFraction);
  out.fluid_co2_mole_fraction = ws.kemtravc(kFluidCO2MoleFraction);
  out.fluid_molar_volume_m3 = ws.gasvol(kFluidMolarVolume);
  out.dissolved_h2o_molar_volume_m3 = ws.gasvol(kDissolvedH2OVolume);
  out.diagnostics = ws.diagnostics;
  return out;
}

}  // namespace kemtrav::model
