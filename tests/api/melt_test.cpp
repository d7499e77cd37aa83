// Melt compositions: the scales they are given on, total iron split by the
// Fe3+/Fe(total) ratio, and the arguments the library refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "support.hpp"

namespace {

using namespace kemtrav_api_test;
using kemtrav::Melt;
using kemtrav::Oxides;
using kemtrav::OxidesTotalIron;

// Molar masses of FeO and Fe2O3, g/mol (Fe 55.845, O 15.999).
constexpr double kFeO = 55.845 + 15.999;
constexpr double kFe2O3 = 2 * 55.845 + 3 * 15.999;

TEST(LibraryMelt, KeepsTheContentsAsGivenAndNormalisesTheFractions) {
  const Oxides wt_percent{.SiO2 = 50.0, .Al2O3 = 15.0, .FeO = 10.0, .MgO = 8.0, .CaO = 11.0, .Na2O = 3.0};
  const Melt melt = Melt::from_wt_percent(wt_percent);
  EXPECT_EQ(melt.contents()[0], 50.0);
  EXPECT_EQ(melt.contents()[3], 0.0);
  const Melt::Contents w = melt.weight_fractions();
  double sum = 0.0;
  for (double v : w) sum += v;
  EXPECT_NEAR(sum, 1.0, 1e-15);
  EXPECT_NEAR(w[0], 50.0 / 97.0, 1e-15);
  EXPECT_NEAR(melt.oxide_weight_fractions().CaO, 11.0 / 97.0, 1e-15);
  // The same melt in weight fractions gives the same saturation state, to rounding.
  const Melt same = Melt::from_weight_fractions(Oxides::from_array(w));
  const kemtrav::SaturationState a = kemtrav::saturation_state(melt, 2e8, 1473.15, 0.03, 0.005);
  const kemtrav::SaturationState b = kemtrav::saturation_state(same, 2e8, 1473.15, 0.03, 0.005);
  EXPECT_NEAR(a.h2o_dissolved_wt_fraction, b.h2o_dissolved_wt_fraction, 1e-12);
  EXPECT_NEAR(a.co2_dissolved_wt_fraction, b.co2_dissolved_wt_fraction, 1e-12);
  EXPECT_NEAR(a.properties.melt_density_kg_m3, b.properties.melt_density_kg_m3, 1e-9);
}

// Splitting total iron keeps the iron: the moles of Fe are those of FeOT,
// and the share of Fe3+ is the ratio given.
TEST(LibraryMelt, TotalIronSplitsByMolesOfIron) {
  const OxidesTotalIron oxides{.SiO2 = 50.0, .Al2O3 = 15.0, .FeOT = 10.0, .MgO = 8.0, .CaO = 11.0, .Na2O = 3.0};
  for (const double ratio : {0.0, 0.1, 0.25, 0.5, 1.0}) {
    const Melt melt = Melt::from_wt_percent_total_iron(oxides, ratio);
    const double fe2o3 = melt.contents()[3];
    const double feo = melt.contents()[4];
    const double fe3 = 2.0 * fe2o3 / kFe2O3;
    const double fe2 = feo / kFeO;
    EXPECT_NEAR(fe3 + fe2, 10.0 / kFeO, 1e-5 * 10.0 / kFeO) << ratio;
    EXPECT_NEAR(fe3 / (fe3 + fe2), ratio, 1e-5) << ratio;
    EXPECT_NEAR(melt.fe3_over_fe_total(), ratio, 1e-12) << ratio;
    EXPECT_EQ(melt.contents()[0], 50.0);
    const Melt fractions = Melt::from_weight_fractions_total_iron(
        {.SiO2 = 0.5, .Al2O3 = 0.15, .FeOT = 0.1, .MgO = 0.08, .CaO = 0.11, .Na2O = 0.03}, ratio);
    EXPECT_NEAR(fractions.contents()[3] * 100.0, fe2o3, 1e-12);
  }
  EXPECT_TRUE(std::isnan(Melt::from_wt_percent({.SiO2 = 1.0}).fe3_over_fe_total()));
}

// The same proportions on any scale: contents scaled by a power of two
// (exactly the same proportions) up to where their sum would overflow, or
// down to where their normalisation would lose digits, give the ordinary
// scale's weight fractions and results bit for bit.
TEST(LibraryMelt, HugeAndTinyContentsNormaliseAsTheOrdinaryScale) {
  const Melt ordinary = melt_of(kNaturalMelts[0]);
  const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  const auto expect_same_results = [&](const Melt& melt, const std::string& what) {
    for (int i = 0; i < Melt::kOxides; ++i) {
      EXPECT_EQ(melt.weight_fractions()[i], ordinary.weight_fractions()[i]) << what << " oxide " << i;
    }
    const auto p = kemtrav::saturation_pressure(melt, 1473.15, 0.03, 0.001);
    const auto p0 = kemtrav::saturation_pressure(ordinary, 1473.15, 0.03, 0.001);
    EXPECT_TRUE(same(p.pressure_Pa, p0.pressure_Pa)) << what << ": " << p.pressure_Pa << " " << p0.pressure_Pa;
    EXPECT_EQ(p.status, p0.status) << what;
    const auto s = kemtrav::saturation_state(melt, 2e8, 1473.15, 0.03, 0.005);
    const auto s0 = kemtrav::saturation_state(ordinary, 2e8, 1473.15, 0.03, 0.005);
    EXPECT_TRUE(same(s.h2o_dissolved_wt_fraction, s0.h2o_dissolved_wt_fraction)) << what;
    EXPECT_TRUE(same(s.properties.melt_density_kg_m3, s0.properties.melt_density_kg_m3)) << what;
    const auto d = kemtrav::dissolved_at_fluid(melt, 2e8, 1473.15, 0.7);
    const auto d0 = kemtrav::dissolved_at_fluid(ordinary, 2e8, 1473.15, 0.7);
    EXPECT_TRUE(same(d.co2_dissolved_wt_fraction, d0.co2_dissolved_wt_fraction)) << what;
  };
  for (const int e : {1018, 1000, -1000, -1015}) {
    Melt::Contents c = ordinary.contents();
    for (double& v : c) v = std::ldexp(v, e);
    expect_same_results(Melt::from_wt_percent(Oxides::from_array(c)), "scaled by 2^" + std::to_string(e));
  }
  // Two oxides of 1e308 each are half and half, as 50 and 50 are (their sum overflows).
  const Melt huge = Melt::from_wt_percent({.SiO2 = 1e308, .TiO2 = 1e308});
  const Melt half = Melt::from_wt_percent({.SiO2 = 50.0, .TiO2 = 50.0});
  EXPECT_EQ(huge.weight_fractions()[0], 0.5);
  EXPECT_EQ(kemtrav::saturation_pressure(huge, 1473.15, 0.03, 0.001).pressure_Pa,
            kemtrav::saturation_pressure(half, 1473.15, 0.03, 0.001).pressure_Pa);
  // A subnormal content holds too few digits for its proportion: refused.
  EXPECT_THROW(Melt::from_wt_percent({.SiO2 = 5e-321, .TiO2 = 3e-321}), std::invalid_argument);
  EXPECT_THROW(Melt::from_weight_fractions({.SiO2 = 0.5, .MnO = 1e-310}), std::invalid_argument);
  EXPECT_NO_THROW(Melt::from_weight_fractions({.SiO2 = 0.5, .MnO = 2.3e-308}));
}

TEST(LibraryMelt, RefusesContentsNoMeltCanHave) {
  EXPECT_THROW(Melt::from_wt_percent({}), std::invalid_argument);
  EXPECT_THROW(Melt::from_wt_percent({.SiO2 = 50.0, .MgO = -1.0}), std::invalid_argument);
  EXPECT_THROW(Melt::from_weight_fractions({.SiO2 = NAN}), std::invalid_argument);
  EXPECT_THROW(Melt::from_weight_fractions({.SiO2 = INFINITY}), std::invalid_argument);
  EXPECT_THROW(Melt::from_wt_percent_total_iron({.SiO2 = 50.0, .FeOT = 10.0}, 1.5), std::invalid_argument);
  EXPECT_THROW(Melt::from_wt_percent_total_iron({.SiO2 = 50.0, .FeOT = 10.0}, -0.1), std::invalid_argument);
}

// Arguments outside their range are refused before any calculation.
TEST(LibraryArguments, OutsideTheirRangeAreRefused) {
  const Melt m = melt_of(kNaturalMelts[0]);
  const double t = 1473.15;
  EXPECT_THROW(kemtrav::saturation_state(m, 0.5, t, 0.03, 0.005), std::invalid_argument);
  EXPECT_THROW(kemtrav::saturation_state(m, 2e12, t, 0.03, 0.005), std::invalid_argument);
  EXPECT_THROW(kemtrav::saturation_state(m, NAN, t, 0.03, 0.005), std::invalid_argument);
  EXPECT_THROW(kemtrav::saturation_state(m, 2e8, 0.0, 0.03, 0.005), std::invalid_argument);
  EXPECT_THROW(kemtrav::saturation_state(m, 2e8, INFINITY, 0.03, 0.005), std::invalid_argument);
  EXPECT_THROW(kemtrav::saturation_state(m, 2e8, t, -0.01, 0.005), std::invalid_argument);
  EXPECT_THROW(kemtrav::saturation_state(m, 2e8, t, 0.6, 0.4), std::invalid_argument);
  EXPECT_THROW(kemtrav::saturation_pressure(m, t, NAN, 0.001), std::invalid_argument);
  EXPECT_THROW(kemtrav::dissolved_at_fluid(m, 2e8, t, 1.5), std::invalid_argument);
  EXPECT_THROW(kemtrav::dissolved_at_fluid(m, 2e8, t, NAN), std::invalid_argument);
  EXPECT_THROW(kemtrav::isobar(m, 2e8, t, 1), std::invalid_argument);
  const double pressures[] = {2e8, 0.0};
  EXPECT_THROW(kemtrav::decompression_path(m, t, 0.03, 0.005, pressures), std::invalid_argument);
  const double good[] = {2e8, 1e8};
  EXPECT_THROW(kemtrav::decompression_path(m, t, 0.03, 0.005, good, 1.5), std::invalid_argument);
  const std::vector<kemtrav::StateInput> batch = {{m, 2e8, t, 0.03, 0.005}, {m, 2e8, -1.0, 0.03, 0.005}};
  EXPECT_THROW(kemtrav::saturation_state_batch(batch, 2), std::invalid_argument);
  EXPECT_THROW(kemtrav::saturation_state_batch(batch, -1), std::invalid_argument);
}

}  // namespace
