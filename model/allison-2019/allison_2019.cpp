// Allison et al. (2019) at the interface: the fits of the six melts, the
// pure-CO2 fugacity, the dissolved CO2, the saturation pressure in a fixed
// fluid, and the calibration warnings of each fit.
#include "kemtrav/models/allison_2019.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "kemtrav/models/calibration_range.hpp"
#include "kemtrav/models/closed_system.hpp"
#include "kemtrav/models/redlich_kwong.hpp"
#include "kemtrav/models/rising_root.hpp"
#include "kemtrav/models/units.hpp"

namespace kemtrav::models::allison2019 {

namespace {

// Ties a calibrated range to the melt member it applies to, so that one loop in
// add_calibration_warnings() can test all the oxides of a fit.
struct OxideRange {
  double MeltComposition::*wt_percent;
  CalibrationRange range;
};

// One melt's fits and calibration (Allison et al. 2019): the thermodynamic
// dV (cm3/mol) and ln K0, the power law CO2 ppm = A f^n, the lowest pressure
// of its experiments (bar), and its oxides (the calibration melts' minimum
// to maximum widened by 5 %, FeO as given).
struct Fit {
  double dV;
  double lnK0;
  double A;
  double n;
  double lowest_experiment_bar;
  std::array<OxideRange, 8> oxides;
};

constexpr OxideRange oxide(std::string_view name, double MeltComposition::*member, double low, double high) {
  return {member, {name, kShownWtPercent, low, high}};
}

// r holds low and high bounds in pairs in the order of the calls below, so r[2] and r[3] belong to
// TiO2. A value out of place still compiles and moves a bound to another oxide.
constexpr std::array<OxideRange, 8> oxide_ranges(std::array<double, 16> r) {
  return {{oxide("SiO2", &MeltComposition::SiO2, r[0], r[1]), oxide("TiO2", &MeltComposition::TiO2, r[2], r[3]),
           oxide("Al2O3", &MeltComposition::Al2O3, r[4], r[5]), oxide("FeO", &MeltComposition::FeO, r[6], r[7]),
           oxide("MgO", &MeltComposition::MgO, r[8], r[9]), oxide("CaO", &MeltComposition::CaO, r[10], r[11]),
           oxide("Na2O", &MeltComposition::Na2O, r[12], r[13]), oxide("K2O", &MeltComposition::K2O, r[14], r[15])}};
}

//                                  SiO2          TiO2        Al2O3         FeO          MgO          CaO
//                                  Na2O        K2O
constexpr Fit kSunset = {16.40,
                         -14.67,
                         4.32,
                         0.728,
                         4071.0,
                         oxide_ranges({45.72, 50.62, 1.75, 1.96, 15.62, 17.45, 9.13, 10.42, 8.13, 9.19, 9.56, 10.59,
                                       3.29, 3.64, 0.77, 0.86})};
constexpr Fit kSfvf = {
    15.02,
    -14.87,
    3.273,
    0.74,
    4133.0,
    oxide_ranges({50.00, 55.97, 1.08, 1.25, 15.76, 18.15, 7.07, 8.06, 5.89, 7.09, 8.80, 9.91, 3.05, 3.53, 1.25, 1.49})};
constexpr Fit kErebus = {
    15.83,
    -14.65,
    5.145,
    0.713,
    4078.0,
    oxide_ranges({45.96, 51.04, 2.67, 3.00, 18.31, 20.63, 7.46, 9.37, 3.03, 3.43, 6.58, 7.42, 5.80, 6.49, 2.75, 3.13})};
constexpr Fit kVesuvius = {24.42,
                           -14.04,
                           4.796,
                           0.754,
                           269.0,
                           oxide_ranges({45.65, 53.29, 0.93, 1.13, 13.75, 16.28, 4.98, 7.48, 6.41, 7.76, 11.12, 14.16,
                                         1.74, 2.07, 5.48, 6.35})};
constexpr Fit kEtna = {21.59,
                       -14.28,
                       2.831,
                       0.797,
                       485.0,
                       oxide_ranges({46.03, 52.97, 1.61, 1.89, 15.87, 18.24, 6.75, 10.21, 5.90, 7.00, 9.38, 11.99, 3.40,
                                     3.94, 1.69, 2.25})};
constexpr Fit kStromboli = {14.93,
                            -14.68,
                            1.05,
                            0.883,
                            524.0,
                            oxide_ranges({47.23, 55.15, 0.74, 0.94, 14.87, 17.73, 5.08, 7.51, 7.52, 9.26, 11.99, 13.46,
                                          2.29, 2.67, 1.79, 2.17})};

// Molar mass of CO2 and the one-oxygen formula weight of basalt (Dixon 1997)
// of the carbonate equilibrium, used for every melt; the gas constant of
// ln K, J/(mol K), with 10 cm3 bar per J.
constexpr double kMolarMassCO2 = 44.01;
constexpr double kFormulaWeight = 36.594;
constexpr double kGasConstant = 8.3141;
// At this pressure the dV term of ln K is zero, so lnK0 is ln K at 1000 bar.
constexpr double kReferencePressureBar = 1000.0;

// The fluid: modified Redlich-Kwong to 4000 bar (Holloway & Blank 1994), a =
// 73.03 - 0.0714 t + 2.157e-5 t^2 (t in °C), b = 29.7; above, Saxena & Fei
// (1987) integrated from 4000 bar.
constexpr double kB = 29.7;
// The Redlich-Kwong fugacity at this pressure is also the base of the integral above it, so the
// two branches agree where they meet.
constexpr double kVirialFromBar = 4000.0;
constexpr double kCriticalTemperatureK = 304.2;
// In bar, because it divides pressures in bar.
constexpr double kCriticalPressure = 73.9;

// The calibration common to every fit.
constexpr double kHighestPressureMPa = 700.0;
// The bounds of these ranges are in the unit shown (MPa, °C, wt %), while
// add_calibration_warnings() passes Pa, K and weight fractions.
constexpr CalibrationRange kEosPressure = {"pressure", kShownMPa, 0.1, 10000.0, "the equation of state's"};
constexpr CalibrationRange kApplicableTemperature = {"temperature", kShownCelsius, 1000.0, 1400.0,
                                                     "the likely applicable"};
// The warning texts spell out 1200 °C themselves, so a change here has to be made there too.
constexpr double kExperimentTemperatureC = 1200.0;
constexpr CalibrationRange kEosTemperature = {"temperature", kShownCelsius, 500.0, kNoUpperLimit,
                                              "the equation of state's"};
constexpr CalibrationRange kH2O = {"H2O", kShownWtPercentOfFraction, 0.0, 0.5};

// The saturation search goes no higher (bar).
constexpr double kSearchLimitBar = 1e5;

std::string number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", v);
  return buffer;
}

// The fit of a takes °C but redlich_kwong takes K: at 1473.15 K, t is 1200 and a = 73.03 - 85.68 +
// 31.06 = 18.41.
double ln_mrk_fugacity_bar(double P, double T) {
  const double t = T - kZeroCelsiusK;
  const double a = 73.03 - 0.0714 * t + 2.157e-5 * (t * t);
  return redlich_kwong::ln_fugacity_bar(a, kB, P, T);
}

// One fit under one name, with the choice between its two solubility laws. Both laws sit in
// co2_wt_percent(), which the pressure search and the dissolved content share, so the two stay
// consistent with each other. The object only refers to its name and Fit, and both must outlive
// it; the literals and namespace constants used in kModels do.
class Allison2019 final : public OneVolatileModel {
 public:
  constexpr Allison2019(std::string_view name, const Fit& fit, bool power) : name_(name), fit_(&fit), power_(power) {}

  std::string_view name() const override { return name_; }
  constexpr std::string_view fit_name() const { return name_; }
  bool is_water() const override { return false; }

  SaturationPressureResult saturation_pressure(const MeltComposition& melt, double T, double h2o,
                                               double co2) const override {
    // The last argument is the H2O mole fraction of the fluid, so 0 means a fluid of pure CO2.
    return saturation_pressure_in_fluid(melt, T, h2o, co2, 0.0);
  }
  SaturationPressureResult saturation_pressure_in_fluid(const MeltComposition& melt, double T, double h2o, double co2,
                                                        double x) const override;
  DissolvedResult dissolved_at_fluid(const MeltComposition& melt, double P, double T, double x) const override;
  StateResult saturation_state(const MeltComposition& melt, double P, double T, double W, double C) const override;

  // Here own is the fluid's CO2 mole fraction, the opposite of the x in dissolved_at_fluid().
  // Takes Pa, returns a weight fraction, and passes on the NaN of co2_wt_percent().
  double dissolved_own(const MeltComposition&, double P, double T, double own) const override {
    return co2_wt_percent(P / kPaPerBar, T, own) / kWtPercentPerFraction;
  }
  void add_calibration_warnings(const MeltComposition& melt, double P, double T, double h2o, double co2,
                                std::vector<std::string>& warnings) const override;

 private:
  // Dissolved CO2, wt %, at P (bar), T (K) in a fluid of CO2 mole fraction
  // x; NaN where the carbonate equilibrium's Kf is not below 1.
  double co2_wt_percent(double P, double T, double x) const {
    // Without pressure or CO2 nothing dissolves; returning early also keeps the fugacity from
    // being evaluated at P = 0.
    if (P <= 0.0 || x <= 0.0) return 0.0;
    // Ideal mixing: H2O in the fluid lowers the CO2 fugacity only by dilution.
    const double f = x * pure_co2_fugacity_bar(P, T);
    // The power law gives ppm: for the Sunset fit at f = 10000 bar, 4.32 * 10000^0.728 is about
    // 3528 ppm, returned as 0.353 wt %.
    if (power_) return fit_->A * std::pow(f, fit_->n) / kPpmPerWtPercent;
    // Pressure above the reference lowers K: for Vesuvius at 3000 bar and 1473.15 K the term is
    // 2000 * 24.42 / 122479 = 0.399, so ln K = -14.439.
    const double lnK = fit_->lnK0 - (P - kReferencePressureBar) * fit_->dV / (10.0 * kGasConstant * T);
    const double Kf = std::exp(lnK) * f;
    // At Kf = 1 the next line would divide by zero and above 1 it would give a negative X. The
    // negated test catches a NaN Kf as well.
    if (!(Kf < 1.0)) return kNaN;
    const double X = Kf / (1.0 - Kf);
    // Turns the mole fraction into wt %: Kf = 0.01 gives X = 0.0101 and about 1.21 wt % CO2.
    return 100.0 * kMolarMassCO2 * X / (kMolarMassCO2 * X + (1.0 - X) * kFormulaWeight);
  }

  std::string_view name_;
  const Fit* fit_;
  bool power_;
};

// Returns the reason for a refusal, or an empty string. Zero oxides pass and the sum is not
// tested. co2_wt_percent() takes no melt, so within this model the oxides matter for the
// composition warning, not for the solubility.
std::string melt_problem(const MeltComposition& m) {
  const double oxides[] = {m.SiO2, m.TiO2, m.Al2O3, m.Fe2O3, m.FeO, m.MnO, m.MgO, m.CaO, m.Na2O, m.K2O, m.P2O5};
  for (double v : oxides)
    if (!(std::isfinite(v) && v >= 0.0)) return "melt oxides must be finite wt % >= 0";
  return {};
}

std::string temperature_problem(double T) {
  return std::isfinite(T) && T > 0.0 ? std::string() : "temperature must be a finite value above 0 K";
}

// Tells the user that the H2O given has no part in the result. It goes to the notices, which stay
// apart from the warnings that saturation_state() clears and forms again.
void add_h2o_left_out(double h2o, std::string_view name, std::vector<std::string>& notices) {
  if (h2o > 0.0)
    notices.push_back("H2O " + number(h2o * kWtPercentPerFraction) + " wt % left out: " + std::string(name) +
                      " is a model of CO2 alone");
}

void Allison2019::add_calibration_warnings(const MeltComposition& melt, double P, double T, double h2o, double,
                                           std::vector<std::string>& warnings) const {
  warnings.reserve(warnings.size() + 6);  // at most one per range
  // Formed on each call because the lower bound belongs to the fit: 269 bar for Vesuvius becomes
  // 26.9 MPa.
  const CalibrationRange pressure = {"pressure", kShownMPa, fit_->lowest_experiment_bar / kBarPerMPa,
                                     kHighestPressureMPa};
  add_range_warning(pressure, P, name_, warnings);
  add_range_warning(kEosPressure, P, name_, warnings);
  // A temperature gets one of these two warnings at most: 1450 °C the range warning, 1100 °C the
  // milder one below, and 1200 °C neither. The comparison is exact, so even a small departure from
  // 1200 °C is mentioned.
  if (!add_range_warning(kApplicableTemperature, T, name_, warnings, " (its experiments are at 1200 °C)") &&
      T != kExperimentTemperatureC + kZeroCelsiusK) {
    warnings.push_back("temperature " + number(T - kZeroCelsiusK) + " °C: " + std::string(name_) +
                       " was fitted at 1200 °C (likely applicable 1000-1400 °C)");
  }
  add_range_warning(kEosTemperature, T, name_, warnings);
  add_range_warning(kH2O, h2o, name_, warnings);
  // The oxides outside the fit's melt in one warning (a melt of another
  // volcano is outside in most of them).
  std::string composition;
  // The first oxide outside its range opens the text and later ones follow after commas. For Etna,
  // 55 wt % SiO2 lies outside 46.03 to 52.97 and would open it. If the text stays empty, no
  // warning is added.
  for (const OxideRange& o : fit_->oxides) {
    const double v = melt.*o.wt_percent;
    if (inside(o.range, v)) continue;
    if (composition.empty()) {
      composition.reserve(160);
      composition.append("composition outside the calibrated melt of ").append(name_).append(": ");
    } else {
      composition.append(", ");
    }
    append_outside(composition, o.range, v);
  }
  if (!composition.empty()) warnings.push_back(composition.append(" wt %"));
}

// Finds the pressure at which co2_wt_percent() equals the given CO2 content in a fluid of fixed
// composition. Refused input returns before the H2O notice and the warnings are formed; each later
// exit, failed or not, carries the calibration warnings.
SaturationPressureResult Allison2019::saturation_pressure_in_fluid(const MeltComposition& melt, double T, double h2o,
                                                                   double co2, double x_h2o) const {
  using Result = SaturationPressureResult;
  if (std::string p = melt_problem(melt); !p.empty()) return refused<Result>(p);
  if (std::string p = temperature_problem(T); !p.empty()) return refused<Result>(p);
  if (!(std::isfinite(h2o) && std::isfinite(co2) && h2o >= 0.0 && co2 >= 0.0 && h2o + co2 < 1.0))
    return refused<Result>("dissolved H2O and CO2 must be weight fractions >= 0 with a sum below 1");
  if (!(x_h2o >= 0.0 && x_h2o <= 1.0)) return refused<Result>("fluid H2O mole fraction must lie in 0..1");
  const double x = 1.0 - x_h2o;

  Result r;
  add_h2o_left_out(h2o, name_, r.diagnostics.notices);
  // The common exit for failures after the input checks. It completes r, which already holds the
  // H2O notice, and passes NaN as the pressure to the warnings because none was found.
  auto fail = [&](Outcome outcome, std::string detail) {
    r.diagnostics.outcome = outcome;
    r.diagnostics.detail = std::move(detail);
    add_calibration_warnings(melt, kNaN, T, h2o, co2, r.diagnostics.warnings);
    return r;
  };
  // Tested before the fluid, so a melt without CO2 counts as undersaturated even when x is 0. It
  // also keeps target above 0, so that the function searched below is negative at P = 0.
  if (co2 <= 0.0)
    return fail(Outcome::undersaturated, "the melt holds no CO2 to saturate (its saturation pressure is 0)");
  // With x = 0 the solubility is 0 at every pressure and could not reach a positive target.
  if (x <= 0.0) return fail(Outcome::no_root, "a fluid without CO2 saturates no CO2");
  const double target = co2 * kWtPercentPerFraction;
  // The function is solubility minus target in wt %, with P in bar. In the thermodynamic fits the
  // dV term works against the rising fugacity, so a content may lie above anything the fit can
  // dissolve; that case has its own outcome below.
  const RisingRoot root =
      rising_root([&](double P) { return co2_wt_percent(P, T, x) - target; }, 0.0, 100.0, kSearchLimitBar);
  if (root.found == RootFound::not_converged)
    return fail(Outcome::not_converged, "the saturation pressure solve did not converge");
  if (root.found == RootFound::above_largest) {
    // root.largest is a value of the searched function, so the target is added back: -0.1 with a
    // target of 0.5 wt % means a largest solubility of 0.4 wt %, or 4000 ppm.
    const double largest_ppm = (root.largest + target) * kPpmPerWtPercent;
    std::string detail = "CO2 " + number(co2 * kPpmPerFraction) + " ppm above the largest solubility " +
                         number(largest_ppm) + " ppm of " + std::string(name_) + " at " + number(T - kZeroCelsiusK) +
                         " °C";
    // A maximum short of the search limit is given with its pressure. One at the limit may not be
    // a true maximum, so the text names just the limit, 10000 MPa.
    detail += root.largest_at < kSearchLimitBar ? " (at " + number(root.largest_at / kBarPerMPa) + " MPa)"
                                                : " below " + number(kSearchLimitBar / kBarPerMPa) + " MPa";
    return fail(Outcome::no_root, detail);
  }
  r.pressure_Pa = root.pressure * kPaPerBar;
  r.fluid_h2o_mole_fraction = x_h2o;
  add_calibration_warnings(melt, r.pressure_Pa, T, h2o, co2, r.diagnostics.warnings);
  return r;
}

// x is the H2O mole fraction of the fluid, so x = 0.3 leaves 0.7 for CO2. The volatile contents
// tested for calibration come from the melt itself, in wt %, and are turned into fractions first.
// A pressure of 0 is accepted and dissolves nothing.
DissolvedResult Allison2019::dissolved_at_fluid(const MeltComposition& melt, double P, double T, double x) const {
  if (std::string p = melt_problem(melt); !p.empty()) return refused<DissolvedResult>(p);
  if (std::string p = temperature_problem(T); !p.empty()) return refused<DissolvedResult>(p);
  if (!(std::isfinite(P) && P >= 0.0)) return refused<DissolvedResult>("pressure must be a finite value >= 0 Pa");
  if (!(x >= 0.0 && x <= 1.0)) return refused<DissolvedResult>("fluid H2O mole fraction must lie in 0..1");
  DissolvedResult r;
  add_calibration_warnings(melt, P, T, melt.H2O / kWtPercentPerFraction, melt.CO2 / kWtPercentPerFraction,
                           r.diagnostics.warnings);
  const double c = dissolved_own(melt, P, T, 1.0 - x);
  // Turns the NaN of the carbonate equilibrium into an outcome with a reason, so that it is not
  // handed on as a content. The warnings were added before this and stay in the result.
  if (std::isnan(c)) {
    r.diagnostics.outcome = Outcome::no_root;
    r.diagnostics.detail = "the carbonate equilibrium of " + std::string(name_) + " has no solution at " +
                           number(P / kPaPerMPa) + " MPa (its Kf is not below 1)";
    return r;
  }
  r.co2_wt_fraction = c;
  return r;
}

// Runs the shared closed-system calculation with H2O set to 0, then restores what concerns H2O. W
// has to be checked here because closed_system_state() is not given it.
StateResult Allison2019::saturation_state(const MeltComposition& melt, double P, double T, double W, double C) const {
  if (std::string p = melt_problem(melt); !p.empty()) return refused<StateResult>(p);
  if (!(std::isfinite(W) && W >= 0.0)) return refused<StateResult>("total H2O must be >= 0");
  StateResult r = closed_system_state(*this, melt, P, T, 0.0, C);
  // Refused input goes back as it is, without notices or warnings about conditions that were not
  // calculated.
  if (r.diagnostics.outcome == Outcome::invalid_input) return r;
  r.h2o_dissolved_wt_fraction = kNaN;
  // Warnings formed inside the calculation would be for zero H2O; clearing them lets the call
  // below test the real W without repeating the others.
  r.diagnostics.warnings.clear();
  add_h2o_left_out(W, name_, r.diagnostics.notices);
  add_calibration_warnings(melt, P, T, W, C, r.diagnostics.warnings);
  return r;
}

// The bare name selects the Vesuvius fit, and each -power name shares its melt's Fit but uses the
// power law. find() hands out pointers into this table, which stay valid for the whole run.
constinit const Allison2019 kModels[] = {
    {"allison-2019", kVesuvius, false},
    {"allison-2019/sunset", kSunset, false},
    {"allison-2019/sfvf", kSfvf, false},
    {"allison-2019/erebus", kErebus, false},
    {"allison-2019/vesuvius", kVesuvius, false},
    {"allison-2019/etna", kEtna, false},
    {"allison-2019/stromboli", kStromboli, false},
    {"allison-2019/sunset-power", kSunset, true},
    {"allison-2019/sfvf-power", kSfvf, true},
    {"allison-2019/erebus-power", kErebus, true},
    {"allison-2019/vesuvius-power", kVesuvius, true},
    {"allison-2019/etna-power", kEtna, true},
    {"allison-2019/stromboli-power", kStromboli, true},
};

}  // namespace

// Takes bar and K and returns bar. The negated test sends a NaN pressure to the Redlich-Kwong
// branch too.
double pure_co2_fugacity_bar(double P, double T) {
  if (!(P > kVirialFromBar)) return std::exp(ln_mrk_fugacity_bar(P, T));
  const double TR = T / kCriticalTemperatureK;
  const double TR2 = TR * TR, TR3 = TR2 * TR;
  const double PC = kCriticalPressure, P0 = kVirialFromBar;
  const double A = 2.0614 - 2.2351 / TR2 - 0.39411 * std::log(TR);
  const double B = 0.055125 / TR + 0.039344 / TR2;
  const double C = -1.8935e-6 / TR - 1.1092e-5 / TR2 - 2.1892e-5 / TR3;
  const double D = 5.0527e-11 / TR - 6.3033e-21 / TR3;
  // The integral of Z/P from P0 to P, with Z = A + B Pr + C Pr^2 + D Pr^3 and Pr = P/PC;
  // integrating the powers gives the divisors 2 and 3. It is 0 at P = P0.
  const double L = A * std::log(P / P0) + (B / PC) * (P - P0) + (C / (2.0 * (PC * PC))) * (P * P - P0 * P0) +
                   (D / (3.0 * ((PC * PC) * PC))) * ((P * P) * P - (P0 * P0) * P0);
  return std::exp(ln_mrk_fugacity_bar(P0, T) + L);
}

// Matches the whole name, case included, and returns null for an unknown one. The caller does not
// own the result.
const OneVolatileModel* find(std::string_view name) {
  for (const Allison2019& m : kModels)
    if (m.name() == name) return &m;
  return nullptr;
}

// The names, formed on the first call (kModels is constinit, not constexpr,
// so not every compiler reads it in a constant expression).
std::span<const std::string_view> names() {
  // Static, because the returned span refers to it after the call; the names keep the order of
  // kModels.
  static const std::array<std::string_view, std::size(kModels)> kNames = [] {
    std::array<std::string_view, std::size(kModels)> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = kModels[i].fit_name();
    return out;
  }();
  return kNames;
}

}  // namespace kemtrav::models::allison2019
