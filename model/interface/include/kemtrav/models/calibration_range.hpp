// A calibration range of a published model as data, and the warning of a
// value outside it.  The value and the limits are compared in the
// interface's units (Pa, K, weight fractions; oxides in wt %), the limits
// converted as a value given in the unit shown would be, so that 1200 °C
// given (1473.15 K) is inside 700-1200 °C.
#pragma once

#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace kemtrav::models {

// A unit a range is written in: shown = (interface value - offset) / scale.
struct ShownUnit {
  std::string_view name;
  double scale;
  double offset;
};
inline constexpr ShownUnit kShownMPa = {"MPa", 1e6, 0.0};
inline constexpr ShownUnit kShownCelsius = {"°C", 1.0, 273.15};
inline constexpr ShownUnit kShownWtPercentOfFraction = {"wt %", 0.01, 0.0};  // a weight fraction shown in wt %
inline constexpr ShownUnit kShownWtPercent = {"wt %", 1.0, 0.0};             // an oxide, already wt %

inline constexpr double kNoUpperLimit = std::numeric_limits<double>::infinity();

struct CalibrationRange {
  std::string_view quantity;  // the warning's first word: "pressure", "temperature", "H2O", "SiO2", ...
  ShownUnit unit;
  double low;                                // inclusive, in the unit shown
  double high;                               // inclusive, in the unit shown; kNoUpperLimit for a lower limit alone
  std::string_view what = "the calibrated";  // what the range is: "the calibrated", "the equation of state's"
};

// Whether a value (interface units) lies inside the range; NaN is inside
// (nothing to warn about).
bool inside(const CalibrationRange& range, double value);

// Appends "<quantity> <value> <unit> below|above <what> <low>-<high> <unit>
// of <model>" (or "... below <what> lowest <low> <unit> of <model>" for a
// lower limit alone), with `suffix` after it, when the value lies outside.
// The value is shown in the fewest digits (at least 4) that still show it
// outside.  Returns whether it warned.
bool add_range_warning(const CalibrationRange& range, double value, std::string_view model,
                       std::vector<std::string>& warnings, std::string_view suffix = {});

// Appends "<quantity> <value> (<low>-<high>)" to text: one member of a
// warning that lists several quantities outside their ranges ("composition
// outside the calibrated melt of allison-2019: TiO2 2.1 (0.93-1.13), MgO
// 8.2 (6.41-7.76) wt %").
void append_outside(std::string& text, const CalibrationRange& range, double value);

}  // namespace kemtrav::models
