// The user's parameters by external number 1 … 100: names, external values,
// limits, which are constant, variable or fixed, and the order in which the
// variable ones are numbered internally.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "minuit/core/limit_transform.hpp"
#include "minuit/core/minimum_state.hpp"
#include "minuit/core/precision.hpp"

namespace minuit {

enum class Kind { Undefined, Constant, Variable, Limited };

inline constexpr const char* kUndefinedName = ")UNDEFINED";

struct Parameter {
  std::string name = kUndefinedName;  // exactly 10 characters once defined
  double value = 0.0;                 // external value (what FCN sees)
  double lower = 0.0, upper = 0.0;    // limits, when kind is Limited
  Kind kind = Kind::Undefined;
  bool fixed = false;                 // a variable parameter taken out by FIX
  InternalParameter saved;            // its internal record while fixed
  // MINOS errors: 0 not calculated, kUndefined at a limit.
  double minos_negative = 0.0, minos_positive = 0.0;

  bool defined() const { return kind != Kind::Undefined; }
  bool variable() const { return (kind == Kind::Variable || kind == Kind::Limited) && !fixed; }
  Limits limits() const { return {kind == Kind::Limited, lower, upper}; }
};

class ParameterTable {
 public:
  // Parameter k, 1 <= k <= kMaxExternal.
  Parameter& operator[](int k) { return p_[static_cast<std::size_t>(k - 1)]; }
  const Parameter& operator[](int k) const { return p_[static_cast<std::size_t>(k - 1)]; }
  static bool in_range(int k) { return k >= 1 && k <= kMaxExternal; }

  // Highest defined external number (0 when none).
  int highest() const;
  // External numbers of the variable parameters in internal order (ascending).
  std::vector<int> internal_order() const;
  // Internal index (0-based) of parameter k, -1 when it is not variable.
  int internal_index(int k) const;
  // Internal index a parameter k that becomes variable will take.
  int insertion_index(int k) const;
  int npar() const { return static_cast<int>(internal_order().size()); }
  std::vector<Limits> internal_limits() const;

  // The FIX stack, oldest first (external numbers).
  const std::vector<int>& fixed_stack() const { return fixed_; }
  void push_fixed(int k) { fixed_.push_back(k); }
  void remove_fixed(int k);

  // External values of all parameters with the variable ones taken from the
  // internal values x: what FCN receives.
  std::array<double, kMaxExternal> external_values(const std::vector<double>& x) const;
  // Stores those external values back as the current values.
  void set_external_from(const std::vector<double>& x);

  // Shortest trailing-blank run among the defined names (for the tables).
  int fewest_trailing_blanks() const;

  // Forgets every MINOS error.
  void clear_minos();
  // True if some MINOS error is known (calculated or at a limit).
  bool has_minos() const;

  // Every parameter undefined, value 0; the FIX stack emptied.
  void clear();

 private:
  std::array<Parameter, kMaxExternal> p_{};
  std::vector<int> fixed_;
};

}  // namespace minuit
