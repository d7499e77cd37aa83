// Every status a result can carry, each from inputs that lead to it, with
// the model's messages attached to the result.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "../../api/internal.hpp"
#include "support.hpp"

namespace {

using namespace kemtrav_api_test;
using kemtrav::Melt;
using kemtrav::Status;

// Drives library calculations into their different outcomes and checks which status comes back and
// what text goes with it. A table of inputs feeds one parameterised test: each entry runs a
// calculation only when its test runs, reduces the result to a status and its messages, and
// compares both with the entry. Further tests cover a failed solve that still counts as
// undersaturation, the ranking of statuses when several conditions hold at once, and the printed
// names. The ranking tests skip the model and set the workspace flags by hand. The last test reads
// the same table again, so a change to its expected statuses affects that test too.
Melt basalt() { return melt_of(kNaturalMelts[0]); }
// Both helpers pick a melt by its position in kNaturalMelts, so reordering that array changes the
// inputs of the cases below and with them the expected statuses.
Melt rhyolite() { return melt_of(kNaturalMelts[3]); }

// The part that the library's different result types have in common, so that one table can hold
// calculations that return different types.
struct Outcome {
  Status status;
  std::string messages;
};

// Works for any result with status and messages. Both are copied out, because the result passed in
// is usually a temporary that is gone once the lambda returns.
template <class R>
Outcome outcome(const R& r) {
  return {r.status, r.messages};
}

struct StatusCase {
  const char* what;
  // Stored as a callable so that the model runs inside the test, where a failure is tied to its
  // case, and not while the table is being initialised.
  std::function<Outcome()> calculate;
  Status expected;
  const char* message;  // a line the messages must hold (empty: no messages)
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StatusCase. Without it a failing case would be shown as raw bytes instead of its description.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.what; }

// Pressures are in Pa, temperatures in K and contents in weight fractions, so 0.03 is 3 wt %.
// saturation_state takes pressure before temperature, while saturation_pressure takes no pressure.
// The last argument of dissolved_at_fluid describes the fluid: 0.0 there is pure CO2.
const StatusCase kCases[] = {
    {"basalt saturated with a fluid of both volatiles",
     [] { return outcome(kemtrav::saturation_state(basalt(), 2e8, 1473.15, 0.03, 0.005)); }, Status::ok, ""},
    {"saturation pressure of a basalt glass",
     [] { return outcome(kemtrav::saturation_pressure(basalt(), 1473.15, 0.02, 0.0005)); }, Status::ok, ""},
    {"basalt holding little water at 500 MPa: no fluid",
     [] { return outcome(kemtrav::saturation_state(basalt(), 5e8, 1473.15, 0.01, 0.0001)); }, Status::undersaturated,
     ""},
    {"melt without dissolved volatiles: saturated at no pressure",
     [] { return outcome(kemtrav::saturation_pressure(basalt(), 1473.15, 0.0, 0.0)); }, Status::undersaturated,
     " no dissolved H2O or CO2: the saturation pressure is undefined\n"},
    {"CO2 alone at 1 Pa and 5000 K: no bracket for its solubility",
     [] { return outcome(kemtrav::saturation_state(basalt(), 1.0, 5000.0, 0.0, 1e-5)); }, Status::not_bracketed,
     " the solution cannot be bracketed\n"},
    {"rhyolite glass holding CO2 alone at 200 K: no saturation pressure in range",
     [] { return outcome(kemtrav::saturation_pressure(rhyolite(), 200.0, 0.0, 1e-6)); }, Status::not_bracketed,
     " no saturation pressure between 1 and 1e12 Pa at T = 200\n"},
    {"rhyolite at 1e12 Pa: no volume of pure water",
     [] { return outcome(kemtrav::saturation_state(rhyolite(), 1e12, 1100.0, 0.05, 0.001)); },
     Status::volume_search_failed, " the solution cannot be bracketed\n"},
    {"basalt at 150 K: fluid volumes out of reach",
     [] { return outcome(kemtrav::saturation_state(basalt(), 1e6, 150.0, 0.001, 1e-5)); }, Status::volume_search_failed,
     ""},
    {"water-poor, CO2-rich basalt glass: saturation pressure beyond the Newton solve's reach, from the pressure "
     "search (the Newton message goes with the Newton result)",
     [] {
       // The contents come from the model's own state at 100 MPa, so there is a saturation
       // pressure for the second call to find even though its Newton solve fails.
       const kemtrav::SaturationState s = kemtrav::saturation_state(basalt(), 1e8, 1473.15, 0.0005, 0.05);
       return outcome(
           kemtrav::saturation_pressure(basalt(), 1473.15, s.h2o_dissolved_wt_fraction, s.co2_dissolved_wt_fraction));
     },
     Status::ok_after_fallback, ""},
    {"basalt glass with 9 wt % CO2, more than the model dissolves at any pressure (8.6 wt % at most, near 3.3 "
     "GPa): the Newton solve runs out of iterations, the pressure search finds no saturation pressure, and there "
     "is none",
     [] { return outcome(kemtrav::saturation_pressure(basalt(), 1473.15, 0.001, 0.09)); }, Status::beyond_solubility,
     " no saturation pressure: more CO2 than the model dissolves at any pressure; largest solubility 85858"},
    {"basalt glass at 2000 K with 20 wt % H2O and 1 wt % CO2: the Newton solve runs out of iterations and the "
     "pressure search finds no saturation pressure",
     [] { return outcome(kemtrav::saturation_pressure(basalt(), 2000.0, 0.2, 0.01)); }, Status::newton_iteration_limit,
     " ERROR in newt - maxits exceeded in newt\n"},
    {"experiment E0435 (an icelandite at 1673 K, 1.22 wt % H2O, 11,400 ppm CO2): 11,291 ppm at most, near 2.48 "
     "GPa, where the Newton solve ends on no solution",
     [] {
       // Designated initialisers must follow the order in which Oxides declares its members;
       // oxides left out keep their defaults.
       const Melt icelandite = Melt::from_wt_percent({.SiO2 = 54.55,
                                                      .TiO2 = 2.02,
                                                      .Al2O3 = 14.5,
                                                      .FeO = 11.6863,
                                                      .MgO = 2.95,
                                                      .CaO = 6.96,
                                                      .Na2O = 3.95,
                                                      .K2O = 1.28});
       // The CO2 given, 0.0114 or 11,400 ppm, is only about 1 % above the 11,291 ppm maximum. The
       // expected message fixes that maximum and its pressure to six digits, so even a small
       // numerical change in the model shows up here.
       return outcome(kemtrav::saturation_pressure(icelandite, 1673.0, 0.0122, 0.0114));
     },
     Status::beyond_solubility, " largest solubility 11291.3 ppm at 2482.72 MPa\n"},
    {"basalt at 6 GPa holding its volatiles: a negative melt density",
     [] { return outcome(kemtrav::saturation_state(basalt(), 6e9, 1473.15, 0.03, 0.005)); }, Status::impossible_values,
     " ERROR in newt - maxits exceeded in newt\n"},
    {"water-poor basalt at 800 K saturated with a CO2-rich fluid: its check needs the pressure search",
     [] { return outcome(kemtrav::dissolved_at_fluid(basalt(), 1e7, 800.0, 1e-4)); }, Status::ok, ""},
    {"a basalt at 100 MPa with 6 wt % H2O and 1 ppm CO2: the CO2 is below the absent threshold and left out",
     [] { return outcome(kemtrav::saturation_state(basalt(), 1e8, 1473.15, 0.06, 1e-6)); }, Status::ok_volatile_dropped,
     ""},
    {"alumina melt at 10 MPa, saturated only near 4 GPa: the closed-system solve fails, no fluid is no answer",
     [] {
       // At 10 MPa, far below the roughly 4 GPa needed to dissolve these contents, a fluid must be
       // present. Undersaturated would therefore be a false answer and the solver's failure has to
       // stay visible, unlike in the fallback test below, where the pressure lies above
       // saturation.
       return outcome(kemtrav::saturation_state(Melt::from_wt_percent({.Al2O3 = 100.0}), 1e7, 900.0, 0.03, 0.001));
     },
     Status::newton_residual_test_failed, ""},
    {"basalt at 800 K and 1 GPa with pure CO2: its check is the lowest root of the saturation pressure",
     [] { return outcome(kemtrav::dissolved_at_fluid(basalt(), 1e9, 800.0, 0.0)); }, Status::ok, ""},
    {"a melt at 309 K whose saturation-pressure Jacobian loses a row",
     [] {
       // The case depends on these exact doubles, so keep every digit: rounding the literals
       // changes the input. The array is positional, and its entries add up to about 2.77, not 1.
       const Melt m = Melt::from_weight_fractions(
           kemtrav::Oxides::from_array({0, 0.038279720119636415, 0.55385743623771233, 0.01, 0.83558483151002017, 0,
                                        0.94360940693374351, 0.39109337557255874, 0, 0}));
       return outcome(
           kemtrav::saturation_pressure(m, 309.26576368298606, 6.5603883693809551e-06, 1.9672990410862749e-07));
     },
     Status::singular_jacobian, " ERROR in newt - aamax.eq.0.\n"},
    {"titania melt at 370 K: the dissolved-content solve loses a row of its Jacobian",
     [] {
       return outcome(
           kemtrav::dissolved_at_fluid(Melt::from_wt_percent({.SiO2 = 1.0, .TiO2 = 70.0}), 33000.0, 370.0, 0.2));
     },
     Status::singular_jacobian, " ERROR in newt - aamax.eq.0.\n"},
    {"a silica-manganese-lime melt at 504 K: the dissolved-content solve stalls on contents whose saturation "
     "pressure (from the pressure search) is not P",
     [] {
       // The amounts add up to 201, not 100. The empty message in this case is a check as well:
       // this failure is reported by the status alone, without any text.
       return outcome(kemtrav::dissolved_at_fluid(
           Melt::from_wt_percent({.SiO2 = 65.0, .MnO = 65.0, .CaO = 70.0, .K2O = 1.0}), 6.4e7, 503.6, 0.535));
     },
     Status::newton_residual_test_failed, ""},
};

class LibraryStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(LibraryStatus, ComesFromTheCalculation) {
  const StatusCase& c = GetParam();
  const Outcome o = c.calculate();
  EXPECT_EQ(o.status, c.expected) << to_string(o.status) << "\n" << o.messages;
  // An empty expectation needs its own branch: find("") succeeds on every string, so the search
  // below would accept unexpected messages.
  if (*c.message == '\0') {
    EXPECT_EQ(o.messages, "");
  } else {
    // A substring is enough, so text may follow it. The entry ending in "85858", for example,
    // leaves open the further digits and the pressure.
    EXPECT_NE(o.messages.find(c.message), std::string::npos) << o.messages;
  }
}

// Tests are numbered by position in the table, so inserting an entry renumbers those after it; the
// description printed for the parameter identifies a case more reliably.
INSTANTIATE_TEST_SUITE_P(Inputs, LibraryStatus, testing::ValuesIn(kCases));

// The Newton statuses that the closed-system solve falls back from: a melt
// whose solve fails but that is saturated only above the pressure of the
// calculation is reported undersaturated, as it is.
TEST(LibraryStatusFallback, FailedSolveOfAnUndersaturatedMeltIsUndersaturation) {
  struct Case {
    Melt melt;
    double p, t, h2o, co2;
  };
  const Case cases[] = {
      {melt_of(kNaturalMelts[1]), 1406308445.2067716, 1100.0, 0.1, 0.02},  // andesite, saturated near 1 GPa
      {Melt::from_wt_percent({.MgO = 100.0}), 491300.0, 1500.0, 0.01, 0.0001},
  };
  for (const Case& c : cases) {
    const kemtrav::SaturationState s = kemtrav::saturation_state(c.melt, c.p, c.t, c.h2o, c.co2);
    // An independent check of the premise: the same totals, taken as dissolved contents, must
    // saturate below the pressure of the case. The andesite does so near 1 GPa and is calculated
    // at about 1.41 GPa, so all its volatiles dissolve.
    const kemtrav::SaturationPressure sat = kemtrav::saturation_pressure(c.melt, c.t, c.h2o, c.co2);
    // Fatal on purpose: the comparison below means nothing unless this calculation gave a
    // pressure.
    ASSERT_TRUE(sat.ok());
    EXPECT_LT(sat.pressure_Pa, c.p);
    EXPECT_EQ(s.status, Status::undersaturated) << to_string(s.status);
    // Exact equality is intended. With no fluid the dissolved contents must be the totals passed
    // through unchanged, not values left by the failed solve.
    EXPECT_EQ(s.h2o_dissolved_wt_fraction, c.h2o);
    EXPECT_EQ(s.co2_dissolved_wt_fraction, c.co2);
    EXPECT_EQ(s.properties.fluid_weight_fraction, 0.0);
  }
}

// What the model leaves in the workspace, in the documented precedence:
// volume search, bracket, residual test, singular Jacobian, iteration limit,
// stalled Newton solve, no fluid, a dropped volatile, the second route.
TEST(LibraryStatusPrecedence, FollowsTheDocumentedOrder) {
  using kemtrav::model::SaturationRoute;
  struct Case {
    int xvm;
    bool residual_failed, stalled, iteration_limit;
    const char* messages;
    bool no_fluid;
    Status expected;
    // The last three fields have defaults so that rows which don't use them can stop after the
    // expected status.
    int dropped = 0;
    SaturationRoute route = SaturationRoute::model;
    bool beyond_solubility = false;
  };
  // These two texts are recognised further down by pointer, not by content. A row must name the
  // variable; a literal with the same words would not be certain to set the flag.
  const char* bracket = " *** error from kemtrav2\n at P = 1  and T = 5000\n the solution cannot be bracketed\n";
  const char* zero_row = " ERROR in newt - aamax.eq.0.\n convergency problems in newt\n";
  // Rows show rank by raising lower-ranked conditions together with the expected one. With
  // zero_row, a stalled solve gives singular_jacobian, a failed residual test outranks that, and
  // beyond_solubility outranks both but still yields to not_bracketed.
  const Case cases[] = {
      {0, false, false, false, "", false, Status::ok},
      {0, false, false, false, "", true, Status::undersaturated},
      {0, false, true, false, "", true, Status::newton_stalled},
      {0, false, true, false, "", false, Status::newton_stalled},
      {0, false, false, true, " ERROR in newt - maxits exceeded in newt\n", false, Status::newton_iteration_limit},
      {0, false, true, true, "", false, Status::newton_iteration_limit},
      {0, false, true, false, zero_row, false, Status::singular_jacobian},
      {0, false, false, false, zero_row, false, Status::ok},  // an earlier attempt; the kept one converged
      {0, true, true, true, zero_row, true, Status::newton_residual_test_failed},
      {0, true, false, false, bracket, true, Status::not_bracketed},
      {1, true, true, true, bracket, true, Status::volume_search_failed},
      {1, false, false, false, "", false, Status::volume_search_failed},
      {0, false, false, false, "", false, Status::ok_volatile_dropped, 2},
      {0, false, false, false, "", true, Status::undersaturated, 1},
      {0, false, false, false, "", false, Status::ok_after_fallback, 0, SaturationRoute::fluid_search},
      {0, false, false, false, "", false, Status::ok_after_fallback, 0, SaturationRoute::pressure_search},
      {0, false, false, false, "", false, Status::ok_after_fallback, 0, SaturationRoute::lowest_root},
      {0, false, false, false, "", false, Status::ok_volatile_dropped, 1, SaturationRoute::lowest_root},
      {1, false, false, false, "", false, Status::volume_search_failed, 0, SaturationRoute::pressure_search},
      // More CO2 than dissolves: why the Newton solve failed.
      {0, true, true, true, zero_row, false, Status::beyond_solubility, 0, SaturationRoute::model, true},
      {0, true, false, false, bracket, false, Status::not_bracketed, 0, SaturationRoute::model, true},
  };
  for (const Case& c : cases) {
    // A new workspace for each row keeps flags set by one row from leaking into the next.
    kemtrav::model::Workspace ws;
    ws.xvm = c.xvm;
    ws.diagnostics.residual_test_failed = c.residual_failed;
    ws.diagnostics.newton_stalled = c.stalled;
    ws.diagnostics.newton_iteration_limit = c.iteration_limit;
    ws.diagnostics.dropped_volatile = c.dropped;
    ws.diagnostics.route = c.route;
    ws.diagnostics.beyond_solubility = c.beyond_solubility;
    // What those messages say, as the model records it beside them.
    ws.written.not_bracketed = c.messages == bracket;
    // status_of gets only the recorded flags here; the message text itself is never put in the
    // workspace.
    ws.written.singular_jacobian = c.messages == zero_row;
    EXPECT_EQ(kemtrav::detail::status_of(ws, c.no_fluid), c.expected) << to_string(c.expected);
  }
}

// Values no magma can have make a result fail where nothing worse applies.
TEST(LibraryStatusPrecedence, ImpossibleValuesComeAfterTheNewtonStatusesAndBeforeUndersaturation) {
  using kemtrav::detail::worse;
  // The two loops pass impossible_values in opposite argument positions, so worse must choose by
  // rank and not by position.
  for (const Status s : {Status::ok, Status::ok_after_fallback, Status::ok_volatile_dropped, Status::undersaturated}) {
    EXPECT_EQ(worse(s, Status::impossible_values), Status::impossible_values) << to_string(s);
  }
  for (const Status s : {Status::newton_stalled, Status::newton_iteration_limit, Status::newton_residual_test_failed,
                         Status::beyond_solubility, Status::not_bracketed, Status::volume_search_failed}) {
    EXPECT_EQ(worse(Status::impossible_values, s), s) << to_string(s);
  }
}

// The inputs above reach every status but newton_stalled, and the statuses
// are written with the documented names.  A stalled Newton solve is now
// followed by a second route (saturation pressure) or by the check of its
// result (dissolved contents), and no input we know of keeps that status
// (200,000 random melts, conditions and contents tried); the precedence test
// above covers it.
TEST(LibraryStatusNames, InputsReachEveryStatusAndNamesAreTheDocumentedOnes) {
  // Collects the expected statuses without calculating anything; that the inputs really lead to
  // them is shown by the parameterised test.
  std::set<Status> reached;
  for (const StatusCase& c : kCases) reached.insert(c.expected);
  // Eleven is the twelve names below less newton_stalled. A new status needs an input in kCases
  // and a higher count here.
  EXPECT_EQ(reached.size(), 11u);
  EXPECT_EQ(reached.count(Status::newton_stalled), 0u);
  const std::set<std::string> names = {"ok",
                                       "undersaturated",
                                       "not_bracketed",
                                       "newton_stalled",
                                       "newton_iteration_limit",
                                       "newton_residual_test_failed",
                                       "singular_jacobian",
                                       "volume_search_failed",
                                       "ok_after_fallback",
                                       "ok_volatile_dropped",
                                       "impossible_values",
                                       "beyond_solubility"};
  std::set<std::string> got;
  // Relies on the statuses being numbered from 0 without gaps up to kLastStatus; one added beyond
  // kLastStatus would not be visited.
  for (int s = 0; s <= static_cast<int>(kemtrav::kLastStatus); ++s) {
    got.insert(std::string(kemtrav::to_string(static_cast<Status>(s))));
  }
  // Comparing whole sets catches a missing, renamed or extra name, but not a change in the order
  // of the statuses.
  EXPECT_EQ(got, names);
}

}  // namespace
