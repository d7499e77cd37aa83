/*
 * Joins already formatted pieces into a one-line warning by plain appending; no number is parsed,
 * compared or rounded here.
 */
#include <string>
#include <string_view>

#include "kemtrav/models/solubility_model.hpp"

namespace kemtrav::models {

std::string outside_calibration(std::string_view quantity, std::string_view value, std::string_view unit, bool below,
                                std::string_view low, std::string_view high, std::string_view calibrated) {
  std::string text(quantity);
  text += ' ';
  text += value;
  text += ' ';
  text += unit;
  // The caller decides the side: this flag alone picks the word, and value is not checked against
  // low and high.
  text += below ? " below" : " above";
  text += " the calibrated ";
  text += low;
  text += '-';
  text += high;
  text += ' ';
  text += unit;
  text += " of ";
  text += calibrated;
  return text;
}

}  // namespace kemtrav::models
