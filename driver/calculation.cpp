/*
 * Turns the state left by a model call into one output row and a text of findings about it, and
 * supplies the steps around that call: gas removal before it, the next temperature of a path and
 * an estimate of the row count. finish_calculation completes the step, gathers the values by
 * column label, sets to NaN what an unsolved calculation cannot give and formats the row. The
 * finished text and the values behind it are then checked together. The bits in
 * RowFindings::reported stay set from row to row, so a lasting condition is not repeated.
 */
#include "kemtrav/driver/calculation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include "kemtrav/engine/run_state.hpp"

namespace kemtrav::driver {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fields that hold an amount or a density (all but the log10 viscosities):
// never negative.  Fields that hold a percentage: never above 100.
constexpr bool never_negative(const OutputColumn& c) { return c.unit != kLog10PaS; }
constexpr bool percentage(const OutputColumn& c) { return c.unit == "wt%" || c.unit == "mol%" || c.unit == "vol%"; }

// The fields a row shows for a record whatever its calculation gave: its
// conditions and totals.  The others are NaN where the calculation failed.
constexpr std::array<std::size_t, 4> kRecordFields = {row_index("P_MPa"), row_index("T_K"), row_index("H2O_total_wt"),
                                                      row_index("CO2_total_wt")};
static_assert(kRowFieldCount <= 32, "a bit of RowFindings::reported for each field");

// Indexed by position in model::Composition: the order must match it, and the composition may have
// no more than 12 entries.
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
void find_in_row(const std::string& row, const std::array<double, kRowFieldCount>& shown, RowFindings& f) {
  f.text.clear();
  const std::array<FieldFormat, kRowFieldCount>& fields = row_layout();
  std::size_t start = 0;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const auto width = static_cast<std::size_t>(fields[k].width);
    const std::size_t at = start;
    // Each field is followed by one separator character. The advance comes before the skip of
    // reported fields, so the later fields keep their positions.
    start += width + 1;
    const unsigned bit = 1u << k;
    if ((f.reported & bit) != 0) continue;
    const double v = shown[k];
    const OutputColumn& column = *kRowColumns[k];
    const bool never_below_zero = never_negative(column);
    const bool percent = percentage(column);
    std::string finding;
    // An overflowing field holds asterisks and cannot be read back, so the message gives the value
    // itself. The row must span the whole layout, because width characters are examined here.
    if (std::memchr(row.data() + at, '*', width) != nullptr) {
      const bool impossible = (never_below_zero && v < 0.0) || (percent && v > 100.0);
      finding = "does not fit its format (" + number(v) + (impossible ? ", impossible" : "") + ")";
    } else if (never_below_zero && v < 0.0) {
      const std::string text = printed(row, at, width);
      // The printed text decides, not the value: with two decimals, -0.001 prints as -0.00, which
      // reads back as minus zero and gives no finding.
      if (std::strtod(text.c_str(), nullptr) < 0.0) finding = "is negative (" + text + ")";
    } else if (percent && v > 100.0) {
      const std::string text = printed(row, at, width);
      if (std::strtod(text.c_str(), nullptr) > 100.0) finding = "is above 100 % (" + text + ")";
    }
    // Leaves the bit clear, so a later row of the record can still report this field.
    if (finding.empty()) continue;
    f.reported |= bit;
    add_finding(f.text, "field " + std::to_string(k + 1) + " (" + std::string(column.row.label) + ") " + finding);
  }
}

}  // namespace

using model::Workspace;

// Values are placed by label, so the order of the columns can change without touching this
// function; a field without a line here would show 0.
RowValues row_values(const RunState& st, const StepNumbers& n) {
  RowValues v{};
  v[row_index("P_MPa")] = st.p;
  v[row_index("T_K")] = st.t;
  v[row_index("H2O_total_wt")] = st.wtot[0];
  v[row_index("CO2_total_wt")] = st.wtot[1];
  v[row_index("H2O_melt_wt")] = n.res[0];
  v[row_index("CO2_melt_ppm")] = n.res[1];
  v[row_index("CO2_fluid_wt")] = n.res[3];
  v[row_index("CO2_fluid_mol")] = n.fluid_co2_x;
  v[row_index("gas_wt")] = n.wg;
  v[row_index("gas_vol")] = n.vgas;
  v[row_index("rho_melt_kgm3")] = n.rhomelt;
  v[row_index("rho_fluid_kgm3")] = n.rhogas;
  v[row_index("rho_mix_kgm3")] = n.rhomix;
  v[row_index("log10_visc_crystals_Pas")] = n.etacry;
  v[row_index("log10_visc_magma_Pas")] = n.etamag;
  return v;
}

std::string finish_calculation(RunState& st, const Workspace& ws, bool solved, RowFindings& findings) {
  // Runs for an unsolved calculation too, because it updates the state from which the next one
  // starts.
  const StepNumbers n = finish_step(st, ws);
  RowValues v = row_values(st, n);
  if (!solved) {
    for (std::size_t k = 0; k < v.size(); ++k) {
      if (std::find(kRecordFields.begin(), kRecordFields.end(), k) == kRecordFields.end()) v[k] = kNaN;
    }
  }
  const std::array<double, kRowFieldCount> shown = shown_values(v);
  std::string row = format_fields(shown);
  find_in_row(row, shown, findings);
  // Where the melt-viscosity law gives no viscosity, fields 14 and 15 show NaN.
  constexpr unsigned kViscosityBit = 1u << row_index("log10_visc_crystals_Pas");
  // Must follow find_in_row, which clears the text. The bit of the first viscosity field stands
  // for both, so a width finding on that field also suppresses this message.
  if (solved && std::isnan(n.etamelt) && !std::isnan(n.viscosity_c) && (findings.reported & kViscosityBit) == 0) {
    findings.reported |= kViscosityBit;
    const std::string where = st.t > n.viscosity_c ? " exceeds every number just above C, " : " holds only above C, ";
    add_finding(findings.text,
                "fields " + std::to_string(row_index("log10_visc_crystals_Pas") + 1) + ", " +
                    std::to_string(row_index("log10_visc_magma_Pas") + 1) +
                    " (log10 viscosities) are NaN: the melt's viscosity law log10 eta = A + B / (T - C)" + where +
                    number(n.viscosity_c) + " K");
  }
  return row;
}

std::string input_findings(double t, const model::Composition& wt) {
  std::string text;
  for (std::size_t i = 0; i < wt.size(); ++i) {
    if (wt[i] < 0.0) add_finding(text, std::string("negative ") + kComponentNames[i] + " (" + number(wt[i]) + ")");
  }
  // Both limits are accepted themselves; 450 K gives "temperature 450 K outside 500-3000 K".
  if (t < kLowestPlausibleTemperature || t > kHighestPlausibleTemperature) {
    add_finding(text, "temperature " + number(t) + " K outside " + number(kLowestPlausibleTemperature) + "-" +
                          number(kHighestPlausibleTemperature) + " K");
  }
  return text;
}

// Any kopen other than 0 or 1 selects the accumulated rule.
engine::Removal removal_of(const Settings& s) {
  if (s.kopen == 0) return engine::Removal::closed();
  if (s.kopen == 1) return engine::Removal::fraction_of_fluid(s.floss);
  return engine::Removal::accumulated(s.frem, s.ifac, s.fac);
}

bool call_model(const Settings& s, bool saturation_pressure_run, RunState& st, model::Workspace& ws) {
  // Removal comes before the model call, so the model works on the state it leaves; at nstep 0
  // there is no earlier fluid to remove.
  if (s.kopen != 0 && st.nstep > 0) engine::remove_gas(removal_of(s), st);
  return properties::call_model(saturation_pressure_run, st, ws);
}

bool temperature_step(const Settings& s, RunState& st) { return properties::next_temperature(s.dtem, s.tfin, st.t); }

double path_rows(const Settings& s, RunMode mode, const RunState& st) {
  if (mode == RunMode::temperature_path) return properties::temperature_count(st.t, s.dtem, s.tfin);
  // Steps of half the step base down to twice the step base, then smaller
  // ones until the pressure falls below the floor threshold, then one row at
  // the atmosphere.
  const double dp = st.dp;
  if (!std::isfinite(st.p)) return 1.0;
  // Rounded up to include the step that reaches twice the base or less: with p = 103 and dp = 10,
  // 83 / 5 gives 17 steps and leaves 18.
  const double large = st.p > 2.0 * dp ? std::ceil((st.p - 2.0 * dp) / (0.5 * dp)) : 0.0;
  const double rest = st.p - large * (0.5 * dp);
  // Floor plus one counts the step that passes below the threshold: a distance of 2.5 small steps
  // takes 3, and exactly 3 takes 4.
  const double small = std::floor((rest - kPressureFloorThreshold) / (kSmallStepFactor * dp * 0.5)) + 1.0;
  // The leading 1 is the starting row; at least one more follows, even when the rest is already
  // below the threshold.
  return 1.0 + large + (small > 1.0 ? small : 1.0);
}

}  // namespace kemtrav::driver
