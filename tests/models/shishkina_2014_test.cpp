// The Shishkina et al. (2014) model against its reference values, its
// calibration warnings, the rows where the reference implementation fails,
// and the model's own consistency: saturation pressure and dissolved contents
// invert each other, and a closed-system state with fluid is saturated at its
// pressure.
#include "kemtrav/models/shishkina_2014.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kemtrav/models/closed_system.hpp"
#include "kemtrav/models/registry.hpp"
#include "reference_table.hpp"

namespace {

using namespace kemtrav::models;
using kemtrav::models::shishkina2014::melt_parameters;
using kemtrav::test::ReferenceTable;

const SolubilityModel& model() { return shishkina2014::shishkina_2014(); }

constexpr double kKelvin = 273.15;

bool near(double value, double ref, double floor = 1e-12) {
  return std::fabs(value - ref) <= 1e-6 * std::fabs(ref) + floor;
}

// Below this Na + K cation fraction the H2O equation turns (a maximum, then a
// minimum) and may have several roots.
constexpr double kMultiRootNaK = 0.010042;

const ReferenceTable& reference() {
  static const ReferenceTable table(KEMTRAV_SOURCE_DIR_DEFAULT "/tests/models/reference/shishkina-2014.csv");
  return table;
}

// The contents a saturation pressure was found for come back from the
// dissolved contents at that pressure and fluid (1e-8 relative): H2O where the
// model counts it (above its zero-pressure content H0), CO2 where there is any.
::testing::AssertionResult is_root(const MeltComposition& melt, double T, double h2o, double co2,
                                   const SaturationPressureResult& s) {
  const DissolvedResult d = model().dissolved_at_fluid(melt, s.pressure_Pa, T, s.fluid_h2o_mole_fraction);
  if (d.diagnostics.outcome != Outcome::ok) return ::testing::AssertionFailure() << d.diagnostics.detail;
  const double h0 = melt_parameters(melt).h2o_at_zero_pressure_wt_percent / 100;
  const bool h2o_counts = h2o > h0;
  if (h2o_counts && !(std::fabs(d.h2o_wt_fraction - h2o) <= 1e-8 * h2o))
    return ::testing::AssertionFailure() << "H2O " << d.h2o_wt_fraction << " for " << h2o;
  if (!h2o_counts && !(s.fluid_h2o_mole_fraction == 0.0 && d.h2o_wt_fraction >= h2o))
    return ::testing::AssertionFailure() << "H2O not above H0 but XH2O " << s.fluid_h2o_mole_fraction;
  if (!(std::fabs(d.co2_wt_fraction - co2) <= 1e-8 * co2))
    return ::testing::AssertionFailure() << "CO2 " << d.co2_wt_fraction << " for " << co2;
  return ::testing::AssertionSuccess();
}

// A failure says so: an outcome other than ok, no numbers, a reason.
::testing::AssertionResult is_failure(const SaturationPressureResult& s) {
  if (s.diagnostics.outcome == Outcome::ok) return ::testing::AssertionFailure() << "outcome ok";
  if (!std::isnan(s.pressure_Pa) || !std::isnan(s.fluid_h2o_mole_fraction))
    return ::testing::AssertionFailure() << "a number with a failure: " << s.pressure_Pa;
  if (s.diagnostics.detail.empty()) return ::testing::AssertionFailure() << "no reason given";
  return ::testing::AssertionSuccess();
}

// Calibration flags as (quantity, equation) pairs: from a `sat:` or `diss:`
// part of the reference's notes ("temperature outside CO2[1200-1300]",
// "mixed fluid (X not 0 or 1)"), and from our warnings ("temperature 1150 °C
// below the calibrated 1200-1300 °C of the shishkina-2014 CO2 equation").
using Flags = std::set<std::pair<std::string, std::string>>;

std::string quantity_of(const std::string& text) {
  for (const char* q : {"mixed", "pressure", "temperature", "SiO2"})
    if (text.find(q) != std::string::npos) return q;
  return "unknown: " + text;
}

Flags reference_flags(const std::string& notes, const std::string& calculation) {
  Flags flags;
  const std::string tag = calculation + ": ";
  std::size_t at = notes.find(tag);
  if (at == std::string::npos) return flags;
  std::string part = notes.substr(at + tag.size());
  part = part.substr(0, part.find(" | "));
  std::size_t begin = 0;
  while (begin < part.size()) {
    std::size_t end = part.find("; ", begin);
    if (end == std::string::npos) end = part.size();
    const std::string flag = part.substr(begin, end - begin);
    const std::string q = quantity_of(flag);
    if (q == "mixed") flags.insert({q, ""});
    for (const char* e : {"H2O", "CO2"})
      if (flag.find(std::string(" ") + e + "[") != std::string::npos) flags.insert({q, e});
    begin = end + 2;
  }
  return flags;
}

Flags warning_flags(const std::vector<std::string>& warnings) {
  Flags flags;
  for (const std::string& w : warnings) {
    const std::string q = quantity_of(w);
    if (q == "mixed") flags.insert({q, ""});
    if (w.find(" H2O equation") != std::string::npos || w.find(" H2O and CO2 equations") != std::string::npos)
      flags.insert({q, "H2O"});
    if (w.find(" CO2 equation") != std::string::npos || w.find("and CO2 equations") != std::string::npos)
      flags.insert({q, "CO2"});
  }
  return flags;
}

bool is_failed_status(const std::string& status) {
  return status == "failed" || status == "reference_nan" || status == "unconverged" || status == "spurious" ||
         status == "error";
}

// Every row of the reference values: the melt's parameters, the saturation
// pressure and fluid, the dissolved contents, and the calibration warnings of
// both calculations.  Rows where the reference implementation failed get a
// checked root or a failure.  Where the H2O equation has several roots the
// reference may give a higher root than the lowest; we give the lowest.
TEST(Shishkina2014, ReproducesTheReferenceValues) {
  const ReferenceTable& t = reference();
  ASSERT_EQ(t.size(), 40u);
  int matched_sat = 0, matched_diss = 0, failures = 0, lower_roots = 0;
  for (std::size_t r = 0; r < t.size(); ++r) {
    const std::string id = t.text(r, "case_id");
    SCOPED_TRACE(id);
    const MeltComposition melt = kemtrav::test::melt_composition(t, r);
    const double T = t.number(r, "T_C") + kKelvin;
    const std::string notes = t.text(r, "notes");

    const shishkina2014::MeltParameters p = melt_parameters(melt);
    EXPECT_TRUE(near(p.pi_star, t.number(r, "PiStar"))) << p.pi_star;
    EXPECT_TRUE(near(p.na_k, t.number(r, "NaK"))) << p.na_k;
    EXPECT_TRUE(near(p.h2o_at_zero_pressure_wt_percent, t.number(r, "H2O_at_P0"))) << p.h2o_at_zero_pressure_wt_percent;

    const double h2o = t.number(r, "H2O_wt") / 100, co2 = t.number(r, "CO2_ppm") / 1e6;
    const SaturationPressureResult s = model().saturation_pressure(melt, T, h2o, co2);
    const std::string status_sat = t.text(r, "status_sat");
    const double ref_p = t.number(r, "Psat_MPa");
    if (is_failed_status(status_sat)) {
      ++failures;
      if (s.diagnostics.outcome == Outcome::ok)
        EXPECT_TRUE(is_root(melt, T, h2o, co2, s));
      else
        EXPECT_TRUE(is_failure(s));
      const Flags ours = warning_flags(s.diagnostics.warnings);
      for (const auto& f : reference_flags(notes, "sat")) EXPECT_EQ(ours.count(f), 1u) << f.first << " " << f.second;
    } else {
      ASSERT_EQ(s.diagnostics.outcome, Outcome::ok) << s.diagnostics.detail;
      const double ours = s.pressure_Pa / 1e6;
      EXPECT_TRUE(is_root(melt, T, h2o, co2, s));
      const bool lower = p.na_k < kMultiRootNaK && ours < ref_p * (1 - 1e-6);
      if (lower) {
        // A lower root than the reference's: the reference's is a root too.
        ++lower_roots;
        SaturationPressureResult theirs;
        theirs.pressure_Pa = ref_p * 1e6;
        theirs.fluid_h2o_mole_fraction = t.number(r, "XH2O_sat");
        EXPECT_TRUE(is_root(melt, T, h2o, co2, theirs));
      } else {
        ++matched_sat;
        EXPECT_TRUE(near(ours, ref_p)) << ours << " against " << ref_p;
        EXPECT_TRUE(near(s.fluid_h2o_mole_fraction, t.number(r, "XH2O_sat")))
            << s.fluid_h2o_mole_fraction << " against " << t.number(r, "XH2O_sat");
      }
      Flags expected = reference_flags(notes, "sat");
      if (lower) {
        // The pressure flags are those of our pressure (calibrated 50-500 MPa).
        std::erase_if(expected, [](const auto& f) { return f.first == "pressure"; });
        if (ours < 50 || ours > 500) expected.insert({{"pressure", "H2O"}, {"pressure", "CO2"}});
      } else {
        EXPECT_EQ(s.diagnostics.warnings.empty(), status_sat == "ok");
      }
      EXPECT_EQ(warning_flags(s.diagnostics.warnings), expected);
    }

    const std::string status_diss = t.text(r, "status_diss");
    const DissolvedResult d =
        model().dissolved_at_fluid(melt, t.number(r, "P_MPa") * 1e6, T, t.number(r, "XH2O_fluid"));
    if (is_failed_status(status_diss)) {
      ++failures;
      EXPECT_NE(d.diagnostics.outcome, Outcome::ok);
    } else {
      ++matched_diss;
      ASSERT_EQ(d.diagnostics.outcome, Outcome::ok) << d.diagnostics.detail;
      EXPECT_TRUE(near(d.h2o_wt_fraction * 100, t.number(r, "H2O_diss_wt"))) << d.h2o_wt_fraction;
      EXPECT_TRUE(near(d.co2_wt_fraction * 1e6, t.number(r, "CO2_diss_ppm"))) << d.co2_wt_fraction;
      EXPECT_EQ(warning_flags(d.diagnostics.warnings), reference_flags(notes, "diss"));
      EXPECT_EQ(d.diagnostics.warnings.empty(), status_diss == "ok");
    }
  }
  // The public rows: two failures of the reference (no volatile to saturate),
  // one higher root (S40), every other value matched.
  EXPECT_EQ(matched_sat, 37);
  EXPECT_EQ(matched_diss, 40);
  EXPECT_EQ(failures, 2);
  EXPECT_EQ(lower_roots, 1);
}

// Natural melts of the reference rows: a basalt, a high-alumina basalt, an
// alkali basalt (with Fe2O3), a shoshonite, a basaltic andesite.
MeltComposition natural_melt(int i) {
  const char* ids[] = {"S01", "S03", "S05", "S06", "S07"};
  const ReferenceTable& t = reference();
  for (std::size_t r = 0; r < t.size(); ++r)
    if (t.text(r, "case_id") == ids[i]) return kemtrav::test::melt_composition(t, r);
  ADD_FAILURE() << "no row " << ids[i];
  return {};
}

// The alkali-poor picrite of rows S39 and S40 (Na + K cation fraction 0.0055),
// where the H2O equation has a maximum near 1 GPa, a minimum and three roots.
MeltComposition picrite() {
  MeltComposition m;
  m.SiO2 = 46;
  m.TiO2 = 0.3;
  m.Al2O3 = 6;
  m.FeO = 11;
  m.MnO = 0.18;
  m.MgO = 28;
  m.CaO = 7;
  m.Na2O = 0.3;
  m.K2O = 0.03;
  return m;
}

// The pressures (MPa) where the pure-H2O solubility crosses w, from a scan of
// 0-10 GPa in 1 MPa steps: the brackets of every root.
std::vector<std::pair<double, double>> h2o_root_brackets(const MeltComposition& melt, double w) {
  std::vector<std::pair<double, double>> brackets;
  double previous = model().dissolved_at_fluid(melt, 0.0, 1473.15, 1.0).h2o_wt_fraction - w;
  for (int p = 1; p <= 10000; ++p) {
    const DissolvedResult d = model().dissolved_at_fluid(melt, p * 1e6, 1473.15, 1.0);
    // Past the solubility maximum the content may turn negative: no number.
    const double f = d.diagnostics.outcome == Outcome::ok ? d.h2o_wt_fraction - w : -1.0;
    if ((previous < 0) != (f < 0)) brackets.push_back({p - 1.0, double(p)});
    previous = f;
  }
  return brackets;
}

// Where the reference implementation lands on a higher root, or has none to
// land on, we give the lowest root, checked, or say why there is none.
TEST(Shishkina2014, GivesTheLowestRootOfAnAlkaliPoorMelt) {
  const MeltComposition melt = picrite();
  const double T = 1200 + kKelvin;

  // S40: 7 wt % H2O has three roots; the reference's 5224.75 MPa is the third.
  const auto brackets = h2o_root_brackets(melt, 0.07);
  ASSERT_EQ(brackets.size(), 3u);
  EXPECT_LT(brackets[2].first, 5224.75);
  EXPECT_GT(brackets[2].second, 5224.75);
  const SaturationPressureResult s40 = model().saturation_pressure(melt, T, 0.07, 0.0);
  ASSERT_EQ(s40.diagnostics.outcome, Outcome::ok) << s40.diagnostics.detail;
  EXPECT_GE(s40.pressure_Pa / 1e6, brackets[0].first);
  EXPECT_LE(s40.pressure_Pa / 1e6, brackets[0].second);
  EXPECT_TRUE(is_root(melt, T, 0.07, 0.0, s40));

  // S39's mixed case is the lowest root in the reference too.
  const SaturationPressureResult s39 = model().saturation_pressure(melt, T, 0.03, 500e-6);
  ASSERT_EQ(s39.diagnostics.outcome, Outcome::ok);
  EXPECT_TRUE(near(s39.pressure_Pa / 1e6, 132.31839215012468));
  EXPECT_TRUE(is_root(melt, T, 0.03, 500e-6, s39));

  // Above the solubility maximum (about 9.7 wt % here) the only root lies past
  // the minimum, where the content rises again: it is the lowest root.
  const auto high = h2o_root_brackets(melt, 0.12);
  ASSERT_EQ(high.size(), 1u);
  const SaturationPressureResult above = model().saturation_pressure(melt, T, 0.12, 0.0);
  ASSERT_EQ(above.diagnostics.outcome, Outcome::ok) << above.diagnostics.detail;
  EXPECT_GE(above.pressure_Pa / 1e6, high[0].first);
  EXPECT_LE(above.pressure_Pa / 1e6, high[0].second);
  EXPECT_TRUE(is_root(melt, T, 0.12, 0.0, above));
  EXPECT_FALSE(above.diagnostics.warnings.empty());

  // Past the maximum the H2O equation turns negative: no dissolved content.
  const DissolvedResult negative = model().dissolved_at_fluid(melt, 3000e6, T, 1.0);
  EXPECT_EQ(negative.diagnostics.outcome, Outcome::no_root);
  EXPECT_TRUE(std::isnan(negative.h2o_wt_fraction));
  EXPECT_FALSE(negative.diagnostics.detail.empty());
}

// Melts and contents without a saturation pressure.
TEST(Shishkina2014, SaysWhyThereIsNoSaturationPressure) {
  const double T = 1200 + kKelvin;
  MeltComposition alkali_free = picrite();
  alkali_free.Na2O = 0;
  alkali_free.K2O = 0;
  struct Case {
    const char* what;
    MeltComposition melt;
    double h2o, co2;
    Outcome outcome;
  };
  const Case cases[] = {
      {"no volatiles (S33)", natural_melt(0), 0.0, 0.0, Outcome::undersaturated},
      {"H2O below H0, no CO2 (S34)", natural_melt(0), 0.005, 0.0, Outcome::no_root},
      {"H2O a hair below H0, no CO2", natural_melt(0), 1.0480847188556921 / 100 * (1 - 1e-9), 0.0, Outcome::no_root},
      // Without alkalis Eq. 9 is a downward parabola, at most 9.13 wt %.
      {"H2O above an alkali-free melt's maximum", alkali_free, 0.10, 0.0, Outcome::no_root},
      {"the same with CO2", alkali_free, 0.10, 0.001, Outcome::no_root},
  };
  for (const Case& c : cases) {
    const SaturationPressureResult s = model().saturation_pressure(c.melt, T, c.h2o, c.co2);
    EXPECT_EQ(s.diagnostics.outcome, c.outcome) << c.what;
    EXPECT_TRUE(is_failure(s)) << c.what;
  }
  // Below that maximum the alkali-free melt has its root.
  const SaturationPressureResult s = model().saturation_pressure(alkali_free, T, 0.05, 0.0);
  ASSERT_EQ(s.diagnostics.outcome, Outcome::ok) << s.diagnostics.detail;
  EXPECT_TRUE(is_root(alkali_free, T, 0.05, 0.0, s));
}

// Saturation pressure then dissolved contents at that pressure and fluid give
// back the contents, over natural melts and contents from below H0 to 6 wt %
// H2O and 0 to 5000 ppm CO2.
TEST(Shishkina2014, SaturationPressureAndDissolvedContentsInvertEachOther) {
  const double T = 1200 + kKelvin;
  int roots = 0;
  for (int i = 0; i < 5; ++i) {
    const MeltComposition melt = natural_melt(i);
    for (double h2o : {0.0, 0.005, 0.015, 0.03, 0.06}) {
      for (double co2 : {0.0, 1e-4, 1e-3, 5e-3}) {
        if (h2o < 0.01 && co2 == 0.0) continue;  // no saturation pressure (above)
        const SaturationPressureResult s = model().saturation_pressure(melt, T, h2o, co2);
        ASSERT_EQ(s.diagnostics.outcome, Outcome::ok) << i << " " << h2o << " " << co2;
        EXPECT_TRUE(is_root(melt, T, h2o, co2, s)) << i << " " << h2o << " " << co2;
        ++roots;
      }
    }
  }
  EXPECT_EQ(roots, 5 * 18);
}

// A closed-system state with fluid is saturated at its pressure and closes
// both mass balances; without fluid its pressure is at or above the
// saturation pressure of the totals.  The totals include H2O below the
// zero-pressure content H0 (about 1 wt %), which stays in the melt until CO2
// loss concentrates it to H0.
TEST(Shishkina2014, ClosedSystemStateIsSaturatedAtItsPressure) {
  const double T = 1200 + kKelvin;
  const std::pair<double, double> totals[] = {{0.03, 0.001},  {0.005, 0.002}, {0.009, 0.004},
                                              {0.012, 0.003}, {0.06, 1e-4},   {0.02, 0.0},
                                              {0.0, 0.002},   {0.008, 0.0},   {0.0104, 0.02}};
  int with_fluid = 0, pure_co2_below_h0 = 0, concentrated_past_h0 = 0;
  for (int i = 0; i < 5; ++i) {
    const MeltComposition melt = natural_melt(i);
    const double h0 = melt_parameters(melt).h2o_at_zero_pressure_wt_percent / 100;
    for (const auto& [W, C] : totals) {
      for (double P : {10e6, 50e6, 100e6, 200e6, 400e6}) {
        SCOPED_TRACE(std::to_string(i) + " " + std::to_string(W) + " " + std::to_string(C) + " " + std::to_string(P));
        const StateResult s = model().saturation_state(melt, P, T, W, C);
        if (s.diagnostics.outcome == Outcome::undersaturated) {
          EXPECT_EQ(s.h2o_dissolved_wt_fraction, W);
          EXPECT_EQ(s.co2_dissolved_wt_fraction, C);
          EXPECT_EQ(s.fluid_wt_fraction, 0.0);
          const SaturationPressureResult sat = model().saturation_pressure(melt, T, W, C);
          if (sat.diagnostics.outcome == Outcome::ok) {
            EXPECT_GE(P, sat.pressure_Pa);
          }
          continue;
        }
        ASSERT_EQ(s.diagnostics.outcome, Outcome::ok) << s.diagnostics.detail;
        ASSERT_GT(s.fluid_wt_fraction, 0.0);
        ++with_fluid;
        const double x = s.fluid_h2o_mole_fraction, phi = s.fluid_wt_fraction;
        const double y = fluid_h2o_weight_fraction(x);
        EXPECT_NEAR((1 - phi) * s.h2o_dissolved_wt_fraction + phi * y, W, 1e-12);
        EXPECT_NEAR((1 - phi) * s.co2_dissolved_wt_fraction + phi * (1 - y), C, 1e-12);
        const SaturationPressureResult sat =
            model().saturation_pressure(melt, T, s.h2o_dissolved_wt_fraction, s.co2_dissolved_wt_fraction);
        ASSERT_EQ(sat.diagnostics.outcome, Outcome::ok) << sat.diagnostics.detail;
        EXPECT_NEAR(sat.pressure_Pa, P, 1e-6 * P);
        if (W > 0 && s.h2o_dissolved_wt_fraction <= h0) {
          ++pure_co2_below_h0;
          EXPECT_EQ(x, 0.0);
        }
        if (W > 0 && W <= h0 && s.h2o_dissolved_wt_fraction > h0) {
          ++concentrated_past_h0;
          EXPECT_GT(x, 0.0);
        }
      }
    }
  }
  EXPECT_GT(with_fluid, 100);
  EXPECT_GT(pure_co2_below_h0, 5);
  EXPECT_GT(concentrated_past_h0, 0);
}

// Every calculation refuses what it cannot take, and says which argument.
TEST(Shishkina2014, RefusesArgumentsOutsideTheirRange) {
  const double nan = std::nan("");
  const double T = 1473.15;
  const MeltComposition good = natural_melt(0);
  MeltComposition negative = good;
  negative.MgO = -1;
  MeltComposition not_a_number = good;
  not_a_number.Na2O = nan;
  const MeltComposition empty;
  MeltComposition no_si_al;
  no_si_al.MgO = 40;
  for (const MeltComposition& m : {negative, not_a_number, empty, no_si_al}) {
    EXPECT_EQ(model().saturation_pressure(m, T, 0.03, 0.001).diagnostics.outcome, Outcome::invalid_input);
    EXPECT_EQ(model().dissolved_at_fluid(m, 100e6, T, 0.5).diagnostics.outcome, Outcome::invalid_input);
    EXPECT_EQ(model().saturation_state(m, 100e6, T, 0.03, 0.001).diagnostics.outcome, Outcome::invalid_input);
  }
  struct Contents {
    double T, h2o, co2;
  };
  for (const Contents& c : {Contents{T, -0.01, 0.001}, Contents{T, 0.03, -1e-6}, Contents{T, nan, 0.001},
                            Contents{T, 0.6, 0.5}, Contents{0, 0.03, 0.001}, Contents{nan, 0.03, 0.001}}) {
    const SaturationPressureResult s = model().saturation_pressure(good, c.T, c.h2o, c.co2);
    EXPECT_EQ(s.diagnostics.outcome, Outcome::invalid_input);
    EXPECT_FALSE(s.diagnostics.detail.empty());
  }
  struct Fluid {
    double P, T, x;
  };
  for (const Fluid& f : {Fluid{-1, T, 0.5}, Fluid{nan, T, 0.5}, Fluid{100e6, T, -0.1}, Fluid{100e6, T, 1.1},
                         Fluid{100e6, T, nan}, Fluid{100e6, -5, 0.5}}) {
    const DissolvedResult d = model().dissolved_at_fluid(good, f.P, f.T, f.x);
    EXPECT_EQ(d.diagnostics.outcome, Outcome::invalid_input);
    EXPECT_FALSE(d.diagnostics.detail.empty());
  }
  EXPECT_EQ(model().saturation_state(good, 0, T, 0.03, 0.001).diagnostics.outcome, Outcome::invalid_input);
  EXPECT_EQ(model().saturation_state(good, 100e6, T, -0.03, 0.001).diagnostics.outcome, Outcome::invalid_input);
}

// Each calibrated range, at its limits (inside) and just beyond: H2O 50-500
// MPa, 1050-1400 °C, 40-65 wt % SiO2; CO2 50-500 MPa, 1200-1300 °C, 40-57 wt %.
TEST(Shishkina2014, WarnsJustBeyondEachCalibrationLimit) {
  struct Case {
    double P_MPa, T_C, SiO2;
    Flags flags;
  };
  const Flags none;
  const Flags both_p = {{"pressure", "H2O"}, {"pressure", "CO2"}};
  const Flags co2_t = {{"temperature", "CO2"}}, h2o_t = {{"temperature", "H2O"}};
  const Flags both_t = {{"temperature", "H2O"}, {"temperature", "CO2"}};
  const Flags co2_s = {{"SiO2", "CO2"}}, both_s = {{"SiO2", "H2O"}, {"SiO2", "CO2"}};
  const Case cases[] = {
      {50, 1200, 47, none},      {49.9, 1200, 47, both_p},  {500, 1200, 47, none},    {500.1, 1200, 47, both_p},
      {200, 1050, 47, co2_t},    {200, 1049.9, 47, both_t}, {200, 1300, 47, none},    {200, 1300.1, 47, co2_t},
      {200, 1400, 47, co2_t},    {200, 1400.1, 47, both_t}, {200, 1199.9, 47, co2_t}, {200, 1200, 40, none},
      {200, 1200, 39.9, both_s}, {200, 1200, 57, none},     {200, 1200, 57.1, co2_s}, {200, 1200, 65, co2_s},
      {200, 1200, 65.1, both_s},
  };
  for (const Case& c : cases) {
    MeltComposition melt = natural_melt(0);
    melt.SiO2 = c.SiO2;
    const DissolvedResult d = model().dissolved_at_fluid(melt, c.P_MPa * 1e6, c.T_C + kKelvin, 1.0);
    ASSERT_EQ(d.diagnostics.outcome, Outcome::ok);
    EXPECT_EQ(warning_flags(d.diagnostics.warnings), c.flags) << c.P_MPa << " MPa " << c.T_C << " C " << c.SiO2;
  }
}

// The closed-system state warns of its own conditions, also without fluid.
TEST(Shishkina2014, ClosedSystemStateWarnsOutsideTheCalibration) {
  const MeltComposition basalt = natural_melt(0);
  const StateResult inside = model().saturation_state(basalt, 100e6, 1200 + kKelvin, 0.04, 0.0);
  EXPECT_EQ(inside.diagnostics.outcome, Outcome::ok);
  EXPECT_TRUE(inside.diagnostics.warnings.empty());
  const StateResult cold_deep = model().saturation_state(basalt, 800e6, 1000 + kKelvin, 0.02, 0.0);
  EXPECT_EQ(cold_deep.diagnostics.outcome, Outcome::undersaturated);
  const Flags expected = {{"pressure", "H2O"}, {"pressure", "CO2"}, {"temperature", "H2O"}, {"temperature", "CO2"}};
  EXPECT_EQ(warning_flags(cold_deep.diagnostics.warnings), expected);
  const StateResult mixed = model().saturation_state(basalt, 100e6, 1200 + kKelvin, 0.03, 0.001);
  EXPECT_EQ(mixed.diagnostics.outcome, Outcome::ok);
  // One warning of the mixed fluid, however many fluids the mass balance tried.
  EXPECT_EQ(mixed.diagnostics.warnings.size(), 1u);
  EXPECT_EQ(warning_flags(mixed.diagnostics.warnings), (Flags{{"mixed", ""}}));
}

TEST(Shishkina2014, IsFoundByName) {
  EXPECT_EQ(find_model("shishkina-2014"), &model());
  EXPECT_EQ(model().name(), "shishkina-2014");
  const auto names = model_names();
  EXPECT_NE(std::find(names.begin(), names.end(), "shishkina-2014"), names.end());
}

}  // namespace
