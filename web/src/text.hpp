// Text as the package's tables write it: numbers in the shortest form that
// reads back to the same double, the short forms of its messages, quoted
// cells and names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kemtrav::web {

// The shortest text that reads back to x, in the form of the tables' CSV
// (1.5, 100.0, 1e-05, 1e+16; "inf", "-inf"; "nan").
std::string shortest(double x);
// x with `precision` significant digits, trailing zeros dropped (printf's %g).
std::string general(double x, int precision = 6);
// A value beyond a limit (low, high) as text: at `digits` significant
// digits, or at the fewest more that read back beyond it, so that a value a
// hair beyond a limit is not shown on it ("CO2 4.9999999 ppm below 5 ppm").
std::string beyond(double x, std::optional<double> low, std::optional<double> high, int digits = 6);
// x with `decimals` digits after the point (printf's %.Nf).
std::string fixed(double x, int decimals);
// A cell or a name in single quotes with its special characters escaped
// ('SiO2', "it's"), as the messages quote them.
std::string quoted(std::string_view text);
// Text inside a message whose double braces cannot be read as a placeholder.
std::string safe(std::string_view text);
// x times 10^places, from the shortest text of x as a decimal number (so
// that 1001 bar is 100.1 MPa, not 100.10000000000001).
double decimal_shift(double x, int places);
std::string stripped(std::string_view text);
std::string lower(std::string_view text);
bool is_space(char c);

}  // namespace kemtrav::web
