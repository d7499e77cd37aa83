#include "kemtrav/model/equation_of_state.hpp"

#include <cmath>
#include <limits>

#include "kemtrav/model/root_finder.hpp"

namespace kemtrav::model {
namespace {

constexpr double kR = 8.31451;

// Pure-species coefficients.
constexpr double kB1 = 2.9e-5;  // H2O co-volume, m3/mol
constexpr double kB2 = 5.8e-5;  // CO2 co-volume, m3/mol
constexpr double kC1a = 290.78f, kC1b = 0.30276f, kC1c = 0.00014774;
constexpr double kD1a = -8374.0, kD1b = 19.437f, kD1c = 0.008148;
constexpr double kE1a = 76600.0, kE1b = 133.9f, kE1c = 0.1071f;
constexpr double kC2a = 28.31f, kC2b = 0.10721f, kC2c = 8.81e-6;
constexpr double kD2a = 9380.0, kD2b = 8.53f, kD2c = 0.001189;
constexpr double kE2a = -368654.0, kE2b = 715.9f, kE2c = 0.1534f;

// Bracket search: move factor of the starts, first relative width, volume
// tolerance, widths per start, starts per pass.
constexpr double kMove = 0.1f;
constexpr double kFirstWidth = 0.2f;
constexpr double kVolumeTolerance = 1e-16;
constexpr int kWidths = 20;
constexpr int kStarts = 100;
constexpr double kLowTemperatureFactor = 0.8f;

// Cross coefficient of two pure coefficients: geometric mean when both have
// the same sign, else 0.
double cross(double a, double b) {
  const double product = a * b;
  return product > 0.0 ? std::sqrt(product) : 0.0;
}

// Pressure residual P - P(V) of one fluid, with the per-call quantities of
// the volume solve (R T, sqrt T, the coefficients) formed once.
// y = b / (4 V) is formed as (b / 4) / V: both quotients are the rounding of
// the same number (scaling by 4 is exact for the co-volumes and volumes of
// the search), and b / 4 is formed once.
struct PressureResidual {
  PressureResidual(double P_, double RT_, double sqrtT_, double b_, double c_, double d_, double e_)
      : P(P_), RT(RT_), sqrtT(sqrtT_), b(b_), c(c_), d(d_), e(e_), quarter_b(0.25 * b_) {}
  double P, RT, sqrtT, b, c, d, e, quarter_b;
  double operator()(double V, double& y_out) const {
    const double y = quarter_b / V;
    y_out = y;
    const double y2 = y * y;
    const double one_y = 1.0 - y;
    const double one_y3 = (one_y * one_y) * one_y;
    const double a = (c + d / V) + e / (V * V);
    const double peos = RT * (((1.0 + y) + y2) - y2 * y) / (V * one_y3) - a / (sqrtT * V * (V + b));
    return P - peos;
  }
};

}  // namespace

double vm_residual(double P, double T, double V, Elements<19>& vm1) {
  const PressureResidual r{P, kR * T, std::sqrt(T), vm1(15), vm1(16), vm1(17), vm1(18)};
  return r(V, vm1(19));
}

double vm(double P, double T, double X, int k, Workspace& ws) {
  Elements<19>& vm1 = ws.vm1;
  const double T2 = T * T;

  // 1. Coefficients.
  if (k != kPureCO2) {
    vm1(1) = 0.1 * ((kC1a - kC1b * T) + kC1c * T2);
    vm1(5) = 1e-7 * ((kD1a + kD1b * T) - kD1c * T2);
    vm1(9) = 1e-13 * ((kE1a - kE1b * T) + kE1c * T2);
    vm1(13) = kB1;
    vm1(15) = vm1(13);
    vm1(16) = vm1(1);
    vm1(17) = vm1(5);
    vm1(18) = vm1(9);
  }
  if (k == kPureCO2 || k == kMixture) {
    vm1(4) = 0.1 * ((kC2a + kC2b * T) - kC2c * T2);
    vm1(8) = 1e-7 * ((kD2a - kD2b * T) + kD2c * T2);
    vm1(12) = 1e-13 * ((kE2a + kE2b * T) + kE2c * T2);
    vm1(14) = kB2;
    vm1(15) = vm1(14);
    vm1(16) = vm1(4);
    vm1(17) = vm1(8);
    vm1(18) = vm1(12);
  }
  if (k == kMixture) {
    const double z[2] = {1.0 - X, X};
    vm1(15) = z[0] * vm1(13) + z[1] * vm1(14);
    for (int base : {0, 4, 8}) {  // c, d, e blocks
      const double x12 = cross(vm1(base + 1), vm1(base + 4));
      vm1(base + 2) = x12;
      vm1(base + 3) = x12;
      double sum = 0.0;
      for (int i = 1; i <= 2; ++i) {
        for (int j = 1; j <= 2; ++j) sum += z[i - 1] * z[j - 1] * vm1(base + i + 2 * (j - 1));
      }
      vm1(16 + base / 4) = sum;
    }
  }

  // 2. Starting volume.
  double v0;
  if (k == kPureCO2) {
    v0 = 2e-5;
  } else {
    v0 = (1.9901e-5 - 4.6125e-15 * P) + 5.5523e-25 * (P * P);
    if (k == kMixture) {
      v0 = v0 + 1.3539e-5 * X;
      if (T <= 1300.0) v0 = v0 * kLowTemperatureFactor;
    }
  }

  // 3. Bracket search: upward starts from v0, then downward starts from v0.
  // Every bracket of one start has the start as its lower end, where the
  // residual is the same for all widths: it is evaluated once per start.  A
  // bracket whose ends have the same sign (or an undefined product) is
  // passed over at once, as the root finder would report it; only a bracket
  // that holds a sign change is handed to the root finder, with its two end
  // values.  The upper end is always the last point evaluated before the
  // search, so vm1(19) ends as it would with every end evaluated afresh.
  ws.counters.vm += 1;
  const PressureResidual residual{P, kR * T, std::sqrt(T), vm1(15), vm1(16), vm1(17), vm1(18)};
  double& y_last = vm1(19);
  long long evaluations = 0;
  for (const double factor : {1.0 + kMove, 1.0 - kMove}) {
    double vs = (factor > 1.0) ? v0 : v0 * factor;
    for (int start = 1; start <= kStarts; ++start) {
      double w = kFirstWidth;
      double f_start = 0.0;
      for (int width = 1; width <= kWidths; ++width) {
        if (ws.volume_brackets_left <= 0) break;
        ws.volume_brackets_left -= 1;
        ws.counters.volume_brackets += 1;
        const double upper = vs * (1.0 + w);
        if (width == 1) {
          f_start = residual(vs, y_last);
          ++evaluations;
        }
        const double f_upper = residual(upper, y_last);
        ++evaluations;
        const double product = f_start * f_upper;
        if (product > 0.0 || std::isnan(product)) {
          w = 2.0 * w;
          continue;
        }
        int iflag = 0;
        double x = 0.0, fx = 0.0;
        nb02ad(iflag, vs, upper, kVolumeTolerance, x, fx, ws.nb02b);  // asks for the lower end
        fx = f_start;
        nb02ad(iflag, vs, upper, kVolumeTolerance, x, fx, ws.nb02b);  // asks for the upper end
        fx = f_upper;
        nb02ad(iflag, vs, upper, kVolumeTolerance, x, fx, ws.nb02b);
        while (iflag == 1) {
          fx = residual(x, y_last);
          ++evaluations;
          nb02ad(iflag, vs, upper, kVolumeTolerance, x, fx, ws.nb02b);
        }
        ws.counters.eos += evaluations;
        return x;
      }
      vs = vs * factor;
    }
  }
  ws.counters.eos += evaluations;

  // 4. No bracket in either pass (or the bracket budget of the call is spent).
  ws.xvm = 1;
  return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace kemtrav::model
