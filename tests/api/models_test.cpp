// The choice of a model by name, and the library's own model behind the
// interface the published models answer.
#include "kemtrav/models.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "kemtrav/kemtrav.hpp"

namespace {

using kemtrav::models::MeltComposition;
using kemtrav::models::Outcome;

// Most cases here solve one problem twice, through the model interface with a MeltComposition and
// directly with a kemtrav::Melt or one by one against a batch, and require identical doubles. This
// basalt and kBasaltMelt below are therefore one pair: a change to an oxide in one must be made in
// the other, or the exact comparisons fail.
const MeltComposition kBasalt{.SiO2 = 50.2,
                              .TiO2 = 1.6,
                              .Al2O3 = 15.1,
                              .Fe2O3 = 1.2,
                              .FeO = 8.9,
                              .MnO = 0.18,
                              .MgO = 7.6,
                              .CaO = 11.3,
                              .Na2O = 2.8,
                              .K2O = 0.2,
                              .P2O5 = 0.2};
// Positional, in the order SiO2, TiO2, Al2O3, Fe2O3, FeO, MnO, MgO, CaO, Na2O, K2O. P2O5 has no
// place here, so the exact matches below also require that the 0.2 in kBasalt leaves the own
// model's results unchanged.
const kemtrav::Melt kBasaltMelt =
    kemtrav::Melt::from_wt_percent(kemtrav::Oxides{50.2, 1.6, 15.1, 1.2, 8.9, 0.18, 7.6, 11.3, 2.8, 0.2});

TEST(Models, OwnModelIsTheDefaultAndListedFirst) {
  const auto names = kemtrav::model_names();
  // front() on an empty vector is undefined, so an empty list has to end the test here.
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "kemtrav");
  EXPECT_EQ(kemtrav::solubility_model("kemtrav").name(), "kemtrav");
  // Each listed name must look up a model that reports that same name, so a name can be passed
  // back in unchanged.
  for (const std::string& n : names) EXPECT_EQ(kemtrav::solubility_model(n).name(), n);
}

TEST(Models, UnknownNameIsRefusedNamingTheModels) {
  try {
    (void)kemtrav::solubility_model("dixon");
    // Reached only if the lookup returned; FAIL records the failure and leaves the test without
    // throwing, so the handler below does not see it.
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("unknown model 'dixon'"), std::string::npos) << e.what();
    // The refused name "dixon" does not contain "kemtrav", so this match cannot come from the
    // echoed name.
    EXPECT_NE(std::string(e.what()).find("kemtrav"), std::string::npos) << e.what();
  }
}

// Through the interface the library's own model gives its own numbers, bit
// for bit, and no number where its solve failed.
TEST(Models, OwnModelGivesTheLibrarysNumbers) {
  const auto& own = kemtrav::solubility_model("kemtrav");
  for (double h2o : {0.0, 0.01, 0.04}) {
    for (double co2 : {0.0, 2e-4, 1e-3}) {
      // Skips the pair with no volatile at all, which leaves eight of the nine combinations.
      if (h2o + co2 == 0.0) continue;
      const auto lib = kemtrav::saturation_pressure(kBasaltMelt, 1473.15, h2o, co2);
      const auto r = own.saturation_pressure(kBasalt, 1473.15, h2o, co2);
      // The library's own status picks the branch, so the test does not fix in advance which
      // contents can be solved. Either way the interface has to agree.
      if (kemtrav::is_ok(lib.status)) {
        EXPECT_EQ(r.diagnostics.outcome, Outcome::ok);
        EXPECT_EQ(r.pressure_Pa, lib.pressure_Pa);
        EXPECT_EQ(r.fluid_h2o_mole_fraction, lib.fluid.h2o_mole_fraction);
      } else {
        EXPECT_NE(r.diagnostics.outcome, Outcome::ok);
        EXPECT_FALSE(r.diagnostics.detail.empty());
      }
    }
  }
  const auto d = own.dissolved_at_fluid(kBasalt, 100e6, 1473.15, 0.7);
  const auto lib_d = kemtrav::dissolved_at_fluid(kBasaltMelt, 100e6, 1473.15, 0.7);
  // NaN compares unequal even to itself, so the exact comparisons below mean something only for a
  // solved state.
  ASSERT_EQ(lib_d.status, kemtrav::Status::ok);
  EXPECT_EQ(d.h2o_wt_fraction, lib_d.h2o_dissolved_wt_fraction);
  EXPECT_EQ(d.co2_wt_fraction, lib_d.co2_dissolved_wt_fraction);
  const auto s = own.saturation_state(kBasalt, 50e6, 1473.15, 0.04, 0.001);
  const auto lib_s = kemtrav::saturation_state(kBasaltMelt, 50e6, 1473.15, 0.04, 0.001);
  ASSERT_EQ(lib_s.status, kemtrav::Status::ok);
  EXPECT_EQ(s.h2o_dissolved_wt_fraction, lib_s.h2o_dissolved_wt_fraction);
  // The two sides name and nest the same quantity differently: fluid_wt_fraction here is
  // properties.fluid_weight_fraction in the library.
  EXPECT_EQ(s.fluid_wt_fraction, lib_s.properties.fluid_weight_fraction);
  EXPECT_EQ(s.fluid_h2o_mole_fraction, lib_s.fluid.h2o_mole_fraction);
}

// A result of the library's second route is a solution, and which route gave
// it is a diagnostic (its detail), not a calibration warning: a water-poor
// glass whose Newton solve cannot reach its saturation pressure.
TEST(Models, SecondRouteIsADiagnosticNotAWarning) {
  const MeltComposition glass{.SiO2 = 50.5,
                              .TiO2 = 1.5,
                              .Al2O3 = 15.5,
                              .Fe2O3 = 1.0,
                              .FeO = 8.5,
                              .MnO = 0.17,
                              .MgO = 7.8,
                              .CaO = 11.5,
                              .Na2O = 2.7,
                              .K2O = 0.15};
  const auto lib = kemtrav::saturation_pressure(
      kemtrav::Melt::from_wt_percent(kemtrav::Oxides{50.5, 1.5, 15.5, 1.0, 8.5, 0.17, 7.8, 11.5, 2.7, 0.15}), 1473.15,
      0.0005, 0.0012);
  // Precondition of the whole case: if the first route came to solve this glass (0.05 wt % H2O,
  // 1200 ppm CO2), the checks below would no longer exercise the second.
  ASSERT_EQ(lib.status, kemtrav::Status::ok_after_fallback);
  const auto r = kemtrav::solubility_model("kemtrav").saturation_pressure(glass, 1473.15, 0.0005, 0.0012);
  EXPECT_EQ(r.diagnostics.outcome, Outcome::ok);
  EXPECT_EQ(r.pressure_Pa, lib.pressure_Pa);
  EXPECT_EQ(r.diagnostics.warnings, lib.warnings);
  // rfind with position 0 can match only at the start, so this tests for a prefix and lets more
  // text follow the status.
  EXPECT_EQ(r.diagnostics.detail.rfind("ok_after_fallback", 0), 0u) << r.diagnostics.detail;
}

TEST(Models, ArgumentsTheLibraryRefusesAreInvalidInput) {
  const auto& own = kemtrav::solubility_model("kemtrav");
  // The interface reports a refusal in the outcome where the library throws std::invalid_argument;
  // an exception escaping any of these calls would fail the test.
  EXPECT_EQ(own.saturation_pressure(kBasalt, -5.0, 0.01, 0.0).diagnostics.outcome, Outcome::invalid_input);
  EXPECT_EQ(own.dissolved_at_fluid(kBasalt, 100e6, 1473.15, 1.5).diagnostics.outcome, Outcome::invalid_input);
  EXPECT_EQ(own.saturation_state(MeltComposition{}, 100e6, 1473.15, 0.01, 0.0).diagnostics.outcome,
            Outcome::invalid_input);
}

// A saturation pressure the library has none of, and a state with values no
// magma can have, are no solution through the models' interface: NaN, no_root,
// the library's status first in the detail.
TEST(Models, NoSolutionOfTheLibraryIsNoRoot) {
  const auto& own = kemtrav::solubility_model("kemtrav");
  const MeltComposition icelandite{
      .SiO2 = 54.55, .TiO2 = 2.02, .Al2O3 = 14.5, .FeO = 11.6863, .MgO = 2.95, .CaO = 6.96, .Na2O = 3.95, .K2O = 1.28};
  const auto p = own.saturation_pressure(icelandite, 1673.0, 0.0122, 0.0114);
  EXPECT_EQ(p.diagnostics.outcome, Outcome::no_root);
  // The separator is part of the prefix, so the status must be followed by further text, whereas
  // impossible_values below must be the entire detail.
  EXPECT_EQ(p.diagnostics.detail.rfind("beyond_solubility: ", 0), 0u) << p.diagnostics.detail;
  EXPECT_TRUE(std::isnan(p.pressure_Pa));
  const auto s = own.saturation_state(kBasalt, 3e9, 1200.0, 0.03, 0.005);
  EXPECT_EQ(s.diagnostics.outcome, Outcome::no_root);
  EXPECT_EQ(s.diagnostics.detail, "impossible_values");
  EXPECT_TRUE(std::isnan(s.h2o_dissolved_wt_fraction));
}

// Every model's batch equals its one-by-one calls, on several threads.
TEST(Models, BatchesEqualOneByOneCalls) {
  std::vector<kemtrav::ModelPressureInput> inputs;
  // Spans 1373.15 to 1603.15 K and 0.5 to 5.1 wt % H2O. CO2 cycles through 0 to 4e-4, so every
  // fifth input has water alone.
  for (int i = 0; i < 24; ++i) inputs.push_back({kBasalt, 1373.15 + 10 * i, 0.005 + 0.002 * i, 1e-4 * (i % 5)});
  for (const std::string& name : kemtrav::model_names()) {
    const auto& model = kemtrav::solubility_model(name);
    const auto batch = kemtrav::saturation_pressure_batch(model, inputs, 3);
    ASSERT_EQ(batch.size(), inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const auto one =
          model.saturation_pressure(inputs[i].melt, inputs[i].temperature_K, inputs[i].h2o_dissolved_wt_fraction,
                                    inputs[i].co2_dissolved_wt_fraction);
      // A model may have no answer for some inputs; NaN must then match NaN, which a plain ==
      // would reject.
      EXPECT_TRUE(std::isnan(one.pressure_Pa) ? std::isnan(batch[i].pressure_Pa)
                                              : one.pressure_Pa == batch[i].pressure_Pa)
          << name << " " << i;
      EXPECT_EQ(one.diagnostics.outcome, batch[i].diagnostics.outcome) << name << " " << i;
    }
  }
}

// A fixed fluid goes to a one-volatile model's saturation pressure in that
// fluid; a model of both volatiles refuses it; "all" is a part of the names.
TEST(Models, FixedFluidOfOneVolatileModels) {
  std::vector<kemtrav::ModelPressureInput> inputs;
  // The fifth field fixes the fluid's composition, here 0, 0.2 and so on up to 1, so both pure
  // fluids are included.
  for (int i = 0; i < 6; ++i) inputs.push_back({kBasalt, 1473.15, 0.02, 0.002, 0.2 * i});
  for (const char* name : {"moore-1998", "allison-2019/etna", "dixon-1997"}) {
    const auto& model = kemtrav::solubility_model(name);
    const auto batch = kemtrav::saturation_pressure_batch(model, inputs, 2);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      // Forms 0.2 * i in double exactly as the inputs did, so both calls get the same bits; 0.2 *
      // 3 is not the literal 0.6, for instance.
      const auto one = model.saturation_pressure_in_fluid(kBasalt, 1473.15, 0.02, 0.002, 0.2 * static_cast<double>(i));
      EXPECT_EQ(one.diagnostics.outcome, batch[i].diagnostics.outcome) << name << " " << i;
      EXPECT_TRUE(std::isnan(one.pressure_Pa) ? std::isnan(batch[i].pressure_Pa)
                                              : one.pressure_Pa == batch[i].pressure_Pa)
          << name << " " << i;
    }
  }
  // The loop only shows that batch and single calls agree, which they would also do if both
  // ignored the fixed fluid. This pins the refusal itself.
  EXPECT_EQ(kemtrav::solubility_model("dixon-1997")
                .saturation_pressure_in_fluid(kBasalt, 1473.15, 0.02, 0.002, 0.5)
                .diagnostics.outcome,
            Outcome::invalid_input);
  const auto names = kemtrav::model_names(), all = kemtrav::model_names_of_all();
  EXPECT_EQ(all.front(), "kemtrav");
  for (const std::string& n : all) EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
  // Together with the membership check above, this shows that model_names() has entries that "all"
  // leaves out.
  EXPECT_LT(all.size(), names.size());
}

}  // namespace
