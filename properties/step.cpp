#include "kemtrav/properties/step.hpp"

#include <cmath>

#include "kemtrav/properties/properties.hpp"

namespace kemtrav::properties {
namespace {

constexpr double kAtmosphere = 101325.0;      // Pa
constexpr double kRemovalFluidFloor = 1e-16;  // smallest fluid fraction in the removal formula
constexpr double kCorrectionTolerance = 1e-12;
constexpr double kRemainingMassFloor = 1e-8;  // accumulated removal

}  // namespace

using model::Workspace;

std::array<double, 2> totals_after_fluid_removal(double fraction, double fluid_wt_fraction,
                                                 const std::array<double, 2>& dissolved,
                                                 const std::array<double, 2>& fluid) {
  const double g = (fluid_wt_fraction <= kRemovalFluidFloor) ? kRemovalFluidFloor : fluid_wt_fraction;
  std::array<double, 2> total{};
  for (int i = 0; i < 2; ++i) {
    total[i] = ((1.0 - g) * dissolved[i] + g * (1.0 - fraction) * fluid[i]) / (1.0 - fraction * g);
  }
  return total;
}

std::array<double, 2> totals_after_mass_removal(double removed, double fluid_wt_fraction,
                                                const std::array<double, 2>& dissolved,
                                                const std::array<double, 2>& fluid) {
  if (removed >= fluid_wt_fraction) removed = fluid_wt_fraction;
  std::array<double, 2> total{};
  for (int i = 0; i < 2; ++i) {
    total[i] = ((1.0 - fluid_wt_fraction) * dissolved[i] + (fluid_wt_fraction - removed) * fluid[i]) / (1.0 - removed);
  }
  return total;
}

bool call_model(bool saturation_pressure_run, RunState& st, Workspace& ws) {
  st.wtot = {st.wt[0], st.wt[1]};
  st.nstep += 1;
  st.kstart = 0;
  if (saturation_pressure_run) st.mode = model::kModeSaturationPressure;
  const model::SaturationOutput out = model::saturate({st.wt, st.p, st.t, st.mode, st.res}, ws);
  // The next step starts from what this one left: the rescaled oxides, a
  // dropped volatile, the mode it ended in.
  st.p = out.pressure_Pa;
  st.wt = out.composition;
  st.res = out.results;
  st.mode = out.mode;
  if (!out.solved) return false;
  // A saturation pressure that could not be found is no result either; a
  // melt without dissolved volatiles has none to find, and its row shows the
  // melt as it is (no fluid, its density and viscosity).
  const bool volatile_free = st.wtot[0] == 0.0 && st.wtot[1] == 0.0;
  return !(saturation_pressure_run && !std::isfinite(st.p) && !volatile_free);
}

StepNumbers finish_step(RunState& st, const Workspace& ws) {
  // All the H2O stays dissolved: so does the CO2.
  if (!model::saturation_pressure_run(ws) && st.wtot[0] > kCorrectionTolerance && st.wtot[1] > kCorrectionTolerance &&
      std::fabs(st.wtot[0] - st.res[0]) <= kCorrectionTolerance) {
    st.res[1] = st.wtot[1];
    st.res[3] = 0.0;
  }
  if (st.wtot[1] < kCorrectionTolerance) st.res[3] = 0.0;

  PropertyInputs in;
  in.t = st.t;
  for (int i = 0; i < 10; ++i) in.oxides[i] = st.wt[i + 2];
  in.wtot_h2o = st.wtot[0];
  in.wtot_co2 = st.wtot[1];
  in.fluid_h2o_x = ws.kemtravc(3);
  in.fluid_co2_x = ws.kemtravc(4);
  in.fluid_volume = ws.gasvol(1);
  in.water_volume = ws.gasvol(2);
  in.xcry = st.xcry;
  in.rhocry = st.rhocry;
  const Densities dens = densities(in, st.res);
  st.wg = dens.wg;
  const ViscosityLaw law = viscosity_law(in.oxides, st.res[0]);
  const double etamelt = melt_viscosity(law, st.t);
  const SuspensionViscosity visc = suspension_viscosity(etamelt, dens.vcry, dens.vbub);

  StepNumbers n;
  n.res = st.res;
  n.fluid_h2o_x = in.fluid_h2o_x;
  n.fluid_co2_x = in.fluid_co2_x;
  n.wg = dens.wg;
  n.vgas = dens.vgas;
  n.rhomelt = dens.rhomelt;
  n.rhogas = dens.rhogas;
  n.rhomix = dens.rhomix;
  n.etamelt = etamelt;
  n.viscosity_c = law.c;
  n.etacry = visc.etacry;
  n.etamag = visc.etamag;
  return n;
}

// Next pressure of a decompression path; false when the path has ended.
bool pressure_step(RunState& st) {
  if (st.p > 2.0 * st.dp) {
    st.p = st.p - 0.5 * st.dp;
  } else {
    st.p = st.p - kSmallStepFactor * st.dp * 0.5;
    if (st.p < kPressureFloorThreshold) {
      st.p = kAtmosphere;
      st.nfloor += 1;
    }
  }
  return st.nfloor <= 1;
}

// Next temperature of a temperature path; false when the path has ended.
// A path that could never end also ends here: one whose step no longer
// changes the temperature (a step too small for it) or whose final
// temperature is infinite.
bool next_temperature(double step_K, double final_K, double& t) {
  const double before = t;
  t = t + step_K;
  if (t == before || !std::isfinite(final_K)) return false;
  if (step_K > 0.0 && t <= final_K) return true;
  if (step_K < 0.0 && t >= final_K) return true;
  return false;
}

double temperature_count(double start_K, double step_K, double final_K) {
  // One at the start, then one per step while the temperature has not
  // passed the final one.
  if (!(step_K != 0.0) || start_K + step_K == start_K || !std::isfinite(final_K)) return 1.0;
  const double steps = std::floor((final_K - start_K) / step_K);
  return steps > 0.0 ? steps + 1.0 : 1.0;
}

double accumulated_removal(double per_step, int removals_before, int changes, const int* change_steps,
                           const double* factors) {
  double b = per_step;
  double c = 1.0;
  double e = 1.0;
  for (int k = 1; k <= removals_before; ++k) {
    for (int j = 0; j < changes; ++j) {
      if (k == change_steps[j]) b = b * factors[j];
      if (k - 1 == change_steps[j]) e = e * factors[j];
    }
    c = c - per_step * e;
  }
  if (c <= kRemainingMassFloor) c = kRemainingMassFloor;
  return b / c;
}

}  // namespace kemtrav::properties
