// What every solubility model answers, whatever its equations: the
// saturation pressure of a melt with given dissolved contents, the dissolved
// contents at a pressure and fluid composition, and the closed-system state
// of a melt with given totals.  Each published model lives in a folder of its
// own under model/ and implements this interface; the library chooses one by
// name.
//
// Units: pressures in Pa, temperatures in K, volatile contents as weight
// fractions (0.03 is 3 wt %, 1e-4 is 100 ppm), fluid composition as the H2O
// mole fraction of an H2O-CO2 fluid.  Melt oxides are in wt % as given (not
// normalised); each model treats them as its description says.
#pragma once

#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kemtrav::models {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A melt as the published models take it: eleven oxides in wt % as given,
// with iron as analysed (Fe2O3 and FeO apart; total iron in FeO when only that
// is known), and the volatiles the melt carries.  The carried volatiles enter
// only the mole-fraction sums of models that form them from the whole melt
// (the dissolved contents at a fluid of Iacono-Marziano et al. 2012); a
// saturation pressure takes its dissolved contents as arguments instead.
struct MeltComposition {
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
  double P2O5 = 0.0;
  double H2O = 0.0;  // wt %
  double CO2 = 0.0;  // wt %
};

// How a calculation of a published model ended.
enum class Outcome {
  ok,              // a solution, checked where the model's solve could return a non-root
  undersaturated,  // no fluid at these conditions (a state), or no volatile to saturate (a pressure)
  no_root,         // the model's equations have no solution here (detail says why)
  not_converged,   // the solve did not reach its tolerance; the numbers are NaN
  not_modelled,    // the model does not give this quantity (an H2O-only model asked for CO2)
  invalid_input,   // an argument outside what the model accepts (detail says which)
};
std::string_view to_string(Outcome outcome);

// Every result carries its outcome, a reason when it is not ok (for the
// library's own model also a solution of its second route), the calibration
// warnings (one short text for each range of the model's calibration that the
// inputs or the result lie outside) and notices.
struct Diagnostics {
  Outcome outcome = Outcome::ok;
  std::string detail;
  std::vector<std::string> warnings;
  // What the model did with inputs it does not use, apart from the
  // calibration: a one-volatile model saying which volatile it left out.
  std::vector<std::string> notices;
};

// The text of a calibration warning, with the numbers as the model shows
// them: "<quantity> <value> <unit> below the calibrated <low>-<high> <unit>
// of <calibrated>" ("above" when not below), for example "pressure 620 MPa
// above the calibrated 0-500 MPa of liu-2005".
std::string outside_calibration(std::string_view quantity, std::string_view value, std::string_view unit, bool below,
                                std::string_view low, std::string_view high, std::string_view calibrated);

// The value of a calibration warning as text: at `digits` significant digits,
// or, where those round it onto a limit or inside the limits as the warning
// writes them (`low` and `high`, "" for no limit on that side; 1199.996 °C
// below "1200" °C at four digits reads 1200), at the fewest more digits that
// read back outside them, so that a warning never shows a value at its limit.
// A value inside the limits, or one whose 17 digits still read inside (a
// conversion of units put it onto a limit), is written at `digits`.
std::string value_outside(double value, std::string_view low, std::string_view high, int digits);

struct SaturationPressureResult {
  double pressure_Pa = kNaN;
  double fluid_h2o_mole_fraction = kNaN;  // of the incipient fluid (1 or 0 for a one-volatile melt)
  Diagnostics diagnostics;
};

struct DissolvedResult {
  double h2o_wt_fraction = kNaN;  // dissolved in the melt
  double co2_wt_fraction = kNaN;
  Diagnostics diagnostics;
};

struct StateResult {
  double h2o_dissolved_wt_fraction = kNaN;
  double co2_dissolved_wt_fraction = kNaN;
  double fluid_h2o_mole_fraction = kNaN;  // NaN without fluid
  double fluid_wt_fraction = kNaN;        // fluid in melt plus fluid, 0 without fluid
  Diagnostics diagnostics;
};

// A result without numbers (they stay NaN): how the calculation ended, why,
// and the calibration warnings found on the way.
template <class Result>
Result unsolved(Outcome outcome, std::string detail, std::vector<std::string> warnings = {}) {
  Result r;
  r.diagnostics.outcome = outcome;
  r.diagnostics.detail = std::move(detail);
  r.diagnostics.warnings = std::move(warnings);
  return r;
}

// A result refusing its arguments (invalid_input); the detail says which.
template <class Result>
Result refused(std::string detail, std::vector<std::string> warnings = {}) {
  return unsolved<Result>(Outcome::invalid_input, std::move(detail), std::move(warnings));
}

class SolubilityModel {
 public:
  virtual ~SolubilityModel() = default;

  // The model's name: the stem of its description ("dixon-1997"), with
  // "/variant" for a variant other than the default.
  virtual std::string_view name() const = 0;
  // Whether the model gives each volatile (an H2O-only model gives no CO2).
  virtual bool gives_h2o() const { return true; }
  virtual bool gives_co2() const { return true; }

  // The pressure at which a melt with the dissolved contents given is just
  // saturated, and the composition of that incipient fluid.  The lowest such
  // pressure where there are several.
  virtual SaturationPressureResult saturation_pressure(const MeltComposition& melt, double temperature_K,
                                                       double h2o_wt_fraction, double co2_wt_fraction) const = 0;

  // The dissolved contents of a melt in equilibrium with a fluid of H2O mole
  // fraction x (the rest CO2) at pressure P.
  virtual DissolvedResult dissolved_at_fluid(const MeltComposition& melt, double pressure_Pa, double temperature_K,
                                             double fluid_h2o_mole_fraction) const = 0;

  // A melt plus fluid holding the totals given (weight fractions of melt
  // plus fluid) at P and T, closed system: the dissolved contents and the
  // fluid that forms from the rest.
  virtual StateResult saturation_state(const MeltComposition& melt, double pressure_Pa, double temperature_K,
                                       double h2o_total_wt_fraction, double co2_total_wt_fraction) const = 0;

  // The saturation pressure in a fluid of fixed H2O mole fraction x (the
  // rest CO2), for a model of one volatile, which cannot find the fluid
  // itself: a water model saturates its H2O in a fluid of H2O fraction x, a
  // carbon model its CO2 in one of CO2 fraction 1 - x.  A model of both
  // volatiles finds the fluid from the melt and refuses a fixed one
  // (invalid_input).
  virtual SaturationPressureResult saturation_pressure_in_fluid(const MeltComposition& melt, double temperature_K,
                                                                double h2o_wt_fraction, double co2_wt_fraction,
                                                                double fluid_h2o_mole_fraction) const;
};

// A model of one volatile (H2O alone or CO2 alone): its equations without
// checks or warnings, for a mixed fluid of a water model and a carbon model
// (model/mixed-fluid), and its calibration warnings apart.
class OneVolatileModel : public SolubilityModel {
 public:
  // Whether the volatile is H2O (else CO2).
  virtual bool is_water() const = 0;
  bool gives_h2o() const override { return is_water(); }
  bool gives_co2() const override { return !is_water(); }

  // The dissolved content of the model's volatile (weight fraction) at P,
  // T in a fluid whose mole fraction of that volatile is `own_fraction`
  // (0 at P = 0 or own_fraction = 0); NaN where the equations give none.
  // The arguments are not checked.
  virtual double dissolved_own(const MeltComposition& melt, double pressure_Pa, double temperature_K,
                               double own_fraction) const = 0;

  // The mole fraction of the volatile in the fluid at which the melt holds
  // `content` (weight fraction > 0) at P and T: a value above 1 where even
  // the pure fluid dissolves less (its exact value then does not matter),
  // NaN where it cannot be found.  The default solves dissolved_own by
  // Brent's method; a model with an explicit inverse gives that.
  virtual double own_fraction_for(const MeltComposition& melt, double pressure_Pa, double temperature_K,
                                  double content) const;

  // Appends the calibration warnings of a melt at P (NaN: no pressure, as
  // for a saturation pressure that was not found) and T, whose dissolved
  // H2O and CO2 (weight fractions) are those given; the model's own
  // volatile is not the one these check.
  virtual void add_calibration_warnings(const MeltComposition& melt, double pressure_Pa, double temperature_K,
                                        double h2o_wt_fraction, double co2_wt_fraction,
                                        std::vector<std::string>& warnings) const = 0;
};

}  // namespace kemtrav::models
