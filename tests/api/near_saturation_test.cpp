// Near the saturation pressure: states just below it hold fluid, saturation
// pressures of water-poor melts are the pressures at which a fluid first
// appears, and a melt with CO2 alone is saturated at the lowest such
// pressure.  The invariants are physical: a state with fluid is saturated at
// its own pressure, so the saturation pressure of its dissolved contents is
// that pressure and its fluid that of the state; the fluid appears below the
// saturation pressure of the totals and grows as the pressure falls.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support.hpp"

namespace {

using namespace kemtrav_api_test;
using kemtrav::Melt;
using kemtrav::SaturationPressure;
using kemtrav::SaturationState;
using kemtrav::Status;

// The saturation pressure of the dissolved contents of a state with fluid
// comes back within this relative tolerance, and the fluid's H2O mole
// fraction within this absolute one: the two settings convert the melt's
// composition from different contents (the totals, the dissolved ones), which
// moves the pressure by up to a few 1e-5 for water-poor melts at a few MPa,
// whichever route solved the state.
constexpr double kPressureBack = 1e-4;
constexpr double kFluidBack = 1e-5;

bool has_fluid(const SaturationState& s) { return s.properties.fluid_weight_fraction > 0.0; }

std::string describe(const NaturalMelt& m, double h2o, double co2) {
  return std::string(m.name) + " with " + std::to_string(100.0 * h2o) + " wt % H2O, " + std::to_string(1e6 * co2) +
         " ppm CO2";
}

// A state with fluid is saturated at its own pressure.
void expect_saturated_at_its_pressure(const Melt& melt, const SaturationState& s, const std::string& what) {
  const SaturationPressure back =
      kemtrav::saturation_pressure(melt, s.temperature_K, s.h2o_dissolved_wt_fraction, s.co2_dissolved_wt_fraction);
  ASSERT_TRUE(back.ok()) << what << ": " << to_string(back.status) << "\n" << back.messages;
  EXPECT_NEAR(back.pressure_Pa / s.pressure_Pa, 1.0, kPressureBack) << what << " at " << s.pressure_Pa << " Pa";
  EXPECT_NEAR(back.fluid.h2o_mole_fraction, s.fluid.h2o_mole_fraction, kFluidBack) << what;
}

// Totals from 0.05 to 6.5 wt % H2O and 0 to 8000 ppm CO2, and CO2 alone.
struct Contents {
  double h2o, co2;
};
std::vector<Contents> contents_table() {
  std::vector<Contents> table;
  for (const double h2o : {0.0005, 0.002, 0.01, 0.03, 0.065}) {
    for (const double co2 : {0.0, 5e-5, 3e-4, 1.5e-3, 5e-3, 8e-3}) table.push_back({h2o, co2});
  }
  for (const double co2 : {3e-4, 8e-3}) table.push_back({0.0, co2});
  return table;
}

// For every natural melt (basalt to rhyolite, phonolite and basanite) and
// every content of the table: a finite saturation pressure with no Newton
// message, no fluid a few per cent above it, fluid at several pressures
// below it, saturated at its pressure, and a fluid mass that does not fall
// as the pressure falls.
TEST(NearSaturation, NaturalMeltsAreConsistentAroundTheirSaturationPressure) {
  const double below[] = {0.97, 0.9, 0.8, 0.6};
  for (const NaturalMelt& m : kNaturalMelts) {
    const Melt melt = melt_of(m);
    const double t = m.temperature_K;
    for (const Contents& c : contents_table()) {
      const std::string what = describe(m, c.h2o, c.co2);
      const SaturationPressure ps = kemtrav::saturation_pressure(melt, t, c.h2o, c.co2);
      ASSERT_TRUE(ps.ok()) << what << ": " << to_string(ps.status) << "\n" << ps.messages;
      ASSERT_TRUE(std::isfinite(ps.pressure_Pa)) << what;
      EXPECT_EQ(ps.messages.find("newt"), std::string::npos) << what << "\n" << ps.messages;

      const SaturationState above = kemtrav::saturation_state(melt, 1.03 * ps.pressure_Pa, t, c.h2o, c.co2);
      EXPECT_FALSE(has_fluid(above)) << what << " at 1.03 Ps = " << above.pressure_Pa << " Pa";
      EXPECT_EQ(above.status, Status::undersaturated) << what;

      double fluid_before = 0.0;
      for (const double f : below) {
        const SaturationState s = kemtrav::saturation_state(melt, f * ps.pressure_Pa, t, c.h2o, c.co2);
        ASSERT_TRUE(has_fluid(s)) << what << " at " << f << " Ps: " << to_string(s.status) << "\n" << s.messages;
        EXPECT_TRUE(s.ok()) << what << " at " << f << " Ps: " << to_string(s.status);
        EXPECT_GE(s.properties.fluid_weight_fraction, fluid_before) << what << " at " << f << " Ps";
        fluid_before = s.properties.fluid_weight_fraction;
        expect_saturated_at_its_pressure(melt, s, what + " at " + std::to_string(f) + " Ps");
      }
    }
  }
}

// The melt inclusions of the example notebook (basalts with 1.2-3.4 wt % H2O
// and 180-1650 ppm CO2): every state of a closed-system decompression from
// just below the saturation pressure holds fluid, saturated at its pressure.
TEST(NearSaturation, ClosedSystemDecompressionFromTheSaturationPressureHoldsFluidAtEveryStep) {
  struct Inclusion {
    double h2o, co2, t_c;
  };
  const Inclusion inclusions[] = {
      {0.034, 0.00165, 1180.0}, {0.031, 0.00142, 1175.0}, {0.024, 0.00071, 1160.0}, {0.012, 0.00018, 1150.0}};
  const Melt melt = melt_of(kNaturalMelts[0]);
  for (const Inclusion& c : inclusions) {
    const double t = c.t_c + 273.15;
    const SaturationPressure ps = kemtrav::saturation_pressure(melt, t, c.h2o, c.co2);
    ASSERT_TRUE(ps.ok()) << to_string(ps.status);
    std::vector<double> pressures;
    for (double f = 0.999; f > 0.5; f -= 0.002) pressures.push_back(f * ps.pressure_Pa);
    const std::vector<SaturationState> path = kemtrav::decompression_path(melt, t, c.h2o, c.co2, pressures, 0.0);
    double fluid_before = 0.0;
    for (std::size_t i = 0; i < path.size(); ++i) {
      const SaturationState& s = path[i];
      ASSERT_TRUE(has_fluid(s)) << c.h2o << " H2O, " << c.co2 << " CO2 at " << s.pressure_Pa << " Pa";
      EXPECT_GE(s.properties.fluid_weight_fraction, fluid_before) << s.pressure_Pa;
      fluid_before = s.properties.fluid_weight_fraction;
      // The properties of a state are those at its own pressure, whichever route solved it: the melt density
      // changes smoothly from step to step (by a few hundredths of a kg/m3 here).
      if (i > 0) {
        EXPECT_NEAR(s.properties.melt_density_kg_m3, path[i - 1].properties.melt_density_kg_m3, 0.2)
            << s.pressure_Pa << " Pa: " << to_string(s.status) << " after " << to_string(path[i - 1].status);
      }
      if (i % 25 == 0) expect_saturated_at_its_pressure(melt, s, "closed path step " + std::to_string(i));
    }
  }
}

// Open-system degassing (all or half of each step's fluid removed) from just
// below the saturation pressure: after a removal the melt is saturated at the
// pressure of the step before, so every next step is a state just below its
// saturation pressure.  Every step above 1 MPa holds fluid, saturated at its
// pressure.
TEST(NearSaturation, OpenSystemDecompressionHoldsFluidAtEveryStepAbove1MPa) {
  const Contents contents[] = {{0.03, 0.0015}, {0.01, 0.0003}, {0.05, 0.0005}};
  for (const NaturalMelt& m : kNaturalMelts) {
    const Melt melt = melt_of(m);
    for (const Contents& c : contents) {
      const SaturationPressure ps = kemtrav::saturation_pressure(melt, m.temperature_K, c.h2o, c.co2);
      ASSERT_TRUE(ps.ok()) << describe(m, c.h2o, c.co2);
      std::vector<double> pressures;  // 60 steps, evenly in ln P from 0.99 Ps to 1 MPa
      const double top = 0.99 * ps.pressure_Pa;
      for (int i = 0; i < 60; ++i) pressures.push_back(top * std::pow(1e6 / top, i / 59.0));
      for (const double open_fraction : {1.0, 0.5}) {
        const std::string what = describe(m, c.h2o, c.co2) + ", open fraction " + std::to_string(open_fraction);
        const std::vector<SaturationState> path =
            kemtrav::decompression_path(melt, m.temperature_K, c.h2o, c.co2, pressures, open_fraction);
        for (std::size_t i = 0; i < path.size(); ++i) {
          const SaturationState& s = path[i];
          ASSERT_TRUE(has_fluid(s)) << what << ", step " << i << " at " << s.pressure_Pa
                                    << " Pa: " << to_string(s.status) << "\n"
                                    << s.messages;
          if (i % 10 == 5) expect_saturated_at_its_pressure(melt, s, what + ", step " + std::to_string(i));
        }
      }
    }
  }
}

// Published pure-CO2 experiments at 1000 MPa on a basanitic melt with 2.4-2.9
// wt % CO2 (data/experiments.csv, E0197-E0200).  The model's pure-CO2
// solubility rises with pressure to a few GPa and then falls, so the
// one-volatile equation has two roots; the saturation pressure is the lower
// one, near 1000 MPa (the upper one lies near 8000 MPa).
TEST(NearSaturation, PureCO2ExperimentsAt1000MPaAreSaturatedNear1000MPa) {
  struct Experiment {
    const char* id;
    double t, co2;
    kemtrav::Oxides oxides;
  };
  const Experiment experiments[] = {
      {"E0197",
       1573.15,
       0.0285,
       {44.1044, 2.69027, 12.8012, 2.69027, 6.62066, 0.190019, 9.14092, 14.3414, 3.20032, 3.45035}},
      {"E0198",
       1623.15,
       0.0237,
       {44.1044, 2.69027, 12.8013, 2.69027, 6.62066, 0.19002, 9.14092, 14.3414, 3.20032, 3.45035}},
      {"E0199",
       1673.15,
       0.0256,
       {44.1044, 2.69027, 12.8013, 2.69027, 6.62066, 0.190019, 9.14092, 14.3414, 3.20032, 3.45035}},
      {"E0200",
       1723.15,
       0.0247,
       {44.1044, 2.69027, 12.8013, 2.69027, 6.62066, 0.19002, 9.14091, 14.3414, 3.20032, 3.45034}},
  };
  for (const Experiment& e : experiments) {
    const Melt melt = Melt::from_wt_percent(e.oxides);
    const SaturationPressure ps = kemtrav::saturation_pressure(melt, e.t, 0.0, e.co2);
    ASSERT_TRUE(ps.ok()) << e.id << ": " << to_string(ps.status);
    EXPECT_EQ(ps.status, Status::ok_after_fallback) << e.id;
    EXPECT_NEAR(std::log(ps.pressure_Pa / 1e9), 0.0, 0.1) << e.id << ": " << ps.pressure_Pa << " Pa";
    EXPECT_EQ(ps.fluid.co2_mole_fraction, 1.0) << e.id;
    // Saturated there, and not below: the state a few per cent lower holds fluid, one a few per cent higher none.
    EXPECT_TRUE(has_fluid(kemtrav::saturation_state(melt, 0.97 * ps.pressure_Pa, e.t, 0.0, e.co2))) << e.id;
    EXPECT_FALSE(has_fluid(kemtrav::saturation_state(melt, 1.03 * ps.pressure_Pa, e.t, 0.0, e.co2))) << e.id;
  }
}

}  // namespace
