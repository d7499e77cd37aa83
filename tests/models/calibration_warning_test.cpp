// The numbers of the published models' calibration warnings: a value just
// outside a limit never reads as the limit ("temperature 1200 °C below the
// calibrated 1200-1300 °C").
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "kemtrav/models/registry.hpp"
#include "kemtrav/models/solubility_model.hpp"

namespace {

using namespace kemtrav::models;

constexpr double kZeroCelsiusK = 273.15;

// A basalt inside the SiO2 ranges of the basalt models (47 wt %).
MeltComposition basalt(double SiO2) {
  MeltComposition m;
  m.SiO2 = SiO2;
  m.TiO2 = 1.5;
  m.Al2O3 = 16.0;
  m.Fe2O3 = 1.5;
  m.FeO = 8.5;
  m.MnO = 0.17;
  m.MgO = 8.0;
  m.CaO = 11.0;
  m.Na2O = 2.8;
  m.K2O = 0.8;
  m.P2O5 = 0.3;
  return m;
}

double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Whether the value a warning shows lies outside the limits it shows; the
// number of warnings with a value and limits found in `warnings`.  The forms
// read: "V °C|MPa|wt % below|above|outside the [calibrated ]LOW-HIGH ..." and
// "V MPa above the LIMIT MPa suggested" (the first of them in a warning).
int check_values(const std::vector<std::string>& warnings, const std::string& context) {
  int found = 0;
  for (const std::string& w : warnings) {
    const std::vector<std::string> t = words_of(w);
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
      std::size_t k = i + 1;  // the unit
      if (t[k] == "wt" && k + 1 < t.size() && t[k + 1] == "%")
        ++k;
      else if (t[k] != "°C" && t[k] != "MPa")
        continue;
      if (k + 2 >= t.size() || (t[k + 1] != "below" && t[k + 1] != "above" && t[k + 1] != "outside") ||
          t[k + 2] != "the")
        continue;
      std::size_t j = k + 3;
      if (j < t.size() && t[j] == "calibrated") ++j;
      if (j >= t.size()) continue;
      const std::size_t dash = t[j].find('-', 1);
      if (dash != std::string::npos && j + 1 < t.size()) {
        ++found;
        const double v = number(t[i]), low = number(t[j].substr(0, dash)), high = number(t[j].substr(dash + 1));
        EXPECT_TRUE(v < low || v > high) << context << ": " << w;
        break;
      }
      if (t[k] == "MPa" && t[k + 1] == "above" && j + 2 < t.size() && t[j + 1] == "MPa" && t[j + 2] == "suggested") {
        ++found;
        EXPECT_GT(number(t[i]), number(t[j])) << context << ": " << w;
        break;
      }
    }
  }
  return found;
}

// Each model's limits a hair beyond (4 to 7 significant digits): 1000, 1050,
// 1200, 1300 and 1400 °C; 10, 50, 100, 200, 500 and 1000 MPa; 40, 49, 57 and
// 65 wt % SiO2.
TEST(CalibrationWarnings, NeverShowAValueOnItsLimit) {
  struct Case {
    double P_MPa, T_C, SiO2;
  };
  const Case cases[] = {
      {150, 999.99996, 47},  {150, 1049.996, 47},   {150, 1199.996, 47},  {150, 1200.00004, 47},
      {150, 1300.0004, 47},  {150, 1400.00004, 47}, {9.999996, 1200, 47}, {49.9996, 1200, 47},
      {100.00004, 1200, 47}, {200.00004, 1200, 47}, {500.0004, 1200, 47}, {1000.00004, 1200, 47},
      {150, 1200, 39.99996}, {150, 1200, 49.00004}, {150, 1200, 57.0004}, {150, 1200, 65.0004},
  };
  for (const std::string_view view : model_names()) {
    const std::string name(view);
    const SolubilityModel* model = find_model(name);
    ASSERT_NE(model, nullptr) << name;
    int warned = 0;
    for (const Case& c : cases) {
      const std::string context = name + " at " + std::to_string(c.P_MPa) + " MPa, " + std::to_string(c.T_C) +
                                  " °C, SiO2 " + std::to_string(c.SiO2);
      const DissolvedResult d = model->dissolved_at_fluid(basalt(c.SiO2), c.P_MPa * 1e6, c.T_C + kZeroCelsiusK, 1.0);
      warned += check_values(d.diagnostics.warnings, context);
    }
    EXPECT_GT(warned, 0) << name;
  }
}

// The text of a value itself: the model's digits where they show it outside,
// more where they round it onto or inside the limits, the model's digits
// inside.
TEST(CalibrationWarnings, ValueOutsideTakesTheFewestDigitsThatShowIt) {
  struct Case {
    double value;
    const char *low, *high;
    int digits;
    const char* text;
  };
  const Case cases[] = {
      {1150, "1200", "1300", 4, "1150"},       {1199.996, "1200", "1300", 4, "1199.996"},
      {1300.04, "1200", "1300", 4, "1300.04"}, {100.00004, "", "100", 5, "100.00004"},
      {1250, "1200", "1300", 4, "1250"},       {1199.4, "1200", "1300", 4, "1199"},
      {0.0999999, "0.1", "1", 6, "0.0999999"}, {1200.5, "700", "1200", 4, "1200.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_outside(c.value, c.low, c.high, c.digits), c.text) << c.value;
}

}  // namespace
