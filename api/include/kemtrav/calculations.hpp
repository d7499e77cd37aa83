// The calculations of the saturation model.
//
// Units: pressures in Pa, temperatures in K, contents as weight fractions
// (0.03 is 3 wt %), densities in kg/m3, viscosities in Pa s.  Field names
// carry the unit where it is not a fraction.
//
// Total and dissolved contents.  The totals of H2O and CO2 are those of melt
// plus fluid (the magma as a closed system holds them); the dissolved
// contents are those of the melt alone, as fractions of the volatile-bearing
// melt.  A saturation state takes totals and returns the dissolved contents
// and the fluid; a saturation pressure takes dissolved contents (a melt
// inclusion, a quenched glass) and returns the pressure at which that melt is
// just saturated.
//
// No calculation prints or ends the process.  Arguments outside their range
// (a pressure outside 1..1e12 Pa, a temperature that is not a positive
// number, contents that are negative or sum to 1 or more, a fluid
// composition outside 0..1) throw std::invalid_argument before anything is
// calculated; everything else is reported in the status of the result.
#pragma once

#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "kemtrav/engine/schedules.hpp"
#include "kemtrav/melt.hpp"
#include "kemtrav/status.hpp"

namespace kemtrav {

// Accepted pressure range of saturation states and paths, Pa.
inline constexpr double kMinPressure_Pa = 1.0;
inline constexpr double kMaxPressure_Pa = 1e12;

// The conditions of the published H2O-CO2 solubility experiments the model
// has been tested on (data/experiments.csv: 578 experiments at 825-1773 K,
// 0.1-1000 MPa, up to 2.85 wt % dissolved CO2).  A calculation outside them
// is still made; its result says so in its warnings.
inline constexpr double kTestedMinTemperature_K = 823.15;   // 550 degrees C, just below the coldest experiment
inline constexpr double kTestedMaxTemperature_K = 1773.15;  // 1500 degrees C, the hottest experiment
inline constexpr double kTestedMaxPressure_Pa = 1e9;        // 1 GPa, the highest pressure of the experiments
// Dissolved or total CO2 (weight fraction) below which a content is no
// measurement (5 ppm is below the detection limits of infrared and ion-probe
// analyses of glasses) but most likely a content in wt % or ppm given where
// a fraction is taken, and above which it is more than any experiment held.
inline constexpr double kLeastCO2 = 5e-6;
inline constexpr double kMostCO2 = 0.03;
// Dissolved or total H2O (weight fraction) above every experiment (12.1 wt %).
inline constexpr double kMostH2O = 0.15;

// Composition of the fluid (all four 0 when there is no fluid).
struct Fluid {
  double h2o_mole_fraction = 0.0;
  double co2_mole_fraction = 0.0;
  double h2o_weight_fraction = 0.0;
  double co2_weight_fraction = 0.0;
};

// Physical state of melt plus fluid (no crystals).
struct MagmaProperties {
  double fluid_weight_fraction = 0.0;  // fluid in melt plus fluid
  double fluid_volume_fraction = 0.0;  // fluid in melt plus fluid (0 below a fluid weight fraction of 1e-8)
  double melt_density_kg_m3 = 0.0;     // volatile-bearing melt (dissolved CO2 adds mass, no volume)
  double fluid_density_kg_m3 = 0.0;    // fluid of the composition above; NaN when there is no fluid composition
  double mixture_density_kg_m3 = 0.0;  // melt plus fluid
  double melt_viscosity_Pa_s = 0.0;    // volatile-bearing melt
  double magma_viscosity_Pa_s = 0.0;   // melt with its bubbles
};

// A melt with given totals at given pressure and temperature: how much of
// each volatile it dissolves and the fluid that forms from the rest.
struct SaturationState {
  double pressure_Pa = 0.0;
  double temperature_K = 0.0;
  double h2o_total_wt_fraction = 0.0;  // of melt plus fluid (in an open-system path: after the removal)
  double co2_total_wt_fraction = 0.0;
  double h2o_dissolved_wt_fraction = 0.0;  // of the melt
  double co2_dissolved_wt_fraction = 0.0;
  Fluid fluid;
  MagmaProperties properties;
  Status status = Status::ok;
  std::string messages;  // the model's message lines, each ending with a line end
  // Inputs or a result outside the conditions the model has been tested on,
  // or contents implausible in the units taken: one short text each.
  std::vector<std::string> warnings;
  // Those of the warnings that are about the result's own values: values no
  // magma can have, a viscosity its law does not give (they are NaN).
  std::vector<std::string> result_warnings;
  bool ok() const { return is_ok(status); }  // ok, ok_after_fallback or ok_volatile_dropped
};

// A melt with given dissolved contents: the pressure at which it is saturated,
// and the fluid it is saturated with.  The properties are those of the melt at
// that pressure (fluid fractions 0: the fluid is incipient).
struct SaturationPressure {
  double pressure_Pa = 0.0;  // NaN when there is none
  double temperature_K = 0.0;
  double h2o_dissolved_wt_fraction = 0.0;  // as given, through the model's conversions
  double co2_dissolved_wt_fraction = 0.0;
  Fluid fluid;
  MagmaProperties properties;
  Status status = Status::ok;
  std::string messages;
  std::vector<std::string> warnings;         // as those of SaturationState
  std::vector<std::string> result_warnings;  // as those of SaturationState
  bool ok() const { return is_ok(status); }  // ok, ok_after_fallback or ok_volatile_dropped
};

// The dissolved contents of a melt saturated at a pressure with a fluid of
// given composition.
struct DissolvedAtFluid {
  double pressure_Pa = 0.0;
  double temperature_K = 0.0;
  Fluid fluid;                             // as given, with its weight fractions
  double h2o_dissolved_wt_fraction = 0.0;  // of the melt
  double co2_dissolved_wt_fraction = 0.0;
  double h2o_dissolved_mole_fraction = 0.0;  // the model's mole fractions (oxides on a one-oxygen basis)
  double co2_dissolved_mole_fraction = 0.0;
  // The check: the saturation pressure of these dissolved contents and its fluid.
  double check_pressure_Pa = 0.0;
  double check_fluid_h2o_mole_fraction = 0.0;
  Status status = Status::ok;
  std::string messages;                      // of this solve, then of the check
  std::vector<std::string> warnings;         // as those of SaturationState
  std::vector<std::string> result_warnings;  // as those of SaturationState (none so far)
  bool ok() const { return is_ok(status); }  // ok, ok_after_fallback or ok_volatile_dropped
};

// Largest differences the check of dissolved_at_fluid accepts: pressure
// (relative) and fluid H2O mole fraction (absolute).
inline constexpr double kCheckPressureTolerance = 1e-6;
inline constexpr double kCheckFluidTolerance = 1e-6;

// ---------------------------------------------------------------------------
// Single calculations

// The saturation state of a melt holding the totals h2o and co2 (weight
// fractions of melt plus fluid) at pressure P and temperature T: the batch
// program's saturation-state calculation of one record.
SaturationState saturation_state(const Melt& melt, double pressure_Pa, double temperature_K,
                                 double h2o_total_wt_fraction, double co2_total_wt_fraction);

// The saturation pressure of a melt holding the dissolved contents h2o and
// co2 (weight fractions of the melt) at temperature T: the batch program's
// saturation-pressure calculation of one record.  With one of them 0 the
// fluid is of the other volatile alone; with both 0 there is no saturation
// pressure (NaN, status undersaturated).
SaturationPressure saturation_pressure(const Melt& melt, double temperature_K, double h2o_dissolved_wt_fraction,
                                       double co2_dissolved_wt_fraction);

// The dissolved H2O and CO2 of a melt saturated at P and T with a fluid
// whose H2O mole fraction is given (0: pure CO2, 1: pure H2O; the rest is
// CO2).  The result is checked with saturation_pressure, which must give back
// P and the fluid composition.
DissolvedAtFluid dissolved_at_fluid(const Melt& melt, double pressure_Pa, double temperature_K,
                                    double fluid_h2o_mole_fraction);

// Solubility of each volatile alone: the dissolved content of a melt
// saturated with pure H2O or pure CO2 at P and T (the end members of an
// isobar).
DissolvedAtFluid h2o_solubility(const Melt& melt, double pressure_Pa, double temperature_K);
DissolvedAtFluid co2_solubility(const Melt& melt, double pressure_Pa, double temperature_K);

// ---------------------------------------------------------------------------
// Curves

// The dissolved contents along an isobar: `points` (>= 2) fluid compositions
// evenly spaced in H2O mole fraction from pure H2O (first) to pure CO2 (last).
std::vector<DissolvedAtFluid> isobar(const Melt& melt, double pressure_Pa, double temperature_K, int points,
                                     int threads = 1);

// The dissolved contents along an isopleth: one fluid composition, the
// pressures given (in their order).
std::vector<DissolvedAtFluid> isopleth(const Melt& melt, double fluid_h2o_mole_fraction, double temperature_K,
                                       std::span<const double> pressures_Pa, int threads = 1);

// ---------------------------------------------------------------------------
// Paths.  One saturation state per pressure (temperature) in the order given.
// open_fraction is the fraction (0..1) of the fluid exsolved at one step that
// is removed before the next: 0 is a closed system, whose totals stay those
// given; above 0 the totals of each step are those of the magma left.  A step
// starts from what the step before left, as in the batch program's paths.

// Decompression at temperature T from the totals given, over the pressures given.
std::vector<SaturationState> decompression_path(const Melt& melt, double temperature_K, double h2o_total_wt_fraction,
                                                double co2_total_wt_fraction, std::span<const double> pressures_Pa,
                                                double open_fraction = 0.0);

// Heating or cooling at pressure P from the totals given, over the temperatures given.
std::vector<SaturationState> temperature_path(const Melt& melt, double pressure_Pa, double h2o_total_wt_fraction,
                                              double co2_total_wt_fraction, std::span<const double> temperatures_K,
                                              double open_fraction = 0.0);

// The same paths ending early once `stop` is requested (another thread asks,
// e.g. on Ctrl-C): the steps calculated before that, each as the whole path
// has it.  A path of many steps can so be abandoned between two of them.
std::vector<SaturationState> decompression_path(const Melt& melt, double temperature_K, double h2o_total_wt_fraction,
                                                double co2_total_wt_fraction, std::span<const double> pressures_Pa,
                                                double open_fraction, std::stop_token stop);
std::vector<SaturationState> temperature_path(const Melt& melt, double pressure_Pa, double h2o_total_wt_fraction,
                                              double co2_total_wt_fraction, std::span<const double> temperatures_K,
                                              double open_fraction, std::stop_token stop);

// The batch program's decompression schedule from a starting pressure: steps
// of 0.5 MPa down to 2 MPa, then of 0.15 MPa, and last 101325 Pa once the
// next step would fall below 1 MPa.
std::vector<double> standard_decompression_pressures(double start_pressure_Pa);

// The library's decompression schedule from a starting pressure, the default
// of its paths: pressures falling by equal ratios of about 1 % a step
// (ln P in equal steps of at most kPathLnStep) to 101325 Pa, both ends
// included (only the start when it lies at or below 101325 Pa).  No quantity
// of a closed-system path jumps from the schedule: halving every step moves
// no curve of a path figure by more than a line width, where the batch
// program's schedule (steps of 0.5 MPa, then 0.15 MPa, then a last step from
// about 1 MPa to 0.1 MPa) shows its changes of step as jumps at low
// pressure.  The quantities of the fluid an open-system path removes at each
// step (its fluid weight and volume fraction, the mixture's density and
// viscosity) are per step: they scale with the step.
inline constexpr double kPathLnStep = engine::kPathLnStep;
std::vector<double> path_pressures(double start_pressure_Pa);

// The decompression path of a melt inclusion from the saturation pressure of
// its contents (dissolved there, and the totals of the path) over
// path_pressures from it; no steps when the contents have no saturation
// pressure.  The first step is the saturation pressure itself: the melt
// saturated with no fluid yet (its contents dissolved, fluid fractions 0, the
// incipient fluid's composition and density, the saturation pressure's
// status, messages and warnings), where the state of the totals solved at
// that pressure reads as just undersaturated or holds a fluid of rounding
// (1e-6); the steps below are decompression_path from the contents.
std::vector<SaturationState> decompression_path_from_saturation(const Melt& melt, double temperature_K,
                                                                double h2o_wt_fraction, double co2_wt_fraction,
                                                                double open_fraction = 0.0, std::stop_token stop = {});

// The batch program's temperature schedule: start, start + step, ... while
// not past the final temperature (step may be negative).  The temperatures
// are counted first: a schedule of more than kMaxScheduleTemperatures (a
// step far too small for its range, such as 1e-12 K over 473 K) throws
// std::invalid_argument saying how many it would hold.
inline constexpr double kMaxScheduleTemperatures = 1e7;
std::vector<double> standard_temperatures(double start_K, double step_K, double final_K);

// ---------------------------------------------------------------------------
// Batches: the single calculations over arrays of inputs on `threads` threads
// (0: every CPU the process may run on).  Results are in input order and
// equal to one-by-one calls, whatever the number of threads.

struct StateInput {
  Melt melt;
  double pressure_Pa;
  double temperature_K;
  double h2o_total_wt_fraction;
  double co2_total_wt_fraction;
};
struct PressureInput {
  Melt melt;
  double temperature_K;
  double h2o_dissolved_wt_fraction;
  double co2_dissolved_wt_fraction;
};
struct FluidInput {
  Melt melt;
  double pressure_Pa;
  double temperature_K;
  double fluid_h2o_mole_fraction;
};

std::vector<SaturationState> saturation_state_batch(std::span<const StateInput> inputs, int threads = 0);
std::vector<SaturationPressure> saturation_pressure_batch(std::span<const PressureInput> inputs, int threads = 0);
std::vector<DissolvedAtFluid> dissolved_at_fluid_batch(std::span<const FluidInput> inputs, int threads = 0);

}  // namespace kemtrav
