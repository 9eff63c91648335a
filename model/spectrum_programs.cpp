#include "model/spectrum_programs.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "algebra/block.hpp"
#include "common/cores.hpp"
#include "common/freeform.hpp"
#include "common/lapack.hpp"
#include "common/run.hpp"
#include "model/eigenpair_runs.hpp"
#include "model/hamu3trid.hpp"
#include "model/hbldu3mod.hpp"
#include "model/model_input.hpp"
#include "model/tridiagonal_solvers.hpp"

namespace u3::model {

std::vector<double> model_levels(const ModelInput& input) {
  int dim = block_dim(input.N, input.l);
  // e needs dim − 1 elements; dim keeps it non-empty when dim = 1.
  std::vector<double> E(dim), e(dim);
  model_tridiagonal(input.hampar, input.N, input.l, E.data(), e.data());
  check_elements_finite(input, E.data(), e.data(), dim);
  int info = 0;
  dsterf_(&dim, E.data(), e.data(), &info);  // E now holds E_1 <= … <= E_dim
  check_converged("dsterf", info);
  return E;
}

void u3levels(std::istream& in, std::ostream& out) {
  const ModelInput input = start_model_run(in, kN2maxDense);
  const int dim = block_dim(input.N, input.l);
  const std::vector<double> E = model_levels(input);

  const int option = input.option;
  if (option == 0) {
    write_free(out, E[0]);
    return;
  }
  const double E_ref = option > 1 ? E[0] : 0.0;
  for (double E_i : E) write_free(out, E_i - E_ref);
  if (option == 3) {
    write_free(out, "####################################");
    for (int i = 1; i < dim; ++i) write_free(out, i, E[i] - E[i - 1]);
  }
}

namespace {

// The labels " n_i l" that end the component lines of every state, formatted
// once for the block, not once per state. Each has a slot of kSlot
// characters and is copied whole, a copy of fixed length being cheaper than
// one of the label's own; the text after it is written over what it brought.
class StateLabels {
 public:
  static constexpr std::size_t kSlot = 16;  // " 6000 6000\n" and less

  StateLabels(int N, int l) : dim_(block_dim(N, l)), text_(static_cast<std::size_t>(dim_) * kSlot, '\0') {
    length_.resize(static_cast<std::size_t>(dim_));
    for (int i = 1; i <= dim_; ++i) {
      std::string label = " ";
      append_free(label, basis_n(N, l, i), l);
      std::copy(label.begin(), label.end(), text_.begin() + static_cast<std::ptrdiff_t>((i - 1) * kSlot));
      length_[static_cast<std::size_t>(i - 1)] = label.size();
    }
  }
  // The most characters a state's lines take, with the slack of a slot
  // copied whole at the end.
  std::size_t state_room() const {
    return (static_cast<std::size_t>(dim_) + 1) * (kRealTextMax + 1) + text_.size() + kSlot;
  }

  // The lines of `count` states at `at`: for each, its energy E[j] on a line
  // of its own and the lines "c_ij n_i l" of column j + 1 of Z, with the
  // sign of make_largest_component_positive. Returns the end of what was
  // written.
  char* put_states(char* at, const double* E, MatrixView Z, int count) const {
    for (int j = 0; j < count; ++j) {
      at = put_real(at, E[j]);
      *at++ = '\n';
      const double* c = Z.column(j + 1);
      const double sign = largest_component_sign(c, dim_);
      for (int i = 0; i < dim_; ++i) {
        at = put_real(at, sign * c[i] + 0.0);
        std::memcpy(at, text_.data() + static_cast<std::size_t>(i) * kSlot, kSlot);
        at += length_[static_cast<std::size_t>(i)];
      }
    }
    return at;
  }

 private:
  int dim_;
  std::string text_;
  std::vector<std::size_t> length_;
};

// A piece of the output, made in a buffer of fixed room.
struct Text {
  std::unique_ptr<char[]> data;
  std::size_t length = 0;
};

// write_in_order — the output in pieces 0 … pieces − 1, made side by side
// on `workers` threads by make(piece, worker, text) (worker 0 … workers − 1
// names the thread, for storage of its own) into the buffers, and written to
// out in piece order, each as soon as those before it are out, by whichever
// thread finished the piece that completes the row. Making and writing
// overlap; a piece waits for a free buffer of `room` characters (workers + 1
// of them: no worker waits for another's), so the text in memory stays
// bounded. The first failure, of a make or of a write, stops the rest and is
// rethrown here once every thread has ended.
void write_in_order(std::ostream& out, int pieces, int workers, std::size_t room,
                    const std::function<void(int piece, int worker, Text& text)>& make) {
  std::vector<Text> buffers(static_cast<std::size_t>(workers) + 1);
  std::vector<Text*> free_buffers, ready(static_cast<std::size_t>(pieces), nullptr);
  for (Text& buffer : buffers) free_buffers.push_back(&buffer);
  std::mutex mutex;
  std::condition_variable buffer_freed;
  int next_piece = 0, next_out = 0;
  bool writing = false;
  std::exception_ptr failure;

  run_parts(workers, [&](int worker) {
    std::unique_lock lock(mutex);
    for (;;) {
      buffer_freed.wait(lock, [&] { return failure || next_piece == pieces || !free_buffers.empty(); });
      if (failure || next_piece == pieces) return;
      const int piece = next_piece++;
      Text* text = free_buffers.back();
      free_buffers.pop_back();
      lock.unlock();
      try {
        if (!text->data) text->data = std::make_unique_for_overwrite<char[]>(room);
        make(piece, worker, *text);
      } catch (...) {
        lock.lock();
        if (!failure) failure = std::current_exception();
        buffer_freed.notify_all();
        return;
      }
      lock.lock();
      ready[static_cast<std::size_t>(piece)] = text;
      if (writing) continue;
      // This thread writes what is ready in order; pieces that become ready
      // meanwhile are seen by its next look, made under the same lock.
      writing = true;
      while (!failure && next_out < pieces && ready[static_cast<std::size_t>(next_out)]) {
        Text* done = ready[static_cast<std::size_t>(next_out)];
        lock.unlock();
        try {
          out.write(done->data.get(), static_cast<std::streamsize>(done->length));
        } catch (...) {
          lock.lock();
          if (!failure) failure = std::current_exception();
          break;
        }
        lock.lock();
        ready[static_cast<std::size_t>(next_out++)] = nullptr;
        free_buffers.push_back(done);
        buffer_freed.notify_all();
      }
      writing = false;
      buffer_freed.notify_all();
    }
  });
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

void model_states(const ModelInput& input, int threads, double* E, MatrixView Z) {
  const int N = input.N, l = input.l;
  const int dim = block_dim(N, l);
  std::vector<double> d(dim), e(dim);
  model_tridiagonal(input.hampar, N, l, d.data(), e.data());
  check_elements_finite(input, d.data(), e.data(), dim);
  // The routes of u3states, whose states are the same bits whatever the
  // number of threads: the runs side by side, each into its own columns,
  // or dstemr on the whole block.
  if (const std::optional<EigenpairRuns> runs = EigenpairRuns::plan(dim, d.data(), e.data(), threads)) {
    std::atomic<int> next_run = 0;
    std::mutex mutex;
    std::exception_ptr failure;
    run_parts(threads, [&](int) {
      for (int run; (run = next_run++) < runs->runs();) {
        try {
          runs->solve(run, E + runs->first(run), MatrixView(Z.column(runs->first(run) + 1), Z.ld()));
        } catch (...) {
          const std::lock_guard lock(mutex);
          if (!failure) failure = std::current_exception();
          return;
        }
      }
    });
    if (failure) std::rethrow_exception(failure);
  } else {
    tridiagonal_eigenpairs(dim, d.data(), e.data(), E, Z);
  }
  make_largest_component_positive(Z, dim, dim);
}

void u3states(std::istream& in, std::ostream& out) {
  const ModelInput input = start_model_run(in, kN2maxDense);
  const int N = input.N, l = input.l;
  const int dim = block_dim(N, l);
  std::vector<double> d(dim), e(dim);
  model_tridiagonal(input.hampar, N, l, d.data(), e.data());
  check_elements_finite(input, d.data(), e.data(), dim);
  write_free(out, dim);
  const StateLabels labels(N, l);
  const int workers = available_cores();
  const bool lowest_only = input.option == 0;

  // A large block is solved in runs of states, each written as soon as it
  // and those before it are done, and the eigenvectors of a run are kept
  // only until its text is made. Option 0 solves the first run alone: its
  // lines are still the first lines of any other option's, byte for byte,
  // since a run's result does not depend on the others.
  const std::size_t longest = static_cast<std::size_t>(EigenpairRuns::longest_possible_run(dim));
  const std::size_t room = longest * labels.state_room();
  if (const std::optional<EigenpairRuns> runs = EigenpairRuns::plan(dim, d.data(), e.data(), workers)) {
    // Each worker solves into storage of its own.
    std::vector<std::vector<double>> w_of(static_cast<std::size_t>(workers)), z_of(w_of.size());
    write_in_order(out, lowest_only ? 1 : runs->runs(), workers, room, [&](int run, int worker, Text& text) {
      std::vector<double>& w_run = w_of[static_cast<std::size_t>(worker)];
      std::vector<double>& z_run = z_of[static_cast<std::size_t>(worker)];
      if (z_run.empty()) {
        w_run.resize(longest);
        z_run.resize(longest * static_cast<std::size_t>(dim));
      }
      double* const w = w_run.data();
      const MatrixView Z(z_run.data(), dim);
      runs->solve(run, w, Z);
      const int states = lowest_only ? 1 : runs->count(run);
      text.length = static_cast<std::size_t>(labels.put_states(text.data.get(), w, Z, states) - text.data.get());
    });
    return;
  }

  // Otherwise dstemr solves the block whole, and the text is made in pieces
  // of a run's size side by side. The eigenvectors are then the program's
  // only large storage: dim² doubles. Option 0 solves for all of them too.
  std::vector<double> E(dim);
  auto z = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(dim) * dim);
  const MatrixView Z(z.get(), dim);
  tridiagonal_eigenpairs(dim, d.data(), e.data(), E.data(), Z);
  const int states = lowest_only ? 1 : dim;
  const int per_piece = static_cast<int>(longest);
  write_in_order(out, (states + per_piece - 1) / per_piece, workers, room, [&](int piece, int, Text& text) {
    const int first = piece * per_piece, count = std::min(states - first, per_piece);
    text.length = static_cast<std::size_t>(
        labels.put_states(text.data.get(), E.data() + first, MatrixView(Z.column(first + 1), Z.ld()), count) -
        text.data.get());
  });
}

TridiagonalLevels tridiagonal_model_levels(const ModelInput& input, int lowest) {
  int dim = block_dim(input.N, input.l);
  std::vector<double> hamd(dim), haml(dim);
  hamu3trid(input.hampar, input.N, input.l, hamd.data(), haml.data());
  if (lowest > dim) stop("ERROR :: IOPTS > DIM. SAYONARA BABY");
  check_elements_finite(input, hamd.data(), haml.data(), dim);
  TridiagonalLevels result;
  if (lowest <= 0) {
    tridiagonal_levels(dim, hamd.data(), haml.data());
    result.levels = std::move(hamd);
    return result;
  }

  // The lowest levels alone by bisection; twice the underflow threshold is
  // LAPACK's setting for the most accurate eigenvalues.
  const double abstol = 2.0 * dlamch_("S", 1);
  const int il = 1, iu = lowest;
  std::vector<double> eigen(dim, 0.0), work(5 * static_cast<std::size_t>(dim));
  std::vector<int> iwork(5 * static_cast<std::size_t>(dim)), ifail(dim);
  const double vl = 0.0, vu = 0.0;  // not referenced by range "I"
  double z = 0.0;                   // not referenced with jobz "N"
  const int ldz = 1;
  int m = 0, info = 0;
  dstevx_("N", "I", &dim, hamd.data(), haml.data(), &vl, &vu, &il, &iu, &abstol, &m, eigen.data(), &z, &ldz,
          work.data(), iwork.data(), ifail.data(), &info, 1, 1);
  if (info < 0) result.illegal_argument = -info;
  check_converged("dstevx", info);
  eigen.resize(static_cast<std::size_t>(iu));
  result.levels = std::move(eigen);
  return result;
}

void u3tridiag(std::istream& in, std::ostream& out) {
  const ModelInput input = start_model_run(in, kN2maxTridiagonal);
  const int option = input.option;
  // Every option names a count of levels here: 2 on a block of one state
  // is refused as 3 is, although both print the whole block.
  if (option > block_dim(input.N, input.l)) stop("ERROR :: IOPTS > DIM. SAYONARA BABY");
  const bool all = option == 1 || option == 2 || option < 0;
  const TridiagonalLevels result = tridiagonal_model_levels(input, all ? 0 : std::max(option, 1));
  if (result.illegal_argument > 0)
    write_free(out, "ERROR :: THE ", result.illegal_argument, "-TH ARGUMENT AN ILLEGAL VALUE");
  const double E_ref = option == 2 ? result.levels[0] : 0.0;
  for (double E_i : result.levels) write_free(out, E_i - E_ref);
}

int run_spectrum_program(std::string_view name, std::string_view writes, int argc, const char* const argv[],
                         void (*body)(std::istream&, std::ostream&)) {
  const std::string about = "Reads five values on standard input, one per line: N, l, the output option,\n"
                            "eps and xi; writes " + std::string(writes) + " on standard output.\n";
  return run_program({name, "< input", about}, argc, argv, [body] {
    use_one_blas_thread();
    body(std::cin, std::cout);
  });
}

}  // namespace u3::model
