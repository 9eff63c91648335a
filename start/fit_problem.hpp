// What u3start fits: the fit configuration, its levels and the command
// stream's parameter definitions, and the evaluation of the calculated
// levels that u3fit's chi-square makes, as a vector of residuals.
#pragma once

#include <array>
#include <istream>
#include <optional>
#include <set>
#include <sstream>
#include <span>
#include <string>
#include <vector>

#include "algebra/hamiltonian.hpp"
#include "blocks/operator_bands.hpp"
#include "fit/evaluation.hpp"
#include "fit/experimental_levels.hpp"
#include "fit/fit_configuration.hpp"
#include "fit/fit_context.hpp"

namespace u3::start {

inline constexpr int kP11 = 0;
inline constexpr int kP23 = 3;

// One coefficient as the command stream defines it (u3fit reads parameters
// 1 … 14 as P11 … P47). A coefficient the stream leaves out is held at 0.
struct CoefficientDefinition {
  std::string name;  // the stream's name, trailing blanks dropped
  double value = 0.0, step = 0.0;
  bool limited = false;  // a free coefficient held within lower … upper (lower < upper)
  double lower = 0.0, upper = 0.0;
  bool defined = false;  // false: not in the stream
  // Free as the minimiser takes it: a positive step.
  bool free() const { return step > 0.0; }
};
using Definitions = std::array<CoefficientDefinition, kHamparSlots>;

// The definitions of a stream that gives none: P11 and P23 free (step 1),
// every other coefficient held at 0.
Definitions default_definitions();

// read_definitions — the parameter definitions of a command stream as u3fit
// reads its first block, by the same rules (normalized_record, is_set_title,
// is_parameters, read_definition): the title (after a SET TITLE record when
// there is one), then definition records (number 'name' value step [lower
// upper], or the fixed columns; a PARAMETERS record among them is passed
// over) up to the blank record that ends them; then the commands up to END,
// EXIT, STOP, RETURN, *EOF or the end of the stream, of which u3start takes
// the further PARAMETERS blocks and SET LIMITS (k lower upper: limits on
// free coefficient k, or on every free one for k = 0; none when lower =
// upper), and passes over the rest (a SET TITLE's title, SET COVARIANCE's
// matrix).
//   path  in  the command stream.
// Limits are those of a free coefficient whose record gives two that are not
// both 0, in either order. Parameters beyond 14 are passed over, as u3fit
// passes them; a parameter defined twice keeps its last record; control
// characters of a name become '?'. Throws InputError naming the file and
// the line for a record that is not a definition, equal limits, SET INPUT
// (u3start reads one file), and for a stream that ends before the blank
// record.
Definitions read_definitions(const std::string& path);

// The same from an open stream (the fuzz target); source names it in the
// messages ("file 'commands.txt'").
Definitions read_definitions(std::istream& in, const std::string& source);

// The fitted problem: the configuration (N possibly overridden, its print
// level dropped: u3start prints none of the evaluation's lines) and its
// levels, read once.
struct FitProblem {
  FitConfiguration config;
  FitLevels levels;
};

// load_fit_problem — reads the fit configuration and the levels file it
// names, as u3fit reads them.
//   config_path  in  the configuration; its levels file is taken relative
//                    to the configuration's directory.
//   n2           in  when given, replaces the configuration's N.
// Throws InputError for the readers' faults, for N below 2 (the model
// divides by N − 1) and for lmax above N. Prints nothing; the levels
// reader's warnings go to the error stream.
FitProblem load_fit_problem(const std::string& config_path, std::optional<int> n2);

// check_fit_blocks — refuses (InputError) N below 2 and lmax above N;
// source names the configuration.
void check_fit_blocks(const FitConfiguration& config, const std::string& source);

// Evaluator — the calculated levels of the fitted levels for a set of
// coefficients: u3fit's own evaluation (evaluate), one per thread.
//
// The fitted levels are the levels of blocks 0 … lmax that an eigenstate
// carries the labels of and whose error is not 0, in the order of the
// sorted table; which they are depends on N and the labels only, never on
// the coefficients. Like u3fit's, an evaluation starts each block's
// assignment from the labels the last one gave.
class Evaluator {
 public:
  explicit Evaluator(const FitProblem& problem);
  // The evaluations write their warnings into the evaluator itself.
  Evaluator(const Evaluator&) = delete;
  Evaluator& operator=(const Evaluator&) = delete;

  std::size_t size() const { return fitted_.size(); }
  const FitProblem& problem() const { return problem_; }
  // The experimental energy and error of fitted level i.
  const exp_level& level(std::size_t i) const { return fitted_[i]; }

  // energies — the calculated energy of each fitted level (size() values),
  // measured from the reference state as u3fit measures it.
  void energies(const Hampar& hampar, std::span<double> out);
  // residuals — (E_calc − E_exp)/σ of each fitted level.
  void residuals(const Hampar& hampar, std::span<double> out);
  // residuals_and_jacobian — the residuals and, from the same evaluation,
  // their exact derivatives: row i of J is ∂r_i/∂P_k, k = 0 … 13, from the
  // eigenvectors by the operators u3fit's gradient takes (∂E/∂P less the
  // reference state's, over σ). Returns false where the derivatives do
  // not hold nearby and J is not to be used: a fitted level or the
  // reference state degenerate with a neighbour in its block, or a level
  // paired with another state than its label's. The derivatives are u3fit's
  // own (evaluate_with_derivatives).
  bool residuals_and_jacobian(const Hampar& hampar, std::span<double> r, std::span<CoefficientGradient> J);
  // The sum of the squared residuals: u3fit's chi-square.
  double chi2(const Hampar& hampar);
  // How many evaluations this evaluator has made.
  long evaluations() const { return evaluations_; }
  // The warnings of its evaluations (a state assignment that gave up
  // scaling, an eigensolver that did not converge), each block's once, in
  // the order they came: an evaluation of a run repeats its predecessor's
  // (the count of trials may differ). How many repeats were passed over.
  const std::vector<std::string>& warnings() const { return warnings_; }
  long repeated_warnings() const { return repeated_warnings_; }

 private:
  // Moves the last evaluation's warnings into warnings_.
  void gather_warnings();
  Evaluation evaluation(const Hampar& hampar);
  // The calculated energies of the fitted levels of an evaluation.
  void fitted_energies(const Evaluation& e, std::span<double> out) const;
  // Energies of the fitted levels to their residuals, in place.
  void to_residuals(std::span<double> out) const;

  const FitProblem& problem_;
  FitContext context_;
  std::vector<exp_level> fitted_;
  std::vector<double> scratch_;
  long evaluations_ = 0;
  std::ostringstream warning_text_;
  std::vector<std::string> warnings_;
  std::set<std::string> warning_kinds_;
  long repeated_warnings_ = 0;
};

}  // namespace u3::start
