// SAVE and SET COVARIANCE: the current parameters and the internal error
// matrix written as records that read them back.
#include "minuit/commands/save.hpp"

#include <sys/stat.h>

#include <charconv>
#include <string>

#include "common/fortran_format.hpp"
#include "common/output_file.hpp"
#include "common/run.hpp"
#include "minuit/core/parabolic_errors.hpp"
#include "minuit/records/command_reader.hpp"

namespace minuit {

using u3::format_E;
using u3::format_I;

namespace {

std::string save_file_name(int unit) { return "fort." + std::to_string(unit); }

std::string without_trailing_blanks(const std::string& s) {
  const auto end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// A number that reads back as the same double: the shortest digits that do,
// always with an exponent (6.4E+02), or `digits` significant digits when
// given. At most 24 characters.
std::string number_text(double v, int digits = 0) {
  char buf[32];
  const auto r = digits > 0 ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits - 1)
                            : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string text(buf, r.ptr);
  text[text.find('e')] = 'E';
  return text;
}

// The free-format definition of parameter k, within the 80 columns a record
// is read to: " nnnnn'name      ' value error [lower upper]", every number
// exact. When that is too long, the number and the name lose their padding
// (which the reader ignores); when still too long, the error and then the
// limits lose digits, the value never.
std::string definition_record(int k, const std::string& name, double value, double error, const Parameter& p) {
  const std::string wide = " " + format_I(k, 5) + "'" + name + "'";
  const std::string compact = std::to_string(k) + " '" + without_trailing_blanks(name) + "'";
  for (int pass = 0; pass < 2; ++pass)
    for (int digits = 18; digits >= 1; --digits) {
      // digits 18: all exact; below, pass 0 rounds the error, pass 1 the limits too.
      const int rounded = digits == 18 ? 0 : digits;
      std::string numbers = " " + number_text(value) + " " + number_text(error, rounded);
      if (p.kind == Kind::Limited)
        numbers += " " + number_text(p.lower, pass == 1 ? rounded : 0) + " " + number_text(p.upper, pass == 1 ? rounded : 0);
      for (const std::string& head : {wide, compact})
        if (head.size() + numbers.size() <= kRecordLength) return head + numbers;
    }
  return compact + " " + number_text(value);  // not reached: 80 columns hold four 1-digit numbers
}

// Why fort.n may not be written: a symbolic link is never written through
// (nor replaced), and only a regular file is replaced.
std::string refusal(const std::string& name) {
  struct stat st {};
  if (lstat(name.c_str(), &st) != 0) return "";
  if (S_ISLNK(st.st_mode)) return "file '" + name + "': is a symbolic link";
  if (!S_ISREG(st.st_mode)) return "file '" + name + "': is not a regular file";
  return "";
}

}  // namespace

int save_command(Session& s) {
  const std::string name = save_file_name(s.save_unit);
  std::string text;
  long records = 0;
  auto put = [&](const std::string& r) {
    text += r + '\n';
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
    put(definition_record(k, p.name, p.value, error, p));
  }
  put("");
  long matrix_records = 0;
  const std::size_t npar = s.state.npar();
  const bool matrix = s.state.matrix != MatrixStatus::None && npar > 0;
  if (matrix) {
    put("SET COVARIANCE" + format_I(static_cast<long long>(npar), 6));
    std::string row;
    for (std::size_t i = 0; i < npar; ++i)
      for (std::size_t j = 0; j <= i; ++j) {
        const std::string field = " " + number_text(s.state.v(i, j));
        if (row.size() + field.size() > kRecordLength) {
          put(row);
          ++matrix_records;
          row.clear();
        }
        row += field;
      }
    put(row);
    matrix_records += 2;  // the last row and the SET COVARIANCE record itself
  }

  // The run's first SAVE makes the file, later ones add to what the run
  // saved; each leaves the whole of it, through a file beside it.
  std::string failure = refusal(name);
  if (failure.empty()) {
    try {
      u3::write_file_whole(name, s.saved + text);
      s.saved += text;
    } catch (const u3::OutputError& e) {
      failure = e.what();
    }
  }
  if (!failure.empty()) {
    s.print.line(" NOTHING SAVED ON UNIT" + format_I(s.save_unit, 3) + ": " + failure);
    s.print.blank();
    s.save_failure = failure;
    return kAbnormal;
  }
  s.print.line(" CURRENT VALUES WILL BE SAVED ON UNIT" + format_I(s.save_unit, 3) + ": " + name);
  s.print.blank();
  if (!matrix) s.print.line(" THERE IS NO COVARIANCE MATRIX TO SAVE.");
  s.print.line(" " + format_I(records, 5) + " RECORDS WRITTEN TO UNIT" + format_I(s.save_unit, 4) + ": " + name);
  if (matrix_records > 0)
    s.print.line(" INCLUDING" + format_I(matrix_records, 5) + " RECORDS FOR THE COVARIANCE MATRIX.");
  s.print.blank();
  return kExecuted;
}

void set_covariance(Session& s, const std::vector<double>& packed) {
  const std::size_t npar = s.state.npar();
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
