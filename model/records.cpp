/*
 * Builds the starting contents of three workspace records from constant tables, shifting from
 * 1-based elements to 0-based arrays.
 */
#include "kemtrav/model/tables.hpp"

#include "kemtrav/model/records.hpp"

namespace kemtrav::model {

XgasRecord Workspace::initial_xgas() {
  XgasRecord x;
  for (int i = 1; i <= 10; ++i) x(i) = kCO2VolumeCoefficients[i - 1];
  x(11) = kIntegralReferenceTH2O;
  x(12) = kIntegralReferenceTCO2;
  // The solves divide by xgas(13) times T, so this zero must be replaced before one runs.
  x(13) = 0.0;
  x(14) = 0.0;
  x.co2_integral_form = 0;
  return x;
}

Elements<36> Workspace::initial_compc() {
  Elements<36> c;
  for (int i = 1; i <= kComponents; ++i) c(i) = kMolarMass[i - 1];
  return c;
}

Elements<186> Workspace::initial_modpar() {
  Elements<186> m;
  // Fills elements 145 to 184, just below the two standard-state values.
  for (int i = 1; i <= 40; ++i) m(144 + i) = kVolatileOxide[i - 1];
  m(185) = kStandardStateH2O;
  m(186) = kStandardStateCO2;
  return m;
}

}  // namespace kemtrav::model
