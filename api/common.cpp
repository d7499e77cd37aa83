/*
 * Checks the arguments of the calculations, builds their result structs from the model's numbers,
 * and gives each result its status and warnings. The checks throw before a solve; trouble met
 * later is reported in the result instead. For a saturation state the callers run state_of first,
 * then assign the list from condition_warnings, let viscosity_warning append to it, and end with
 * settle_impossible, which turns values no magma can have into NaN. Statuses are merged through
 * worse, so a later finding cannot hide one of higher precedence.
 */
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

#include "internal.hpp"
#include "kemtrav/model/tables.hpp"
#include "kemtrav/model/dissolved.hpp"
#include "kemtrav/models/solubility_model.hpp"

namespace kemtrav::detail {
namespace {

[[noreturn]] void invalid(const std::string& what, double value) {
  throw std::invalid_argument(what + ", not " + std::to_string(value));
}

// A number in six significant digits, as a person writes it.
std::string number(double value) {
  char text[32];
  // Six digits keep the limits readable: 1773.15 stays "1773.15". The longest such text, sign and
  // exponent included, fits the 32 characters.
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

}  // namespace

void check_temperature(double temperature_K) {
  // The finite test is needed beside the sign test, since infinity is also greater than 0.
  if (!(std::isfinite(temperature_K) && temperature_K > 0.0)) {
    invalid("temperature must be a positive number of K", temperature_K);
  }
}

void check_pressure(double pressure_Pa) {
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  // Both limits themselves are accepted.
  if (!(pressure_Pa >= kMinPressure_Pa && pressure_Pa <= kMaxPressure_Pa)) {
    invalid("pressure must lie between 1 and 1e12 Pa", pressure_Pa);
  }
}

// The text in `what` ("total" or "dissolved") opens each message, so one check serves both kinds
// of contents.
void check_contents(double h2o, double co2, const char* what) {
  if (!(std::isfinite(h2o) && h2o >= 0.0)) invalid(std::string(what) + " H2O must be a weight fraction >= 0", h2o);
  if (!(std::isfinite(co2) && co2 >= 0.0)) invalid(std::string(what) + " CO2 must be a weight fraction >= 0", co2);
  // The sum must leave some melt: 0.6 and 0.4 are each accepted above but refused here, as their
  // sum is 1.
  if (!(h2o + co2 < 1.0)) invalid(std::string(what) + " H2O plus CO2 must be below 1", h2o + co2);
}

void check_fluid_fraction(double x) {
  // The end members are valid: 0 is pure CO2 and 1 is pure H2O. NaN fails the negated test and
  // throws.
  if (!(x >= 0.0 && x <= 1.0)) invalid("fluid H2O mole fraction must lie between 0 and 1", x);
}

void check_open_fraction(double f) {
  if (!(f >= 0.0 && f <= 1.0)) invalid("open fraction must lie between 0 and 1", f);
}

namespace {

// A value beyond a limit written so that it reads beyond it (not rounded onto
// it): the fewest digits from six that do.
std::string beyond(double value, const std::string& low, const std::string& high) {
  return models::value_outside(value, low, high, 6);
}

}  // namespace

// Returns texts only and changes no value or status. The tests are independent, so one call can
// give a temperature, a pressure, a CO2 and an H2O warning together. A NaN pressure, as
// saturation_pressure passes when nothing was solved, compares false and gives none.
std::vector<std::string> condition_warnings(double pressure_Pa, double temperature_K, double h2o, double co2,
                                            const char* what) {
  std::vector<std::string> w;
  if (temperature_K < kTestedMinTemperature_K || temperature_K > kTestedMaxTemperature_K) {
    const std::string low = number(kTestedMinTemperature_K), high = number(kTestedMaxTemperature_K);
    // The temperature is given twice, in K and in degrees C, each beside limits in its own unit:
    // 823.15 K becomes 550 C.
    w.push_back("temperature " + beyond(temperature_K, low, high) + " K (" +
                beyond(temperature_K - 273.15, number(kTestedMinTemperature_K - 273.15),
                       number(kTestedMaxTemperature_K - 273.15)) +
                " C) outside " + low + "-" + high + " K, the range of the published experiments");
  }
  if (pressure_Pa > kTestedMaxPressure_Pa) {
    const std::string high = number(kTestedMaxPressure_Pa / 1e6);
    w.push_back("pressure " + beyond(pressure_Pa / 1e6, "", high) + " MPa above " + high +
                " MPa, the highest of the published experiments");
  }
  const std::string of = std::string(what);
  // A CO2 of exactly 0 means a melt without CO2 and is no sign of a wrong unit, so only contents
  // above 0 and below 5 ppm are questioned.
  if (co2 > 0.0 && co2 < kLeastCO2) {
    const std::string low = number(kLeastCO2 * 1e6);
    w.push_back(of + " CO2 " + beyond(co2 * 1e6, low, "") + " ppm below " + low +
                " ppm: is it a weight fraction (ppm / 1e6)?");
  } else if (co2 > kMostCO2) {
    // For example, 0.05 meant as wt % is read as a fraction and reported as 5 wt % above 3 wt %.
    const std::string high = number(kMostCO2 * 100.0);
    w.push_back(of + " CO2 " + beyond(co2 * 100.0, "", high) + " wt % above " + high +
                " wt %, more than any experiment held: "
                "is it a weight fraction (ppm / 1e6)?");
  }
  if (h2o > kMostH2O) {
    const std::string high = number(kMostH2O * 100.0);
    w.push_back(of + " H2O " + beyond(h2o * 100.0, "", high) + " wt % above " + high +
                " wt %, more than any experiment held: "
                "is it a weight fraction (wt % / 100)?");
  }
  return w;
}

// Lays out the composition as the model takes it: H2O in slot 0, CO2 in slot 1, then the oxides in
// the melt's own order, so oxide 0 goes to slot 2. state_of reads the totals back in the same H2O,
// CO2 order.
model::Composition model_composition(const Melt& melt, double h2o, double co2) {
  model::Composition wt{};
  wt[0] = h2o;
  wt[1] = co2;
  for (int i = 0; i < Melt::kOxides; ++i) wt[i + 2] = melt.contents()[i];
  return wt;
}

// Hands over the messages gathered since the last call and empties the stream. A path uses one
// workspace for all its steps, so without the reset each step would repeat the messages of those
// before it.
std::string CapturedWorkspace::take() {
  std::string text = messages.str();
  messages.str(std::string());
  // str() replaces only the text; clear() resets the stream's error flags, which would otherwise
  // block later writes.
  messages.clear();
  return text;
}

namespace {

// The statuses in their order of precedence: where several apply, the first.
constexpr Status kPrecedence[] = {
    Status::volume_search_failed, Status::not_bracketed,
    Status::beyond_solubility,    Status::newton_residual_test_failed,
    Status::singular_jacobian,    Status::newton_iteration_limit,
    Status::newton_stalled,       Status::impossible_values,
    Status::undersaturated,       Status::ok_volatile_dropped,
    Status::ok_after_fallback,    Status::ok,
};

}  // namespace

// Returns whichever status stands first in kPrecedence: of undersaturated and newton_stalled it
// gives newton_stalled. The order of the arguments matters only if neither is in the table.
Status worse(Status a, Status b) {
  for (const Status s : kPrecedence) {
    if (a == s || b == s) return s;
  }
  return a;
}

// Every flag is offered to worse, so the order of these tests does not affect the outcome. The
// callers set xvm to 0 before each model call; a value left from an earlier step would mark this
// one as failed.
Status status_of(const model::Workspace& ws, bool no_fluid) {
  const model::SaturationDiagnostics& d = ws.diagnostics;
  Status s = Status::ok;
  if (ws.xvm != 0) s = worse(s, Status::volume_search_failed);
  if (ws.written.not_bracketed) s = worse(s, Status::not_bracketed);
  if (d.beyond_solubility) s = worse(s, Status::beyond_solubility);
  if (d.residual_test_failed) s = worse(s, Status::newton_residual_test_failed);
  // A singular Jacobian counts only if the solve also stalled. Both statuses then apply, and the
  // precedence table puts this one ahead of newton_stalled.
  if (d.newton_stalled && ws.written.singular_jacobian) s = worse(s, Status::singular_jacobian);
  if (d.newton_iteration_limit) s = worse(s, Status::newton_iteration_limit);
  if (d.newton_stalled) s = worse(s, Status::newton_stalled);
  if (no_fluid) s = worse(s, Status::undersaturated);
  if (d.dropped_volatile != 0) s = worse(s, Status::ok_volatile_dropped);
  if (d.route != model::SaturationRoute::model) s = worse(s, Status::ok_after_fallback);
  return s;
}

Status status_of(const model::DissolvedSolution& s) {
  // The second solve is the one whose result is kept: the first one's
  // troubles matter only through where the second one starts, and only to
  // say why the conditions do not hold.
  if (s.volume_search_failed) return Status::volume_search_failed;
  // Convergence is tested after the volume search, so a solve that converged with a failed volume
  // search is still reported as failed.
  if (s.converged) return Status::ok;
  // A singular Jacobian in either solve explains the failure, but only when the second solve got
  // stuck.
  if (s.second.stuck && (s.first.singular_jacobian || s.second.singular_jacobian)) return Status::singular_jacobian;
  if (s.second.iteration_limit) return Status::newton_iteration_limit;
  if (s.second.stuck) return Status::newton_stalled;
  // Reached only when the second solve neither got stuck nor ran out of iterations; the first
  // one's limit is then the better explanation than a failed residual test.
  if (s.first.iteration_limit) return Status::newton_iteration_limit;
  return Status::newton_residual_test_failed;
}

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Relative margin, of the magma's volatiles, by which the melt may seem to
// hold more of one volatile than the magma does: the solved states hold
// their balance to within 1e-9; the states that break it are off by
// several per cent.
constexpr double kBalanceMargin = 1e-6;

// Because NaN passes, a result already blanked after an unsolved calculation draws no second
// warning. Exactly 0 and exactly 1 are inside.
bool outside_fraction(double v) { return v < 0.0 || v > 1.0; }  // NaN: false

// The values of a result that no magma can have, and the values formed from
// them, set to NaN, each with a warning.  `totals`: a closed balance of melt
// plus fluid to hold (a saturation state), or null (a saturation pressure).
struct Values {
  double* h2o;  // dissolved, weight fractions of the melt
  double* co2;
  Fluid* fluid;
  MagmaProperties* properties;
};

// Works in two stages. An impossible content, fluid composition or fluid weight fraction makes the
// whole result NaN and ends the check; impossible densities or volume fractions blank only
// themselves and what is formed from them. Returns true if anything was set to NaN, and then adds
// one warning that lists every finding of that stage.
bool settle_impossible(Values v, const double* totals, std::vector<std::string>& warnings) {
  std::vector<std::string> found;
  const double h = *v.h2o;
  const double c = *v.co2;
  if (outside_fraction(h)) found.push_back("dissolved H2O " + number(h * 100.0) + " wt % outside 0-100 wt %");
  if (outside_fraction(c)) found.push_back("dissolved CO2 " + number(c * 100.0) + " wt % outside 0-100 wt %");
  // The sum is tested only when each content is possible alone, so one bad value is not reported
  // twice. Contents of 0.6 and 0.5 pass singly and fail here as 110 wt %.
  if (found.empty() && h + c > 1.0) found.push_back("dissolved H2O and CO2 " + number((h + c) * 100.0) + " wt %");
  const Fluid& f = *v.fluid;
  for (const auto& [x, what] :
       {std::pair{f.h2o_mole_fraction, "H2O mole fraction"}, std::pair{f.co2_mole_fraction, "CO2 mole fraction"},
        std::pair{f.h2o_weight_fraction, "H2O weight fraction"},
        std::pair{f.co2_weight_fraction, "CO2 weight fraction"}}) {
    if (outside_fraction(x)) found.push_back(std::string("fluid ") + what + " " + number(x) + " outside 0-1");
  }
  MagmaProperties& m = *v.properties;
  const double wg = m.fluid_weight_fraction;
  if (outside_fraction(wg)) found.push_back("fluid weight fraction " + number(wg) + " outside 0-1");
  if (totals != nullptr && found.empty()) {
    // What the melt holds of each volatile, per mass of magma, cannot exceed the magma's total.
    const double margin = kBalanceMargin * (totals[0] + totals[1]);
    const char* names[] = {"H2O", "CO2"};
    const double dissolved[] = {h, c};
    for (int i = 0; i < 2; ++i) {
      // Converts from a fraction of the melt to a fraction of the magma: with 0.02 of fluid, a
      // melt of 0.03 H2O holds 0.98 * 0.03 = 0.0294 of the magma. A total of 0.028 would then be
      // exceeded by far more than the margin.
      const double held = (1.0 - wg) * dissolved[i];
      if (held - totals[i] > margin) {
        found.push_back(std::string("the melt holds ") + number(held * 100.0) + " wt % " + names[i] +
                        " of the magma, which holds " + number(totals[i] * 100.0) + " wt %");
      }
    }
  }
  if (!found.empty()) {
    // No solution: nothing of it has a meaning.
    std::string text = "no magma has these values: ";
    for (std::size_t i = 0; i < found.size(); ++i) text += (i == 0 ? "" : ", ") + found[i];
    warnings.push_back(text + "; the result is NaN");
    *v.h2o = kNaN;
    *v.co2 = kNaN;
    *v.fluid = Fluid{kNaN, kNaN, kNaN, kNaN};
    m = MagmaProperties{kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
    return true;
  }
  // Densities and the fluid volume fraction: the fluid volume fraction, the
  // mixture density and the viscosity of the bubbly magma are formed from the
  // densities of melt and fluid.
  std::vector<std::string> densities;
  bool chain = false;
  // A density of 0 is as impossible as a negative one. NaN is not caught, so the missing fluid
  // density of a melt without fluid raises no warning.
  if (m.melt_density_kg_m3 <= 0.0) {
    densities.push_back("melt density " + number(m.melt_density_kg_m3) + " kg/m3");
    m.melt_density_kg_m3 = kNaN;
    chain = true;
  }
  if (m.fluid_density_kg_m3 <= 0.0) {
    densities.push_back("fluid density " + number(m.fluid_density_kg_m3) + " kg/m3");
    m.fluid_density_kg_m3 = kNaN;
    chain = true;
  }
  if (outside_fraction(m.fluid_volume_fraction)) {
    densities.push_back("fluid volume fraction " + number(m.fluid_volume_fraction) + " outside 0-1");
    chain = true;
  }
  if (m.mixture_density_kg_m3 <= 0.0) {
    densities.push_back("mixture density " + number(m.mixture_density_kg_m3) + " kg/m3");
    chain = true;
  }
  if (!chain) return false;
  std::string text = "no magma has these values: ";
  for (std::size_t i = 0; i < densities.size(); ++i) text += (i == 0 ? "" : ", ") + densities[i];
  warnings.push_back(text +
                     "; they and the fluid volume fraction, mixture density and magma viscosity formed from them "
                     "are NaN");
  // Blanked only now, after the text was built, so that the warning can show the impossible
  // numbers. Contents, fluid composition, fluid weight fraction and melt viscosity keep their
  // values.
  m.fluid_volume_fraction = kNaN;
  m.mixture_density_kg_m3 = kNaN;
  m.magma_viscosity_Pa_s = kNaN;
  return true;
}

}  // namespace

void viscosity_warning(const properties::StepNumbers& n, double temperature_K, std::vector<std::string>& warnings,
                       std::vector<std::string>& result_warnings) {
  // The list may already hold warnings, so only those added from this index on are copied to the
  // full list.
  const std::size_t before = result_warnings.size();
  viscosity_warning(n, temperature_K, result_warnings);
  warnings.insert(warnings.end(), result_warnings.begin() + static_cast<std::ptrdiff_t>(before), result_warnings.end());
}

void viscosity_warning(const properties::StepNumbers& n, double temperature_K, std::vector<std::string>& warnings) {
  // Speaks only where the melt viscosity is NaN while C is a number; without C the law cannot be
  // named as the cause.
  if (!std::isnan(n.etamelt) || std::isnan(n.viscosity_c)) return;
  const std::string at = "no melt viscosity at " + number(temperature_K) + " K: ";
  const std::string law = "the melt's viscosity law log10 eta = A + B / (T - C)";
  const std::string c = number(n.viscosity_c) + " K";
  if (!(temperature_K > n.viscosity_c)) {
    warnings.push_back(at + law + " holds only above C, " + c + "; the viscosities are NaN");
  } else {
    // Close above C the divisor T - C is tiny and the power of ten overflows: with B of 5000 and T
    // 10 K above C, B / (T - C) is 500, while a double ends near 1e308.
    warnings.push_back(at + "just above C, " + c + ", " + law + " exceeds every number; the viscosities are NaN");
  }
}

void settle_impossible(SaturationState& s) {
  const double totals[2] = {s.h2o_total_wt_fraction, s.co2_total_wt_fraction};
  std::vector<std::string> found;
  if (settle_impossible({&s.h2o_dissolved_wt_fraction, &s.co2_dissolved_wt_fraction, &s.fluid, &s.properties}, totals,
                        found)) {
    // Going through worse keeps the status of a failed solve, while ok or undersaturated gives way
    // to impossible_values.
    s.status = worse(s.status, Status::impossible_values);
    s.warnings.insert(s.warnings.end(), found.begin(), found.end());
    s.result_warnings.insert(s.result_warnings.end(), found.begin(), found.end());
  }
}

void settle_impossible(SaturationPressure& p) {
  std::vector<std::string> found;
  // A pressure of 0 or less voids everything found at it, so the other values are not examined. A
  // NaN pressure compares false and goes on to the general check, which gets no totals because a
  // saturation pressure has no balance of melt and fluid to hold.
  if (p.pressure_Pa <= 0.0) {
    found.push_back("no magma has these values: saturation pressure " + number(p.pressure_Pa) +
                    " Pa; the result is NaN");
    p.pressure_Pa = kNaN;
    p.h2o_dissolved_wt_fraction = kNaN;
    p.co2_dissolved_wt_fraction = kNaN;
    p.fluid = Fluid{kNaN, kNaN, kNaN, kNaN};
    p.properties = MagmaProperties{kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
  } else if (!settle_impossible({&p.h2o_dissolved_wt_fraction, &p.co2_dissolved_wt_fraction, &p.fluid, &p.properties},
                                nullptr, found)) {
    return;
  }
  p.status = worse(p.status, Status::impossible_values);
  p.warnings.insert(p.warnings.end(), found.begin(), found.end());
  p.result_warnings.insert(p.result_warnings.end(), found.begin(), found.end());
}

Fluid fluid_of_mole_fractions(double h2o, double co2) {
  Fluid f;
  f.h2o_mole_fraction = h2o;
  f.co2_mole_fraction = co2;
  // Without this return the division below would be 0 / 0; the weight fractions stay 0 instead.
  if (h2o == 0.0 && co2 == 0.0) return f;
  // As the saturation entry forms the fluid's weight fractions.
  const double M1 = model::kMolarMass[0];
  const double M2 = model::kMolarMass[1];
  // Weighs each mole fraction by its molar mass: with about 18 and 44 g/mol, an equal mixture
  // gives 9 / 31, or 0.29 H2O by weight. CO2 takes the remainder, so the two add up to 1.
  f.h2o_weight_fraction = M1 * h2o / (M1 * h2o + M2 * co2);
  f.co2_weight_fraction = 1.0 - f.h2o_weight_fraction;
  return f;
}

// Clears the composition to zeros but makes the density NaN, since a missing fluid has no density,
// while 0 would be taken as an impossible one by settle_impossible. The melt's properties are left
// alone.
void no_fluid(Fluid& fluid, MagmaProperties& properties) {
  fluid = Fluid{};
  properties.fluid_density_kg_m3 = std::numeric_limits<double>::quiet_NaN();
}

// Both must be exactly 0; a pure fluid has one mole fraction of 0 and still counts as a
// composition.
bool no_fluid_composition(const properties::StepNumbers& n) { return n.fluid_h2o_x == 0.0 && n.fluid_co2_x == 0.0; }

Fluid fluid_of(const properties::StepNumbers& n) {
  Fluid f;
  f.h2o_mole_fraction = n.fluid_h2o_x;
  f.co2_mole_fraction = n.fluid_co2_x;
  f.h2o_weight_fraction = n.res[2];
  f.co2_weight_fraction = n.res[3];
  return f;
}

MagmaProperties properties_of(const properties::StepNumbers& n) {
  MagmaProperties m;
  m.fluid_weight_fraction = n.wg;
  m.fluid_volume_fraction = n.vgas;
  m.melt_density_kg_m3 = n.rhomelt;
  // The program's 1.0 for a fluid of no composition is no density.
  m.fluid_density_kg_m3 = no_fluid_composition(n) ? std::numeric_limits<double>::quiet_NaN() : n.rhogas;
  m.mixture_density_kg_m3 = n.rhomix;
  m.melt_viscosity_Pa_s = n.etacry;  // with no crystals, the melt's own viscosity
  m.magma_viscosity_Pa_s = n.etamag;
  return m;
}

SaturationState state_of(const properties::RunState& st, const properties::StepNumbers& n, const model::Workspace& ws,
                         std::string messages) {
  SaturationState s;
  s.pressure_Pa = st.p;
  s.temperature_K = st.t;
  // The totals are read from the run state, not from the caller's input, because an open-system
  // path changes them by its removal before each later step.
  s.h2o_total_wt_fraction = st.wtot[0];
  s.co2_total_wt_fraction = st.wtot[1];
  s.h2o_dissolved_wt_fraction = n.res[0];
  s.co2_dissolved_wt_fraction = n.res[1];
  s.fluid = fluid_of(n);
  s.properties = properties_of(n);
  // A melt without volatiles forms no fluid: none of the model's last fluid.
  if (st.wtot[0] == 0.0 && st.wtot[1] == 0.0) no_fluid(s.fluid, s.properties);
  // A fluid weight fraction of exactly 0 also means undersaturated, even if the model left a
  // composition behind. As this status ranks low, a failed solve still shows its own; the caller
  // may settle that case afterwards.
  s.status = status_of(ws, no_fluid_composition(n) || n.wg == 0.0);
  s.messages = std::move(messages);
  return s;
}

}  // namespace kemtrav::detail
