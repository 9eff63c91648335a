// A small dense symmetric matrix (the error matrix of the variable
// parameters) with the two operations the algorithms need from LAPACK.
#pragma once

#include <cstddef>
#include <vector>

namespace minuit {

class SymMatrix {
 public:
  SymMatrix() = default;
  explicit SymMatrix(std::size_t n) : n_(n), a_(n * n, 0.0) {}

  std::size_t size() const { return n_; }
  double operator()(std::size_t i, std::size_t j) const { return a_[i * n_ + j]; }
  // Sets element (i, j) and its mirror (j, i).
  void set(std::size_t i, std::size_t j, double v) {
    a_[i * n_ + j] = v;
    a_[j * n_ + i] = v;
  }
  void add(std::size_t i, std::size_t j, double v) { set(i, j, (*this)(i, j) + v); }

  static SymMatrix diagonal(const std::vector<double>& d);

  // The matrix without row and column k.
  SymMatrix without(std::size_t k) const;
  // The matrix of the other variables when variable k is held fixed:
  // m_ij - m_ik m_jk / m_kk (plain removal when m_kk is not positive).
  SymMatrix conditioned_without(std::size_t k) const;

 private:
  std::size_t n_ = 0;
  std::vector<double> a_;
};

// Inverse of m, computed on the matrix scaled to unit diagonal and scaled
// back. Fails (returns false, result untouched) when a diagonal element is
// not positive or the scaled matrix is singular.
bool invert(const SymMatrix& m, SymMatrix& result);

// Eigenvalues of m in ascending order (LAPACK dsyev); empty if it fails.
std::vector<double> eigenvalues(const SymMatrix& m);

}  // namespace minuit
