/*
 * Answers every query by scanning the fixed array of kMaxExternal parameters; nothing is cached,
 * so the internal numbering is worked out again from the kind and fixed flags on each call. The
 * internal order is ascending external number among the variable, unfixed parameters.
 * internal_index, insertion_index, internal_limits and external_values all derive from that one
 * scan, so they agree with each other after any change to an entry. The FIX stack is a separate
 * vector of external numbers.
 */
#include "minuit/session/parameter_table.hpp"

#include <algorithm>

namespace minuit {

int ParameterTable::highest() const {
  for (int k = kMaxExternal; k >= 1; --k)
    if ((*this)[k].defined()) return k;
  return 0;
}

std::vector<int> ParameterTable::internal_order() const {
  std::vector<int> order;
  for (int k = 1; k <= kMaxExternal; ++k)
    if ((*this)[k].variable()) order.push_back(k);
  return order;
}

// For a variable k this is the count of variable parameters below it: with 2, 5 and 7 variable, k
// = 5 gives 1.
int ParameterTable::internal_index(int k) const {
  if (!in_range(k) || !(*this)[k].variable()) return -1;
  return insertion_index(k);
}

// k itself is not checked, so this also gives the slot of a parameter about to become variable:
// with 2, 5 and 7 variable, k = 6 gives 2.
int ParameterTable::insertion_index(int k) const {
  int i = 0;
  for (int e = 1; e < k; ++e)
    if ((*this)[e].variable()) ++i;
  return i;
}

std::vector<Limits> ParameterTable::internal_limits() const {
  std::vector<Limits> lim;
  for (int k : internal_order()) lim.push_back((*this)[k].limits());
  return lim;
}

// Erase-remove drops every occurrence of k from the stack, not only the newest.
void ParameterTable::remove_fixed(int k) { fixed_.erase(std::remove(fixed_.begin(), fixed_.end(), k), fixed_.end()); }

std::array<double, kMaxExternal> ParameterTable::external_values(const std::vector<double>& x) const {
  // Starts from the stored values of all parameters and overwrites only the variable ones; when x
  // is shorter than the variable list, the rest keep their stored values.
  std::array<double, kMaxExternal> u{};
  for (int k = 1; k <= kMaxExternal; ++k) u[static_cast<std::size_t>(k - 1)] = (*this)[k].value;
  std::size_t i = 0;
  for (int k : internal_order()) {
    if (i >= x.size()) break;
    u[static_cast<std::size_t>(k - 1)] = to_external(x[i], (*this)[k].limits());
    ++i;
  }
  return u;
}

void ParameterTable::set_external_from(const std::vector<double>& x) {
  const auto u = external_values(x);
  for (int k = 1; k <= kMaxExternal; ++k) (*this)[k].value = u[static_cast<std::size_t>(k - 1)];
}

int ParameterTable::fewest_trailing_blanks() const {
  // Starts at 10, the length of a defined name, so the result is 10 when nothing is defined; an
  // all-blank name counts its whole length.
  int fewest = 10;
  for (int k = 1; k <= kMaxExternal; ++k) {
    const Parameter& p = (*this)[k];
    if (!p.defined()) continue;
    const auto last = p.name.find_last_not_of(' ');
    const int trailing = last == std::string::npos ? static_cast<int>(p.name.size())
                                                   : static_cast<int>(p.name.size() - last - 1);
    fewest = std::min(fewest, trailing);
  }
  return fewest;
}

void ParameterTable::clear_minos() {
  for (Parameter& p : p_) p.minos_negative = p.minos_positive = 0.0;
}

bool ParameterTable::has_minos() const {
  for (const Parameter& p : p_)
    if (p.minos_negative != 0.0 || p.minos_positive != 0.0) return true;
  return false;
}

void ParameterTable::clear() {
  p_.fill(Parameter{});
  fixed_.clear();
}

}  // namespace minuit
