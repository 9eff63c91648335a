#include "model/spectrum_programs.hpp"

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "algebra/block.hpp"
#include "common/freeform.hpp"
#include "common/lapack.hpp"
#include "common/run.hpp"
#include "model/hamu3trid.hpp"
#include "model/hbldu3mod.hpp"
#include "model/model_input.hpp"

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

void u3states(std::istream& in, std::ostream& out) {
  const ModelInput input = start_model_run(in, kN2maxDense);
  const int N = input.N, l = input.l;
  int dim = block_dim(N, l);
  std::vector<double> E(dim), e(dim), work(std::max(1, 2 * dim - 2));
  model_tridiagonal(input.hampar, N, l, E.data(), e.data());
  check_elements_finite(input, E.data(), e.data(), dim);
  // dsteqr sets z to the identity itself (compz "I"): no need to clear it.
  auto z = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(dim) * dim);
  MatrixView Z(z.get(), dim);
  int info = 0;
  dsteqr_("I", &dim, E.data(), e.data(), z.get(), &dim, work.data(), &info, 1);

  // 1 + dim·(dim + 1) lines for all states: a million at N = 2000, nine
  // million at N = 6000. They are gathered in blocks of about a megabyte so
  // that the output stays a small part of the run, and the labels "n_i l"
  // that end the component lines are written once, not once per state: the
  // line c_ij, n_i, l is then the component, a blank and its label.
  std::vector<std::string> labels(dim);
  for (int i = 1; i <= dim; ++i) append_free(labels[i - 1], basis_n(N, l, i), l);
  constexpr std::size_t kBlock = 1 << 20;
  std::string text;
  text.reserve(kBlock + 256);
  append_free(text, dim);
  const int states = input.option == 0 ? 1 : dim;
  for (int j = 1; j <= states; ++j) {
    append_free(text, E[j - 1]);
    for (int i = 1; i <= dim; ++i) {
      append_real(text, Z(i, j));
      text += ' ';
      text += labels[i - 1];
      if (text.size() >= kBlock) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        text.clear();
      }
    }
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void u3tridiag(std::istream& in, std::ostream& out) {
  const ModelInput input = start_model_run(in, kN2maxTridiagonal);
  int dim = block_dim(input.N, input.l);
  std::vector<double> hamd(dim), haml(dim), eigen(dim, 0.0);
  hamu3trid(input.hampar, input.N, input.l, hamd.data(), haml.data());
  const int option = input.option;
  if (option > dim) stop("ERROR :: IOPTS > DIM. SAYONARA BABY");
  check_elements_finite(input, hamd.data(), haml.data(), dim);

  // Twice the underflow threshold: LAPACK's setting for the most accurate
  // eigenvalues.
  const double abstol = 2.0 * dlamch_("S", 1);
  const char* range = "A";
  int il = 1, iu = 1;
  if (option == 0) {
    range = "I";
  } else if (option >= 3) {
    range = "I";
    iu = option;
  }
  std::vector<double> work(5 * static_cast<std::size_t>(dim));
  std::vector<int> iwork(5 * static_cast<std::size_t>(dim)), ifail(dim);
  const double vl = 0.0, vu = 0.0;  // not referenced by ranges "A" and "I"
  double z = 0.0;                   // not referenced with jobz "N"
  const int ldz = 1;
  int m = 0, info = 0;
  dstevx_("N", range, &dim, hamd.data(), haml.data(), &vl, &vu, &il, &iu, &abstol, &m, eigen.data(), &z, &ldz,
          work.data(), iwork.data(), ifail.data(), &info, 1, 1);
  if (info < 0) write_free(out, "ERROR :: THE ", -info, "-TH ARGUMENT AN ILLEGAL VALUE");

  const double E_ref = option == 2 ? eigen[0] : 0.0;
  const int lines = option == 0 ? 1 : option >= 3 ? option : dim;
  for (int i = 0; i < lines; ++i) write_free(out, eigen[i] - E_ref);
}

int run_spectrum_program(std::string_view name, void (*body)(std::istream&, std::ostream&)) {
  std::ios::sync_with_stdio(false);
  return run_program(name, [body] { body(std::cin, std::cout); });
}

}  // namespace u3::model
