// The state of one run of the command interpreter: the parameter table, the
// current minimum with its error matrix, the settings, the call counters and
// the words of the status line; and the operations on parameters that keep
// them consistent (definition, FIX, RELEASE, SET PARAMETER, SET LIMITS).
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "minuit/core/objective.hpp"
#include "minuit/records/parameter_definition.hpp"
#include "minuit/session/fcn.hpp"
#include "minuit/session/listing.hpp"
#include "minuit/session/parameter_table.hpp"

namespace minuit {

inline constexpr const char* kVersion = "96.03 ";

// The warning text for a value converted on or beyond a limit.
std::string limit_warning(LimitHit hit);

// Options of SET DEBUG, numbered from 0.
inline constexpr int kDebugOptions = 7;

// What the SET commands change besides the algorithm tuning; carried over
// from one data block to the next.
struct Settings {
  int print_level = 1;
  bool warnings = true;
  bool user_gradient = false;
  int page_width = 120;
  int page_length = 56;
  int page_throw = 1;
  long random_seed = 12345;
  int output_unit = 6;
  int input_unit = 5;      // where commands are read from now (SET INPUT)
  std::string input_name;  // its file name, empty for the primary input
  std::array<bool, kDebugOptions> debug{};  // SET DEBUG options, kept but not acted on
};

// What a change of the problem leaves of the minimum (see Session::reset).
enum class Reset {
  Matrix,   // the minimum stays; the matrix becomes an approximation
  Minimum,  // the minimum, its matrix and its convergence are forgotten
};

// What a new minimum leaves of the error matrix (see Session::new_minimum).
enum class MatrixAfter {
  Approximate,  // kept, as an approximation
  Forgotten,
};

// What MNPRIN prints below the status lines: nothing, one of the tables, or
// the one the matrix status calls for (errors and limits without a matrix,
// internal values with an approximate one, derivatives once it is
// positive-definite).
enum class TableShown { StatusOnly, Limits, Internal, Derivatives, Minos, ByMatrixStatus };

// A warning kept while warnings are suppressed.
struct StoredWarning {
  long calls;
  std::string origin;
  std::string text;
};

class Session;

// What FCN sees of the minimiser: the query interface over a session's
// parameter table, minimum and settings, handed to every call.
class SessionView : public MinimizerView {
 public:
  explicit SessionView(const Session& session) : s_(session) {}
  Parameter parameter(int k) const override;
  MinosErrors minos_errors(int k) const override;
  std::vector<double> covariance() const override;
  Status status() const override;

 private:
  const Session& s_;
};

class Session {
 public:
  Session(const ViewingFcn& fcn, const Futil& futil, std::ostream& out);

  ParameterTable table;
  MinimumState state;  // always the variable parameters of `table`, in internal order
  Tuning tuning;
  Settings settings;
  Listing print;

  long nfcn = 0;           // FCN calls in this data block
  long nfcn_origin = 0;    // nfcn when the origin word was last set
  std::string origin = "INPUT";  // the "FROM" word of the status line
  int convergence = 0;     // 1 converged, -1 failed, 0 unknown
  bool call_limit_hit = false;
  // Whether the block's last minimising command (MIGRAD, MINIMIZE, SIMPLEX,
  // IMPROVE) converged and no command after it ended in failure: the
  // status word alone tells only the last command's end.
  bool settled = false;
  double fval3 = 0;        // value of the last IFLAG=3 call (pending while != fval)
  int block = 0;
  int commands = 0;        // commands executed, over all blocks
  std::string title = kUndefinedName;
  bool definitions_heading = true;  // print the heading before the next definition
  std::deque<StoredWarning> suppressed;
  long suppressed_count = 0;
  int save_unit = 7;
  // What the run's SAVEs wrote to the save unit's file "fort.n": the first
  // SAVE creates the file, later ones append, as a Fortran program writes an
  // unconnected unit.
  std::string saved;
  // The failure of the last SAVE that could not write ("" while none failed).
  std::string save_failure;

  // One FCN call at the current external values with the given IFLAG;
  // fval is preset to `preset`; counted.
  double call_fcn(int iflag, double preset = kUndefined);
  // The function in internal coordinates for the algorithms, counting from nfcn.
  Objective objective();
  // Takes over the state an algorithm returns: the external values of its
  // point, the call count.
  void adopt(const MinimumState& s, long total_calls);
  // A point below the minimum that no minimiser converged to (SEEK, JUMP,
  // IMPROVE, MINOS): it becomes the current point with value f after
  // total_calls calls and the status word `status`; `notice`, when given,
  // then reports it. What was known of the old minimum goes afterwards:
  // the convergence, the MINOS errors and the matrix as `matrix` says.
  void new_minimum(std::span<const double> x, double f, long total_calls, StatusWord status, MatrixAfter matrix,
                   const std::function<void()>& notice = {});
  // Evaluates F at the current point if the minimum is not known (IFLAG 4).
  void ensure_minimum();

  void set_origin(std::string word);
  // Reset after a change of the problem: every reset forgets the MINOS
  // errors and downgrades an existing matrix to approximate, leaving the
  // status; Reset::Minimum also forgets the minimum, EDM, matrix and
  // convergence and sets the status RESET.
  void reset(Reset what);
  // CLEAR and the start of a data block: no parameters, call counter 0.
  void clear();

  // MNPARM: one parameter definition, printed in the listing at print level
  // >= 0. Returns false (after printing why) when it must be rejected.
  bool define(const Definition& d);
  // FIX of external parameter k (reports why it cannot be). Returns true if fixed.
  bool fix(int k, bool* hard_error = nullptr);
  // RELEASE of k (k > 0), or of the last fixed (k = 0, RESTORE 1) or of all
  // (RESTORE 0, see restore_all).
  void release(int k);
  void release_last();
  void restore_all();
  // What a release says when no parameter is fixed.
  void no_fixed_parameters();
  // SET PARAMETER k value: false if k is undefined.
  bool set_value(int k, double value);
  // SET LIMITS: see the executor for the argument forms.
  void set_limits(int k, double a, double b);
  void remove_limits(int k);

  // Internal values from the external ones for every variable parameter,
  // warning when a value lies on or beyond a limit.
  void external_to_internal();

  void warn(std::string_view origin_word, std::string_view text);
  void dump_suppressed_warnings();

  StatusLine status_line() const;
  // MNPRIN: the status lines and the table `shown` asks for ("THERE ARE
  // CURRENTLY NO PARAMETERS DEFINED" instead when there are none).
  void print_table(TableShown shown);
  // The MINOS table: the title, then the status lines and the MINOS table.
  void print_minos_table();
  // MNMATU: external matrix (when with_covariance) and correlations.
  void print_matrix(bool with_covariance);

  // Default call limit 200 + 100 npar + 5 npar^2.
  long default_maxcalls() const;

 private:
  InternalParameter initial_internal(int k, double step);

  const ViewingFcn& fcn_;
  const Futil& futil_;
  SessionView view_{*this};
};

}  // namespace minuit
