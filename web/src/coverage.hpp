// How far a melt and its conditions lie from the published H2O-CO2
// solubility experiments (data/experiments.csv): the eight oxides SiO2 TiO2
// Al2O3 FeOT MgO CaO Na2O K2O of the anhydrous melt renormalised to 100 (MnO
// in the total only), the temperature in K and log10 of the pressure in
// MPa, each divided by its standard deviation over the experiments; the
// distance is the Euclidean one to the nearest experiment.  The threshold is
// the distance within which 95 % of the experiments lie from their nearest
// experiment on another melt (each experiment left out with every other on
// the same melt).
#pragma once

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kemtrav::web {

class Coverage {
 public:
  // `experiments`: the text of the table of experiments.
  explicit Coverage(const std::string& experiments);
  // The oxides in the order SiO2 TiO2 Al2O3 Fe2O3 FeO MnO MgO CaO Na2O K2O;
  // NaN where the pressure or temperature is no positive finite number.
  double distance(const std::array<double, 10>& oxides, double temperature_K, double pressure_Pa) const;
  double threshold() const { return threshold_; }

  // The composition class of a melt (same oxide order): that of the
  // nearest experiment in the eight oxides, "" for oxides that are not
  // numbers; and the lowest and highest temperature (K) of the experiments
  // of a class (NaN for "").
  std::string composition_class(const std::array<double, 10>& oxides) const;
  std::pair<double, double> class_temperatures(const std::string& name) const;

 private:
  std::vector<std::string> classes_;                          // of each experiment
  std::map<std::string, std::pair<double, double>> class_t_;  // class -> lowest, highest T (K)
  std::vector<std::array<double, 10>> points_;
  std::array<double, 10> scale_{};
  double threshold_ = 0.0;
};

}  // namespace kemtrav::web
