// What every solubility model of the registry must satisfy, whatever its
// equations: run over the names kemtrav::model_names() gives at run time, so
// that a model added to the registry is checked without an edit here.
//
// These are properties of the physics and of the interface, not values of a
// model: the saturation pressure of dissolved contents gives those contents
// back; a melt at or above its saturation pressure holds all its volatiles
// and below it forms a fluid; the dissolved contents do not fall as the
// pressure rises at a fixed fluid; the melt and fluid of a closed-system
// state hold the totals; a model of one volatile gives none of the other.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../model/natural_melts.hpp"
#include "kemtrav/models.hpp"
#include "kemtrav/models/closed_system.hpp"

namespace {

using kemtrav::models::MeltComposition;
using kemtrav::models::Outcome;
using kemtrav::models::SolubilityModel;

// A melt of the conformance cases: one of the natural melts with the
// dissolved H2O and CO2 (weight fractions) it carries, as a glass of its
// kind typically does.
struct Case {
  std::string_view melt;
  double h2o;
  double co2;
};
constexpr Case kCases[] = {
    {"basalt", 0.015, 8e-4},
    {"andesite", 0.03, 4e-4},
    {"rhyolite", 0.045, 2e-4},
    {"phonolite", 0.035, 3e-4},
};

const kemtrav_test::NaturalMelt& natural(std::string_view name) {
  for (const auto& m : kemtrav_test::kNaturalMelts)
    if (m.name == name) return m;
  throw std::logic_error("no natural melt " + std::string(name));
}

MeltComposition composition(const kemtrav_test::NaturalMelt& m) {
  const auto& o = m.oxides_wt_percent;
  return MeltComposition{.SiO2 = o[0],
                         .TiO2 = o[1],
                         .Al2O3 = o[2],
                         .Fe2O3 = o[3],
                         .FeO = o[4],
                         .MnO = o[5],
                         .MgO = o[6],
                         .CaO = o[7],
                         .Na2O = o[8],
                         .K2O = o[9]};
}

// One case as a model sees it: the melt, its temperature, the contents the
// model gives (the other volatile 0 for a model of one volatile, which
// leaves it out) and the case's saturation pressure in that model.
struct Saturated {
  std::string label;
  MeltComposition melt;
  double T;
  double h2o;
  double co2;
  double pressure_Pa;
  double fluid_x;
};

std::string safe_name(const testing::TestParamInfo<std::string>& info) {
  std::string s = info.param;
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

class Conformance : public testing::TestWithParam<std::string> {
 protected:
  const SolubilityModel& model() const { return kemtrav::solubility_model(GetParam()); }

  // The cases this model takes, each at its saturation pressure.  A melt
  // the model refuses (invalid_input: outside what its equations accept) is
  // left out with the model's reason; any other failure to give a
  // saturation pressure fails the test.  No case at all skips the test.
  std::vector<Saturated> saturated_cases() {
    std::vector<Saturated> out;
    const SolubilityModel& m = model();
    for (const Case& c : kCases) {
      const auto& nat = natural(c.melt);
      const double h2o = m.gives_h2o() ? c.h2o : 0.0, co2 = m.gives_co2() ? c.co2 : 0.0;
      // The melt carries its dissolved contents (in wt %), as an analysed
      // glass does: a model whose dissolved contents at a fluid count the
      // melt's own volatiles in its mole fractions sees the same melt in the
      // round trip as in its saturation pressure.
      MeltComposition melt = composition(nat);
      melt.H2O = 100.0 * h2o;
      melt.CO2 = 100.0 * co2;
      const auto sp = m.saturation_pressure(melt, nat.temperature_K, h2o, co2);
      if (sp.diagnostics.outcome == Outcome::invalid_input) {
        std::cout << "[ skipped  ] " << GetParam() << " refuses the " << c.melt << ": " << sp.diagnostics.detail
                  << "\n";
        continue;
      }
      EXPECT_EQ(sp.diagnostics.outcome, Outcome::ok) << c.melt << ": " << sp.diagnostics.detail;
      if (sp.diagnostics.outcome != Outcome::ok) continue;
      out.push_back(
          {std::string(c.melt), melt, nat.temperature_K, h2o, co2, sp.pressure_Pa, sp.fluid_h2o_mole_fraction});
    }
    skipped_ = out.empty() && !HasFailure();
    return out;
  }
  bool skipped_ = false;
};

#define CASES_OR_SKIP(cases)                                         \
  const std::vector<Saturated> cases = saturated_cases();            \
  if (skipped_) GTEST_SKIP() << GetParam() << " refuses every melt"; \
  do {                                                               \
  } while (false)

// Relative tolerance of the round trip saturation pressure -> dissolved
// contents.  The published models solve their saturation pressures by
// Brent's method to a few roundings of the pressure (the round trips of
// these cases are within 7e-15 today); the library's own model solves melt
// and fluid together by Newton's method, whose stopping tests leave the
// contents off by up to 6e-9 here (the bound is about ten times that).  A
// round trip off by more is a model whose two calculations disagree.
double round_trip_tolerance(std::string_view name) { return name == kemtrav::kDefaultModel ? 5e-8 : 1e-12; }

TEST_P(Conformance, SaturationPressureGivesTheContentsBack) {
  CASES_OR_SKIP(cases);
  const SolubilityModel& m = model();
  const double tol = round_trip_tolerance(GetParam());
  for (const Saturated& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_TRUE(c.pressure_Pa > 0.0 && std::isfinite(c.pressure_Pa)) << c.pressure_Pa;
    EXPECT_TRUE(c.fluid_x >= 0.0 && c.fluid_x <= 1.0) << c.fluid_x;
    const auto d = m.dissolved_at_fluid(c.melt, c.pressure_Pa, c.T, c.fluid_x);
    ASSERT_EQ(d.diagnostics.outcome, Outcome::ok) << d.diagnostics.detail;
    if (m.gives_h2o()) {
      EXPECT_NEAR(d.h2o_wt_fraction, c.h2o, tol * c.h2o);
    }
    if (m.gives_co2()) {
      EXPECT_NEAR(d.co2_wt_fraction, c.co2, tol * c.co2);
    }
  }
}

// The library's own model decides "fluid or not" in its closed-system state
// by a Newton solve of its own, apart from its saturation pressure (another
// solve, with its own stopping tests): exactly at that pressure
// its state may hold a trace of fluid.  The bound is far below the 1e-4 at
// which its state checks a vanishing fluid by its second route; a published
// model's state compares the pressure with its saturation pressure and
// holds no fluid there.
double fluid_at_the_saturation_pressure(std::string_view name) { return name == kemtrav::kDefaultModel ? 1e-7 : 0.0; }

// States a model gives no solution for today (an outcome other than ok,
// with its reason, the numbers NaN): a gap, not a wrong number, listed here
// so that the suite still checks every other case of the model and tells
// when one is mended.  The closed-system balance of Iacono-Marziano et al.
// (2012) is solved in its eliminated form, whose pole just below x = 1 the
// phonolite's H2O-rich fluid (x = 0.98) meets between 0.9 and 0.97 of its
// saturation pressure.
struct KnownGap {
  std::string_view model;
  std::string_view melt;
  double factor;  // of the saturation pressure
};
constexpr KnownGap kKnownGaps[] = {
    {"iacono-marziano-2012", "phonolite", 0.95},
};

bool known_gap(std::string_view model, std::string_view melt, double factor) {
  for (const KnownGap& g : kKnownGaps)
    if (g.model == model && g.melt == melt && g.factor == factor) return true;
  return false;
}

// The state of a case below its saturation pressure, which must have a
// solution, or have none where the gap is known (and then no numbers).
bool solved_below(const std::string& model, const Saturated& c, double factor, const kemtrav::models::StateResult& s) {
  if (known_gap(model, c.label, factor)) {
    EXPECT_NE(s.diagnostics.outcome, Outcome::ok) << "solved now: drop it from kKnownGaps";
    EXPECT_FALSE(s.diagnostics.detail.empty());
    EXPECT_TRUE(std::isnan(s.fluid_wt_fraction));
    std::cout << "[ known gap ] " << model << ", " << c.label << " at " << factor
              << " of its saturation pressure: " << s.diagnostics.detail << "\n";
    return false;
  }
  EXPECT_EQ(s.diagnostics.outcome, Outcome::ok) << s.diagnostics.detail;
  return s.diagnostics.outcome == Outcome::ok;
}

// At and above the saturation pressure of its totals a melt holds them all;
// below it a fluid forms and the melt holds less of each volatile.
TEST_P(Conformance, FluidOnlyBelowTheSaturationPressure) {
  CASES_OR_SKIP(cases);
  const SolubilityModel& m = model();
  for (const Saturated& c : cases) {
    for (const double factor : {1.0, 1.2, 0.8, 0.3}) {
      SCOPED_TRACE(c.label + " at " + std::to_string(factor) + " of the saturation pressure");
      const auto s = m.saturation_state(c.melt, factor * c.pressure_Pa, c.T, c.h2o, c.co2);
      if (factor == 1.0 && fluid_at_the_saturation_pressure(GetParam()) > 0.0) {
        EXPECT_LE(s.fluid_wt_fraction, fluid_at_the_saturation_pressure(GetParam())) << s.diagnostics.detail;
      } else if (factor >= 1.0) {
        EXPECT_EQ(s.diagnostics.outcome, Outcome::undersaturated) << s.diagnostics.detail;
        EXPECT_EQ(s.fluid_wt_fraction, 0.0);
        if (m.gives_h2o()) {
          EXPECT_EQ(s.h2o_dissolved_wt_fraction, c.h2o);
        }
        if (m.gives_co2()) {
          EXPECT_EQ(s.co2_dissolved_wt_fraction, c.co2);
        }
      } else if (solved_below(GetParam(), c, factor, s)) {
        EXPECT_GT(s.fluid_wt_fraction, 0.0);
        EXPECT_LT(s.fluid_wt_fraction, 1.0);
        if (m.gives_h2o()) {
          EXPECT_LT(s.h2o_dissolved_wt_fraction, c.h2o);
        }
        if (m.gives_co2()) {
          EXPECT_LT(s.co2_dissolved_wt_fraction, c.co2);
        }
      }
    }
  }
}

// The fluid's H2O weight fraction of its H2O mole fraction, in the molar
// masses of the library's own model (single-precision values widened, as
// its tables hold them) or of the published models.
double fluid_h2o_weight_fraction(std::string_view name, double x) {
  if (name != kemtrav::kDefaultModel) return kemtrav::models::fluid_h2o_weight_fraction(x);
  constexpr double kH2O = 18.02f, kCO2 = 44.01f;
  const double h2o = x * kH2O;
  return h2o / (h2o + (1.0 - x) * kCO2);
}

// Each volatile's total is what the melt holds plus what the fluid holds:
// dissolved * (1 - w) + w * (the fluid's weight fraction of it) = total, to
// 1e-12 (weight fraction of melt plus fluid), at pressures from just below
// the saturation pressure to a tenth of it.
TEST_P(Conformance, ClosedSystemStateHoldsTheTotals) {
  CASES_OR_SKIP(cases);
  const SolubilityModel& m = model();
  for (const Saturated& c : cases) {
    for (const double factor : {0.95, 0.5, 0.1}) {
      SCOPED_TRACE(c.label + " at " + std::to_string(factor) + " of the saturation pressure");
      const auto s = m.saturation_state(c.melt, factor * c.pressure_Pa, c.T, c.h2o, c.co2);
      if (!solved_below(GetParam(), c, factor, s)) continue;
      const double w = s.fluid_wt_fraction;
      const double y = fluid_h2o_weight_fraction(GetParam(), s.fluid_h2o_mole_fraction);
      if (m.gives_h2o()) {
        EXPECT_NEAR(s.h2o_dissolved_wt_fraction * (1.0 - w) + w * y, c.h2o, 1e-12);
      }
      if (m.gives_co2()) {
        EXPECT_NEAR(s.co2_dissolved_wt_fraction * (1.0 - w) + w * (1.0 - y), c.co2, 1e-12);
      }
    }
  }
}

// The H2O a model's published equation dissolves at zero pressure, where it
// is not 0: the intercept H0 (about 1 wt %) of the H2O equation of Shishkina
// et al. (2014), the same in every fluid (docs/models/shishkina-2014.md).
bool h2o_at_zero_pressure(std::string_view name) { return name == "shishkina-2014"; }

// Dissolved contents at a fixed fluid do not fall as the pressure rises,
// from 1 to 400 MPa; at no pressure the melt holds nothing, or the model
// refuses a pressure of 0.
TEST_P(Conformance, DissolvedContentsRiseWithPressureFromNothing) {
  CASES_OR_SKIP(cases);
  const SolubilityModel& m = model();
  for (const Saturated& c : cases) {
    double h0 = kemtrav::models::kNaN;
    for (const double x : {1.0, 0.8, 0.5, 0.2, 0.0}) {
      SCOPED_TRACE(c.label + " in a fluid of H2O mole fraction " + std::to_string(x));
      const auto zero = m.dissolved_at_fluid(c.melt, 0.0, c.T, x);
      if (zero.diagnostics.outcome != Outcome::invalid_input) {
        ASSERT_EQ(zero.diagnostics.outcome, Outcome::ok) << zero.diagnostics.detail;
        if (m.gives_h2o() && h2o_at_zero_pressure(GetParam())) {
          if (std::isnan(h0)) h0 = zero.h2o_wt_fraction;
          EXPECT_GT(zero.h2o_wt_fraction, 0.0);
          EXPECT_EQ(zero.h2o_wt_fraction, h0);
        } else if (m.gives_h2o()) {
          EXPECT_EQ(zero.h2o_wt_fraction, 0.0);
        }
        if (m.gives_co2()) {
          EXPECT_EQ(zero.co2_wt_fraction, 0.0);
        }
      }
      double h2o = 0.0, co2 = 0.0;
      for (double P = 1e6; P <= 400e6 * (1.0 + 1e-12); P *= 1.25) {
        const auto d = m.dissolved_at_fluid(c.melt, P, c.T, x);
        ASSERT_EQ(d.diagnostics.outcome, Outcome::ok) << P << " Pa: " << d.diagnostics.detail;
        if (m.gives_h2o()) {
          EXPECT_GE(d.h2o_wt_fraction, h2o) << P << " Pa";
        }
        if (m.gives_co2()) {
          EXPECT_GE(d.co2_wt_fraction, co2) << P << " Pa";
        }
        h2o = d.h2o_wt_fraction;
        co2 = d.co2_wt_fraction;
      }
    }
  }
}

// A model of one volatile gives no number for the other, in any result; a
// model of both gives both.
TEST_P(Conformance, NoNumberForAVolatileTheModelDoesNotGive) {
  CASES_OR_SKIP(cases);
  const SolubilityModel& m = model();
  EXPECT_TRUE(m.gives_h2o() || m.gives_co2());
  for (const Saturated& c : cases) {
    SCOPED_TRACE(c.label);
    const auto d = m.dissolved_at_fluid(c.melt, 0.5 * c.pressure_Pa, c.T, 0.5);
    const auto s = m.saturation_state(c.melt, 0.5 * c.pressure_Pa, c.T, c.h2o, c.co2);
    ASSERT_EQ(d.diagnostics.outcome, Outcome::ok) << d.diagnostics.detail;
    ASSERT_EQ(s.diagnostics.outcome, Outcome::ok) << s.diagnostics.detail;
    EXPECT_EQ(std::isnan(d.h2o_wt_fraction), !m.gives_h2o()) << d.h2o_wt_fraction;
    EXPECT_EQ(std::isnan(d.co2_wt_fraction), !m.gives_co2()) << d.co2_wt_fraction;
    EXPECT_EQ(std::isnan(s.h2o_dissolved_wt_fraction), !m.gives_h2o()) << s.h2o_dissolved_wt_fraction;
    EXPECT_EQ(std::isnan(s.co2_dissolved_wt_fraction), !m.gives_co2()) << s.co2_dissolved_wt_fraction;
    // The fluid of a one-volatile model is that volatile alone.
    if (!m.gives_co2()) {
      EXPECT_EQ(s.fluid_h2o_mole_fraction, 1.0);
    }
    if (!m.gives_h2o()) {
      EXPECT_EQ(s.fluid_h2o_mole_fraction, 0.0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Registry, Conformance, testing::ValuesIn(kemtrav::model_names()), safe_name);

}  // namespace
