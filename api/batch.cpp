// Batches of single calculations on several threads.  All inputs are checked
// before any is calculated.  Every calculation has
// a workspace of its own, made for it, so its result cannot depend on which
// thread ran it or on what ran before.

#include "internal.hpp"
#include "kemtrav/calculations.hpp"

namespace kemtrav {

std::vector<SaturationState> saturation_state_batch(std::span<const StateInput> inputs, int threads) {
  detail::thread_count(threads, inputs.size());
  for (const StateInput& in : inputs) {
    detail::check_pressure(in.pressure_Pa);
    detail::check_temperature(in.temperature_K);
    detail::check_contents(in.h2o_total_wt_fraction, in.co2_total_wt_fraction, "total");
  }
  std::vector<SaturationState> out(inputs.size());
  detail::for_each_index(inputs.size(), threads, [&](std::size_t i) {
    const StateInput& in = inputs[i];
    out[i] =
        saturation_state(in.melt, in.pressure_Pa, in.temperature_K, in.h2o_total_wt_fraction, in.co2_total_wt_fraction);
  });
  return out;
}

std::vector<SaturationPressure> saturation_pressure_batch(std::span<const PressureInput> inputs, int threads) {
  detail::thread_count(threads, inputs.size());
  for (const PressureInput& in : inputs) {
    detail::check_temperature(in.temperature_K);
    detail::check_contents(in.h2o_dissolved_wt_fraction, in.co2_dissolved_wt_fraction, "dissolved");
  }
  std::vector<SaturationPressure> out(inputs.size());
  detail::for_each_index(inputs.size(), threads, [&](std::size_t i) {
    const PressureInput& in = inputs[i];
    out[i] = saturation_pressure(in.melt, in.temperature_K, in.h2o_dissolved_wt_fraction, in.co2_dissolved_wt_fraction);
  });
  return out;
}

std::vector<DissolvedAtFluid> dissolved_at_fluid_batch(std::span<const FluidInput> inputs, int threads) {
  detail::thread_count(threads, inputs.size());
  for (const FluidInput& in : inputs) {
    detail::check_pressure(in.pressure_Pa);
    detail::check_temperature(in.temperature_K);
    detail::check_fluid_fraction(in.fluid_h2o_mole_fraction);
  }
  std::vector<DissolvedAtFluid> out(inputs.size());
  detail::for_each_index(inputs.size(), threads, [&](std::size_t i) {
    const FluidInput& in = inputs[i];
    out[i] = dissolved_at_fluid(in.melt, in.pressure_Pa, in.temperature_K, in.fluid_h2o_mole_fraction);
  });
  return out;
}

}  // namespace kemtrav
