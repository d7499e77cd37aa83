#include "equations.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "kemtrav/solvers/brent.hpp"

namespace kemtrav::models::iacono_marziano_2012 {

namespace {

// Tolerance of the H2O solve in ln(H2O): far below the 1e-9 to which the
// reference values reproduce their own implicit H2O.
constexpr solvers::BrentOptions kH2OSolve = {.xtol = 1e-15, .rtol = 4 * 2.220446049250313e-16, .max_iterations = 200};

}  // namespace

std::string melt_problem(const MeltComposition& melt) {
  struct Named {
    const char* name;
    double value;
  };
  const Named oxides[] = {{"SiO2", melt.SiO2}, {"TiO2", melt.TiO2}, {"Al2O3", melt.Al2O3}, {"Fe2O3", melt.Fe2O3},
                          {"FeO", melt.FeO},   {"MnO", melt.MnO},   {"MgO", melt.MgO},     {"CaO", melt.CaO},
                          {"Na2O", melt.Na2O}, {"K2O", melt.K2O},   {"P2O5", melt.P2O5},   {"H2O", melt.H2O},
                          {"CO2", melt.CO2}};
  for (const Named& o : oxides) {
    if (!(std::isfinite(o.value) && o.value >= 0.0)) return std::string(o.name) + " must be a number >= 0 wt %";
  }
  if (!(melt.CaO + melt.Na2O + melt.K2O > 0.0))
    return "CaO + Na2O + K2O must be > 0 wt % (the Al index of the CO2 solubility)";
  if (!(melt.SiO2 + melt.TiO2 + melt.Al2O3 > 0.0)) return "the melt has no SiO2, TiO2 or Al2O3";
  return {};
}

MeltTerms melt_terms(const MeltComposition& melt) {
  const MolarMasses& M = kMolarMass;
  const double si = melt.SiO2 / M.SiO2, ti = melt.TiO2 / M.TiO2, al = melt.Al2O3 / M.Al2O3;
  const double fe3 = melt.Fe2O3 / M.Fe2O3, fe2 = melt.FeO / M.FeO, mn = melt.MnO / M.MnO;
  const double mg = melt.MgO / M.MgO, ca = melt.CaO / M.CaO, na = melt.Na2O / M.Na2O, k = melt.K2O / M.K2O;
  const double p = melt.P2O5 / M.P2O5;
  MeltTerms m;
  m.anhydrous_moles = si + ti + al + fe3 + fe2 + mn + mg + ca + na + k + p;
  m.nbo_half = k + na + ca + mg + fe2 + 2 * fe3 - al;
  m.oxygens = 2 * si + 2 * ti + 3 * al + mg + fe2 + 2 * fe3 + ca + na + k;
  m.fe_mg = fe2 + 2 * fe3 + mg;
  m.na_k = na + k;
  m.al_index = al / (ca + k + na);
  return m;
}

double nbo_over_o(const MeltTerms& m, NboBasis basis, double h2o_wt) {
  if (basis == NboBasis::anhydrous) return 2 * m.nbo_half / m.oxygens;
  const double w = h2o_wt / kMolarMass.H2O;
  return (2 * m.nbo_half + 2 * w) / (m.oxygens + w);
}

double dissolved_h2o(const MeltTerms& m, const H2OCoefficients& c, double P, double T, double x) {
  if (x <= 0.0) return 0.0;
  const double ln_p = c.a * std::log(x * P);
  const double rest = c.C * P / T;
  if (c.basis == NboBasis::anhydrous) return std::exp(ln_p + c.b * nbo_over_o(m, c.basis, 0.0) + c.B + rest);

  // u = ln(H2O): psi(u) = u - ln H2O(eq. 13 at the NBO/O of e^u wt % H2O).
  auto psi = [&](double u) { return u - (ln_p + c.b * nbo_over_o(m, c.basis, std::exp(u)) + c.B + rest); };
  // The hydrous NBO/O runs monotonically from its anhydrous value (no H2O)
  // towards 2 (all H2O), so the root lies between the two explicit values.
  const double nbo_dry = nbo_over_o(m, NboBasis::anhydrous, 0.0);
  const double nbo_lo = nbo_dry < 2.0 ? nbo_dry : 2.0, nbo_hi = nbo_dry < 2.0 ? 2.0 : nbo_dry;
  double u_lo = ln_p + c.b * nbo_lo + c.B + rest;
  double u_hi = ln_p + c.b * nbo_hi + c.B + rest;
  if (!(u_hi > u_lo)) return std::exp(u_lo);

  // d ln(rhs) / d ln(H2O) = k h / (M O + h)^2 with k = 2 b M (O - NBO/2), at
  // most k / (4 M O) at h = M O.  Where it exceeds 1, psi falls between h1 and
  // h2 and there may be up to three roots: the lowest is below h1 when
  // psi(ln h1) >= 0, and above h2 otherwise.  For natural melts and
  // coefficients the bound stays below 1 or h1 lies far above any dissolved
  // H2O, and there is a single root.
  const double mo = kMolarMass.H2O * m.oxygens;
  const double k = 2 * c.b * kMolarMass.H2O * (m.oxygens - m.nbo_half);
  if (k > 4 * mo) {
    const double q = k - 2 * mo;
    const double h2 = (q + std::sqrt((q - 2 * mo) * (q + 2 * mo))) / 2;
    const double h1 = (mo * mo) / h2;
    const double u1 = std::log(h1), u2 = std::log(h2);
    if (psi(u1) >= 0.0) {
      if (u1 < u_hi) u_hi = u1;
    } else if (u2 > u_lo) {
      u_lo = u2;
    }
  }
  const solvers::BrentResult r = solvers::brent(psi, u_lo, u_hi, kH2OSolve);
  if (!r.converged()) return kNaN;
  return std::exp(r.root);
}

double co2_composition_terms(const MeltTerms& m, const CO2Coefficients& c, double h2o_wt, double co2_in_melt_wt) {
  const double w = h2o_wt / kMolarMass.H2O;
  const double total = m.anhydrous_moles + w + co2_in_melt_wt / kMolarMass.CO2;
  return c.d_H2O * (w / total) + c.d_AI * m.al_index + c.d_FeMg * (m.fe_mg / total) + c.d_NaK * (m.na_k / total) +
         c.b * nbo_over_o(m, c.basis, h2o_wt) + c.B;
}

double dissolved_co2_ppm(const MeltTerms& m, const CO2Coefficients& c, double P, double T, double x, double h2o_wt,
                         double co2_in_melt_wt) {
  if (x >= 1.0) return 0.0;
  const double w = h2o_wt / kMolarMass.H2O;
  const double total = m.anhydrous_moles + w + co2_in_melt_wt / kMolarMass.CO2;
  const double ln_ppm = c.d_H2O * (w / total) + c.d_AI * m.al_index + c.d_FeMg * (m.fe_mg / total) +
                        c.d_NaK * (m.na_k / total) + c.a * std::log((1.0 - x) * P) +
                        c.b * nbo_over_o(m, c.basis, h2o_wt) + c.B + c.C * P / T;
  return std::exp(ln_ppm);
}

double h2o_solubility_maximum_bar(const H2OCoefficients& c, double T) {
  if (c.C >= 0.0) return std::numeric_limits<double>::infinity();
  return -c.a * T / c.C;
}

}  // namespace kemtrav::models::iacono_marziano_2012
