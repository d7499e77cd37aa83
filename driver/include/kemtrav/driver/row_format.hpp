// The fixed-width output row: the fields of the output quantities that have
// one (kemtrav/output_columns.hpp), in their order, as fixed-point numbers.
//
// The writer holds no physics and no layout of its own: the width and
// decimals of each field come from the table, and its value from the
// quantity in the library's units, converted by the field's unit.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "kemtrav/output_columns.hpp"

namespace kemtrav::driver {

// One Fw.d field of the row.
struct FieldFormat {
  int width;
  int decimals;
};

// The fields of the row, from the table of output quantities.
consteval std::array<FieldFormat, kRowFieldCount> table_row_fields() {
  std::array<FieldFormat, kRowFieldCount> fields{};
  for (std::size_t k = 0; k < kRowFieldCount; ++k)
    fields[k] = {kRowColumns[k]->row.width, kRowColumns[k]->row.decimals};
  return fields;
}
inline constexpr std::array<FieldFormat, kRowFieldCount> kRowFields = table_row_fields();

// The format text of the row, "(f6.1,1x,f5.0,1x,...)", written from the table.
std::string row_format_text();

// Reads a format text of `count` fields: the list of Fw.d fields in order
// (repeat groups expanded, the blank descriptors 1x between fields implied).
std::vector<FieldFormat> row_fields(std::string_view format_text, std::size_t count);

// A value written as Fw.d: right-aligned in `width` characters, rounded to
// `decimals` digits after the point (ties to even, as the C library's
// formatted output rounds the exact binary value), the point always written,
// a zero before the point only where there is room, the minus sign kept on a
// negative value that rounds to zero, `width` asterisks when the value does
// not fit, and NaN / Infinity / -Infinity (Inf / -Inf when too narrow)
// right-aligned for values that are not finite.
std::string format_fixed(double value, int width, int decimals);

// The quantities of one row as the run loop holds them, in the library's
// units (Pa, K, weight and mole fractions, kg/m3, Pa s), in the row's order:
// values[row_index("P_MPa")] is the pressure in Pa.
using RowValues = std::array<double, kRowFieldCount>;

// The fields of the row, read from the table.
const std::array<FieldFormat, kRowFieldCount>& row_layout();

// The values of the fields in the units of the row (before the format
// rounds them): a pressure in MPa, a fraction in wt%, ppm, mol% or vol%,
// a viscosity as its log10, as the field's unit says.
std::array<double, kRowFieldCount> shown_values(const RowValues& values);

// The row as written: kRowWidth characters followed by a line end.
std::string format_row(const RowValues& values);
// The same row from the values of its fields (shown_values).
std::string format_fields(const std::array<double, kRowFieldCount>& shown);

}  // namespace kemtrav::driver
