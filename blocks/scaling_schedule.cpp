#include "blocks/scaling_schedule.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>

#include "common/lapack.hpp"
#include "blocks/largest_component.hpp"

namespace u3 {

namespace {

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
  print.err() << ("WARNING: STATE ASSIGNMENT OF BLOCK N = " + std::to_string(N) + " L = " + std::to_string(l) +
                " GAVE UP SCALING AFTER " + std::to_string(trials) +
                " TRIALS; LABELS TAKEN BY THE LARGEST REMAINING COMPONENTS\n");
}

}  // namespace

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

  // Scaling up. The previous states are in the block basis: overlaps are
  // the same in any orthonormal basis, so neither case projects here. The
  // accepted states and a trial's take turns in ham and ham2, so that an
  // accepted trial is not copied; the last accepted comes to ham at the end.
  double s = 1.0 / (std::ldexp(1.0, c) * 1.5);
  f = std::ldexp(1.0, -c);
  OverlapSearch overlaps(dim, scratch.overlap, scratch.states.column(1));
  MatrixView accepted = ham, trial = scratch.ham2;
  for (;;) {
    if (trials >= kMaxScaleTrials) return give_up();
    s = 1.5 * s;
    f = f + s;
    if (f > 1.0) f = 1.0;
    print.trace(2, "SCALING MIXING UP BY ", f);
    ++trials;
    problem.solve(f, trial, eigval);
    overlaps.start(accepted, trial);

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
    std::swap(accepted, trial);
    std::copy_n(scratch.new_labels, dim, qlabel);
    if (f == 1.0) break;
  }
  if (accepted.data() != ham.data()) copy_corner(accepted, ham, dim);

  // The last accepted step was the full Hamiltonian: ham and eigval hold its
  // eigenpairs in the block basis, exactly what the bent case's closing
  // rebuild at f = 1 computes again. It is made only where it shows, in
  // the trace lines of print level 3.
  if (bent && print.shows(3)) problem.solve(1.0, ham, eigval);
  print.trace(1, trials, " ITERATIONS TO PROJECT");
  if (!bent) print.trace(3, "SUBROUTINE ASSIGN ENDS HERE");
  return trials;
}

}  // namespace u3
