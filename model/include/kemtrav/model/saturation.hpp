// The saturation entry: dissolved H2O and CO2 and the coexisting fluid of a
// melt at given pressure and temperature (modes 1, 2, 3), or the saturation
// pressure of a melt with given dissolved contents (mode 0).
#pragma once

#include <array>
#include <stdexcept>

#include "kemtrav/model/components.hpp"
#include "kemtrav/model/records.hpp"

namespace kemtrav::model {

// Model modes.
inline constexpr int kModeSaturationPressure = 0;
inline constexpr int kModeH2OOnly = 1;
inline constexpr int kModeCO2Only = 2;
inline constexpr int kModeBoth = 3;

// A pressure outside the accepted range 1..1e12 Pa in modes 1..3: the
// calculation (and a batch run) cannot go on.  The program turns it into the
// two lines of message() and ends normally.
class PressureOutOfRange : public std::runtime_error {
 public:
  explicit PressureOutOfRange(double p);
  double pressure() const { return p_; }
  // The two message lines, each beginning with one blank and ending with a line end.
  std::string message() const;

 private:
  double p_;
};

using Results =
    std::array<double, 4>;  // res(1..4): dissolved H2O, dissolved CO2, fluid H2O, fluid CO2 (weight fractions)

// kemtrav2(p, t, wt, res, kstart, mode).
//  p      pressure, Pa; in mode 0 replaced by the saturation pressure
//  t      temperature, K
//  wt     weight fractions of the twelve components; wt(1), wt(2) are the
//         totals (modes 1..3) or the dissolved contents (mode 0); the oxides
//         come back renormalised, an absent volatile may be set to 0
//  res    results, see Results
//  kstart warm-start flag (pass 0)
//  mode   0 saturation pressure, 1 H2O only, 2 CO2 only, 3 both; may come back changed
// Messages go to *ws.messages.  Throws PressureOutOfRange.
void kemtrav2(double& p, double t, Composition& wt, Results& res, int& kstart, int& mode, Workspace& ws);

}  // namespace kemtrav::model
