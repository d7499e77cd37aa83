// The volatile-free composition of a silicate melt: ten oxides.
#pragma once

#include <array>

namespace kemtrav {

// Oxide contents, in the order the model uses them.  Whether they are weight
// percent or weight fractions is said by the function they are given to.
struct Oxides {
  double SiO2 = 0.0;
  double TiO2 = 0.0;
  double Al2O3 = 0.0;
  double Fe2O3 = 0.0;
  double FeO = 0.0;
  double MnO = 0.0;
  double MgO = 0.0;
  double CaO = 0.0;
  double Na2O = 0.0;
  double K2O = 0.0;

  // The ten contents in the order above, and back.
  static Oxides from_array(const std::array<double, 10>& contents);
  std::array<double, 10> to_array() const;
};

// Oxide contents with the total iron given as FeO (FeOT).
struct OxidesTotalIron {
  double SiO2 = 0.0;
  double TiO2 = 0.0;
  double Al2O3 = 0.0;
  double FeOT = 0.0;
  double MnO = 0.0;
  double MgO = 0.0;
  double CaO = 0.0;
  double Na2O = 0.0;
  double K2O = 0.0;
};

// Molar masses used to split total iron, g/mol: those of the model's
// component table (single-precision values).
inline constexpr double kMolarMassFe2O3 = 159.69f;
inline constexpr double kMolarMassFeO = 71.846f;

// A melt composition.  The model uses only the proportions of the oxides (it
// rescales them to fill what the volatiles leave), so a melt keeps its ten
// numbers exactly as they were given, on the scale they were given in: a
// calculation on a melt made from weight percent is the batch program's
// calculation on a record holding those same weight percent.
//
// Every content must be a finite number >= 0 and at least one must be > 0;
// the constructors throw std::invalid_argument otherwise.
class Melt {
 public:
  static constexpr int kOxides = 10;
  // SiO2 TiO2 Al2O3 Fe2O3 FeO MnO MgO CaO Na2O K2O.
  using Contents = std::array<double, kOxides>;

  // From weight percent, or from weight fractions (neither need sum to 100 or 1).
  static Melt from_wt_percent(const Oxides& wt_percent);
  static Melt from_weight_fractions(const Oxides& weight_fractions);

  // Total iron as FeO, split by moles of iron with the ratio Fe3+/Fe(total)
  // (0..1) into Fe2O3 = ratio * FeOT * (M(Fe2O3) / 2) / M(FeO) and
  // FeO = (1 - ratio) * FeOT, on the scale given.
  static Melt from_wt_percent_total_iron(const OxidesTotalIron& wt_percent, double fe3_over_fe_total = 0.0);
  static Melt from_weight_fractions_total_iron(const OxidesTotalIron& weight_fractions, double fe3_over_fe_total = 0.0);

  // The ten contents as given (weight percent or weight fractions).
  const Contents& contents() const { return contents_; }
  // The ten weight fractions of the volatile-free melt (they sum to 1).
  Contents weight_fractions() const;
  Oxides oxide_weight_fractions() const;
  // Fe3+/Fe(total) by moles of iron (NaN for a melt without iron).
  double fe3_over_fe_total() const;

 private:
  explicit Melt(const Contents& contents);
  Contents contents_;
};

}  // namespace kemtrav
