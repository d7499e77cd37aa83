// The engine's paths: on a model with Henry's-law solubilities, whose states
// have closed-form answers, the removal between steps, a one-volatile model,
// a step the model does not solve, traces set to 0 and a stop between steps;
// and over every published model of the registry, that each open-system
// step's mass balance closes.
#include "kemtrav/engine/path.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kemtrav/engine/schedules.hpp"
#include "kemtrav/models/closed_system.hpp"
#include "kemtrav/models/registry.hpp"

namespace {

using namespace kemtrav;
using engine::MagmaState;
using engine::Removal;
using engine::Totals;
using models::MeltComposition;
using models::Outcome;

// h = kh * x * P and c = kc * (1 - x) * P (weight fractions, P in Pa).
class HenryModel : public models::SolubilityModel {
 public:
  static constexpr double kh = 2e-10;  // per Pa
  static constexpr double kc = 5e-12;
  std::string_view name() const override { return "henry"; }
  models::SaturationPressureResult saturation_pressure(const MeltComposition&, double, double h,
                                                       double c) const override {
    models::SaturationPressureResult r;
    r.pressure_Pa = h / kh + c / kc;
    r.fluid_h2o_mole_fraction = (h / kh) / r.pressure_Pa;
    return r;
  }
  models::DissolvedResult dissolved_at_fluid(const MeltComposition&, double P, double, double x) const override {
    models::DissolvedResult r;
    r.h2o_wt_fraction = kh * x * P;
    r.co2_wt_fraction = kc * (1 - x) * P;
    return r;
  }
  models::StateResult saturation_state(const MeltComposition& m, double P, double T, double W,
                                       double C) const override {
    ++calls;
    if (P == failing_pressure) return models::unsolved<models::StateResult>(Outcome::no_root, "no root here");
    if (calls == stop_at_call) stop->request_stop();
    return models::closed_system_state(*this, m, P, T, W, C);
  }
  double failing_pressure = -1.0;
  mutable int calls = 0;
  int stop_at_call = -1;
  std::stop_source* stop = nullptr;
};

// Only H2O, h = kh * P in a fluid that is all H2O: its CO2 stays in the melt.
class WaterOnlyModel : public models::SolubilityModel {
 public:
  std::string_view name() const override { return "water"; }
  bool gives_co2() const override { return false; }
  models::SaturationPressureResult saturation_pressure(const MeltComposition&, double, double h,
                                                       double) const override {
    models::SaturationPressureResult r;
    r.pressure_Pa = h / HenryModel::kh;
    r.fluid_h2o_mole_fraction = 1.0;
    return r;
  }
  models::DissolvedResult dissolved_at_fluid(const MeltComposition&, double P, double, double) const override {
    models::DissolvedResult r;
    r.h2o_wt_fraction = HenryModel::kh * P;
    return r;
  }
  models::StateResult saturation_state(const MeltComposition&, double P, double, double W, double) const override {
    models::StateResult r;
    const double h = HenryModel::kh * P;
    if (W <= h) {
      r.h2o_dissolved_wt_fraction = W;
      r.fluid_wt_fraction = 0.0;
      return r;
    }
    r.h2o_dissolved_wt_fraction = h;
    r.fluid_wt_fraction = (W - h) / (1.0 - h);
    r.fluid_h2o_mole_fraction = 1.0;
    return r;
  }
};

const MeltComposition kBasalt{49.5, 1.5, 16.0, 1.5, 8.0, 0.17, 7.5, 11.0, 2.8, 0.6, 0.2, 0.0, 0.0};

std::vector<double> falling(double from, double to, int n) {
  std::vector<double> p(n);
  for (int i = 0; i < n; ++i) p[i] = from * std::pow(to / from, i / (n - 1.0));
  return p;
}

std::vector<MagmaState> run(const models::SolubilityModel& model, const std::vector<double>& pressures, Totals start,
                            const Removal& removal, std::stop_token stop = {}) {
  const std::vector<double> t(pressures.size(), 1473.15);
  return engine::path(model, kBasalt, {pressures, t}, start, removal, std::nullopt, stop);
}

// The H2O and CO2 that leave with the fluid after a step and what stays, as
// masses per unit mass of the step's magma, against the step's totals: the
// fluid holds what the melt does not (a volatile the model does not give
// stays in the melt).
void expect_mass_balance_closes(const models::SolubilityModel& model, const MagmaState& s, const MagmaState& next,
                                double f, const std::string& where) {
  const double w = s.fluid_wt_fraction, gone = f * w;
  const double h2o_fluid = model.gives_h2o() ? s.total.h2o - (1.0 - w) * s.h2o_dissolved_wt_fraction : 0.0;
  const double co2_fluid = model.gives_co2() ? s.total.co2 - (1.0 - w) * s.co2_dissolved_wt_fraction : 0.0;
  EXPECT_NEAR(f * h2o_fluid + next.total.h2o * (1.0 - gone), s.total.h2o, 1e-12 * s.total.h2o) << where;
  // A trace set to 0 leaves less than 1e-10 unaccounted for.
  EXPECT_NEAR(f * co2_fluid + next.total.co2 * (1.0 - gone), s.total.co2,
              next.co2_set_to_zero ? engine::kAbsentWtFraction : 1e-12 * s.total.co2)
      << where;
}

TEST(EnginePath, ClosedStepsAreTheStatesOfTheStartTotals) {
  const HenryModel model;
  const std::vector<double> p = falling(200e6, 1e6, 12);
  const std::vector<MagmaState> path = run(model, p, {0.03, 0.001}, Removal::closed());
  ASSERT_EQ(path.size(), p.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    const models::StateResult s = model.saturation_state(kBasalt, p[i], 1473.15, 0.03, 0.001);
    EXPECT_EQ(path[i].total.h2o, 0.03);
    EXPECT_EQ(path[i].fluid_wt_fraction, s.fluid_wt_fraction);
    EXPECT_EQ(path[i].h2o_dissolved_wt_fraction, s.h2o_dissolved_wt_fraction);
  }
}

TEST(EnginePath, OpenStepsCloseTheirMassBalance) {
  const HenryModel model;
  for (const double f : {1.0, 0.5, 0.1}) {
    const std::vector<MagmaState> path =
        run(model, falling(200e6, 1e6, 40), {0.03, 0.001}, Removal::fraction_of_fluid(f));
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
      ASSERT_TRUE(path[i].has_fluid()) << i;
      expect_mass_balance_closes(model, path[i], path[i + 1], f,
                                 "f " + std::to_string(f) + " step " + std::to_string(i));
    }
    // All the fluid gone: the next step starts from what the melt held.
    if (f == 1.0) {
      EXPECT_NEAR(path[5].total.co2, path[4].co2_dissolved_wt_fraction, 1e-18);
    }
  }
}

TEST(EnginePath, AOneVolatileModelKeepsTheOtherInTheMelt) {
  const WaterOnlyModel model;
  const std::vector<MagmaState> path =
      run(model, falling(100e6, 1e6, 10), {0.03, 0.001}, Removal::fraction_of_fluid(1));
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const MagmaState& s = path[i];
    EXPECT_NEAR(path[i + 1].total.h2o, s.h2o_dissolved_wt_fraction, 1e-17) << i;
    // The CO2 stays, in less mass: its total rises by what left.
    EXPECT_NEAR(path[i + 1].total.co2, s.total.co2 / (1.0 - s.fluid_wt_fraction), 1e-17) << i;
  }
}

TEST(EnginePath, AStepTheModelDoesNotSolveRemovesNothing) {
  HenryModel model;
  const std::vector<double> p = falling(200e6, 1e6, 8);
  model.failing_pressure = p[3];
  const std::vector<MagmaState> path = run(model, p, {0.03, 0.001}, Removal::fraction_of_fluid(1));
  ASSERT_EQ(path.size(), p.size());
  EXPECT_EQ(path[3].diagnostics.outcome, Outcome::no_root);
  EXPECT_EQ(path[3].diagnostics.detail, "no root here");
  EXPECT_TRUE(std::isnan(path[3].fluid_wt_fraction));
  EXPECT_EQ(path[4].total.h2o, path[3].total.h2o);
  EXPECT_EQ(path[4].total.co2, path[3].total.co2);
  EXPECT_EQ(path[4].diagnostics.outcome, Outcome::ok);
}

TEST(EnginePath, ATraceTheRemovalLeavesIsSetToZeroAndSaid) {
  const HenryModel model;
  // Down to 0.1 MPa with all the fluid removed, the CO2 falls ever lower.
  const std::vector<MagmaState> path =
      run(model, falling(200e6, 1e5, 400), {0.03, 0.001}, Removal::fraction_of_fluid(1));
  std::size_t set = 0;
  while (set < path.size() && !path[set].co2_set_to_zero) ++set;
  ASSERT_LT(set, path.size());
  EXPECT_EQ(path[set].total.co2, 0.0);
  EXPECT_GT(path[set - 1].total.co2, 0.0);
  EXPECT_EQ(engine::absent_note(path[set], engine::kAbsentWtFraction),
            "CO2 below 0.0001 ppm after the fluid's removal: set to 0");
  EXPECT_EQ(engine::absent_note(path[set - 1], engine::kAbsentWtFraction), "");
  for (std::size_t i = set + 1; i < path.size(); ++i) EXPECT_FALSE(path[i].co2_set_to_zero) << i;
}

TEST(EnginePath, FromSaturationStartsWithTheSaturatedMelt) {
  const HenryModel model;
  const double h = 0.03, c = 0.001;
  const std::vector<MagmaState> path =
      engine::decompression_from_saturation(model, kBasalt, 1473.15, {h, c}, Removal::fraction_of_fluid(1));
  const double p_sat = h / HenryModel::kh + c / HenryModel::kc;
  ASSERT_EQ(path.size(), engine::path_pressures(p_sat).size());
  EXPECT_EQ(path[0].pressure_Pa, p_sat);
  EXPECT_EQ(path[0].fluid_wt_fraction, 0.0);
  EXPECT_EQ(path[0].fluid_h2o_mole_fraction, (h / HenryModel::kh) / p_sat);
  EXPECT_EQ(path[0].h2o_dissolved_wt_fraction, h);
  // Nothing leaves the saturated melt: the next step holds the contents.
  EXPECT_EQ(path[1].total.h2o, h);
  EXPECT_EQ(path[1].total.co2, c);
  EXPECT_LT(path[2].total.co2, c);
}

TEST(EnginePath, EndsBetweenStepsOnceStopped) {
  HenryModel model;
  std::stop_source stop;
  model.stop = &stop;
  model.stop_at_call = 3;
  const std::vector<MagmaState> path =
      run(model, falling(200e6, 1e6, 50), {0.03, 0.001}, Removal::fraction_of_fluid(1), stop.get_token());
  EXPECT_EQ(path.size(), 3u);  // the step under way when the stop came is the last
  std::stop_source before;
  before.request_stop();
  EXPECT_TRUE(run(model, falling(200e6, 1e6, 5), {0.03, 0.001}, Removal::closed(), before.get_token()).empty());
}

TEST(EnginePath, RefusesAFractionOutsideZeroToOne) {
  for (const double f : {-0.1, 1.5, std::nan("")}) EXPECT_THROW(Removal::fraction_of_fluid(f), std::invalid_argument);
  EXPECT_TRUE(Removal::open_fraction(0.0).is_closed());
  EXPECT_FALSE(Removal::fraction_of_fluid(0.0).is_closed());  // the totals formed anew, nothing leaving
}

// Every published model's open paths (all the fluid, or half, leaving at
// each step) of a basalt: each step with fluid closes its mass balance.
TEST(EnginePath, EveryPublishedModelsOpenStepsCloseTheirMassBalance) {
  const std::vector<double> p = falling(300e6, 1e6, 60);
  for (const std::string_view name : models::model_names()) {
    const models::SolubilityModel& model = *models::find_model(name);
    for (const double f : {1.0, 0.5}) {
      const std::vector<MagmaState> path = run(model, p, {0.03, 0.001}, Removal::fraction_of_fluid(f));
      ASSERT_EQ(path.size(), p.size()) << name;
      int with_fluid = 0;
      for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        if (!path[i].has_fluid()) continue;
        ++with_fluid;
        expect_mass_balance_closes(model, path[i], path[i + 1], f,
                                   std::string(name) + " f " + std::to_string(f) + " step " + std::to_string(i));
      }
      EXPECT_GT(with_fluid, 10) << name;
    }
  }
}

}  // namespace
