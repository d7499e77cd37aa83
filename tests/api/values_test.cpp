// Results whose values no magma can have, and results that are none: their
// numbers are NaN (with those formed from them), their status is not ok, and
// a warning or a message says why.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "support.hpp"

namespace {

using namespace kemtrav_api_test;
using kemtrav::Melt;
using kemtrav::SaturationState;
using kemtrav::Status;

Melt basalt() { return melt_of(kNaturalMelts[0]); }
Melt potash() { return Melt::from_wt_percent({.K2O = 100.0}); }

bool has_warning(const SaturationState& s, const std::string& part) {
  for (const std::string& w : s.warnings) {
    if (w.find(part) != std::string::npos) return true;
  }
  return false;
}

// Which values of a state must be NaN: the whole result, or the densities
// and what is formed from them.
enum class Blank { whole_result, densities };

struct ImpossibleCase {
  const char* what;
  std::function<SaturationState()> calculate;
  Status expected;
  Blank blank;
  const char* warning;  // a part of the warning that says why
};
void PrintTo(const ImpossibleCase& c, std::ostream* os) { *os << c.what; }

const ImpossibleCase kImpossible[] = {
    {"basalt at 6 GPa holding its volatiles: a negative melt density from the dissolved water's volume",
     [] { return kemtrav::saturation_state(basalt(), 6e9, 1473.15, 0.03, 0.005); }, Status::impossible_values,
     Blank::densities, "melt density -28389.2 kg/m3"},
    {"basalt at 1 GPa and 500 K with 50 wt % H2O and 20 wt % CO2: a fluid weight fraction above 1 and 188 wt % "
     "dissolved CO2 from the second route",
     [] { return kemtrav::saturation_state(basalt(), 1e9, 500.0, 0.5, 0.2); }, Status::impossible_values,
     Blank::whole_result, "dissolved CO2 187.621 wt %"},
    {"basalt at 3 GPa and 1200 K: a solve that ends on 235 wt % dissolved CO2",
     [] { return kemtrav::saturation_state(basalt(), 3e9, 1200.0, 0.03, 0.005); }, Status::impossible_values,
     Blank::whole_result, "dissolved CO2"},
    {"a pure K2O melt at 10 MPa with 1 wt % H2O and 20 wt % CO2: the melt holds 2.9 wt % H2O of the magma",
     [] { return kemtrav::saturation_state(potash(), 1e7, 1473.15, 0.01, 0.2); }, Status::impossible_values,
     Blank::whole_result, "H2O of the magma, which holds 1 wt %"},
};

class ImpossibleValues : public testing::TestWithParam<ImpossibleCase> {};

TEST_P(ImpossibleValues, AreNaNWithAStatusThatIsNotOkAndAWarning) {
  const ImpossibleCase& c = GetParam();
  const SaturationState s = c.calculate();
  EXPECT_EQ(s.status, c.expected) << to_string(s.status);
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(has_warning(s, c.warning)) << (s.warnings.empty() ? "(no warnings)" : s.warnings.back());
  // The finding is about the result: also among the result warnings, each of which is a warning.
  bool found = false;
  for (const std::string& w : s.result_warnings) {
    found = found || w.find(c.warning) != std::string::npos;
    EXPECT_TRUE(has_warning(s, w)) << w;
  }
  EXPECT_TRUE(found);
  EXPECT_LT(s.result_warnings.size(), s.warnings.size() + 1);
  const kemtrav::MagmaProperties& m = s.properties;
  EXPECT_TRUE(std::isnan(m.melt_density_kg_m3));
  EXPECT_TRUE(std::isnan(m.fluid_volume_fraction));
  EXPECT_TRUE(std::isnan(m.mixture_density_kg_m3));
  EXPECT_TRUE(std::isnan(m.magma_viscosity_Pa_s));
  if (c.blank == Blank::whole_result) {
    EXPECT_TRUE(std::isnan(s.h2o_dissolved_wt_fraction));
    EXPECT_TRUE(std::isnan(s.co2_dissolved_wt_fraction));
    EXPECT_TRUE(std::isnan(s.fluid.h2o_mole_fraction));
    EXPECT_TRUE(std::isnan(m.fluid_weight_fraction));
    EXPECT_TRUE(std::isnan(m.melt_viscosity_Pa_s));
  } else {
    // The contents and the melt's viscosity do not rest on the densities.
    EXPECT_EQ(s.h2o_dissolved_wt_fraction, s.h2o_total_wt_fraction);
    EXPECT_EQ(m.fluid_weight_fraction, 0.0);
    EXPECT_TRUE(std::isfinite(m.melt_viscosity_Pa_s));
  }
}

INSTANTIATE_TEST_SUITE_P(States, ImpossibleValues, testing::ValuesIn(kImpossible));

// The check leaves sound results alone: the states of the natural melts over
// pressures, temperatures and contents keep their status and their values.
TEST(ImpossibleValues, SoundStatesKeepTheirStatus) {
  for (const auto& nm : kNaturalMelts) {
    for (const double p : {1e6, 5e7, 2e8, 5e8}) {
      const SaturationState s = kemtrav::saturation_state(melt_of(nm), p, nm.temperature_K, 0.04, 0.002);
      EXPECT_NE(s.status, Status::impossible_values) << nm.name << " " << p;
      EXPECT_TRUE(std::isfinite(s.properties.melt_density_kg_m3)) << nm.name << " " << p;
    }
  }
}

// A calculation the model gave no result shows none: NaN after the totals,
// as the batch program's row shows it, not zeros and the melt's density.
TEST(NoResult, IsNaNAfterTheTotals) {
  const SaturationState s = kemtrav::saturation_state(basalt(), 1.0, 5000.0, 0.0, 1e-5);
  ASSERT_EQ(s.status, Status::not_bracketed);
  EXPECT_EQ(s.co2_total_wt_fraction, 1e-5);
  for (const double v : {s.h2o_dissolved_wt_fraction, s.co2_dissolved_wt_fraction, s.fluid.h2o_mole_fraction,
                         s.fluid.co2_mole_fraction, s.properties.fluid_weight_fraction, s.properties.melt_density_kg_m3,
                         s.properties.mixture_density_kg_m3, s.properties.melt_viscosity_Pa_s}) {
    EXPECT_TRUE(std::isnan(v)) << v;
  }
  const Melt rhyolite = melt_of(kNaturalMelts[3]);
  const kemtrav::SaturationPressure p = kemtrav::saturation_pressure(rhyolite, 200.0, 0.0, 1e-6);
  ASSERT_EQ(p.status, Status::not_bracketed);
  EXPECT_TRUE(std::isnan(p.pressure_Pa));
  EXPECT_EQ(p.co2_dissolved_wt_fraction, 1e-6);  // as given
  EXPECT_TRUE(std::isnan(p.fluid.co2_mole_fraction));
  EXPECT_TRUE(std::isnan(p.properties.melt_density_kg_m3));
}

}  // namespace

namespace {

// Dry basalt at 1 GPa: below the C of its viscosity law (617.3 K) and just
// above it the law gives no viscosity: NaN with a warning (they were log10
// -318 and Infinity); at 700 K the law holds.
TEST(NoViscosity, IsNaNWithAWarningWhereTheLawGivesNone) {
  struct Case {
    double t;
    const char* warning;  // "" for none
  };
  for (const Case c :
       {Case{600.0, "holds only above C, 617.293 K"}, Case{630.0, "exceeds every number"}, Case{700.0, ""}}) {
    const SaturationState s = kemtrav::saturation_state(basalt(), 1e9, c.t, 0.0, 0.0);
    EXPECT_EQ(s.status, Status::undersaturated) << c.t;
    const bool none = *c.warning != '\0';
    EXPECT_EQ(std::isnan(s.properties.melt_viscosity_Pa_s), none) << c.t;
    EXPECT_EQ(std::isnan(s.properties.magma_viscosity_Pa_s), none) << c.t;
    EXPECT_EQ(has_warning(s, "no melt viscosity"), none) << c.t;
    EXPECT_EQ(s.result_warnings.size(), none ? 1u : 0u) << c.t;
    if (none) {
      EXPECT_TRUE(has_warning(s, c.warning)) << c.t;
    }
    EXPECT_TRUE(std::isfinite(s.properties.melt_density_kg_m3));
  }
  const kemtrav::SaturationPressure p = kemtrav::saturation_pressure(basalt(), 600.0, 0.0, 1e-4);
  EXPECT_TRUE(std::isnan(p.properties.melt_viscosity_Pa_s));
  bool warned = false;
  for (const std::string& w : p.warnings) warned = warned || w.find("no melt viscosity at 600 K") != std::string::npos;
  EXPECT_TRUE(warned);
}

}  // namespace

namespace {

// A melt without volatiles forms no fluid: its composition is 0 and its
// density NaN, as for any melt without fluid (it showed a CO2 mole fraction
// of 1 and the density of the model's last pure CO2, 1038 kg/m3 at 1 GPa).
TEST(NoFluid, AMeltWithoutVolatilesHasNoFluidComposition) {
  const SaturationState s = kemtrav::saturation_state(basalt(), 1e9, 1473.15, 0.0, 0.0);
  EXPECT_EQ(s.status, Status::undersaturated);
  EXPECT_EQ(s.fluid.h2o_mole_fraction, 0.0);
  EXPECT_EQ(s.fluid.co2_mole_fraction, 0.0);
  EXPECT_EQ(s.fluid.co2_weight_fraction, 0.0);
  EXPECT_TRUE(std::isnan(s.properties.fluid_density_kg_m3));
  EXPECT_TRUE(std::isfinite(s.properties.melt_density_kg_m3));
  const kemtrav::SaturationPressure p = kemtrav::saturation_pressure(basalt(), 1473.15, 0.0, 0.0);
  EXPECT_EQ(p.status, Status::undersaturated);
  EXPECT_EQ(p.fluid.co2_mole_fraction, 0.0);
  EXPECT_TRUE(std::isnan(p.properties.fluid_density_kg_m3));
}

}  // namespace
