// The pressures of decompression paths and the temperatures of temperature
// paths.  The arguments are not checked (the library's interface checks
// them).
#pragma once

#include <vector>

namespace kemtrav::engine {

// Natural-log step of path_pressures.
inline constexpr double kPathLnStep = 0.01;
// The end of path_pressures, Pa.
inline constexpr double kPathEndPressure_Pa = 101325.0;

// From `start_Pa` to 101325 Pa in equal steps of ln P of at most
// kPathLnStep, both ends included; only the start when it is at or below
// the end.
std::vector<double> path_pressures(double start_Pa);

// The batch program's decompression: steps of half a 1 MPa base, 0.3 of that
// below 2 MPa, and once below 1 MPa a last step to the atmosphere.
std::vector<double> decompression_schedule(double start_Pa);

// The batch program's temperatures: from start_K in steps of step_K while
// they have not passed final_K (only the start when the step does not move
// the temperature or final_K is not finite).
std::vector<double> temperature_schedule(double start_K, double step_K, double final_K);
// The number of temperatures of temperature_schedule, counted without
// making them (about that where they are too many to count one by one).
double temperature_schedule_length(double start_K, double step_K, double final_K);

}  // namespace kemtrav::engine
