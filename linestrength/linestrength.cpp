/*
 * Computes the squared dipole element between two stored states. linestrength reads the two names,
 * loads each state with read_state, then hands both to line_strength, which applies the two
 * selection rules, orders the states by l and calls squared_transition_element. That function
 * builds T⁺ for the lower block, raises the lower state and passes the result to squared_overlap.
 * raising_matrix and squared_overlap are the same two halves, for callers that reuse one T⁺ across
 * many pairs.
 */
#include "linestrength/linestrength.hpp"

#include <cmath>
#include <cstdlib>

#include "algebra/block.hpp"
#include "common/freeform.hpp"
#include "common/run.hpp"
#include "linestrength/read_state.hpp"
#include "linestrength/tpmatrix.hpp"

namespace u3 {

StateFileNames read_state_file_names(std::istream& in, const std::string& source) {
  // getline never leaves a line end in a text, so this marks "not read".
  const std::string unset = "\n";
  StateFileNames names{unset, unset};
  FreeFormReader reader(in, source);
  std::size_t count = 0;
  try {
    // The returned count is how many names were set before a slash ended the read; the checks
    // below rely on it.
    count = reader.read_until_slash({{"the first state-file name", names.first},
                                      {"the second state-file name", names.second}});
  } catch (const InputError&) {
    // The end of the input (a failed line read, unlike an unclosed quote)
    // right after the first name: say what is missing.
    if (in.fail() && names.first != unset)
      throw InputError(source + ": the second state-file name is missing (the input ends after line " +
                       std::to_string(reader.line_number()) + ")");
    // Any other failure, such as an unclosed quote or an input that ends before the first name,
    // passes on unchanged.
    throw;
  }
  const std::string where = source + ", line " + std::to_string(reader.line_number());
  if (count == 0) throw InputError(where + ": the first state-file name is missing (a slash ends the read)");
  if (count == 1)
    throw InputError(where +
                     ": the second state-file name is missing (a slash ends the read; a name holding a slash, "
                     "a blank or a comma must be enclosed in quotes)");
  return names;
}

long double squared_transition_element(int N, int l, const ExtendedVector& upper, const ExtendedVector& lower) {
  // T⁺ is sized from the two vectors' lengths, not from block_dim, so each length must equal its
  // block's dimension.
  TplusBand tplus = make_tplus(static_cast<int>(upper.size()), static_cast<int>(lower.size()));
  tpmatrix(tplus, static_cast<int>(lower.size()), N, l);
  return squared_overlap(upper, tplus_times(tplus, lower));
}

TplusBand raising_matrix(int N, int l) {
  // Sized from the block dimensions; with states checked by read_state this matches the sizes
  // squared_transition_element takes from the vectors.
  TplusBand tplus = make_tplus(block_dim(N, l + 1), block_dim(N, l));
  tpmatrix(tplus, block_dim(N, l), N, l);
  return tplus;
}

long double squared_overlap(const ExtendedVector& upper, const ExtendedVector& raised) {
  long double M = 0.0L;
  // The loop runs over raised.size(), so upper must have at least that many components.
  for (std::size_t r = 0; r < raised.size(); ++r) M += upper[r] * raised[r];
  // Squaring drops the sign of M, so the result is never negative, but a large M can overflow to
  // infinity.
  return M * M;
}

long double line_strength(int N1, int l1, const ExtendedVector& state_1, int N2, int l2,
                          const ExtendedVector& state_2, const std::string& sources) {
  if (N1 != N2) stop("N1 /= N2. PROGRAM ABORTED");
  // Example: l1 = 3 and l2 = 2 pass this check, so first_upper is true and the call gets l = 2,
  // with state_1 as the upper state.
  if (std::abs(l1 - l2) != 1) stop("IR SELECTION RULE VIOLATED. PROGRAM ABORTED");
  // The state of larger l goes first; the vectors trade places by reference.
  const bool first_upper = l1 > l2;
  const long double m2 = squared_transition_element(N2, first_upper ? l2 : l1, first_upper ? state_1 : state_2,
                                                    first_upper ? state_2 : state_1);
  if (!std::isfinite(m2))
    throw InputError(sources + ": the components of the two states give M^2 beyond the range of the extended "
                               "type (" + free_real(m2) + ")");
  return m2;
}

void linestrength(std::istream& in, std::ostream& out) {
  const StateFileNames names = read_state_file_names(in, "standard input");

  int N1 = 0, l1 = 0, dim_1 = 0, N2 = 0, l2 = 0, dim_2 = 0;
  ExtendedVector state_1, state_2;
  // Both states are loaded before the checks on N and l, so a faulty second file is reported even
  // when the N differ.
  read_state(names.first, N1, l1, dim_1, state_1);
  read_state(names.second, N2, l2, dim_2, state_2);
  write_free(out, line_strength(N1, l1, state_1, N2, l2, state_2,
                                state_source(names.first) + " and " + state_source(names.second)));
}

}  // namespace u3
