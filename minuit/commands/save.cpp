// SAVE and SET COVARIANCE: the current parameters and the internal error
// matrix written as records that read them back.
#include "minuit/commands/save.hpp"

#include <string>

#include "common/fortran_format.hpp"
#include "minuit/core/parabolic_errors.hpp"

namespace minuit {

using u3::format_E;
using u3::format_I;

namespace {

std::string save_file_name(int unit) { return "fort." + std::to_string(unit); }

std::string without_trailing_blanks(const std::string& s) {
  const auto end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

}  // namespace

int save_command(Session& s) {
  const std::string name = save_file_name(s.save_unit);
  if (!s.save_file.is_open()) s.save_file.open(name, std::ios::out | std::ios::trunc);
  if (!s.save_file) {
    s.print.line(" UNIT" + format_I(s.save_unit, 3) + " IS NOT OPENED.");
    return kExecuted;
  }
  s.print.line(" CURRENT VALUES WILL BE SAVED ON UNIT" + format_I(s.save_unit, 3) + ": " + name);
  s.print.blank();
  std::ostream& out = s.save_file;
  long records = 0;
  auto put = [&](const std::string& r) {
    out << r << '\n';
    ++records;
  };
  put("SET TITLE");
  put(without_trailing_blanks(s.title));
  put("PARAMETERS");
  for (int k = 1; k <= s.table.highest(); ++k) {
    const Parameter& p = s.table[k];
    if (!p.defined()) continue;
    // Only variable parameters have an error; the others read back as constants.
    const int i = s.table.internal_index(k);
    const double error = i >= 0 ? s.state.werr[static_cast<std::size_t>(i)] : 0.0;
    std::string row = " " + format_I(k, 5) + "'" + p.name + "'" + format_E(p.value, 13, 5) + format_E(error, 13, 5);
    if (p.kind == Kind::Limited) row += format_E(p.lower, 13, 5) + format_E(p.upper, 13, 5);
    put(row);
  }
  put("");
  long matrix_records = 0;
  const std::size_t npar = s.state.npar();
  if (s.state.matrix == MatrixStatus::None || npar == 0) {
    s.print.line(" THERE IS NO COVARIANCE MATRIX TO SAVE.");
  } else {
    put("SET COVARIANCE" + format_I(static_cast<long long>(npar), 6));
    std::string row;
    int in_row = 0;
    for (std::size_t i = 0; i < npar; ++i)
      for (std::size_t j = 0; j <= i; ++j) {
        row += format_E(s.state.v(i, j), 11, 4);
        if (++in_row == 7) {
          put(row);
          ++matrix_records;
          row.clear();
          in_row = 0;
        }
      }
    if (!row.empty()) {
      put(row);
      ++matrix_records;
    }
    ++matrix_records;  // the SET COVARIANCE record itself
  }
  out.flush();
  s.print.line(" " + format_I(records, 5) + " RECORDS WRITTEN TO UNIT" + format_I(s.save_unit, 4) + ": " + name);
  if (matrix_records > 0)
    s.print.line(" INCLUDING" + format_I(matrix_records, 5) + " RECORDS FOR THE COVARIANCE MATRIX.");
  s.print.blank();
  return kExecuted;
}

void set_covariance(Session& s, std::size_t n, const std::vector<double>& packed) {
  const std::size_t npar = s.state.npar();
  if (n != npar) {
    s.print.line(" SET COVARIANCE:" + format_I(static_cast<long long>(n), 4) + " PARAMETERS IN THE MATRIX," +
                 format_I(static_cast<long long>(npar), 4) + " VARIABLE.  MATRIX IGNORED.");
    return;
  }
  if (npar == 0) return;
  SymMatrix v(npar);
  std::size_t next = 0;
  for (std::size_t i = 0; i < npar; ++i)
    for (std::size_t j = 0; j <= i; ++j) v.set(i, j, packed[next++]);
  s.state.v = v;
  s.state.matrix = MatrixStatus::Accurate;
  s.state.dcovar = 0.0;
  s.table.clear_minos();
  update_errors(s.state, s.table.internal_limits(), s.tuning.up);
  if (s.settings.print_level >= 0) s.print_matrix(true);
  if (s.settings.print_level >= 1) s.print_table(TableShown::ByMatrixStatus);
}

}  // namespace minuit
