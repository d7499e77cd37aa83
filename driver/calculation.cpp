#include "kemtrav/driver/calculation.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include "kemtrav/engine/run_state.hpp"

namespace kemtrav::driver {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What each field of a row is, for the findings.
constexpr std::array<const char*, 15> kFieldNames = {"pressure, MPa",
                                                     "temperature, K",
                                                     "total H2O, wt%",
                                                     "total CO2, wt%",
                                                     "dissolved H2O, wt%",
                                                     "dissolved CO2, ppm",
                                                     "fluid CO2, wt%",
                                                     "fluid CO2, mol%",
                                                     "fluid, wt%",
                                                     "fluid, vol%",
                                                     "melt density, kg/m3",
                                                     "fluid density, kg/m3",
                                                     "magma density, kg/m3",
                                                     "log10 viscosity of melt and crystals, Pa s",
                                                     "log10 magma viscosity, Pa s"};

// Fields that hold an amount or a density: never negative.  Fields that hold
// a percentage: never above 100.
constexpr std::array<bool, 15> kNeverNegative = {true, true, true, true, true, true,  true, true,
                                                 true, true, true, true, true, false, false};
constexpr std::array<bool, 15> kPercentage = {false, false, true,  true,  true,  false, true, true,
                                              true,  true,  false, false, false, false, false};

constexpr std::array<const char*, 12> kComponentNames = {"H2O", "CO2", "SiO2", "TiO2", "Al2O3", "Fe2O3",
                                                         "FeO", "MnO", "MgO",  "CaO",  "Na2O",  "K2O"};

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

void add_finding(std::string& text, const std::string& finding) {
  if (!text.empty()) text += "; ";
  text += finding;
}

// The field as printed, without its leading blanks.
std::string printed(const std::string& row, std::size_t start, std::size_t width) {
  std::size_t from = start;
  while (from < start + width && row[from] == ' ') ++from;
  return row.substr(from, start + width - from);
}

// Findings on a row: its text as written and the values behind it.  Text
// is made only for a field that has something to say.
void find_in_row(const std::string& row, const std::array<double, 15>& shown, RowFindings& f) {
  f.text.clear();
  const std::array<FieldFormat, 15>& fields = row_layout();
  std::size_t start = 0;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const auto width = static_cast<std::size_t>(fields[k].width);
    const std::size_t at = start;
    start += width + 1;
    const unsigned bit = 1u << k;
    if ((f.reported & bit) != 0) continue;
    const double v = shown[k];
    std::string finding;
    if (std::memchr(row.data() + at, '*', width) != nullptr) {
      const bool impossible = (kNeverNegative[k] && v < 0.0) || (kPercentage[k] && v > 100.0);
      finding = "does not fit its format (" + number(v) + (impossible ? ", impossible" : "") + ")";
    } else if (kNeverNegative[k] && v < 0.0) {
      const std::string text = printed(row, at, width);
      if (std::strtod(text.c_str(), nullptr) < 0.0) finding = "is negative (" + text + ")";
    } else if (kPercentage[k] && v > 100.0) {
      const std::string text = printed(row, at, width);
      if (std::strtod(text.c_str(), nullptr) > 100.0) finding = "is above 100 % (" + text + ")";
    }
    if (finding.empty()) continue;
    f.reported |= bit;
    add_finding(f.text, "field " + std::to_string(k + 1) + " (" + kFieldNames[k] + ") " + finding);
  }
}

}  // namespace

using model::Workspace;

RowValues row_values(const RunState& st, const StepNumbers& n) {
  return RowValues{st.p, st.t,   st.wtot[0], st.wtot[1], n.res[0], n.res[1], n.res[3], n.fluid_co2_x,
                   n.wg, n.vgas, n.rhomelt,  n.rhogas,   n.rhomix, n.etacry, n.etamag};
}

std::string finish_calculation(RunState& st, const Workspace& ws, bool solved, RowFindings& findings) {
  const StepNumbers n = finish_step(st, ws);
  RowValues v = row_values(st, n);
  if (!solved) {
    for (double RowValues::*m : {&RowValues::melt_h2o, &RowValues::melt_co2, &RowValues::fluid_co2_w,
                                 &RowValues::fluid_co2_x, &RowValues::wg, &RowValues::vgas, &RowValues::rhomelt,
                                 &RowValues::rhogas, &RowValues::rhomix, &RowValues::etacry, &RowValues::etamag}) {
      v.*m = kNaN;
    }
  }
  const std::array<double, 15> shown = shown_values(v);
  std::string row = format_fields(shown);
  find_in_row(row, shown, findings);
  // Where the melt-viscosity law gives no viscosity, fields 14 and 15 show NaN.
  constexpr unsigned kViscosityBit = 1u << 13;
  if (solved && std::isnan(n.etamelt) && !std::isnan(n.viscosity_c) && (findings.reported & kViscosityBit) == 0) {
    findings.reported |= kViscosityBit;
    const std::string where = st.t > n.viscosity_c ? " exceeds every number just above C, " : " holds only above C, ";
    add_finding(findings.text,
                "fields 14, 15 (log10 viscosities) are NaN: the melt's viscosity law log10 eta = A + "
                "B / (T - C)" +
                    where + number(n.viscosity_c) + " K");
  }
  return row;
}

std::string input_findings(double t, const model::Composition& wt) {
  std::string text;
  for (std::size_t i = 0; i < wt.size(); ++i) {
    if (wt[i] < 0.0) add_finding(text, std::string("negative ") + kComponentNames[i] + " (" + number(wt[i]) + ")");
  }
  if (t < kLowestPlausibleTemperature || t > kHighestPlausibleTemperature) {
    add_finding(text, "temperature " + number(t) + " K outside " + number(kLowestPlausibleTemperature) + "-" +
                          number(kHighestPlausibleTemperature) + " K");
  }
  return text;
}

engine::Removal removal_of(const Settings& s) {
  if (s.kopen == 0) return engine::Removal::closed();
  if (s.kopen == 1) return engine::Removal::fraction_of_fluid(s.floss);
  return engine::Removal::accumulated(s.frem, s.ifac, s.fac);
}

bool call_model(const Settings& s, bool saturation_pressure_run, RunState& st, model::Workspace& ws) {
  if (s.kopen != 0 && st.nstep > 0) engine::remove_gas(removal_of(s), st);
  return properties::call_model(saturation_pressure_run, st, ws);
}

bool temperature_step(const Settings& s, RunState& st) { return properties::next_temperature(s.dtem, s.tfin, st.t); }

double path_rows(const Settings& s, int kl, const RunState& st) {
  if (kl == 2) return properties::temperature_count(st.t, s.dtem, s.tfin);
  // Steps of half the step base down to twice the step base, then smaller
  // ones until the pressure falls below the floor threshold, then one row at
  // the atmosphere.
  const double dp = st.dp;
  if (!std::isfinite(st.p)) return 1.0;
  const double large = st.p > 2.0 * dp ? std::ceil((st.p - 2.0 * dp) / (0.5 * dp)) : 0.0;
  const double rest = st.p - large * (0.5 * dp);
  const double small = std::floor((rest - kPressureFloorThreshold) / (kSmallStepFactor * dp * 0.5)) + 1.0;
  return 1.0 + large + (small > 1.0 ? small : 1.0);
}

}  // namespace kemtrav::driver
