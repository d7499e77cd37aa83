// The Iacono-Marziano et al. (2012) model at the interface every solubility
// model answers: units converted (Pa to bar, weight fractions to wt % and
// ppm), inputs checked, calibration warnings attached.
#include <cmath>
#include <string>

#include "calibration.hpp"
#include "coefficients.hpp"
#include "equations.hpp"
#include "kemtrav/models/closed_system.hpp"
#include "kemtrav/models/iacono_marziano_2012.hpp"
#include "saturation.hpp"

namespace kemtrav::models::iacono_marziano_2012 {

namespace {

const CoefficientSet& coefficients(Variant v) {
  switch (v) {
    case Variant::manuscript: return kManuscript;
    case Variant::anhydrous: return kAnhydrous;
    case Variant::webapp: break;
  }
  return kWebapp;
}

bool valid_temperature(double T) { return std::isfinite(T) && T > 0.0; }

// The dissolved contents (wt %, ppm) at P (bar) > 0, T, x, with the melt's
// mole fractions counting co2_in_melt_wt of CO2.
struct Contents {
  double h2o_wt, co2_ppm;
};
Contents contents_at(const MeltTerms& m, const CoefficientSet& cs, double P_bar, double T, double x,
                     double co2_in_melt_wt) {
  if (P_bar == 0.0) return {0.0, 0.0};
  const double h = dissolved_h2o(m, cs.h2o, P_bar, T, x);
  return {h, dissolved_co2_ppm(m, cs.co2, P_bar, T, x, h, co2_in_melt_wt)};
}

// The CO2 a melt dissolves when its mole fractions count that CO2 itself:
// c = c(P, T, x, c), by fixed-point iteration (each wt % of CO2 in the
// mole-fraction sum changes c by a few %, so it contracts fast).
constexpr int kSelfConsistentIterations = 100;
constexpr double kSelfConsistentTolerance = 1e-15;

// The model seen by the closed-system mass balance: dissolved contents with
// the melt's own dissolved CO2 in its mole fractions, as the saturation
// pressure counts them.
class SelfConsistentCO2 final : public SolubilityModel {
 public:
  explicit SelfConsistentCO2(const IaconoMarziano2012& model) : model_(model) {}
  std::string_view name() const override { return model_.name(); }
  SaturationPressureResult saturation_pressure(const MeltComposition& melt, double T, double w,
                                               double c) const override {
    return model_.saturation_pressure(melt, T, w, c);
  }
  DissolvedResult dissolved_at_fluid(const MeltComposition& melt, double P, double T, double x) const override {
    DissolvedResult d = model_.dissolved_at_fluid(melt, P, T, x);
    if (d.diagnostics.outcome != Outcome::ok || P == 0.0 || x >= 1.0) return d;
    const CoefficientSet& cs = coefficients(model_.variant());
    const MeltTerms m = melt_terms(melt);
    const double P_bar = P / kPaPerBar, h = d.h2o_wt_fraction * kWtPercentPerFraction;
    double c_wt = d.co2_wt_fraction * kWtPercentPerFraction;
    for (int i = 0; i < kSelfConsistentIterations; ++i) {
      const double next = dissolved_co2_ppm(m, cs.co2, P_bar, T, x, h, c_wt) / kPpmPerWtPercent;
      const bool done = std::fabs(next - c_wt) <= kSelfConsistentTolerance * next;
      c_wt = next;
      if (done) {
        d.co2_wt_fraction = c_wt / kWtPercentPerFraction;
        return d;
      }
    }
    d.h2o_wt_fraction = d.co2_wt_fraction = kNaN;
    d.diagnostics.outcome = Outcome::not_converged;
    d.diagnostics.detail = "the CO2 the melt dissolves does not settle with its own CO2 in the melt";
    return d;
  }
  StateResult saturation_state(const MeltComposition& melt, double P, double T, double W, double C) const override {
    return closed_system_state(*this, melt, P, T, W, C);
  }

 private:
  const IaconoMarziano2012& model_;
};

}  // namespace

std::string_view IaconoMarziano2012::name() const {
  switch (variant_) {
    case Variant::manuscript: return "iacono-marziano-2012/manuscript";
    case Variant::anhydrous: return "iacono-marziano-2012/anhydrous";
    case Variant::webapp: break;
  }
  return "iacono-marziano-2012";
}

SaturationPressureResult IaconoMarziano2012::saturation_pressure(const MeltComposition& melt, double T, double w,
                                                                 double c) const {
  using R = SaturationPressureResult;
  if (!valid_temperature(T)) return refused<R>("temperature must be > 0 K");
  std::vector<std::string> warnings;
  warn_temperature(name(), T, warnings);
  if (const std::string problem = melt_problem(melt); !problem.empty()) return refused<R>(problem, warnings);
  if (!(std::isfinite(w) && w >= 0.0 && std::isfinite(c) && c >= 0.0 && w + c < 1.0))
    return refused<R>("dissolved H2O and CO2 must be >= 0 and sum to less than 1", warnings);

  const SaturationSolution s =
      solve_saturation(melt_terms(melt), coefficients(variant_), T, w * kWtPercentPerFraction, c * kPpmPerFraction);
  R r;
  r.diagnostics.outcome = s.outcome;
  r.diagnostics.detail = s.detail;
  if (s.outcome == Outcome::ok) {
    r.pressure_Pa = s.pressure_bar * kPaPerBar;
    r.fluid_h2o_mole_fraction = s.x_h2o;
    warn_pressure(name(), "saturation pressure", s.pressure_bar, warnings);
  }
  r.diagnostics.warnings = std::move(warnings);
  return r;
}

DissolvedResult IaconoMarziano2012::dissolved_at_fluid(const MeltComposition& melt, double P, double T,
                                                       double x) const {
  using R = DissolvedResult;
  if (!valid_temperature(T)) return refused<R>("temperature must be > 0 K");
  if (!(std::isfinite(P) && P >= 0.0)) return refused<R>("pressure must be >= 0 Pa");
  std::vector<std::string> warnings;
  warn_temperature(name(), T, warnings);
  warn_pressure(name(), "pressure", P / kPaPerBar, warnings);
  if (!(x >= 0.0 && x <= 1.0)) return refused<R>("fluid H2O mole fraction must lie in 0..1", warnings);
  if (const std::string problem = melt_problem(melt); !problem.empty()) return refused<R>(problem, warnings);

  const Contents k = contents_at(melt_terms(melt), coefficients(variant_), P / kPaPerBar, T, x, melt.CO2);
  R r;
  r.diagnostics.warnings = std::move(warnings);
  if (!(std::isfinite(k.h2o_wt) && std::isfinite(k.co2_ppm))) {
    r.diagnostics.outcome = Outcome::not_converged;
    r.diagnostics.detail = "the H2O solubility equation did not converge";
    return r;
  }
  // Far above its calibration (some 1000 MPa and more with an H2O-rich fluid)
  // eq. 13 grows past any possible content.
  if (!(k.h2o_wt / kWtPercentPerFraction + k.co2_ppm / kPpmPerFraction < 1.0)) {
    r.diagnostics.outcome = Outcome::no_root;
    r.diagnostics.detail = "the solubility equations give more than 100 wt % of volatiles here";
    return r;
  }
  r.h2o_wt_fraction = k.h2o_wt / kWtPercentPerFraction;
  r.co2_wt_fraction = k.co2_ppm / kPpmPerFraction;
  return r;
}

StateResult IaconoMarziano2012::saturation_state(const MeltComposition& melt, double P, double T, double W,
                                                 double C) const {
  StateResult r = closed_system_state(SelfConsistentCO2(*this), melt, P, T, W, C);
  // The state's own pressure and temperature are inputs too: warn on them
  // even when no calculation at that pressure was needed (no fluid).
  if (r.diagnostics.outcome != Outcome::invalid_input) {
    std::vector<std::string> own;
    warn_temperature(name(), T, own);
    warn_pressure(name(), "pressure", P / kPaPerBar, own);
    merge_warnings(r.diagnostics.warnings, own);
  }
  return r;
}

namespace {

// Constant-initialised, so usable from any static initialiser.
constinit const IaconoMarziano2012 kDefaultModel{Variant::webapp};
constinit const IaconoMarziano2012 kManuscriptModel{Variant::manuscript};
constinit const IaconoMarziano2012 kAnhydrousModel{Variant::anhydrous};

}  // namespace

const SolubilityModel& default_model() { return kDefaultModel; }
const SolubilityModel& manuscript_model() { return kManuscriptModel; }
const SolubilityModel& anhydrous_model() { return kAnhydrousModel; }

}  // namespace kemtrav::models::iacono_marziano_2012
