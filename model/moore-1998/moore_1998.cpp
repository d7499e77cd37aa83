// Moore et al. (1998) at the interface: the melt's terms of the equation,
// the Holloway & Blank (1994) fugacity, the dissolved H2O and its inverse,
// the saturation pressure in a fixed fluid, and the calibration warnings.
#include "kemtrav/models/moore_1998.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "kemtrav/models/calibration_range.hpp"
#include "kemtrav/models/closed_system.hpp"
#include "kemtrav/models/redlich_kwong.hpp"
#include "kemtrav/models/rising_root.hpp"
#include "kemtrav/models/units.hpp"

namespace kemtrav::models::moore1998 {

namespace {

// The coefficients of Moore et al. (1998): 2 ln X = a / T + (sum b_i x_i) P / T + c ln f + d.
constexpr double kA = 2565.0;
constexpr double kBAl2O3 = -1.997;
constexpr double kBFeOT = -0.9275;
constexpr double kBNa2O = 2.736;
constexpr double kC = 1.171;
constexpr double kD = -14.21;

// Molar masses (g/mol) of the oxides in the mole fractions, and of H2O in
// the conversion to wt %, as the public implementation uses them.
struct OxideMass {
  double MeltComposition::*wt_percent;
  double molar_mass;
};
constexpr std::array<OxideMass, 11> kOxides = {{
    {&MeltComposition::SiO2, 60.083},
    {&MeltComposition::TiO2, 79.867},
    {&MeltComposition::Al2O3, 101.961},
    {&MeltComposition::Fe2O3, 159.687},
    {&MeltComposition::FeO, 71.844},
    {&MeltComposition::MnO, 70.937},
    {&MeltComposition::MgO, 40.304},
    {&MeltComposition::CaO, 56.077},
    {&MeltComposition::Na2O, 61.979},
    {&MeltComposition::K2O, 94.195},
    {&MeltComposition::P2O5, 141.943},
}};
constexpr double kMolarMassH2O = 18.02;
// Fe2O3 enters total iron with the FeO/Fe2O3 mass ratio 2 x 71.844 / 159.687,
// rounded, on its mole fraction (the implementation's choice; the paper's
// FeOT is total iron as FeO).
constexpr double kFe2O3AsFeO = 0.8998;

// Modified Redlich-Kwong constants of H2O (Holloway & Blank 1994): a(T) =
// 115.98 - 0.0016295 T - 1.4984e-5 T^2 (T in K), b = 14.5.
constexpr double kB = 14.5;
double a_of(double T) { return 115.98 - 0.0016295 * T - 1.4984e-5 * (T * T); }

// The calibration: 0-3000 bar and 700-1200 °C suggested by Moore et al.
// (1998); the equation of state from 1 bar to 100 kbar and from 500 °C.
constexpr CalibrationRange kPressure = {"pressure", kShownMPa, 0.0, 300.0};
constexpr CalibrationRange kEosPressure = {"pressure", kShownMPa, 0.1, 10000.0, "the equation of state's"};
constexpr CalibrationRange kTemperature = {"temperature", kShownCelsius, 700.0, 1200.0};
constexpr CalibrationRange kEosTemperature = {"temperature", kShownCelsius, 500.0, kNoUpperLimit,
                                              "the equation of state's"};

// The saturation search goes no higher (bar).
constexpr double kSearchLimitBar = 1e6;

constinit const Moore1998 kModel;

// The melt's terms: B = sum b_i x_i and the mean molar mass of the
// anhydrous melt (g/mol), from every oxide of the melt.
struct MeltTerms {
  double B;
  double mean_molar_mass;
};

MeltTerms melt_terms(const MeltComposition& m) {
  std::array<double, kOxides.size()> moles{};
  double N = 0.0, S = 0.0;
  for (std::size_t i = 0; i < kOxides.size(); ++i) {
    const double w = m.*kOxides[i].wt_percent;
    moles[i] = w / kOxides[i].molar_mass;
    N += moles[i];
    S += w;
  }
  const double x_al2o3 = moles[2] / N, x_fe2o3 = moles[3] / N, x_feo = moles[4] / N, x_na2o = moles[8] / N;
  const double x_feot = x_feo + kFe2O3AsFeO * x_fe2o3;
  return {kBAl2O3 * x_al2o3 + kBFeOT * x_feot + kBNa2O * x_na2o, S / N};
}

// Dissolved H2O, wt %, in a fluid of H2O fugacity f (bar) at P (bar).
double h2o_wt_percent(const MeltTerms& t, double P, double T, double f) {
  const double two_ln_x = kA / T + t.B * P / T + kC * std::log(f) + kD;
  const double X = std::exp(two_ln_x / 2.0);
  return 100.0 * X * kMolarMassH2O / (X * kMolarMassH2O + (1.0 - X) * t.mean_molar_mass);
}

double dissolved_fraction(const MeltTerms& t, double P_bar, double T, double x) {
  if (P_bar <= 0.0 || x <= 0.0) return 0.0;
  return h2o_wt_percent(t, P_bar, T, x * pure_h2o_fugacity_bar(P_bar, T)) / kWtPercentPerFraction;
}

std::string number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", v);
  return buffer;
}

std::string melt_problem(const MeltComposition& m) {
  double total = 0.0;
  for (const OxideMass& o : kOxides) {
    const double v = m.*o.wt_percent;
    if (!(std::isfinite(v) && v >= 0.0)) return "melt oxides must be finite wt % >= 0";
    total += v;
  }
  if (!(total > 0.0)) return "the melt has no oxides";
  return {};
}

std::string temperature_problem(double T) {
  return std::isfinite(T) && T > 0.0 ? std::string() : "temperature must be a finite value above 0 K";
}

void add_co2_left_out(double co2, std::vector<std::string>& notices) {
  if (co2 > 0.0)
    notices.push_back("CO2 " + number(co2 * kPpmPerFraction) + " ppm left out: " + std::string(kName) +
                      " is a model of H2O alone");
}

}  // namespace

double pure_h2o_fugacity_bar(double P, double T) { return std::exp(redlich_kwong::ln_fugacity_bar(a_of(T), kB, P, T)); }

const OneVolatileModel& model() { return kModel; }

void Moore1998::add_calibration_warnings(const MeltComposition&, double P, double T, double, double,
                                         std::vector<std::string>& warnings) const {
  add_range_warning(kPressure, P, kName, warnings);
  add_range_warning(kEosPressure, P, kName, warnings);
  add_range_warning(kTemperature, T, kName, warnings);
  add_range_warning(kEosTemperature, T, kName, warnings);
}

double Moore1998::dissolved_own(const MeltComposition& melt, double P, double T, double x) const {
  return dissolved_fraction(melt_terms(melt), P / kPaPerBar, T, x);
}

double Moore1998::own_fraction_for(const MeltComposition& melt, double P, double T, double content) const {
  // The melt's H2O mole fraction of the content, then the fugacity from the
  // equation, over the pure fluid's.
  const MeltTerms t = melt_terms(melt);
  const double P_bar = P / kPaPerBar;
  const double w = content * kWtPercentPerFraction;
  const double moles = w / kMolarMassH2O;
  const double X = moles / (moles + (100.0 - w) / t.mean_molar_mass);
  const double ln_f = (2.0 * std::log(X) - kA / T - t.B * P_bar / T - kD) / kC;
  return std::exp(ln_f) / pure_h2o_fugacity_bar(P_bar, T);
}

SaturationPressureResult Moore1998::saturation_pressure(const MeltComposition& melt, double T, double h2o,
                                                        double co2) const {
  return saturation_pressure_in_fluid(melt, T, h2o, co2, 1.0);
}

SaturationPressureResult Moore1998::saturation_pressure_in_fluid(const MeltComposition& melt, double T, double h2o,
                                                                 double co2, double x) const {
  using Result = SaturationPressureResult;
  if (std::string p = melt_problem(melt); !p.empty()) return refused<Result>(p);
  if (std::string p = temperature_problem(T); !p.empty()) return refused<Result>(p);
  if (!(std::isfinite(h2o) && std::isfinite(co2) && h2o >= 0.0 && co2 >= 0.0 && h2o + co2 < 1.0))
    return refused<Result>("dissolved H2O and CO2 must be weight fractions >= 0 with a sum below 1");
  if (!(x >= 0.0 && x <= 1.0)) return refused<Result>("fluid H2O mole fraction must lie in 0..1");

  Result r;
  add_co2_left_out(co2, r.diagnostics.notices);
  if (h2o <= 0.0) {
    r.diagnostics.outcome = Outcome::undersaturated;
    r.diagnostics.detail = "the melt holds no H2O to saturate (its saturation pressure is 0)";
    add_calibration_warnings(melt, kNaN, T, h2o, co2, r.diagnostics.warnings);
    return r;
  }
  if (x <= 0.0) {
    r.diagnostics.outcome = Outcome::no_root;
    r.diagnostics.detail = "a fluid without H2O saturates no H2O";
    add_calibration_warnings(melt, kNaN, T, h2o, co2, r.diagnostics.warnings);
    return r;
  }
  const MeltTerms t = melt_terms(melt);
  const RisingRoot root =
      rising_root([&](double P) { return dissolved_fraction(t, P, T, x) - h2o; }, 0.0, 100.0, kSearchLimitBar);
  if (root.found != RootFound::root) {
    r.diagnostics.outcome = root.found == RootFound::above_largest ? Outcome::no_root : Outcome::not_converged;
    r.diagnostics.detail = root.found == RootFound::above_largest
                               ? "H2O " + number(h2o * kWtPercentPerFraction) + " wt % is more than " +
                                     std::string(kName) + " dissolves below " + number(kSearchLimitBar / 1e4) + " GPa"
                               : "the saturation pressure solve did not converge";
    add_calibration_warnings(melt, kNaN, T, h2o, co2, r.diagnostics.warnings);
    return r;
  }
  r.pressure_Pa = root.pressure * kPaPerBar;
  r.fluid_h2o_mole_fraction = x;
  add_calibration_warnings(melt, r.pressure_Pa, T, h2o, co2, r.diagnostics.warnings);
  return r;
}

DissolvedResult Moore1998::dissolved_at_fluid(const MeltComposition& melt, double P, double T, double x) const {
  if (std::string p = melt_problem(melt); !p.empty()) return refused<DissolvedResult>(p);
  if (std::string p = temperature_problem(T); !p.empty()) return refused<DissolvedResult>(p);
  if (!(std::isfinite(P) && P >= 0.0)) return refused<DissolvedResult>("pressure must be a finite value >= 0 Pa");
  if (!(x >= 0.0 && x <= 1.0)) return refused<DissolvedResult>("fluid H2O mole fraction must lie in 0..1");
  DissolvedResult r;
  r.h2o_wt_fraction = dissolved_own(melt, P, T, x);
  r.co2_wt_fraction = kNaN;
  add_calibration_warnings(melt, P, T, melt.H2O / kWtPercentPerFraction, melt.CO2 / kWtPercentPerFraction,
                           r.diagnostics.warnings);
  return r;
}

StateResult Moore1998::saturation_state(const MeltComposition& melt, double P, double T, double W, double C) const {
  if (std::string p = melt_problem(melt); !p.empty()) return refused<StateResult>(p);
  if (!(std::isfinite(C) && C >= 0.0)) return refused<StateResult>("total CO2 must be >= 0");
  StateResult r = closed_system_state(*this, melt, P, T, W, 0.0);
  if (r.diagnostics.outcome == Outcome::invalid_input) return r;
  r.co2_dissolved_wt_fraction = kNaN;
  r.diagnostics.warnings.clear();
  add_co2_left_out(C, r.diagnostics.notices);
  add_calibration_warnings(melt, P, T, W, C, r.diagnostics.warnings);
  return r;
}

}  // namespace kemtrav::models::moore1998
