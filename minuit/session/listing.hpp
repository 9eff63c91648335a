// Every fixed layout the minimiser prints: banners, definition listings,
// the command echo box, status lines, parameter tables, the error matrix,
// correlations, warnings and the termination lines. Whether something is
// printed at the current print level is decided by the caller.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "minuit/core/minimum_state.hpp"
#include "minuit/session/parameter_table.hpp"
#include "minuit/core/precision.hpp"

namespace minuit {

// The 22-character texts of the matrix status.
std::string_view matrix_status_text(MatrixStatus status);

// What the two status lines show.
struct StatusLine {
  double fval = kUndefined;
  std::string origin;  // 8 characters
  std::string status;  // 10 characters
  long calls = 0;      // since the origin was set
  long total = 0;
  double edm = kBigEdm;
  int strategy = 1;
  MatrixStatus matrix = MatrixStatus::None;
  double dcovar = 1.0;
};

// Codes of the parameter table: 1 errors and limits, 2 internal step and
// value, 3 step and first derivative, 4 the MINOS errors.
enum class TableCode { Limits = 1, Internal = 2, Derivatives = 3, Minos = 4 };

class Listing {
 public:
  explicit Listing(std::ostream& out) : out_(out) {}
  std::ostream& stream() { return out_; }

  int page_width = 120;

  void line(std::string_view text);
  void blank();

  void stars75();
  void initialized(std::string_view version, const Precision& prec);
  void block_banner(int block);
  void title(std::string_view title);
  void definitions_heading();
  // One row of the definition listing; lower/upper only for kind Limited.
  void definition_row(int k, std::string_view name, Kind kind, double value, double step, double lower,
                      double upper);
  void end_of_definitions();
  void first_call();

  void echo(int number, std::string_view word, const std::vector<double>& args);
  void warning(std::string_view origin, std::string_view text);

  void status_lines(const StatusLine& s);
  // The table below the status lines; `state` gives errors, steps, internal
  // values and derivatives of the variable parameters.
  void parameter_table(TableCode code, const ParameterTable& table, const MinimumState& state, double up);

  void external_matrix(const SymMatrix& e, int npar, double up);
  void correlations(const ParameterTable& table, const MinimumState& state, const std::vector<double>& global);
  void eigenvalues(std::string_view heading, const std::vector<double>& values);

  void termination(std::string_view reason);

 private:
  std::ostream& out_;
};

}  // namespace minuit
