/*
 * Builds the pressures and temperatures a path steps through, each list opening with its start
 * value.
 */
#include "kemtrav/engine/schedules.hpp"

#include <cmath>

#include "kemtrav/properties/step.hpp"

namespace kemtrav::engine {

std::vector<double> path_pressures(double start_Pa) {
  std::vector<double> pressures{start_Pa};
  // A start at or below the end pressure, or NaN, gives a path of one step.
  if (!(start_Pa > kPathEndPressure_Pa)) return pressures;
  const double from = std::log(start_Pa), span = from - std::log(kPathEndPressure_Pa);
  // Rounding up keeps the equal steps in ln P no longer than kPathLnStep: a span of 2.5 such
  // lengths is cut into 3.
  const int steps = static_cast<int>(std::ceil(span / kPathLnStep));
  for (int k = 1; k < steps; ++k) pressures.push_back(std::exp(from - span * k / steps));
  // Appended as the constant itself, since exp(log(x)) may differ in the last digits.
  pressures.push_back(kPathEndPressure_Pa);
  return pressures;
}

std::vector<double> decompression_schedule(double start_Pa) {
  properties::RunState st;
  st.p = start_Pa;
  st.dp = properties::kPressureStepBase;
  std::vector<double> pressures{st.p};
  while (properties::pressure_step(st)) pressures.push_back(st.p);
  return pressures;
}

std::vector<double> temperature_schedule(double start_K, double step_K, double final_K) {
  std::vector<double> temperatures{start_K};
  double t = start_K;
  while (properties::next_temperature(step_K, final_K, t)) temperatures.push_back(t);
  return temperatures;
}

double temperature_schedule_length(double start_K, double step_K, double final_K) {
  return properties::temperature_count(start_K, step_K, final_K);
}

}  // namespace kemtrav::engine
