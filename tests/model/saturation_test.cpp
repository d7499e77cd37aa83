// The saturation entry: dissolved H2O and CO2 and the coexisting fluid at
// given pressure (closed system), the saturation pressure of given dissolved
// contents, and how the two settings agree with each other, with physical
// expectations and with published experiments.
#include "kemtrav/model/saturation.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "kemtrav/model/equation_of_state.hpp"
#include "kemtrav/model/records.hpp"
#include "natural_melts.hpp"

namespace {

using kemtrav::model::Composition;
using kemtrav::model::kemtrav2;
using kemtrav::model::PressureOutOfRange;
using kemtrav::model::Results;
using kemtrav::model::Workspace;
using kemtrav_test::kNaturalMelts;
using kemtrav_test::melt_composition;
using kemtrav_test::NaturalMelt;

constexpr double kPaPerMPa = 1e6;
constexpr double kPpmPerFraction = 1e6;
constexpr double kSqrtLaw = 4.1e-6;  // dissolved H2O weight fraction per sqrt(Pa), the square-root law
constexpr int kModeSaturationPressure = 0;
constexpr int kModeH2OOnly = 1;
constexpr int kModeCO2Only = 2;
constexpr int kModeBoth = 3;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Everything a call hands back.
struct Outcome {
  double p;
  Composition wt;
  Results res;
  int kstart;
  int mode;
  double fluid_h2o, fluid_co2;  // kemtravc(3), kemtravc(4)
  std::string messages;
};

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Pressure as the output table prints it: MPa, F6.1.
std::string f6_1(double pa) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%6.1f", pa / kPaPerMPa);
  return buf;
}

double oxide_sum(const Composition& wt) {
  double s = 0.0;
  for (int i = 2; i < 12; ++i) s += wt[i];
  return s;
}

class Saturation : public ::testing::Test {
 protected:
  void SetUp() override { ws.messages = &messages; }

  Outcome call(double p, double t, Composition wt, int mode, Results res = {}) {
    messages.str("");
    int kstart = 0;
    kemtrav2(p, t, wt, res, kstart, mode, ws);
    return {p, wt, res, kstart, mode, ws.kemtravc(3), ws.kemtravc(4), messages.str()};
  }

  // Saturation pressure of dissolved contents h2o, co2 in a melt at t.
  Outcome saturation_pressure(const NaturalMelt& melt, double t, double h2o, double co2) {
    return call(0.0, t, melt_composition(melt, h2o, co2), kModeSaturationPressure);
  }

  Workspace ws;
  std::ostringstream messages;
};

// ---------------------------------------------------------------------------
// The two settings solve the same two equilibria with different unknowns:
// the dissolved contents found at (p, t) have saturation pressure p, with the
// same fluid.

TEST_F(Saturation, RoundTripBetweenClosedSystemAndSaturationPressure) {
  struct Fluid {
    const char* name;
    double h2o_over_sqrt_law, h2o_extra, co2_over_h2o, co2_base, co2_per_pa;
  };
  // Totals above what the melt can dissolve, so that a mixed fluid forms:
  // water-rich (about 80 % H2O) and CO2-rich (about 30 to 55 % H2O) fluids.
  const Fluid fluids[] = {{"water-rich", 1.5, 0.005, 0.3, 0.0, 0.0}, {"CO2-rich", 0.6, 0.0, 0.0, 0.01, 2e-11}};
  double worst_p = 0.0, worst_x = 0.0;
  for (const NaturalMelt& melt : kNaturalMelts) {
    for (double p_mpa : {10.0, 50.0, 200.0, 500.0}) {
      for (const Fluid& fl : fluids) {
        const double p = p_mpa * kPaPerMPa, t = melt.temperature_K;
        const double h2o = fl.h2o_over_sqrt_law * kSqrtLaw * std::sqrt(p) + fl.h2o_extra;
        const double co2 = fl.co2_over_h2o * h2o + fl.co2_base + fl.co2_per_pa * p;
        const Outcome closed = call(p, t, melt_composition(melt, h2o, co2), kModeBoth);
        const std::string where =
            std::string(melt.name) + ", " + fl.name + " fluid at " + std::to_string(p_mpa) + " MPa";
        ASSERT_EQ(closed.mode, kModeBoth) << where;
        EXPECT_EQ(closed.kstart, 1) << where;
        EXPECT_EQ(closed.messages, "") << where;
        ASSERT_GT(closed.fluid_h2o, 0.05) << where;
        ASSERT_GT(closed.fluid_co2, 0.05) << where;
        EXPECT_LT(closed.res[0], h2o) << where;
        EXPECT_LT(closed.res[1], co2) << where;
        // The mixture at the solution is the last fluid evaluated.
        Workspace other;
        EXPECT_EQ(ws.gasvol(1), kemtrav::model::vm(p, t, closed.fluid_co2, 3, other)) << where;

        const Outcome back = saturation_pressure(melt, t, closed.res[0], closed.res[1]);
        EXPECT_EQ(back.messages, "") << where;
        EXPECT_NEAR(back.p / p, 1.0, 1e-4) << where;
        EXPECT_NEAR(back.fluid_h2o / closed.fluid_h2o, 1.0, 1e-4) << where;
        EXPECT_NEAR(back.fluid_co2 / closed.fluid_co2, 1.0, 1e-4) << where;
        // The dissolved contents themselves pass through unchanged.
        EXPECT_NEAR(back.res[0], closed.res[0], 1e-14 * closed.res[0]) << where;
        EXPECT_NEAR(back.res[1], closed.res[1], 1e-14 * closed.res[1]) << where;
        worst_p = std::fmax(worst_p, std::fabs(back.p / p - 1.0));
        worst_x = std::fmax(worst_x, std::fmax(std::fabs(back.fluid_h2o / closed.fluid_h2o - 1.0),
                                               std::fabs(back.fluid_co2 / closed.fluid_co2 - 1.0)));
      }
    }
  }
  std::ostringstream worst;
  worst << std::scientific << worst_p << " (pressure), " << worst_x << " (fluid)";
  RecordProperty("worst_relative_round_trip_error", worst.str());
}

// Water-poor, CO2-rich melts: the Newton solve of the saturation pressure
// starts from the square-root water law's pressure scale, and its capped
// steps cannot climb to the root within its iteration limit (it used to end
// there, far too low, with its message).  The pressure search finds the
// root: the states at 100 MPa hold fluid, so their dissolved contents are
// saturated at 100 MPa with the fluid of the state, and no message is written.
TEST_F(Saturation, SaturationPressureBeyondTheNewtonReach) {
  const NaturalMelt& melt = kNaturalMelts[0];
  const double p = 1e8, t = melt.temperature_K;
  for (const double h2o : {0.0005, 0.0002}) {
    const Outcome closed = call(p, t, melt_composition(melt, h2o, 0.05), kModeBoth);
    ASSERT_EQ(closed.kstart, 1) << "H2O total " << h2o;
    ASSERT_GT(closed.fluid_co2, 0.99) << "H2O total " << h2o;
    const Outcome back = saturation_pressure(melt, t, closed.res[0], closed.res[1]);
    EXPECT_EQ(back.messages, "") << "H2O total " << h2o;
    EXPECT_NEAR(back.p / p, 1.0, 1e-4) << "dissolved " << closed.res[0] << " H2O, " << closed.res[1] << " CO2";
    EXPECT_NEAR(back.fluid_co2, closed.fluid_co2, 1e-5) << "H2O total " << h2o;
  }
}

// A melt holding water alone is saturated with pure water.  Its saturation
// pressure is the limit of the two-volatile one as the dissolved CO2 goes to
// zero; at 3 wt % H2O the fluid beside 1 ppb dissolved CO2 holds at most a
// few tens of ppm CO2, so the two agree to better than 1e-4.
TEST_F(Saturation, SaturationPressureOfAWaterOnlyMelt) {
  for (const NaturalMelt& melt : kNaturalMelts) {
    const Outcome single = saturation_pressure(melt, melt.temperature_K, 0.03, 0.0);
    const Outcome two = saturation_pressure(melt, melt.temperature_K, 0.03, 1e-9);
    ASSERT_TRUE(std::isfinite(single.p)) << melt.name;
    EXPECT_EQ(single.fluid_h2o, 1.0) << melt.name;
    EXPECT_EQ(single.fluid_co2, 0.0) << melt.name;
    EXPECT_EQ(single.messages, "") << melt.name;
    EXPECT_EQ(single.mode, kModeSaturationPressure);
    EXPECT_NEAR(single.p / two.p, 1.0, 1e-4) << melt.name;
    EXPECT_EQ(f6_1(single.p), f6_1(two.p)) << melt.name;
  }
}

// Pure volatile fluids: the dissolved content found at p with a fluid of that
// volatile alone has saturation pressure p.  CO2 alone is reached through
// mode 3 with no water in the melt; water alone through mode 1.
TEST_F(Saturation, SingleVolatileRoundTrip) {
  struct Case {
    int melt;
    double p_mpa;
    int mode;
    double h2o, co2;
  };
  const Case cases[] = {{0, 200.0, kModeBoth, 0.0, 0.01},   {5, 100.0, kModeBoth, 0.0, 0.02},
                        {3, 50.0, kModeBoth, 0.0, 0.01},    {3, 150.0, kModeH2OOnly, 0.1, 0.0},
                        {1, 20.0, kModeH2OOnly, 0.05, 0.0}, {4, 300.0, kModeCO2Only, 0.0, 0.02}};
  for (const Case& c : cases) {
    const NaturalMelt& melt = kNaturalMelts[c.melt];
    const double p = c.p_mpa * kPaPerMPa, t = melt.temperature_K;
    const Outcome closed = call(p, t, melt_composition(melt, c.h2o, c.co2), c.mode);
    const bool co2_alone = c.h2o == 0.0;
    EXPECT_EQ(closed.mode, c.mode) << melt.name;
    EXPECT_EQ(closed.kstart, 0) << melt.name;
    EXPECT_EQ(closed.fluid_h2o, co2_alone ? 0.0 : 1.0) << melt.name;
    EXPECT_EQ(closed.fluid_co2, co2_alone ? 1.0 : 0.0) << melt.name;
    EXPECT_EQ(closed.res[co2_alone ? 0 : 1], 0.0) << melt.name;
    const double dissolved = closed.res[co2_alone ? 1 : 0];
    ASSERT_GT(dissolved, 0.0) << melt.name;

    const Outcome back = saturation_pressure(melt, t, co2_alone ? 0.0 : dissolved, co2_alone ? dissolved : 0.0);
    EXPECT_EQ(back.messages, "") << melt.name;
    EXPECT_NEAR(back.p / p, 1.0, 1e-6) << melt.name << " at " << c.p_mpa << " MPa";
    EXPECT_EQ(back.fluid_h2o, closed.fluid_h2o) << melt.name;
    EXPECT_EQ(back.fluid_co2, closed.fluid_co2) << melt.name;
  }
}

TEST_F(Saturation, NoDissolvedVolatileHasNoSaturationPressure) {
  const Outcome o = saturation_pressure(kNaturalMelts[0], 1473.15, 0.0, 0.0);
  EXPECT_TRUE(std::isnan(o.p));
  const auto msg = lines(o.messages);
  ASSERT_EQ(msg.size(), 1u) << o.messages;
  EXPECT_EQ(msg[0].substr(0, 1), " ");
  EXPECT_NE(msg[0].find("saturation pressure"), std::string::npos) << msg[0];
}

// ---------------------------------------------------------------------------
// Call contract.

TEST_F(Saturation, ClosedSystemPressureRange) {
  const NaturalMelt& melt = kNaturalMelts[3];
  for (double p : {1.0, 1e12}) {
    EXPECT_NO_THROW(call(p, 1100.0, melt_composition(melt, 0.05, 0.001), kModeBoth)) << "p = " << p;
  }
  for (double p : {0.5, std::nextafter(1.0, 0.0), std::nextafter(1e12, 2e12), -1e8, kNaN}) {
    for (int mode : {kModeH2OOnly, kModeCO2Only, kModeBoth}) {
      EXPECT_THROW(call(p, 1100.0, melt_composition(melt, 0.05, 0.001), mode), PressureOutOfRange)
          << "p = " << p << ", mode " << mode;
    }
  }
  try {
    call(0.5, 1100.0, melt_composition(melt, 0.05, 0.001), kModeBoth);
    FAIL() << "no exception";
  } catch (const PressureOutOfRange& e) {
    EXPECT_EQ(e.message(), " **error in calling kemtrav\n p = 0.5 out of range\n");
    EXPECT_EQ(e.pressure(), 0.5);
  }
}

TEST_F(Saturation, SaturationPressureIgnoresTheEntryPressure) {
  const NaturalMelt& melt = kNaturalMelts[3];
  const Outcome reference = call(2e8, 1100.0, melt_composition(melt, 0.05, 0.001), kModeSaturationPressure);
  ASSERT_TRUE(std::isfinite(reference.p));
  for (double p : {0.0, 0.5, -3.0, 1e13, kNaN}) {
    Outcome o;
    ASSERT_NO_THROW(o = call(p, 1100.0, melt_composition(melt, 0.05, 0.001), kModeSaturationPressure));
    EXPECT_EQ(o.p, reference.p) << "entry p = " << p;
  }
}

// Oxides given in wt % (summing to about 100) are accepted; they come back as
// weight fractions summing to 1, the volatiles as they were given.
TEST_F(Saturation, OxidesComeBackNormalised) {
  for (const NaturalMelt& melt : kNaturalMelts) {
    for (int mode : {kModeSaturationPressure, kModeH2OOnly, kModeBoth}) {
      const Outcome o = call(1e8, melt.temperature_K, melt_composition(melt, 0.04, 0.002), mode);
      EXPECT_NEAR(oxide_sum(o.wt), 1.0, 4e-16) << melt.name << ", mode " << mode;
      EXPECT_EQ(o.wt[0], 0.04);
      EXPECT_EQ(o.wt[1], 0.002);
      // Oxide proportions are kept.
      EXPECT_NEAR(o.wt[2] / o.wt[4], melt.oxides_wt_percent[0] / melt.oxides_wt_percent[2], 1e-13);
    }
  }
}

TEST_F(Saturation, ResetsItsConstantsAtEveryCall) {
  ws.funcvc(19) = 0.0;
  ws.xgas(13) = 1.0;
  call(1e8, 1073.15, melt_composition(kNaturalMelts[3], 0.05, 0.001), kModeBoth);
  EXPECT_EQ(ws.funcvc(19), 101325.0);
  EXPECT_EQ(ws.xgas(13), 8.31451);
}

// Volatile totals below what the melt dissolves at that pressure: all stays
// dissolved and there is no fluid.
TEST_F(Saturation, TooLittleVolatileFormsNoFluid) {
  struct Case {
    int melt;
    double p_mpa, h2o, co2;
  };
  for (const Case c : {Case{3, 200.0, 0.01, 1e-4}, Case{0, 100.0, 0.005, 1e-4}, Case{2, 300.0, 0.02, 2e-4}}) {
    const NaturalMelt& melt = kNaturalMelts[c.melt];
    const Outcome o = call(c.p_mpa * kPaPerMPa, melt.temperature_K, melt_composition(melt, c.h2o, c.co2), kModeBoth);
    EXPECT_EQ(o.res[0], c.h2o) << melt.name;
    EXPECT_EQ(o.res[1], c.co2) << melt.name;
    EXPECT_EQ(o.res[2], 0.0) << melt.name;
    EXPECT_EQ(o.res[3], 0.0) << melt.name;
    EXPECT_EQ(o.fluid_h2o, 0.0) << melt.name;
    EXPECT_EQ(o.fluid_co2, 0.0) << melt.name;
    EXPECT_EQ(o.mode, kModeBoth);
  }
}

// Water alone (the mode a failure of the H2O stage leaves): CO2 plays no
// part, the fluid is pure water, and the dissolved water is the saturation
// value whatever the total, even above it.
TEST_F(Saturation, WaterOnlyCalculationIgnoresCO2AndTheTotal) {
  const NaturalMelt& melt = kNaturalMelts[3];
  const double p = 1e8, t = 1100.0;
  const Outcome plenty = call(p, t, melt_composition(melt, 0.1, 0.0), kModeH2OOnly);
  for (const double total : {0.001, 0.1}) {
    const Outcome o = call(p, t, melt_composition(melt, total, 0.002), kModeH2OOnly);
    EXPECT_EQ(o.mode, kModeH2OOnly);
    EXPECT_EQ(o.res[1], 0.0);
    EXPECT_EQ(o.res[2], 1.0);
    EXPECT_EQ(o.res[3], 0.0);
    EXPECT_EQ(o.fluid_h2o, 1.0);
    EXPECT_NEAR(o.res[0], plenty.res[0], 1e-14) << "total " << total;
  }
  EXPECT_GT(plenty.res[0], 0.001);
}

// CO2 total mole fraction below 5e-5: CO2 is treated as absent and the melt
// is solved against pure water.
TEST_F(Saturation, AbsentCO2RestartsWithWaterAlone) {
  const NaturalMelt& melt = kNaturalMelts[3];
  const double p = 1e8, t = 1100.0;
  const Outcome water = call(p, t, melt_composition(melt, 0.05, 0.0), kModeH2OOnly);
  const Outcome o = call(p, t, melt_composition(melt, 0.05, 1e-6), kModeBoth);
  EXPECT_EQ(o.wt[1], 0.0);
  EXPECT_EQ(o.res[1], 0.0);
  EXPECT_EQ(o.mode, kModeBoth);
  EXPECT_EQ(o.kstart, 0);
  EXPECT_EQ(o.fluid_h2o, 1.0);
  EXPECT_EQ(o.fluid_co2, 0.0);
  EXPECT_EQ(o.res[0], water.res[0]);
}

// The pressure scale of the saturation-pressure solve is the pressure at
// which the square-root law dissolves the given water, ten times that for a
// water-poor melt (below 0.01f) with CO2 at least 0.01f of the water.
TEST_F(Saturation, PressureScaleOfTheSaturationPressureSolve) {
  struct Case {
    double h2o, co2;
    bool enlarged;
  };
  const Case cases[] = {
      {0.005, 0.001, true},                 // ratio 0.2
      {0.005, 4e-5, false},                 // ratio 0.008
      {0.005, 0.005 * 0.0099999999, true},  // ratio between 0.01f and 0.01
      {0.02, 0.001, false},                 // water-rich
      {0.01, 0.001, false},                 // 0.01 is not below 0.01f
  };
  for (const Case& c : cases) {
    saturation_pressure(kNaturalMelts[3], 1100.0, c.h2o, c.co2);
    const double law = (c.h2o / kSqrtLaw) * (c.h2o / kSqrtLaw);
    EXPECT_NEAR(ws.scale(1), (c.enlarged ? 10.0 : 1.0) * law, 1e-14 * law) << c.h2o << ", " << c.co2;
  }
  saturation_pressure(kNaturalMelts[3], 1100.0, 0.005, 0.001);
  EXPECT_NEAR(ws.scale(1), 1.487e7, 0.001e7);
}

// ---------------------------------------------------------------------------
// No bracket for a single volatile: three message lines, no results, and the
// state the caller finds.

void expect_bracket_message(const std::string& text, double p, double t) {
  const auto msg = lines(text);
  ASSERT_EQ(msg.size(), 3u) << text;
  EXPECT_EQ(msg[0], " *** error from kemtrav2");
  EXPECT_EQ(msg[2], " the solution cannot be bracketed");
  const std::string at = " at P = ", and_t = "  and T = ";
  ASSERT_EQ(msg[1].rfind(at, 0), 0u) << msg[1];
  const auto split = msg[1].find(and_t);
  ASSERT_NE(split, std::string::npos) << msg[1];
  EXPECT_EQ(std::stod(msg[1].substr(at.size(), split - at.size())), p) << msg[1];
  EXPECT_EQ(std::stod(msg[1].substr(split + and_t.size())), t) << msg[1];
}

TEST_F(Saturation, BracketingFailure) {
  const Results caller_res = {0.7, 0.6, 0.5, 0.4};
  Composition no_oxides{};
  no_oxides[0] = 0.05;
  no_oxides[1] = 0.001;
  struct Case {
    const char* what;
    double p;
    Composition wt;
    int mode_in, mode_out;
    bool res_cleared;  // the entry clears res in modes 1 and 2
  };
  const Case cases[] = {
      {"melt without oxides, water alone", 1e8, no_oxides, kModeH2OOnly, kModeH2OOnly, true},
      {"melt without oxides, both volatiles", 1e8, no_oxides, kModeBoth, kModeH2OOnly, false},
      // At 1e12 Pa no volume of pure water is found, so neither is a root.
      {"rhyolite at the top of the pressure range", 1e12, melt_composition(kNaturalMelts[3], 0.05, 0.001), kModeBoth,
       kModeH2OOnly, false},
  };
  const double t = 1100.0;
  for (const Case& c : cases) {
    ws.kemtravc(3) = 0.25;  // fluid of an earlier call
    ws.kemtravc(4) = 0.75;
    const Outcome o = call(c.p, t, c.wt, c.mode_in, caller_res);
    SCOPED_TRACE(c.what);
    expect_bracket_message(o.messages, c.p, t);
    EXPECT_EQ(o.p, c.p);
    EXPECT_EQ(o.mode, c.mode_out);
    EXPECT_EQ(o.kstart, 0);
    EXPECT_EQ(o.fluid_h2o, 0.25);
    EXPECT_EQ(o.fluid_co2, 0.75);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(o.res[i], c.res_cleared ? 0.0 : caller_res[i]);
  }
  // With oxides, they are left as the conversion scaled them, summing to the
  // volatile-free remainder, and the fluid volume is the pure-CO2 one of the
  // composition step.
  const Outcome o = call(1e12, t, melt_composition(kNaturalMelts[3], 0.05, 0.001), kModeBoth);
  EXPECT_NEAR(oxide_sum(o.wt), 1.0 - 0.05 - 0.001, 1e-15);
  Workspace other;
  EXPECT_EQ(ws.gasvol(1), kemtrav::model::vm(1e12, t, 0.0, 2, other));
}

// The saturation pressure of a single volatile that cannot be bracketed
// between 1 and 1e12 Pa is no number, with the bracketing message.
TEST_F(Saturation, SaturationPressureOfOneVolatileWithoutBracket) {
  Composition no_oxides{};
  no_oxides[0] = 0.03;
  const Outcome o = call(0.0, 1100.0, no_oxides, kModeSaturationPressure);
  EXPECT_TRUE(std::isnan(o.p));
  const auto msg = lines(o.messages);
  ASSERT_EQ(msg.size(), 3u) << o.messages;
  EXPECT_EQ(msg[0], " *** error from kemtrav2");
  EXPECT_EQ(msg[2], " the solution cannot be bracketed");
}

// ---------------------------------------------------------------------------
// Physical sense.

// Water-saturated rhyolite at 1100 K holds about 4 to 5 wt % H2O near
// 100 MPa, and its solubility rises roughly as the square root of pressure.
TEST_F(Saturation, WaterSolubilityInRhyolite) {
  const NaturalMelt& melt = kNaturalMelts[3];
  const auto dissolved = [&](double p_mpa) {
    return call(p_mpa * kPaPerMPa, 1100.0, melt_composition(melt, 0.15, 0.0), kModeH2OOnly).res[0];
  };
  const double at100 = dissolved(100.0);
  EXPECT_GE(at100, 0.04);
  EXPECT_LE(at100, 0.05);
  const double ratio = dissolved(200.0) / dissolved(50.0);
  EXPECT_GE(ratio, 1.6);
  EXPECT_LE(ratio, 2.4);
}

// Basalt in equilibrium with a CO2-rich fluid dissolves a few hundred to
// about a thousand ppm CO2 per 100 MPa.
TEST_F(Saturation, CO2SolubilityInBasalt) {
  const NaturalMelt& melt = kNaturalMelts[0];
  for (double p_mpa : {50.0, 100.0, 200.0}) {
    for (const double h2o : {0.0, 0.001}) {  // pure CO2, and about 99 % CO2 fluid
      const Outcome o = call(p_mpa * kPaPerMPa, melt.temperature_K, melt_composition(melt, h2o, 0.05),
                             h2o == 0.0 ? kModeCO2Only : kModeBoth);
      ASSERT_GT(o.fluid_co2, 0.9);
      const double ppm_per_100_mpa = o.res[1] * kPpmPerFraction / (p_mpa / 100.0);
      EXPECT_GE(ppm_per_100_mpa, 200.0) << p_mpa << " MPa, H2O " << h2o;
      EXPECT_LE(ppm_per_100_mpa, 1500.0) << p_mpa << " MPa, H2O " << h2o;
    }
  }
}

// Water-saturated experiments on dacite and rhyolite melts (dissolved H2O
// measured, pure H2O fluid): the saturation pressure of the measured water
// lies within a factor of 3 of the experimental pressure.
TEST_F(Saturation, ReproducesWaterSaturatedExperiments) {
  struct Experiment {
    const char* id;
    const char* source;
    double p_mpa, t_k;
    std::array<double, 10> oxides;  // wt %, SiO2 .. K2O
    double h2o_wt_percent;
  };
  // clang-format off
  const Experiment experiments[] = {
      {"E0001", "Moore et al. 1995a, SAT-M12-1 (dacite)", 70.3, 1373.15,
       {62.6, 0.63, 17.3, 2.01, 2.01, 0.06, 2.65, 5.64, 4.05, 1.61}, 2.62},
      {"E0003", "Moore et al. 1998, SAT-M12-4 (dacite)", 298.5, 1323.15,
       {62.6, 0.63, 17.3, 2.01, 2.01, 0.06, 2.65, 5.64, 4.05, 1.61}, 6.76},
      {"E0016", "Moore et al. 1995a, SAT-NZC4-4 (rhyolite)", 147, 1273.15,
       {71.8, 0.24, 9.7, 1.8, 3.97, 0.14, 0.01, 0.2, 5.3, 4.47}, 5.23},
      {"E0018", "Moore et al. 1998, SAT-NZC4-11 (rhyolite)", 198.6, 1173.15,
       {71.8, 0.24, 9.7, 1.8, 3.97, 0.14, 0.01, 0.2, 5.3, 4.47}, 6.34},
      {"E0030", "Silver et al. 1990, PDIKS115 (rhyolite; total Fe as FeO)", 98, 1123.15,
       {77.5, 0, 12.5, 0, 1, 0, 0, 0.5, 3.6, 4.8}, 3.94},
      {"E0031", "Silver et al. 1990, PDIKS111 (rhyolite; total Fe as FeO)", 147, 1123.15,
       {77.5, 0, 12.5, 0, 1, 0, 0, 0.5, 3.6, 4.8}, 5.06},
      {"E0034", "Shaw 1963, 2 kb (rhyolite)", 200, 1073.15,
       {76.6, 0.1, 12.7, 0.58, 0.56, 0, 0.02, 0.31, 4.1, 4.6}, 6.2},
      {"E0036", "Moore et al. 1998, SAT-CAM73-7 (rhyolite)", 184.8, 1173.15,
       {75, 0.07, 12.29, 0.33, 0.71, 0.05, 0.04, 0.58, 4.03, 4.66}, 6.34},
  };
  // clang-format on
  for (const Experiment& e : experiments) {
    Composition wt{};
    wt[0] = e.h2o_wt_percent / 100.0;
    for (int i = 0; i < 10; ++i) wt[i + 2] = e.oxides[i];
    const Outcome o = call(0.0, e.t_k, wt, kModeSaturationPressure);
    const double ratio = o.p / (e.p_mpa * kPaPerMPa);
    EXPECT_GT(ratio, 1.0 / 3.0) << e.id << " " << e.source;
    EXPECT_LT(ratio, 3.0) << e.id << " " << e.source;
  }
}

}  // namespace

// Compositions no melt can have (no oxides at all; negative weight fractions
// whose square-root estimate of the dissolved water is negative) give a
// bracket that widening can never make hold a root.  The search must end
// with the bracketing message instead of widening for ever.
TEST_F(Saturation, HopelessBracketEndsWithTheMessage) {
  struct Case {
    const char* what;
    Composition wt;
    int mode;
  };
  const Case cases[] = {
      {"no oxides, H2O alone", {0.03, 0.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kModeH2OOnly},
      {"no oxides, both volatiles", {0.03, 0.001, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kModeBoth},
      {"negative estimate", {-1, -0.5, -1, 0, -0.5, 1, 0.5, 0.1, 1, -1, 0, 0.1}, kModeH2OOnly},
  };
  for (const Case& c : cases) {
    const Outcome out = call(1e8, 1273.15, c.wt, c.mode);
    const std::vector<std::string> got = lines(out.messages);
    ASSERT_GE(got.size(), 3u) << c.what;
    EXPECT_EQ(got[0], " *** error from kemtrav2") << c.what;
    EXPECT_EQ(got[1], " at P = 100000000  and T = 1273.15") << c.what;
    EXPECT_EQ(got[2], " the solution cannot be bracketed") << c.what;
  }
}
