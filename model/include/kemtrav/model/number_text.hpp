// Numbers in message lines: the shortest text that reads back as the same
// double, in plain notation for everyday magnitudes (1273.15, 200000000) and
// in exponent notation for very large or very small ones (1.5e-07, 1e+13).
#pragma once

#include <string>

namespace kemtrav::model {

std::string number_text(double value);

}  // namespace kemtrav::model
