// The warnings of results: conditions outside those of the published
// experiments and contents implausible as weight fractions are said, and a
// calculation inside them says nothing.  The numbers are those of the same
// calculation without warnings (a warning never changes a result).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kemtrav/kemtrav.hpp"
#include "support.hpp"

namespace {

using namespace kemtrav_api_test;
using kemtrav::Melt;

// Rests on the order of kNaturalMelts: its first entry must stay a melt for which the first three
// cases below give no warning.
Melt basalt() { return melt_of(kNaturalMelts[0]); }

struct WarningCase {
  const char* what;
  // Stored as a function so that the calculation runs in the test body, under the name of its
  // case, and not while kCases is being built.
  std::function<std::vector<std::string>()> warnings;
  const char* expected;  // a part of one of the warnings (empty: no warning)
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WarningCase; without it a failing case would be printed as raw bytes.
void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.what; }

// Inputs are in Pa, K and weight fractions, the texts in MPa, ppm and wt %: 5e9 Pa reads 5000 MPa,
// 8e-8 reads 0.08 ppm (times 1e6), 0.08 reads 8 wt % (times 100), and 600 K is 600 - 273.15 =
// 326.85 C.
const WarningCase kCases[] = {
    {"saturation pressure inside", [] { return kemtrav::saturation_pressure(basalt(), 1473.15, 0.02, 5e-4).warnings; },
     ""},
    {"state inside", [] { return kemtrav::saturation_state(basalt(), 2e8, 1473.15, 0.03, 5e-3).warnings; }, ""},
    {"fluid inside", [] { return kemtrav::dissolved_at_fluid(basalt(), 2e8, 1473.15, 0.5).warnings; }, ""},
    {"degrees C given as K", [] { return kemtrav::saturation_pressure(basalt(), 600.0, 0.02, 5e-4).warnings; },
     "temperature 600 K (326.85 C) outside 823.15-1773.15 K"},
    {"too hot", [] { return kemtrav::saturation_state(basalt(), 2e8, 1900.0, 0.03, 5e-3).warnings; },
     "temperature 1900 K"},
    {"above 1 GPa", [] { return kemtrav::saturation_state(basalt(), 5e9, 1473.15, 0.03, 5e-3).warnings; },
     "pressure 5000 MPa above 1000 MPa"},
    {"isobar above 1 GPa", [] { return kemtrav::isobar(basalt(), 2e9, 1473.15, 2)[1].warnings; }, "pressure 2000 MPa"},
    {"CO2 in ppm / 1e8", [] { return kemtrav::saturation_pressure(basalt(), 1473.15, 0.02, 8e-8).warnings; },
     "dissolved CO2 0.08 ppm below 5 ppm"},
    {"CO2 in wt % as a fraction", [] { return kemtrav::saturation_state(basalt(), 2e8, 1473.15, 0.02, 0.08).warnings; },
     "total CO2 8 wt % above 3 wt %"},
    {"H2O far too much", [] { return kemtrav::saturation_pressure(basalt(), 1473.15, 0.25, 0.0).warnings; },
     "dissolved H2O 25 wt % above 15 wt %"},
    // A hair beyond a limit: the value shows it outside, never rounded onto the limit.
    {"a hair too hot", [] { return kemtrav::saturation_state(basalt(), 2e8, 1773.1500001, 0.03, 5e-3).warnings; },
     "temperature 1773.1500001 K (1500.0000001 C) outside 823.15-1773.15 K"},
    {"a hair above 1 GPa",
     [] { return kemtrav::saturation_state(basalt(), 1000.0001e6, 1473.15, 0.03, 5e-3).warnings; },
     "pressure 1000.0001 MPa above 1000 MPa"},
    {"CO2 a hair below 5 ppm",
     [] { return kemtrav::saturation_pressure(basalt(), 1473.15, 0.02, 4.9999999e-6).warnings; },
     "dissolved CO2 4.9999999 ppm below 5 ppm"},
    {"H2O a hair above 15 wt %",
     [] { return kemtrav::saturation_pressure(basalt(), 1473.15, 0.150000001, 0.0).warnings; },
     "dissolved H2O 15.0000001 wt % above 15 wt %"},
};

class Warnings : public ::testing::TestWithParam<WarningCase> {};

TEST_P(Warnings, SayWhatLiesOutside) {
  const std::vector<std::string> w = GetParam().warnings();
  const std::string expected = GetParam().expected;
  if (expected.empty()) {
    // The streamed message is evaluated only when the expectation fails, that is when w has a
    // first element.
    EXPECT_TRUE(w.empty()) << w.front();
  } else {
    // Stops the test here on an empty list, which w[0] below relies on.
    ASSERT_FALSE(w.empty());
    bool found = false;
    // Any one of the warnings may hold the expected part; further warnings do not fail the case.
    for (const std::string& text : w) found = found || text.find(expected) != std::string::npos;
    EXPECT_TRUE(found) << w[0];
  }
}

// The prefix names this suite Results/Warnings, which keeps it apart from the plain suite Warnings
// of the TEST below; GoogleTest does not accept two fixture classes in one suite.
INSTANTIATE_TEST_SUITE_P(Results, Warnings, ::testing::ValuesIn(kCases));

TEST(Warnings, GoAlongEveryStepOfAPath) {
  // Only the pressure of the first step is outside: 2e9 Pa is 2000 MPa, above the limit of 1000
  // MPa, and 5e8 Pa is 500 MPa. The second step must therefore be silent, which shows that a
  // warning is not carried down the path.
  const std::vector<double> pressures = {2e9, 5e8};
  const auto steps = kemtrav::decompression_path(basalt(), 1473.15, 0.03, 5e-3, pressures);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].warnings.size(), 1u);
  EXPECT_TRUE(steps[1].warnings.empty());
}

}  // namespace
