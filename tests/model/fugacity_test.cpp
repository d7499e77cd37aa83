// Fugacity coefficients, dissolved-volatile volumes and the pressure-integral
// (standard-state) terms.
//
// The coefficients are checked against the thermodynamic definition they
// stand for,
//
//   ln phi_i = integral_V^inf ((1/RT) dP/dn_i - 1/V') dV' - ln Z,
//
// evaluated here by quadrature from an equation of state written out again
// in this file (modified Redlich–Kwong of Kerrick and Jacobs with its mixing
// rules), with the derivative in n_i at constant total volume, temperature
// and amount of the other species taken by a complex step.
#include "kemtrav/model/fugacity.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "kemtrav/model/equation_of_state.hpp"
#include "kemtrav/model/records.hpp"
#include "reference_fluid.hpp"

namespace {

using kemtrav::model::fpt;
using kemtrav::model::Workspace;
using cplx = std::complex<double>;

// ---------------------------------------------------------------------------
// Equation of state, written from its published form.

using kemtrav_test::carbon_dioxide;
using kemtrav_test::geometric_mean;
using kemtrav_test::kR;
using kemtrav_test::PureCoefficients;
using kemtrav_test::water;

struct Fluid {
  double T;
  PureCoefficients s1, s2;
  double c12, d12, e12;
  explicit Fluid(double temperature)
      : T(temperature),
        s1(water(temperature)),
        s2(carbon_dioxide(temperature)),
        c12(geometric_mean(s1.c, s2.c)),
        d12(geometric_mean(s1.d, s2.d)),
        e12(geometric_mean(s1.e, s2.e)) {}

  // Pressure of n1 mol H2O and n2 mol CO2 in total volume Vt (m3):
  // b linear, c, d, e quadratic in the mole fractions.
  template <class S>
  S pressure(double Vt, S n1, S n2) const {
    const S n = n1 + n2;
    const S B = n1 * s1.b + n2 * s2.b;
    const S C = n1 * n1 * s1.c + 2.0 * n1 * n2 * c12 + n2 * n2 * s2.c;
    const S D = n1 * n1 * s1.d + 2.0 * n1 * n2 * d12 + n2 * n2 * s2.d;
    const S E = n1 * n1 * s1.e + 2.0 * n1 * n2 * e12 + n2 * n2 * s2.e;
    const S y = B / (4.0 * Vt);
    const S repulsive = kR * T * n / Vt * (1.0 + y + y * y - y * y * y) / ((1.0 - y) * (1.0 - y) * (1.0 - y));
    const S attractive = (C + n * D / Vt + n * n * E / (Vt * Vt)) / (std::sqrt(T) * Vt * (Vt + B));
    return repulsive - attractive;
  }

  // (dP/dn_i) at constant Vt, T and the other amount, by a complex step.
  double dP_dn(int i, double Vt, double n1, double n2) const {
    const double h = 1e-30;
    const cplx p = (i == 1) ? pressure(Vt, cplx(n1, h), cplx(n2, 0.0)) : pressure(Vt, cplx(n1, 0.0), cplx(n2, h));
    return p.imag() / h;
  }
};

// Gauss–Legendre nodes and weights on [-1, 1].
struct GaussLegendre {
  std::vector<double> x, w;
  explicit GaussLegendre(int n) : x(n), w(n) {
    const double pi = std::acos(-1.0);
    for (int i = 0; i < n; ++i) {
      double z = std::cos(pi * (i + 0.75) / (n + 0.5));
      double dp = 0.0;
      for (int it = 0; it < 100; ++it) {
        double p0 = 1.0, p1 = z;
        for (int k = 2; k <= n; ++k) {
          const double p2 = ((2.0 * k - 1.0) * z * p1 - (k - 1.0) * p0) / k;
          p0 = p1;
          p1 = p2;
        }
        dp = n * (z * p1 - p0) / (z * z - 1.0);
        const double dz = p1 / dp;
        z -= dz;
        if (std::fabs(dz) < 1e-16) break;
      }
      x[i] = z;
      w[i] = 2.0 / ((1.0 - z * z) * dp * dp);
    }
  }
  // Composite rule with `panels` equal panels on [a, b].
  template <class F>
  double integrate(F&& f, double a, double b, int panels) const {
    double sum = 0.0;
    const double h = (b - a) / panels;
    for (int p = 0; p < panels; ++p) {
      const double mid = a + (p + 0.5) * h;
      for (std::size_t i = 0; i < x.size(); ++i) sum += w[i] * f(mid + 0.5 * h * x[i]);
    }
    return 0.5 * h * sum;
  }
};

const GaussLegendre& rule() {
  static const GaussLegendre gl(20);
  return gl;
}

// ln phi_i of species i in one mole of fluid with CO2 mole fraction X at
// molar volume V and pressure P, from the defining integral with u = 1/V'.
double ln_phi_from_integral(const Fluid& fluid, int i, double X, double V, double P) {
  const double n1 = 1.0 - X, n2 = X;
  const auto integrand = [&](double u) {
    const double Vp = 1.0 / u;
    return (fluid.dP_dn(i, Vp, n1, n2) / (kR * fluid.T) - u) / (u * u);
  };
  const double integral = rule().integrate(integrand, 0.0, 1.0 / V, 64);
  return integral - std::log(P * V / (kR * fluid.T));
}

std::string scientific(double v) {
  std::ostringstream s;
  s << std::scientific << std::setprecision(2) << v;
  return s.str();
}

// A workspace as the saturation entry leaves it for the fugacity routine.
Workspace prepared_workspace() {
  Workspace ws;
  ws.xgas(13) = kR;
  ws.xgas.co2_integral_form = 2;
  return ws;
}

// ---------------------------------------------------------------------------

struct FluidState {
  double P;  // Pa
  double T;  // K
};

std::vector<FluidState> states() {
  std::vector<FluidState> s;
  for (double P : {1e5, 1e6, 1e7, 1e8, 3e8, 1e9}) {
    for (double T : {900.0, 1150.0, 1400.0, 1600.0}) s.push_back({P, T});
  }
  return s;
}

TEST(Fugacity, PureFluidCoefficientsEqualTheirDefiningIntegral) {
  double worst = 0.0;
  for (const FluidState& st : states()) {
    const Fluid fluid(st.T);
    for (int k : {1, 2}) {
      Workspace ws = prepared_workspace();
      double G[2] = {0.0, 0.0};
      double phi[2] = {0.0, 0.0};
      fpt(st.P, st.T, 0.0, k, G, phi, ws);
      const double V = ws.gasvol(1);
      const double X = (k == 1) ? 0.0 : 1.0;
      const double expected = ln_phi_from_integral(fluid, k, X, V, st.P);
      const double got = std::log(phi[k - 1]);
      worst = std::fmax(worst, std::fabs(got - expected));
      EXPECT_NEAR(got, expected, 1e-6) << "species " << k << " at P = " << st.P << " Pa, T = " << st.T << " K";
    }
  }
  RecordProperty("worst_abs_error_ln_phi", scientific(worst));
}

TEST(Fugacity, MixtureCoefficientsEqualTheirDefiningIntegral) {
  double worst = 0.0;
  for (const FluidState& st : states()) {
    const Fluid fluid(st.T);
    for (double X : {0.1, 0.3, 0.5, 0.7, 0.9}) {
      Workspace ws = prepared_workspace();
      double G[2] = {0.0, 0.0};
      double phi[2] = {0.0, 0.0};
      fpt(st.P, st.T, X, 3, G, phi, ws);
      const double V = ws.gasvol(1);
      for (int i : {1, 2}) {
        const double expected = ln_phi_from_integral(fluid, i, X, V, st.P);
        const double got = std::log(phi[i - 1]);
        worst = std::fmax(worst, std::fabs(got - expected));
        EXPECT_NEAR(got, expected, 1e-6) << (i == 1 ? "H2O" : "CO2") << " in a fluid with X(CO2) = " << X
                                         << " at P = " << st.P << " Pa, T = " << st.T << " K";
      }
    }
  }
  RecordProperty("worst_abs_error_ln_phi", scientific(worst));
}

// The quadrature itself must be converged well below the tolerance above:
// doubling the panels changes ln phi by far less than 1e-6 at the densest state.
TEST(Fugacity, QuadratureOfTheDefiningIntegralIsConverged) {
  const Fluid fluid(900.0);
  Workspace ws = prepared_workspace();
  double G[2], phi[2];
  fpt(1e9, 900.0, 0.5, 3, G, phi, ws);
  const double V = ws.gasvol(1);
  const auto integrand = [&](double u) { return (fluid.dP_dn(2, 1.0 / u, 0.5, 0.5) / (kR * 900.0) - u) / (u * u); };
  const double coarse = rule().integrate(integrand, 0.0, 1.0 / V, 64);
  const double fine = rule().integrate(integrand, 0.0, 1.0 / V, 128);
  EXPECT_NEAR(coarse, fine, 1e-10);
}

TEST(Fugacity, MixtureWithoutCO2IsPureWater) {
  for (const FluidState& st : states()) {
    Workspace ws = prepared_workspace();
    double G[2] = {0.0, 0.0};
    double pure[2] = {0.0, 0.0};
    double mixed[2] = {0.0, 0.0};
    fpt(st.P, st.T, 0.0, 1, G, pure, ws);
    fpt(st.P, st.T, 0.0, 3, G, mixed, ws);
    EXPECT_NEAR(mixed[0] / pure[0], 1.0, 1e-10) << "P = " << st.P << " Pa, T = " << st.T << " K";
  }
}

// Which outputs each species selector touches.
TEST(Fugacity, WritesOnlyTheOutputsOfItsSpecies) {
  constexpr double kSentinel = -12345.0;
  const double P = 2e8, T = 1300.0;
  struct Case {
    int k;
    bool writes_g1, writes_g2, writes_phi1, writes_phi2, writes_dissolved_water_volume;
  };
  for (const Case c : {Case{1, true, false, true, false, true}, Case{2, false, true, false, true, false},
                       Case{3, false, false, true, true, false}}) {
    Workspace ws = prepared_workspace();
    ws.gasvol(1) = kSentinel;
    ws.gasvol(2) = kSentinel;
    double G[2] = {kSentinel, kSentinel};
    double phi[2] = {kSentinel, kSentinel};
    fpt(P, T, 0.4, c.k, G, phi, ws);
    EXPECT_EQ(G[0] != kSentinel, c.writes_g1) << "k = " << c.k;
    EXPECT_EQ(G[1] != kSentinel, c.writes_g2) << "k = " << c.k;
    EXPECT_EQ(phi[0] != kSentinel, c.writes_phi1) << "k = " << c.k;
    EXPECT_EQ(phi[1] != kSentinel, c.writes_phi2) << "k = " << c.k;
    EXPECT_EQ(ws.gasvol(2) != kSentinel, c.writes_dissolved_water_volume) << "k = " << c.k;
    // The fluid volume of this call is always left behind.
    EXPECT_EQ(ws.gasvol(1), kemtrav::model::vm(P, T, 0.4, c.k, ws)) << "k = " << c.k;
  }
}

// ---------------------------------------------------------------------------
// Dissolved-volatile volumes and the pressure-integral terms.

// Molar volume polynomials of the dissolved volatiles (m3/mol; P in Pa, T in K).
double dissolved_water_volume(double P, double T) {
  return 9.144e-6 + 3.685e-9 * T + 1.168e-11 * T * T - 1.99e-15 * T * T * T +
         (1.22e-16 - 1.945e-17 * T - 1.58e-21 * T * T) * P + (4.68e-24 + 1.144e-26 * T) * P * P - 3.96e-33 * P * P * P;
}
double dissolved_co2_volume(double P, double T) { return 2.4189465e-06f + 1.34486875e-08f * T + 2.1065523e-15f * P; }

// 2 * integral_0^P v(P', T) dP' - (T/T0) * integral_0^P v(P', T0) dP' by quadrature.
template <class Volume>
double integral_term_by_quadrature(Volume v, double P, double T, double T0) {
  const auto a = [&](double q) { return v(q, T); };
  const auto b = [&](double q) { return v(q, T0); };
  return 2.0 * rule().integrate(a, 0.0, P, 1) - (T / T0) * rule().integrate(b, 0.0, P, 1);
}

TEST(Fugacity, DissolvedWaterVolumeIsItsPolynomial) {
  for (const FluidState& st : states()) {
    Workspace ws = prepared_workspace();
    double G[2], phi[2];
    fpt(st.P, st.T, 0.0, 1, G, phi, ws);
    EXPECT_NEAR(ws.gasvol(2), dissolved_water_volume(st.P, st.T), 1e-12 * dissolved_water_volume(st.P, st.T));
  }
}

TEST(Fugacity, IntegralTermsEqualTheirPressureIntegrals) {
  for (const FluidState& st : states()) {
    Workspace ws = prepared_workspace();
    double G[2] = {0.0, 0.0};
    double phi[2];
    fpt(st.P, st.T, 0.0, 1, G, phi, ws);
    fpt(st.P, st.T, 0.0, 2, G, phi, ws);
    const double water = integral_term_by_quadrature(dissolved_water_volume, st.P, st.T, 1000.0);
    const double co2 = integral_term_by_quadrature(dissolved_co2_volume, st.P, st.T, 1400.0);
    EXPECT_NEAR(G[0], water, 1e-10 * std::fabs(water)) << "H2O at P = " << st.P << ", T = " << st.T;
    EXPECT_NEAR(G[1], co2, 1e-10 * std::fabs(co2)) << "CO2 at P = " << st.P << ", T = " << st.T;
  }
}

TEST(Fugacity, IntegralTermsVanishAtZeroPressure) {
  Workspace ws = prepared_workspace();
  using kemtrav::model::integral_term;
  const std::array<double, 10> water = {9.144e-6,   3.685e-9,  1.168e-11, -1.99e-15, 1.22e-16,
                                        -1.945e-17, -1.58e-21, 4.68e-24,  1.144e-26, -3.96e-33};
  for (double T : {900.0, 1200.0, 1600.0}) {
    EXPECT_EQ(integral_term(water.data(), 0.0, T, 1000.0), 0.0);
    EXPECT_EQ(integral_term(ws.xgas.at(1), 0.0, T, ws.xgas(12)), 0.0);
  }
}

}  // namespace
