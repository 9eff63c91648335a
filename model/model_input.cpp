/*
 * Reads the five model inputs from a stream, keeping the line of each for messages, then admits
 * the block and derives the coefficients. Both start_model_run overloads go through admit_block
 * and then make_hampar, so read and caller-given values meet the same checks in the same order.
 * hampar is set only after admission, which keeps make_hampar from dividing by zero at N = 1.
 * check_elements_finite comes later, once a builder has filled the diagonal and off-diagonal.
 */
#include "model/model_input.hpp"

#include <algorithm>
#include <cmath>

#include "common/freeform.hpp"
#include "common/run.hpp"
#include "model/hampar.hpp"

namespace u3::model {

namespace {

// Values given by a caller rather than read have no line (0).
std::string where(const ModelInput& input, int line) {
  return input.source + (line > 0 ? ", line " + std::to_string(line) : std::string()) + ": ";
}

}  // namespace

ModelInput read_model_input(std::istream& in, const std::string& source) {
  ModelInput input;
  input.source = source;
  FreeFormReader reader(in, source);
  reader.read({{"N (total number of quanta)", input.N}});
  // line_number() taken right after each read gives the line the value came from; the option's
  // line is not kept, since no message names it.
  input.line_N = reader.line_number();
  reader.read({{"l (vibrational angular momentum)", input.l}});
  input.line_l = reader.line_number();
  reader.read({{"the output option", input.option}});
  reader.read({{"eps (energy scale)", input.eps}});
  input.line_eps = reader.line_number();
  reader.read({{"xi (mixing parameter)", input.xi}});
  input.line_xi = reader.line_number();
  return input;
}

void admit_block(const ModelInput& input, int n2max) {
  const int N = input.N, l = input.l;
  if (l > N) stop("LMX > N2, SAYONARA ");
  if (N > n2max) stop("N2 > N2MAX, SAYONARA ");
  if (l < 0)
    throw InputError(where(input, input.line_l) + "N = " + std::to_string(N) + ", l = " + std::to_string(l) +
                     ": a block (N, l) needs 0 <= l <= N");
  // Reached only with 0 <= l <= N, so N is non-negative here; N = 0 passes and gives make_hampar
  // the divisor −1.
  if (N == 1)
    throw InputError(where(input, input.line_N) +
                     "N = 1 makes the coefficient xi*eps/(N - 1) of the model Hamiltonian a division by zero;"
                     " N must be 0 or at least 2");
}

ModelInput start_model_run(std::istream& in, int n2max) {
  ModelInput input = read_model_input(in, "standard input");
  admit_block(input, n2max);
  input.hampar = make_hampar(input.N, input.eps, input.xi);
  return input;
}

ModelInput start_model_run(int N, int l, double eps, double xi, int n2max, const std::string& source) {
  ModelInput input;
  input.N = N;
  input.l = l;
  input.eps = eps;
  input.xi = xi;
  input.source = source;
  admit_block(input, n2max);
  input.hampar = make_hampar(N, eps, xi);
  return input;
}

void check_elements_finite(const ModelInput& input, const double* d, const double* e, int dim) {
  double max_d = 0.0, max_e = 0.0;
  // std::max with a NaN on the right keeps the left; test each value instead.
  bool finite = true;
  for (int k = 0; k < dim; ++k) {
    finite = finite && std::isfinite(d[k]);
    max_d = std::max(max_d, std::abs(d[k]));
  }
  for (int k = 0; k + 1 < dim; ++k) {
    finite = finite && std::isfinite(e[k]);
    max_e = std::max(max_e, std::abs(e[k]));
  }
  // Each element may be finite while the bound is not, e.g. max|d| near 1e308 doubles to infinity,
  // so the sum is tested as a whole.
  if (finite && std::isfinite(2.0 * (max_d + 2.0 * max_e))) return;
  const std::string lines =
      input.line_eps > 0 ? ", lines " + std::to_string(input.line_eps) + "-" + std::to_string(input.line_xi) : "";
  throw InputError(input.source + lines + ": eps = " + free_real(input.eps) + " and xi = " + free_real(input.xi) + " in the block N = " +
                   std::to_string(input.N) + " give energies beyond the range of double precision");
}

}  // namespace u3::model
