// Dense LU decomposition with partial pivoting and implicit row scaling
// (Crout's method), and the matching forward and back substitution.
//
// Matrices are column-major with an explicit leading dimension `np`: element
// (i, j) (row i, column j, both counted from 1) is a[(i-1) + (j-1)*np].  Only
// the top-left n x n block is used.  Vectors are counted from 1 in the same
// way through the accessors below.
#pragma once

#include <ostream>

namespace kemtrav::solvers {

// Largest number of rows whose scale factors the decomposition can hold.
inline constexpr int kMaxLuRows = 500;

// Outcome of a decomposition: `ok` is false when a row of the matrix is all
// zeros; the matrix is then unchanged and no pivot record has been written.
struct LuOutcome {
  bool ok;
};

// Replaces the n x n block of `a` by the LU decomposition of a row-wise
// permutation of itself.  piv[j-1] is the row interchanged with row j at
// column step j; d is +1 or -1 for an even or odd number of interchanges.  A
// zero row writes " ERROR in newt - aamax.eq.0." to `messages` and returns at
// once; a zero pivot is replaced by 1e-20.
LuOutcome ludcmp(double* a, int n, int np, int* piv, double& d, std::ostream& messages);

// Solves A x = b with the decomposition left by ludcmp; b is overwritten by x.
void lubksb(const double* a, int n, int np, const int* piv, double* b);

}  // namespace kemtrav::solvers
