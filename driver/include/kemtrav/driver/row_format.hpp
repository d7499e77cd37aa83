// The fixed-width output row: fifteen fixed-point fields.
//
// The layout is held once, as the format text of the row, and the field table
// (width, decimals, scale) derived from it drives the writer; the writer holds
// no physics.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kemtrav::driver {

// Format text of one output row (215 characters, blanks included; blanks inside
// the text have no effect on the output).
inline constexpr std::string_view kRowFormatText =
    "(f6.1,1x,f5.0,1x,f7.4,1x,f7.4,1x,                                      "
    "f5.2,1x,f7.0,1x,f6.2,1x,f6.2,1x,                                  "
    "2(f5.2,1x),3(f7.2,1x),                                            "
    "2(f12.3,1x))";

// One Fw.d field of the row.
struct FieldFormat {
  int width;
  int decimals;
};

// Reads the format text: the list of Fw.d fields in order (repeat groups
// expanded, the blank descriptors 1x between fields implied).
std::array<FieldFormat, 15> row_fields(std::string_view format_text = kRowFormatText);

// A value written as Fw.d: right-aligned in `width` characters, rounded to
// `decimals` digits after the point (ties to even, as the C library's
// formatted output rounds the exact binary value), the point always written,
// a zero before the point only where there is room, the minus sign kept on a
// negative value that rounds to zero, `width` asterisks when the value does
// not fit, and NaN / Infinity / -Infinity (Inf / -Inf when too narrow)
// right-aligned for values that are not finite.
std::string format_fixed(double value, int width, int decimals);

// The quantities of one row as the run loop holds them (internal units).
struct RowValues {
  double p;            // pressure, Pa                      -> MPa
  double t;            // temperature, K
  double wtot_h2o;     // total H2O, weight fraction        -> wt%
  double wtot_co2;     // total CO2, weight fraction        -> wt%
  double melt_h2o;     // dissolved H2O, weight fraction    -> wt% of melt
  double melt_co2;     // dissolved CO2, weight fraction    -> ppm
  double fluid_co2_w;  // CO2 in the fluid, weight fraction -> wt% of fluid
  double fluid_co2_x;  // CO2 in the fluid, mole fraction   -> mol% of fluid
  double wg;           // fluid in melt plus fluid, weight fraction -> wt%
  double vgas;         // fluid in melt plus fluid, volume fraction -> vol%
  double rhomelt;      // kg/m3
  double rhogas;       // kg/m3
  double rhomix;       // kg/m3
  double etacry;       // Pa s -> log10
  double etamag;       // Pa s -> log10
};

// The fields of kRowFormatText, read once.
const std::array<FieldFormat, 15>& row_layout();

// The values of the fifteen fields, in the units of the row (before the
// format rounds them).
std::array<double, 15> shown_values(const RowValues& values);

// The row as written: 118 characters followed by a line end.
std::string format_row(const RowValues& values);
// The same row from the values of its fields (shown_values).
std::string format_fields(const std::array<double, 15>& shown);

}  // namespace kemtrav::driver
