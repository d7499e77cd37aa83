/*
 * Turns a pressure, temperature and CO2 fraction into fugacity coefficients, plus a pressure
 * integral for the dissolved volatile in the pure cases. The volume solve comes first and leaves
 * its coefficients in the workspace, where the closed-form expressions pick them up. Pure and
 * mixture calls fill different output slots.
 */
#include "kemtrav/model/fugacity.hpp"

#include <cmath>

#include "kemtrav/model/equation_of_state.hpp"
#include "kemtrav/model/tables.hpp"

namespace kemtrav::model {

double dissolved_volume(const double* a, double P, double T) {
  const double T2 = T * T;
  const double T3 = T2 * T;
  const double P2 = P * P;
  const double P3 = P2 * P;
  return ((((a[0] + a[1] * T) + a[2] * T2) + a[3] * T3) + ((a[4] + a[5] * T) + a[6] * T2) * P) +
         (a[7] + a[8] * T) * P2 + a[9] * P3;
}

// Uses the coefficient order of dissolved_volume. At T = T0, u is 1 and 2T - T0 is T, so this
// becomes that polynomial integrated over pressure from 0 to P.
double integral_term(const double* a, double P, double T, double T0) {
  const double u = 2.0 - T / T0;
  const double P2 = P * P;
  const double P3 = P2 * P;
  const double P4 = P2 * P2;
  return P * (((a[0] * u + a[1] * T) + a[2] * T * (2.0 * T - T0)) + a[3] * T * (2.0 * (T * T) - T0 * T0)) +
         (P2 / 2.0) * ((a[4] * u + a[5] * T) + a[6] * T * (2.0 * T - T0)) + (P3 / 3.0) * (a[7] * u + a[8] * T) +
         (P4 / 4.0) * a[9] * u;
}

void fpt(double P, double T, double X, int k, double* G, double* phi, Workspace& ws) {
  ws.counters.fpt += 1;
  // The negated equality also recomputes when either side is NaN.
  if (!(T == ws.t15_of)) {  // T^1.5 is formed once for each temperature
    ws.t15_of = T;
    ws.t15 = std::pow(T, 1.5);
  }
  const double T15 = ws.t15;
  // Must precede the vm1 reads below, since it fills elements 15 to 19 for this k. If no volume is
  // found, V is NaN and so is every phi written here.
  const double V = vm(P, T, X, k, ws);
  ws.gasvol(1) = V;
  // Other values of k leave the earlier gasvol(2) in place.
  if (k == kPureH2O) ws.gasvol(2) = dissolved_volume(bd.data(), P, T);

  const Elements<19>& vm1 = ws.vm1;
  const double b = vm1(15), c = vm1(16), d = vm1(17), e = vm1(18), y = vm1(19);
  const double R = ws.xgas(13);
  const double L = std::log((V + b) / V);
  const double RT15 = R * T15;
  const double one_y = 1.0 - y;
  const double lnz = std::log(P * V / (R * T));

  if (k == kPureH2O || k == kPureCO2) {
    const double b2 = b * b;
    const double b3 = b2 * b;
    const double V2 = V * V;
    const double lnphi = (((8.0 * y - 9.0 * (y * y)) + 3.0 * ((y * y) * y)) / ((one_y * one_y) * one_y)) - lnz -
                         c / (RT15 * (V + b)) - d / (RT15 * V * (V + b)) - e / (RT15 * V2 * (V + b)) -
                         c / (RT15 * b) * L - d / (RT15 * b * V) + d / (RT15 * b2) * L - e / (2.0 * R * T15 * b * V2) +
                         e / (RT15 * b2 * V) - e / (RT15 * b3) * L;
    // Only the slot of species k is written; the other keeps its value.
    phi[k - 1] = std::exp(lnphi);

    // Integral term of the dissolved volatile.
    if (k == kPureH2O) {
      G[0] = integral_term(bd.data(), P, T, ws.xgas(11));
    } else {
      G[1] = integral_term(ws.xgas.at(1), P, T, ws.xgas(12));
    }
    // Mixture calls leave G untouched.
    return;
  }

  // Mixture: partial molar fugacity coefficients of H2O (i = 1) and CO2 (i = 2).
  const double z1 = 1.0 - X, z2 = X;
  const double b2 = b * b;
  const double b3 = b2 * b;
  const double b4 = b2 * b2;
  const double V2 = V * V;
  const double one_y2 = one_y * one_y;
  const double one_y3 = one_y2 * one_y;
  for (int i = 1; i <= 2; ++i) {
    const double bi = vm1(12 + i);
    // Row i of the 2x2 coefficient blocks: (i,1) at element i, (i,2) at element i + 2.
    const double Ci = 2.0 * (z1 * vm1(i) + z2 * vm1(i + 2));
    const double Di = 2.0 * (z1 * vm1(4 + i) + z2 * vm1(4 + i + 2)) + d;
    // For i = 1 at X = 0 the sums give Ci = 2c, Di = 3d and Ei = 4e, and lnphi then reduces to the
    // pure-fluid expression above.
    const double Ei = 2.0 * ((z1 * vm1(8 + i) + z2 * vm1(8 + i + 2)) + e);
    const double lnphi =
        (4.0 * y - 3.0 * (y * y)) / one_y2 + (bi / b) * (4.0 * y - 2.0 * (y * y)) / one_y3 - Ci / (RT15 * b) * L -
        c * bi / (RT15 * b * (V + b)) + c * bi / (RT15 * b2) * L - Di / (RT15 * b * V) + Di / (RT15 * b2) * L +
        d * bi / (RT15 * V * b * (V + b)) + 2.0 * bi * d / (RT15 * b2 * (V + b)) - 2.0 * bi * d / (RT15 * b3) * L -
        Ei / (2.0 * R * T15 * b * V2) + Ei / (RT15 * b2 * V) - Ei / (RT15 * b3) * L +
        bi * e / (2.0 * R * T15 * b * V2 * (V + b)) - 3.0 * bi * e / (2.0 * R * T15 * b2 * V * (V + b)) +
        3.0 * bi * e / (RT15 * b4) * L - 3.0 * bi * e / (RT15 * b3 * (V + b)) - lnz;
    phi[i - 1] = std::exp(lnphi);
  }
}

}  // namespace kemtrav::model
