// The Shishkina et al. (2014) model against its reference values, its
// calibration warnings, the rows where the reference implementation fails,
// and the model's own consistency: saturation pressure and dissolved contents
// invert each other, and a closed-system state with fluid is saturated at its
// pressure.
#include "kemtrav/models/shishkina_2014.hpp"

#include <gtest/gtest.h>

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

// Where the H2O equation may have several roots (the description's bound on
// the Na + K cation fraction).
constexpr double kMultiRootNaK = 0.010042;

const ReferenceTable& reference() {
  static const ReferenceTable table(KEMTRAV_SOURCE_DIR_DEFAULT "/tests/models/reference/shishkina-2014.csv");
  return table;
}

MeltComposition melt_of(const ReferenceTable& t, std::size_t r) {
  MeltComposition m;
  m.SiO2 = t.number(r, "SiO2");
  m.TiO2 = t.number(r, "TiO2");
  m.Al2O3 = t.number(r, "Al2O3");
  m.Fe2O3 = t.number(r, "Fe2O3");
  m.FeO = t.number(r, "FeO");
  m.MnO = t.number(r, "MnO");
  m.MgO = t.number(r, "MgO");
  m.CaO = t.number(r, "CaO");
  m.Na2O = t.number(r, "Na2O");
  m.K2O = t.number(r, "K2O");
  m.P2O5 = t.number(r, "P2O5");
  m.H2O = t.number(r, "H2O_wt");
  m.CO2 = t.number(r, "CO2_ppm") / 1e4;
  return m;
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
  for (const char* q : {"mixed fluid", "pressure", "temperature", "SiO2"})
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
    if (q == "mixed fluid") flags.insert({q, ""});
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
    if (q == "mixed fluid") flags.insert({q, ""});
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
    const MeltComposition melt = melt_of(t, r);
    const double T = t.number(r, "T_C") + kKelvin;
    const std::string notes = t.text(r, "notes");

    const shishkina2014::MeltParameters p = melt_parameters(melt);
    EXPECT_TRUE(near(p.pi_star, t.number(r, "PiStar"))) << p.pi_star;
    EXPECT_TRUE(near(p.na_k, t.number(r, "NaK"))) << p.na_k;
    EXPECT_TRUE(near(p.h2o_at_zero_pressure_wt_percent, t.number(r, "H2O_at_P0")))
        << p.h2o_at_zero_pressure_wt_percent;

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
      // The pressure flags are those of our pressure (calibrated 50-500 MPa).
      Flags expected = reference_flags(notes, "sat");
      std::erase_if(expected, [](const auto& f) { return f.first == "pressure"; });
      if (ours < 50 || ours > 500) expected.insert({{"pressure", "H2O"}, {"pressure", "CO2"}});
      EXPECT_EQ(warning_flags(s.diagnostics.warnings), expected);
      if (!lower) {
        EXPECT_EQ(s.diagnostics.warnings.empty(), status_sat == "ok");
      }
    }

    const std::string status_diss = t.text(r, "status_diss");
    const DissolvedResult d = model().dissolved_at_fluid(melt, t.number(r, "P_MPa") * 1e6, T, t.number(r, "XH2O_fluid"));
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

}  // namespace
