#include "fit/state_assignment.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numeric>
#include <string>

#include "algebra/hamiltonian.hpp"
#include "algebra/so3casbuild.hpp"
#include "common/lapack.hpp"

namespace u3 {

namespace {

// Label of reference state j (1-based) of the case.
int reference_label(bool bent, int N, int l, int j) { return bent ? j - 1 : basis_n(N, l, j); }

// Position (0-based) of a label of the label set among the reference states.
int label_slot(bool bent, int N, int l, int label) { return bent ? label : (basis_n(N, l, 1) - label) / 2; }

// The labels line of the traces: all dim labels on one free-form line.
void trace_labels(Printout print, int level, const int* labels, int dim) {
  if (!print.shows(level)) return;
  std::string line;
  for (int i = 0; i < dim; ++i) {
    if (i > 0) line += ' ';
    detail::put_item(line, labels[i]);
  }
  line += '\n';
  print.out() << line;
}

void copy_corner(MatrixView from, MatrixView to, int dim) {
  const int ldf = from.ld(), ldt = to.ld();
  dlacpy_("F", &dim, &dim, from.data(), &ldf, to.data(), &ldt, 1);
}

// C := Aᵀ·B over dim × dim corners.
void transpose_product(MatrixView A, MatrixView B, MatrixView C, int dim) {
  const double one = 1.0, zero = 0.0;
  const int lda = A.ld(), ldb = B.ld(), ldc = C.ld();
  dgemm_("T", "N", &dim, &dim, &dim, &one, A.data(), &lda, B.data(), &ldb, &zero, C.data(), &ldc, 1, 1);
}

// The fit's Hamiltonian as a family of scaled problems: every member is
// built afresh from the block's coefficients.
class HamiltonianFamily : public ScaledProblem {
 public:
  HamiltonianFamily(bool bent, const Hampar& hampar, int N, int l, MatrixView w2mat, MatrixView w4mat,
                    MatrixView w2w2barmat, MatrixView tbrack, BlockEigensolver& solver, Printout print)
      : hampar_(hampar), bent_(bent), N_(N), l_(l), dim_(block_dim(N, l)), w2mat_(w2mat), w4mat_(w4mat),
        w2w2barmat_(w2w2barmat), tbrack_(tbrack), solver_(solver), print_(print) {}

  void solve(double f, MatrixView H, double* eigval) override {
    const int width = sclham(f, bent_, hampar_, N_, l_, H, w2mat_, w4mat_, w2w2barmat_, print_);
    std::fill_n(eigval, dim_, 0.0);
    solver_.solve(H, dim_, width, eigval);
  }
  void project(MatrixView H, MatrixView out) override { transpose_product(tbrack_, H, out, dim_); }
  double component(MatrixView H, int j, int i) override {
    const int one = 1;
    return ddot_(&dim_, tbrack_.column(j), &one, H.column(i), &one);
  }

 private:
  const Hampar& hampar_;
  bool bent_;
  int N_, l_, dim_;
  MatrixView w2mat_, w4mat_, w2w2barmat_, tbrack_;
  BlockEigensolver& solver_;
  Printout print_;
};

// The first reading of Algorithm M from a guess (see assign_states): true
// when every guessed component holds more than half of its eigenstate, with
// labels and fail as Algorithm M gives them; false, having printed nothing,
// when the reading must project.
bool read_from_guess(bool bent, int N, int l, int dim, ScaledProblem& problem, MatrixView H, const int* guess,
                     int* labels, bool& fail, unsigned char* taken, Printout print) {
  std::fill_n(taken, dim, 0);
  bool repeated = false;
  for (int i = 1; i <= dim; ++i) {
    const int slot = label_slot(bent, N, l, guess[i - 1]);
    if (slot < 0 || slot >= dim) return false;
    const double c = problem.component(H, slot + 1, i);
    if (!(c * c > 0.5)) return false;
    labels[i - 1] = guess[i - 1];
    if (taken[slot]) repeated = true;
    taken[slot] = 1;
  }
  print.trace(3, "SUBROUTINE MAXC");
  fail = repeated;
  return true;
}

// The largest squared overlap of a current state with the previous states,
// and the previous state it is with. The squares of the overlaps of a unit
// vector with an orthonormal set sum to at most 1, so an overlap whose
// square exceeds 0.5 is the largest: previous state i is tried first (no
// crossing since the last step), and only when it falls short are all
// overlaps of state i formed; after dim/8 such states, all overlaps of the
// step at once.
class OverlapSearch {
 public:
  OverlapSearch(int dim, MatrixView full, double* column) : dim_(dim), full_(full), column_(column) {}

  void start(MatrixView previous, MatrixView current) {
    previous_ = previous;
    current_ = current;
    misses_ = 0;
    have_full_ = false;
  }

  struct Best {
    double square;
    int j;  // 0 when no overlap is positive
  };
  Best best(int i) {
    const int one = 1;
    const double o = ddot_(&dim_, previous_.column(i), &one, current_.column(i), &one);
    if (o * o > 0.5) return {o * o, i};
    const double* overlaps;
    if (have_full_ || ++misses_ > dim_ / 8) {
      if (!have_full_) transpose_product(previous_, current_, full_, dim_);
      have_full_ = true;
      overlaps = full_.column(i);
    } else {
      const double alpha = 1.0, beta = 0.0;
      const int ld = previous_.ld();
      dgemv_("T", &dim_, &dim_, &alpha, previous_.data(), &ld, current_.column(i), &one, &beta, column_, &one, 1);
      overlaps = column_;
    }
    Best b{0.0, 0};
    for (int j = 1; j <= dim_; ++j) {
      const double square = overlaps[j - 1] * overlaps[j - 1];
      if (square > b.square) b = {square, j};
    }
    return b;
  }

 private:
  int dim_;
  MatrixView full_;
  double* column_;
  MatrixView previous_{nullptr, 1}, current_{nullptr, 1};
  int misses_ = 0;
  bool have_full_ = false;
};

// Why the scaling loops stopped short of a labelling.
void warn_unconverged(Printout print, int N, int l, int trials) {
  print.out().flush();
  std::cerr << "WARNING: STATE ASSIGNMENT OF BLOCK N = " << N << " L = " << l << " GAVE UP SCALING AFTER "
            << trials << " TRIALS; LABELS TAKEN BY THE LARGEST REMAINING COMPONENTS\n";
}

}  // namespace

void maxcu3(bool bent, int N, int l, MatrixView M, int dim, int* labels, bool& fail, Printout print) {
  print.trace(3, "SUBROUTINE MAXC");
  fail = false;
  for (int i = 1; i <= dim; ++i) {
    labels[i - 1] = -1;
    double best = 0.0;
    int jmax = 0;
    for (int j = 1; j <= dim; ++j) {
      const double square = M(j, i) * M(j, i);
      if (square > best) {
        best = square;
        jmax = j;
      }
    }
    // A column without a positive square (NaN components) has no label and
    // fails through its best of 0.
    const int candidate = jmax > 0 ? reference_label(bent, N, l, jmax) : -1;
    if (jmax > 0 && std::find(labels, labels + (i - 1), candidate) != labels + (i - 1)) fail = true;
    if (best < 0.5) fail = true;
    labels[i - 1] = candidate;
  }
}

int sclham(double f, bool bent, const Hampar& hampar, int N, int l, MatrixView H, MatrixView w2mat,
           MatrixView w4mat, MatrixView w2w2barmat, Printout print) {
  print.trace(3, "SUBROUTINE SCALE MIXING STARTS HERE");
  // Slots (1-based) of the coefficients whose operators are not diagonal in
  // the case's reference basis.
  static constexpr int bent_mixing[] = {1, 2, 5, 6, 7, 8, 9, 12, 14};
  static constexpr int linear_mixing[] = {4, 7, 11, 12, 13, 14};
  Hampar scaled = hampar;
  if (bent) {
    for (int slot : bent_mixing) scaled[slot - 1] *= f;
  } else {
    for (int slot : linear_mixing) scaled[slot - 1] *= f;
  }
  return hbldu3gen(scaled, N, l, H, w2mat, w4mat, w2w2barmat, print);
}

void label_by_largest_remaining(bool bent, int N, int l, MatrixView M, int dim, int* labels) {
  const std::size_t n = static_cast<std::size_t>(dim);
  auto key = [&](std::size_t p) {
    const double c = M(static_cast<int>(p % n) + 1, static_cast<int>(p / n) + 1);
    const double square = c * c;
    return std::isnan(square) ? -1.0 : square;
  };
  // Only reached when scaling gave up, so the one allocation of the
  // assignment lives here rather than in the work sized for every block.
  std::vector<std::size_t> order(n * n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) > key(b); });
  std::vector<unsigned char> state_done(n, 0), reference_done(n, 0);
  std::size_t left = n;
  for (std::size_t p : order) {
    const std::size_t j = p % n, i = p / n;
    if (state_done[i] || reference_done[j]) continue;
    state_done[i] = reference_done[j] = 1;
    labels[i] = reference_label(bent, N, l, static_cast<int>(j) + 1);
    if (--left == 0) break;
  }
}

int assign_states(bool bent, int N, int l, int dim, ScaledProblem& problem, MatrixView ham, double* eigval,
                  int* qlabel, const AssignmentScratch& scratch, Printout print, const int* guess) {
  int trials = 0;
  bool fail = false;

  // The eigenstates in `states` on the reference basis: the bent case
  // projects, the linear case reads the block basis itself.
  auto reference = [&](MatrixView H) {
    if (!bent) return H;
    problem.project(H, scratch.states);
    return scratch.states;
  };
  auto give_up = [&]() {
    warn_unconverged(print, N, l, trials);
    problem.solve(1.0, ham, eigval);
    label_by_largest_remaining(bent, N, l, reference(ham), dim, qlabel);
    print.trace(1, trials, " ITERATIONS TO PROJECT");
    return trials;
  };

  // First reading.
  if (!(bent && guess && read_from_guess(bent, N, l, dim, problem, ham, guess, qlabel, fail, scratch.taken, print)))
    maxcu3(bent, N, l, reference(ham), dim, qlabel, fail, print);
  print.trace(bent ? 3 : 4, "MAXC", fail);
  trace_labels(print, bent ? 3 : 4, qlabel, dim);
  if (!fail) {
    print.trace(1, trials, " ITERATIONS TO PROJECT");
    return trials;
  }

  // Scaling down, until the labels can be read off.
  double f = 1.0;
  int c = 0;
  while (fail) {
    if (f / 2 < kSmallestScaleFactor || trials >= kMaxScaleTrials) return give_up();
    f /= 2;
    ++c;
    print.trace(2, "SCALING DOWN MIXING BY ", f);
    ++trials;
    problem.solve(f, ham, eigval);
    maxcu3(bent, N, l, reference(ham), dim, qlabel, fail, print);
    if (bent) {
      print.trace(4, "maxc", fail);
      trace_labels(print, 4, qlabel, dim);
    }
  }

  // Scaling up. The previous states are in ham in the block basis: overlaps
  // are the same in any orthonormal basis, so neither case projects here.
  double s = 1.0 / (std::ldexp(1.0, c) * 1.5);
  f = std::ldexp(1.0, -c);
  OverlapSearch overlaps(dim, scratch.overlap, scratch.states.column(1));
  for (;;) {
    if (trials >= kMaxScaleTrials) return give_up();
    s = 1.5 * s;
    f = f + s;
    if (f > 1.0) f = 1.0;
    print.trace(2, "SCALING MIXING UP BY ", f);
    ++trials;
    problem.solve(f, scratch.ham2, eigval);
    overlaps.start(ham, scratch.ham2);

    std::fill_n(scratch.taken, dim, 0);
    bool rejected = false;
    for (int i = 1; i <= dim; ++i) {
      const auto [best, j] = overlaps.best(i);
      // No positive overlap at all (NaN states) can carry no label.
      if (j == 0) {
        rejected = true;
        break;
      }
      const int candidate = qlabel[j - 1];
      const int slot = label_slot(bent, N, l, candidate);
      // The bent case never rejects a step for the overlap of its lowest state.
      if (scratch.taken[slot] || (best < 0.5 && (!bent || i >= 2))) {
        rejected = true;
        break;
      }
      scratch.taken[slot] = 1;
      scratch.new_labels[i - 1] = candidate;
    }
    if (rejected) {
      // Retry with half the rejected increment, counted from f − s.
      f = f - s;
      s = s / 3;
      if (1.5 * s < kSmallestScaleStep) return give_up();
      continue;
    }
    copy_corner(scratch.ham2, ham, dim);
    std::copy_n(scratch.new_labels, dim, qlabel);
    if (f == 1.0) break;
  }

  // The last accepted step was the full Hamiltonian: ham and eigval hold its
  // eigenpairs in the block basis, exactly what the bent case's closing
  // rebuild at f = 1 computes again. It is made only where it shows, in
  // the trace lines of print level 3.
  if (bent && print.shows(3)) problem.solve(1.0, ham, eigval);
  print.trace(1, trials, " ITERATIONS TO PROJECT");
  if (!bent) print.trace(3, "SUBROUTINE ASSIGN ENDS HERE");
  return trials;
}

MatrixView W2Eigenbases::get(int N, int l, BlockEigensolver& solver, double* eigval_scratch, Printout print) {
  if (N != N_) {
    kept_.clear();
    used_ = 0;
    spare_l_ = -1;
    N_ = N;
  }
  const int dim = block_dim(N, l);
  const std::size_t bytes = static_cast<std::size_t>(dim) * dim * sizeof(double);
  if (static_cast<std::size_t>(l) < kept_.size() && !kept_[l].empty()) return MatrixView(kept_[l].data(), dim);
  if (spare_l_ == l) return MatrixView(spare_.data(), dim);

  std::vector<double>* target;
  if (used_ + bytes <= budget_) {
    if (kept_.size() <= static_cast<std::size_t>(l)) kept_.resize(static_cast<std::size_t>(l) + 1);
    target = &kept_[l];
    used_ += bytes;
  } else {
    target = &spare_;
    spare_l_ = l;
  }
  target->resize(static_cast<std::size_t>(dim) * dim);
  const MatrixView T(target->data(), dim);
  // Eigenvectors of −W² in ascending order are those of W² in descending
  // order: column k is the reference state of label v = k − 1.
  so3casbuild(T, N, l, print);
  for (int j = 1; j <= dim; ++j)
    for (int i = 1; i <= dim; ++i) T(i, j) = -T(i, j);
  // −W² is tridiagonal.
  solver.solve(T, dim, 1, eigval_scratch);
  return T;
}

void AssignmentWork::reserve(int max_dim) {
  if (max_dim == capacity) return;
  const std::size_t n = static_cast<std::size_t>(max_dim);
  capacity = 0;
  // Released before the new sizes are taken.
  ham2_storage = {};
  states_storage = {};
  overlap_storage = {};
  ham2_storage.assign(n * n, 0.0);
  states_storage.assign(n * n, 0.0);
  overlap_storage.assign(n * n, 0.0);
  new_labels.assign(n, 0);
  taken.assign(n, 0);
  solver.reserve(max_dim);
  capacity = max_dim;
}

void assgnu3(bool bent, const Hampar& hampar, int N, int l, MatrixView w2mat, MatrixView w4mat,
             MatrixView w2w2barmat, MatrixView ham, double* eigval, int* qlabel, AssignmentWork& work, Printout print) {
  print.trace(3, "SUBROUTINE ASSIGN STARTS HERE");
  const int dim = block_dim(N, l);
  const MatrixView ham2(work.ham2_storage.data(), work.capacity);
  const MatrixView tbrack =
      bent ? work.w2_eigenbases.get(N, l, work.solver, ham2.data(), print) : MatrixView(nullptr, 1);
  HamiltonianFamily family(bent, hampar, N, l, w2mat, w4mat, w2w2barmat, tbrack, work.solver, print);
  const AssignmentScratch scratch{ham2, MatrixView(work.states_storage.data(), work.capacity),
                                  MatrixView(work.overlap_storage.data(), work.capacity), work.new_labels.data(),
                                  work.taken.data()};
  assign_states(bent, N, l, dim, family, ham, eigval, qlabel, scratch, print, work.previous_labels(N, l, dim));
  work.keep_labels(N, l, qlabel, dim);
}

const int* AssignmentWork::previous_labels(int N, int l, int dim) const {
  if (N != labels_N_ || static_cast<std::size_t>(l) >= labels_.size()) return nullptr;
  const std::vector<int>& kept = labels_[l];
  return static_cast<int>(kept.size()) == dim ? kept.data() : nullptr;
}

void AssignmentWork::keep_labels(int N, int l, const int* qlabel, int dim) {
  if (N != labels_N_) {
    labels_.clear();
    labels_N_ = N;
  }
  if (labels_.size() <= static_cast<std::size_t>(l)) labels_.resize(static_cast<std::size_t>(l) + 1);
  labels_[l].assign(qlabel, qlabel + dim);
}

}  // namespace u3
