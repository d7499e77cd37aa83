// Dense LU decomposition with partial pivoting and implicit row scaling
// (Crout's method), and the matching forward and back substitution.
//
// Matrices are column-major with an explicit leading dimension `np`: element
// (i, j) (row i, column j, both counted from 1) is a[(i-1) + (j-1)*np].  Only
// the top-left n x n block is used.  Vectors are counted from 1 in the same
// way through the accessors below.  Defined here, inline: the Newton solver
// decomposes its 2 x 2 Jacobian at every iteration, and the size is then
// folded in.
#pragma once

#include <array>
#include <cmath>
#include <ostream>

namespace kemtrav::solvers {

// Largest number of rows whose scale factors the decomposition can hold.
inline constexpr int kMaxLuRows = 500;

// Outcome of a decomposition: `ok` is false when a row of the matrix is all
// zeros; the matrix is then unchanged and no pivot record has been written.
struct LuOutcome {
  bool ok;
};

namespace lu_detail {

// 1-based column-major element access.
inline double& at(double* a, int np, int i, int j) { return a[(i - 1) + (j - 1) * np]; }
inline double at(const double* a, int np, int i, int j) { return a[(i - 1) + (j - 1) * np]; }

}  // namespace lu_detail

// Replaces the n x n block of `a` by the LU decomposition of a row-wise
// permutation of itself.  piv[j-1] is the row interchanged with row j at
// column step j; d is +1 or -1 for an even or odd number of interchanges.  A
// zero row writes " ERROR in newt - aamax.eq.0." to `messages` and returns at
// once; a zero pivot is replaced by 1e-20.
inline LuOutcome ludcmp(double* a, int n, int np, int* piv, double& d, std::ostream& messages) {
  using lu_detail::at;
  constexpr double kTiny = 1e-20;
  std::array<double, kMaxLuRows> factor;  // factor(i) = 1 / largest magnitude of row i

  d = 1.0;
  for (int i = 1; i <= n; ++i) {
    double aamax = 0.0;
    for (int j = 1; j <= n; ++j) {
      const double v = std::fabs(at(a, np, i, j));
      if (v > aamax) aamax = v;
    }
    if (aamax == 0.0) {
      messages << " ERROR in newt - aamax.eq.0.\n";
      return {false};
    }
    factor[i - 1] = 1.0 / aamax;
  }

  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) {
      double s = at(a, np, i, j);
      for (int k = 1; k < i; ++k) s -= at(a, np, i, k) * at(a, np, k, j);
      at(a, np, i, j) = s;
    }
    double big = 0.0;
    int imax = j;
    for (int i = j; i <= n; ++i) {
      double s = at(a, np, i, j);
      for (int k = 1; k < j; ++k) s -= at(a, np, i, k) * at(a, np, k, j);
      at(a, np, i, j) = s;
      const double merit = factor[i - 1] * std::fabs(s);
      if (merit >= big) {  // ties go to the later row
        big = merit;
        imax = i;
      }
    }
    if (imax != j) {
      for (int k = 1; k <= n; ++k) {
        const double v = at(a, np, imax, k);
        at(a, np, imax, k) = at(a, np, j, k);
        at(a, np, j, k) = v;
      }
      d = -d;
      factor[imax - 1] = factor[j - 1];
    }
    piv[j - 1] = imax;
    if (at(a, np, j, j) == 0.0) at(a, np, j, j) = kTiny;
    if (j != n) {
      const double r = 1.0 / at(a, np, j, j);
      for (int i = j + 1; i <= n; ++i) at(a, np, i, j) *= r;
    }
  }
  return {true};
}

// Solves A x = b with the decomposition left by ludcmp; b is overwritten by x.
inline void lubksb(const double* a, int n, int np, const int* piv, double* b) {
  using lu_detail::at;
  // Forward substitution, undoing the row interchanges; leading zeros of the
  // permuted right-hand side are skipped.
  int m = 0;
  for (int i = 1; i <= n; ++i) {
    const int l = piv[i - 1];
    double s = b[l - 1];
    b[l - 1] = b[i - 1];
    if (m != 0) {
      for (int j = m; j < i; ++j) s -= at(a, np, i, j) * b[j - 1];
    } else if (s != 0.0) {
      m = i;
    }
    b[i - 1] = s;
  }
  // Back substitution.
  for (int i = n; i >= 1; --i) {
    double s = b[i - 1];
    for (int j = i + 1; j <= n; ++j) s -= at(a, np, i, j) * b[j - 1];
    b[i - 1] = s / at(a, np, i, i);
  }
}

}  // namespace kemtrav::solvers
