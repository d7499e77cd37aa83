#include "kemtrav/solvers/lu.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace kemtrav::solvers {
namespace {

// A column-major work matrix with leading dimension np, filled row by row
// from `rows`; the unused part of the array holds NaN so that any access
// outside the n x n block shows up in the results.
struct Matrix {
  int n;
  int np;
  std::vector<double> a;

  Matrix(std::initializer_list<std::initializer_list<double>> rows, int ld)
      : n(static_cast<int>(rows.size())),
        np(ld),
        a(static_cast<size_t>(ld) * rows.size(), std::numeric_limits<double>::quiet_NaN()) {
    int i = 1;
    for (const auto& row : rows) {
      int j = 1;
      for (double v : row) (*this)(i, j++) = v;
      ++i;
    }
  }
  double& operator()(int i, int j) { return a[(i - 1) + (j - 1) * np]; }
};

struct Decomposed {
  LuOutcome outcome;
  std::vector<int> piv;
  double d;
  std::string messages;
};

Decomposed decompose(Matrix& m) {
  Decomposed r{{false}, std::vector<int>(m.n, -7), 0.0, {}};
  std::ostringstream out;
  r.outcome = ludcmp(m.a.data(), m.n, m.np, r.piv.data(), r.d, out);
  r.messages = out.str();
  return r;
}

TEST(LuDecomposition, IdentityNeedsNoInterchange) {
  Matrix m({{1, 0}, {0, 1}}, 2);
  const Decomposed r = decompose(m);
  ASSERT_TRUE(r.outcome.ok);
  EXPECT_EQ(r.d, 1.0);
  EXPECT_EQ(r.piv, (std::vector<int>{1, 2}));
  EXPECT_EQ(m.a, (std::vector<double>{1, 0, 0, 1}));
  std::array<double, 2> b = {3.5, -2.25};
  lubksb(m.a.data(), 2, 2, r.piv.data(), b.data());
  EXPECT_EQ(b, (std::array<double, 2>{3.5, -2.25}));
  EXPECT_EQ(r.messages, "");
}

TEST(LuDecomposition, PermutationMatrixInterchangesRows) {
  Matrix m({{0, 1}, {1, 0}}, 2);
  const Decomposed r = decompose(m);
  ASSERT_TRUE(r.outcome.ok);
  EXPECT_EQ(r.d, -1.0);
  EXPECT_EQ(r.piv, (std::vector<int>{2, 2}));
  std::array<double, 2> b = {3, 4};
  lubksb(m.a.data(), 2, 2, r.piv.data(), b.data());
  EXPECT_EQ(b, (std::array<double, 2>{4, 3}));
}

// Rows that tie at column 1 are interchanged; the second pivot is exactly
// zero after elimination and is replaced by 1e-20 without a message.
TEST(LuDecomposition, SingularMatrixWithoutZeroRowGetsTinyPivot) {
  Matrix m({{1, 1}, {1, 1}}, 2);
  const Decomposed r = decompose(m);
  EXPECT_TRUE(r.outcome.ok);
  EXPECT_EQ(r.d, -1.0);
  EXPECT_EQ(r.piv, (std::vector<int>{2, 2}));
  EXPECT_EQ(m(1, 1), 1.0);
  EXPECT_EQ(m(1, 2), 1.0);
  EXPECT_EQ(m(2, 1), 1.0);
  EXPECT_EQ(m(2, 2), 1e-20);
  EXPECT_EQ(r.messages, "");
  std::array<double, 2> b = {1, 2};
  lubksb(m.a.data(), 2, 2, r.piv.data(), b.data());
  EXPECT_TRUE(std::isfinite(b[0]));
  EXPECT_TRUE(std::isfinite(b[1]));
  EXPECT_GT(std::fabs(b[1]), 1e19);
}

// Rows 1 and 3 have the same scaled magnitude in column 1 (2/2 and 4/4),
// row 2 less (1/4): the later of the tied rows becomes the pivot.  All
// factors are exact binary fractions, so the decomposition is known exactly:
// permuted rows (3, 2, 1), L = [1; 1/4 1; 1/2 1/4 1],
// U = [4 0 1; 0 4 -1/4; 0 0 -7/16], and d * prod(U) = det A = 7.
class TiedPivot : public ::testing::Test {
 protected:
  void SetUp() override { r_ = decompose(m_); }
  Matrix m_{{{2, 1, 0}, {1, 4, 0}, {4, 0, 1}}, 3};
  Decomposed r_;
};

TEST_F(TiedPivot, LaterRowWinsAndFactorsAreExact) {
  ASSERT_TRUE(r_.outcome.ok);
  EXPECT_EQ(r_.piv, (std::vector<int>{3, 2, 3}));
  EXPECT_EQ(r_.d, -1.0);
  const double expected[3][3] = {{4, 0, 1}, {0.25, 4, -0.25}, {0.5, 0.25, -0.4375}};
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(m_(i, j), expected[i - 1][j - 1]) << "(" << i << ", " << j << ")";
  }
  EXPECT_EQ(r_.d * m_(1, 1) * m_(2, 2) * m_(3, 3), 7.0);
}

// b = A (1, 1, -4) = (3, 5, 0): after the interchange of rows 1 and 3 the
// leading entry of the right-hand side is zero, and the solution is still
// exact.
TEST_F(TiedPivot, LeadingZerosOfPermutedRightHandSide) {
  std::array<double, 3> b = {3, 5, 0};
  lubksb(m_.a.data(), 3, 3, r_.piv.data(), b.data());
  EXPECT_EQ(b, (std::array<double, 3>{1, 1, -4}));
  // Two leading zeros after the permutation: b = A (1, -1/4, -4).
  std::array<double, 3> c = {1.75, 0, 0};
  lubksb(m_.a.data(), 3, 3, r_.piv.data(), c.data());
  EXPECT_EQ(c, (std::array<double, 3>{1, -0.25, -4}));
}

TEST(LuDecomposition, ZeroRowIsReportedOnceAndLeavesMatrixAlone) {
  Matrix m({{1, 2, 3}, {0, 0, 0}, {0, 0, 0}}, 5);
  const std::vector<double> before = m.a;
  const Decomposed r = decompose(m);
  EXPECT_FALSE(r.outcome.ok);
  EXPECT_EQ(r.messages, " ERROR in newt - aamax.eq.0.\n");
  EXPECT_EQ(r.d, 1.0);
  EXPECT_EQ(r.piv, (std::vector<int>(3, -7)));  // not written
  ASSERT_EQ(m.a.size(), before.size());
  for (size_t k = 0; k < before.size(); ++k) {
    if (std::isnan(before[k])) {
      EXPECT_TRUE(std::isnan(m.a[k])) << k;
    } else {
      EXPECT_EQ(m.a[k], before[k]) << k;
    }
  }
}

// A 4 x 4 system in a 40-row work array, as the Newton solver holds its
// Jacobian; one decomposition serves two right-hand sides.
TEST(LuDecomposition, FourByFourInWideArraySolvesTwoRightHandSides) {
  const double A[4][4] = {{4, -2, 1, 3}, {3, 6, -4, 2}, {2, 1, 8, -5}, {1, 3, 2, 7}};
  Matrix m({{4, -2, 1, 3}, {3, 6, -4, 2}, {2, 1, 8, -5}, {1, 3, 2, 7}}, 40);
  const Decomposed r = decompose(m);
  ASSERT_TRUE(r.outcome.ok);
  EXPECT_EQ(r.messages, "");
  // Rows 5..40 of the work array are not touched.
  for (int j = 1; j <= 4; ++j) {
    for (int i = 5; i <= 40; ++i) ASSERT_TRUE(std::isnan(m(i, j))) << i << ", " << j;
  }
  const std::vector<double> factors = m.a;
  const std::vector<int> piv = r.piv;

  const std::array<std::array<double, 4>, 2> solutions = {{{1, -2, 3, 0.5}, {-1, 0.25, 2, -3}}};
  for (const auto& x : solutions) {
    std::array<double, 4> b{};
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) b[i] += A[i][j] * x[j];
    }
    lubksb(m.a.data(), 4, 40, r.piv.data(), b.data());
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(b[i], x[i], 1e-13) << i;
    // The decomposition is only read.
    for (size_t k = 0; k < factors.size(); ++k) {
      if (!std::isnan(factors[k])) {
        ASSERT_EQ(m.a[k], factors[k]) << k;
      }
    }
    EXPECT_EQ(r.piv, piv);
  }
}

}  // namespace
}  // namespace kemtrav::solvers
