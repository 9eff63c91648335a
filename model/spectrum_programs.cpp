#include "model/spectrum_programs.hpp"

#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "algebra/block.hpp"
#include "common/cores.hpp"
#include "common/freeform.hpp"
#include "common/lapack.hpp"
#include "common/run.hpp"
#include "model/hamu3trid.hpp"
#include "model/hbldu3mod.hpp"
#include "model/model_input.hpp"
#include "model/tridiagonal_solvers.hpp"

namespace u3::model {

void u3levels(std::istream& in, std::ostream& out) {
  const ModelInput input = start_model_run(in, kN2maxDense);
  int dim = block_dim(input.N, input.l);
  // e needs dim − 1 elements; dim keeps it non-empty when dim = 1.
  std::vector<double> E(dim), e(dim);
  model_tridiagonal(input.hampar, input.N, input.l, E.data(), e.data());
  check_elements_finite(input, E.data(), e.data(), dim);
  int info = 0;
  dsterf_(&dim, E.data(), e.data(), &info);  // E now holds E_1 <= … <= E_dim
  check_converged("dsterf", info);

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

// The lines of u3states after the first: for each of the states, its energy
// on a line of its own and the lines "c_ij n_i l", i = 1 … dim, with the
// sign of make_largest_component_positive (applied to Z here).
//
// At N = 6000 these are nine million lines, whose formatting costs half as
// much as the eigen-solve: the text is made in blocks of whole states of
// about a megabyte, one block per core side by side, each written into a
// character array sized for the longest text it can hold, and the blocks
// are written in state order, each round while the next is being made. The
// labels " n_i l" that end the component lines are formatted once, not
// once per state.
void write_state_lines(std::ostream& out, int N, int l, const double* E, MatrixView Z, int states) {
  const int dim = block_dim(N, l);
  std::string labels;
  std::vector<std::size_t> label_at(static_cast<std::size_t>(dim) + 1);
  for (int i = 1; i <= dim; ++i) {
    label_at[i - 1] = labels.size();
    labels += ' ';
    append_free(labels, basis_n(N, l, i), l);
  }
  label_at[dim] = labels.size();
  const std::size_t state_room = (static_cast<std::size_t>(dim) + 1) * (kRealTextMax + 1) + labels.size();
  constexpr std::size_t kBlock = 1 << 20;
  const int per_block = static_cast<int>(std::max<std::size_t>(1, kBlock / state_room));
  const int blocks = (states + per_block - 1) / per_block;
  const int parts = std::min(available_cores(), blocks);
  const int rounds = (blocks + parts - 1) / parts;

  // Two sets of blocks: one being written while the other is filled.
  struct Block {
    std::unique_ptr<char[]> text;
    std::size_t length = 0;
  };
  std::vector<Block> set[2];
  for (auto& blocks_of_set : set) {
    blocks_of_set.resize(static_cast<std::size_t>(parts));
    for (Block& block : blocks_of_set) block.text = std::make_unique_for_overwrite<char[]>(per_block * state_room);
  }
  // Block `part` of `round`, made into its place in the set of the round.
  const auto make = [&](int round, int part) {
    Block& block = set[round % 2][static_cast<std::size_t>(part)];
    const int first = std::min(states, (round * parts + part) * per_block);
    const int last = std::min(states, first + per_block);
    make_largest_component_positive(MatrixView(Z.column(first + 1), Z.ld()), dim, last - first);
    char* const begin = block.text.get();
    char* at = begin;
    for (int j = first; j < last; ++j) {
      at = put_real(at, E[j]);
      *at++ = '\n';
      const double* c = Z.column(j + 1);
      for (int i = 0; i < dim; ++i) {
        at = put_real(at, c[i]);
        at = std::copy(labels.data() + label_at[i], labels.data() + label_at[i + 1], at);
      }
    }
    block.length = static_cast<std::size_t>(at - begin);
  };
  const auto write = [&](int round) {
    for (const Block& block : set[round % 2])
      out.write(block.text.get(), static_cast<std::streamsize>(block.length));
  };

  run_parts(parts, [&](int part) { make(0, part); });
  for (int round = 0; round + 1 < rounds; ++round) {
    // The calling thread writes (a failed write throws, and only there may
    // it); the others make the next round meanwhile.
    std::exception_ptr failure;
    run_parts(parts + 1, [&](int part) {
      if (part > 0) {
        make(round + 1, part - 1);
        return;
      }
      try {
        write(round);
      } catch (...) {
        failure = std::current_exception();
      }
    });
    if (failure) std::rethrow_exception(failure);
  }
  write(rounds - 1);
}

}  // namespace

void u3states(std::istream& in, std::ostream& out) {
  const ModelInput input = start_model_run(in, kN2maxDense);
  const int N = input.N, l = input.l;
  const int dim = block_dim(N, l);
  std::vector<double> d(dim), e(dim), E(dim);
  model_tridiagonal(input.hampar, N, l, d.data(), e.data());
  check_elements_finite(input, d.data(), e.data(), dim);
  // The eigenvectors are the run's only large storage: dim² doubles (72 MB
  // at N = 6000). Option 0 solves for all of them too, so that its lines are
  // the first lines of any other option's, byte for byte.
  auto z = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(dim) * dim);
  const MatrixView Z(z.get(), dim);
  tridiagonal_eigenpairs(dim, d.data(), e.data(), E.data(), Z);
  const int states = input.option == 0 ? 1 : dim;
  write_free(out, dim);
  write_state_lines(out, N, l, E.data(), Z, states);
}

void u3tridiag(std::istream& in, std::ostream& out) {
  const ModelInput input = start_model_run(in, kN2maxTridiagonal);
  int dim = block_dim(input.N, input.l);
  std::vector<double> hamd(dim), haml(dim);
  hamu3trid(input.hampar, input.N, input.l, hamd.data(), haml.data());
  const int option = input.option;
  if (option > dim) stop("ERROR :: IOPTS > DIM. SAYONARA BABY");
  check_elements_finite(input, hamd.data(), haml.data(), dim);

  if (option == 1 || option == 2 || option < 0) {
    tridiagonal_levels(dim, hamd.data(), haml.data());
    const double E_ref = option == 2 ? hamd[0] : 0.0;
    for (double E_i : hamd) write_free(out, E_i - E_ref);
    return;
  }

  // The lowest levels alone by bisection; twice the underflow threshold is
  // LAPACK's setting for the most accurate eigenvalues.
  const double abstol = 2.0 * dlamch_("S", 1);
  const int il = 1, iu = option == 0 ? 1 : option;
  std::vector<double> eigen(dim, 0.0), work(5 * static_cast<std::size_t>(dim));
  std::vector<int> iwork(5 * static_cast<std::size_t>(dim)), ifail(dim);
  const double vl = 0.0, vu = 0.0;  // not referenced by range "I"
  double z = 0.0;                   // not referenced with jobz "N"
  const int ldz = 1;
  int m = 0, info = 0;
  dstevx_("N", "I", &dim, hamd.data(), haml.data(), &vl, &vu, &il, &iu, &abstol, &m, eigen.data(), &z, &ldz,
          work.data(), iwork.data(), ifail.data(), &info, 1, 1);
  if (info < 0) write_free(out, "ERROR :: THE ", -info, "-TH ARGUMENT AN ILLEGAL VALUE");
  check_converged("dstevx", info);

  for (int i = 0; i < iu; ++i) write_free(out, eigen[i]);
}

int run_spectrum_program(std::string_view name, std::string_view writes, int argc, const char* const argv[],
                         void (*body)(std::istream&, std::ostream&)) {
  const std::string about = "Reads five values on standard input, one per line: N, l, the output option,\n"
                            "eps and xi; writes " + std::string(writes) + " on standard output.\n";
  return run_program({name, "< input", about}, argc, argv, [body] { body(std::cin, std::cout); });
}

}  // namespace u3::model
