#include "kemtrav/driver/calculation.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "kemtrav/driver/properties.hpp"
#include "kemtrav/driver/row_format.hpp"

namespace kemtrav::driver {
namespace {

constexpr double kSmallStepFactor = 0.3f;       // small steps are 0.3f * dp * 0.5
constexpr double kPressureFloorThreshold = 1e6;  // Pa
constexpr double kAtmosphere = 101325.0;        // Pa
constexpr double kRemovalFluidFloor = 1e-16;    // smallest fluid fraction in the removal formula
constexpr double kCorrectionTolerance = 1e-12;
constexpr double kRemainingMassFloor = 1e-8;    // accumulated removal

// A NaN with a payload of its own, put in the fluid's H2O mole fraction
// before the model call: still there afterwards, the model has not solved
// the calculation.  (The record pipeline marks unwritten values with a
// payload of its own; the two never meet.)
constexpr std::uint64_t kUnsolvedBits = 0x7ffc0de0dead0002ULL;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What each field of a row is, for the findings.
constexpr std::array<const char*, 15> kFieldNames = {
    "pressure, MPa",          "temperature, K",        "total H2O, wt%",        "total CO2, wt%",
    "dissolved H2O, wt%",     "dissolved CO2, ppm",    "fluid CO2, wt%",        "fluid CO2, mol%",
    "fluid, wt%",             "fluid, vol%",           "melt density, kg/m3",   "fluid density, kg/m3",
    "magma density, kg/m3",   "log10 viscosity of melt and crystals, Pa s", "log10 magma viscosity, Pa s"};

// Fields that hold an amount or a density: never negative.  Fields that hold
// a percentage: never above 100.
constexpr std::array<bool, 15> kNeverNegative = {true,  true,  true,  true,  true,  true,  true, true,
                                                 true,  true,  true,  true,  true,  false, false};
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

// Open-system degassing before a step: part of the previous step's fluid is
// removed and the totals are referred to the remaining mass.
void remove_gas(const Settings& s, RunState& st) {
  if (s.kopen == 1) {
    const double g = (st.wg <= kRemovalFluidFloor) ? kRemovalFluidFloor : st.wg;
    for (int i = 0; i < 2; ++i) {
      st.wt[i] = ((1.0 - g) * st.res[i] + g * (1.0 - s.floss) * st.res[i + 2]) / (1.0 - s.floss * g);
    }
    return;
  }
  double fnow = copen(s.frem, st.nstep - 1, static_cast<int>(s.ifac.size()), s.ifac.data(), s.fac.data());
  if (fnow >= st.wg) fnow = st.wg;
  for (int i = 0; i < 2; ++i) {
    st.wt[i] = ((1.0 - st.wg) * st.res[i] + (st.wg - fnow) * st.res[i + 2]) / (1.0 - fnow);
  }
}

bool call_model(const Settings& s, bool saturation_pressure_run, RunState& st, Workspace& ws) {
  if (s.kopen != 0 && st.nstep > 0) remove_gas(s, st);
  st.wtot = {st.wt[0], st.wt[1]};
  st.nstep += 1;
  st.kstart = 0;
  if (saturation_pressure_run) st.mode = model::kModeSaturationPressure;
  // Every result the model gives writes the fluid's H2O mole fraction; a
  // calculation it cannot bracket leaves it, like the rest, as it was.
  const double fluid_before = ws.kemtravc(3);
  ws.kemtravc(3) = std::bit_cast<double>(kUnsolvedBits);
  try {
    model::kemtrav2(st.p, st.t, st.wt, st.res, st.kstart, st.mode, ws);
  } catch (...) {
    ws.kemtravc(3) = fluid_before;
    throw;
  }
  if (std::bit_cast<std::uint64_t>(ws.kemtravc(3)) == kUnsolvedBits) {
    ws.kemtravc(3) = fluid_before;
    return false;
  }
  // A saturation pressure that could not be found is no result either; a
  // melt without dissolved volatiles has none to find, and its row shows the
  // melt as it is (no fluid, its density and viscosity).
  const bool volatile_free = st.wtot[0] == 0.0 && st.wtot[1] == 0.0;
  return !(saturation_pressure_run && !std::isfinite(st.p) && !volatile_free);
}

StepNumbers finish_step(RunState& st, const Workspace& ws) {
  // All the H2O stays dissolved: so does the CO2.
  if (ws.vcalc.kl != -1 && st.wtot[0] > kCorrectionTolerance && st.wtot[1] > kCorrectionTolerance &&
      std::fabs(st.wtot[0] - st.res[0]) <= kCorrectionTolerance) {
    st.res[1] = st.wtot[1];
    st.res[3] = 0.0;
  }
  if (st.wtot[1] < kCorrectionTolerance) st.res[3] = 0.0;

  PropertyInputs in;
  in.t = st.t;
  for (int i = 0; i < 10; ++i) in.oxides[i] = st.wt[i + 2];
  in.wtot_h2o = st.wtot[0];
  in.wtot_co2 = st.wtot[1];
  in.fluid_h2o_x = ws.kemtravc(3);
  in.fluid_co2_x = ws.kemtravc(4);
  in.fluid_volume = ws.gasvol(1);
  in.water_volume = ws.gasvol(2);
  in.xcry = st.xcry;
  in.rhocry = st.rhocry;
  const Densities dens = densities(in, st.res);
  st.wg = dens.wg;
  const double etamelt = melt_viscosity(in.oxides, st.res[0], st.t);
  const SuspensionViscosity visc = suspension_viscosity(etamelt, dens.vcry, dens.vbub);

  StepNumbers n;
  n.res = st.res;
  n.fluid_h2o_x = in.fluid_h2o_x;
  n.fluid_co2_x = in.fluid_co2_x;
  n.wg = dens.wg;
  n.vgas = dens.vgas;
  n.rhomelt = dens.rhomelt;
  n.rhogas = dens.rhogas;
  n.rhomix = dens.rhomix;
  n.etamelt = etamelt;
  n.etacry = visc.etacry;
  n.etamag = visc.etamag;
  return n;
}

RowValues row_values(const RunState& st, const StepNumbers& n) {
  return RowValues{st.p,      st.t,      st.wtot[0],    st.wtot[1], n.res[0],
                   n.res[1],  n.res[3],  n.fluid_co2_x, n.wg,       n.vgas,
                   n.rhomelt, n.rhogas,  n.rhomix,      n.etacry,   n.etamag};
}

std::string finish_calculation(RunState& st, const Workspace& ws, bool solved, RowFindings* findings) {
  const StepNumbers n = finish_step(st, ws);
  RowValues v = row_values(st, n);
  if (!solved) {
    for (double RowValues::*m : {&RowValues::melt_h2o, &RowValues::melt_co2, &RowValues::fluid_co2_w,
                                 &RowValues::fluid_co2_x, &RowValues::wg, &RowValues::vgas, &RowValues::rhomelt,
                                 &RowValues::rhogas, &RowValues::rhomix, &RowValues::etacry, &RowValues::etamag}) {
      v.*m = kNaN;
    }
  }
  std::string row = format_row(v);
  if (findings != nullptr) find_in_row(row, shown_values(v), *findings);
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

double path_rows(const Settings& s, int kl, const RunState& st) {
  if (kl == 2) {
    // One row at the start, then one per step while the temperature has
    // not passed the final one.
    if (!(s.dtem != 0.0) || st.t + s.dtem == st.t || !std::isfinite(s.tfin)) return 1.0;
    const double steps = std::floor((s.tfin - st.t) / s.dtem);
    return steps > 0.0 ? steps + 1.0 : 1.0;
  }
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

// Next pressure of a decompression path; false when the path has ended.
bool pressure_step(RunState& st) {
  if (st.p > 2.0 * st.dp) {
    st.p = st.p - 0.5 * st.dp;
  } else {
    st.p = st.p - kSmallStepFactor * st.dp * 0.5;
    if (st.p < kPressureFloorThreshold) {
      st.p = kAtmosphere;
      st.nfloor += 1;
    }
  }
  return st.nfloor <= 1;
}

// Next temperature of a temperature path; false when the path has ended.
// A path that could never end also ends here: one whose step no longer
// changes the temperature (a step too small for it) or whose final
// temperature is infinite.
bool temperature_step(const Settings& s, RunState& st) {
  const double before = st.t;
  st.t = st.t + s.dtem;
  if (st.t == before || !std::isfinite(s.tfin)) return false;
  if (s.dtem > 0.0 && st.t <= s.tfin) return true;
  if (s.dtem < 0.0 && st.t >= s.tfin) return true;
  return false;
}

double copen(double frem, int nprev, int nfac, const int* ifac, const double* fac) {
  double b = frem;
  double c = 1.0;
  double e = 1.0;
  for (int k = 1; k <= nprev; ++k) {
    for (int j = 0; j < nfac; ++j) {
      if (k == ifac[j]) b = b * fac[j];
      if (k - 1 == ifac[j]) e = e * fac[j];
    }
    c = c - frem * e;
  }
  if (c <= kRemainingMassFloor) c = kRemainingMassFloor;
  return b / c;
}

}  // namespace kemtrav::driver
