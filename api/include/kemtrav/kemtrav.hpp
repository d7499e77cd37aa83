// kemtrav: H2O–CO2 saturation of silicate melts and magma degassing.
//
//   #include <kemtrav/kemtrav.hpp>
//   const auto melt = kemtrav::Melt::from_wt_percent({.SiO2 = 50.5, .Al2O3 = 15.5, ...});
//   const kemtrav::SaturationState s = kemtrav::saturation_state(melt, 2e8, 1473.15, 0.03, 0.005);
//
// See docs/library.md for what each calculation means.
#pragma once

#include "kemtrav/calculations.hpp"
#include "kemtrav/melt.hpp"
#include "kemtrav/models.hpp"
#include "kemtrav/output_columns.hpp"
#include "kemtrav/status.hpp"
#include "kemtrav/units.hpp"
#include "kemtrav/version.hpp"
