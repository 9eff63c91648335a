/*
 * Formats each fixed-layout line of the listing: banners, parameter definitions, command echoes,
 * status lines, parameter tables, the error and correlation matrices, eigenvalues and termination.
 * All output goes to the one stream out_, either through line() or through a Fortran layout
 * writer. Column widths follow Fortran edit descriptors from the shared formatter, so values line
 * up in fixed columns. The tables read each parameter from ParameterTable by external number. They
 * read its error, step and derivative from MinimumState by internal index.
 */
#include "minuit/session/listing.hpp"

#include <algorithm>
#include <cmath>

#include "common/fortran_format.hpp"

namespace minuit {

using u3::format_A;
using u3::format_E;
using u3::format_F;
using u3::format_G;
using u3::format_I;

namespace {

// Left-justified text in exactly w columns (Fortran A output of a
// CHARACTER*w variable).
std::string padded(std::string_view text, std::size_t w) {
  // Longer text is cut to w and shorter text is padded with blanks; for example, "AB" with w 4
  // gives "AB  ".
  std::string s(text.substr(0, std::min(text.size(), w)));
  s.resize(w, ' ');
  return s;
}

}  // namespace

std::string_view matrix_status_text(MatrixStatus status) {
  switch (status) {
    // Each text is exactly 22 characters, so the status line keeps its columns whichever status is
    // shown.
    case MatrixStatus::None: return "NO ERROR MATRIX       ";
    case MatrixStatus::Approximate: return "ERR MATRIX APPROXIMATE";
    case MatrixStatus::ForcedPosDef: return "ERR MATRIX NOT POS-DEF";
    case MatrixStatus::Accurate: return "ERROR MATRIX ACCURATE ";
  }
  // Reached only for a value outside the four enumerators.
  return "";
}

void Listing::line(std::string_view text) {
  out_ << text << '\n';
}

void Listing::blank() { out_ << '\n'; }

void Listing::stars75() { line(" " + std::string(75, '*')); }

void Listing::initialized(std::string_view version, const Precision& prec) {
  line("  MINUIT RELEASE " + padded(version, 6) + " INITIALIZED.   DIMENSIONS " + format_I(kMaxExternal, 3) + "/" +
       format_I(kMaxInternal, 3) + "  EPSMAC=" + format_E(prec.epsmac, 10, 2));
}

void Listing::block_banner(int block) {
  stars75();
  line(std::string(26, ' ') + "MINUIT DATA BLOCK NO." + format_I(block, 4));
  stars75();
}

void Listing::title(std::string_view title) {
  line(" " + padded(title, 50));
  line(" " + std::string(78, '*'));
}

void Listing::definitions_heading() {
  blank();
  line(" PARAMETER DEFINITIONS:");
  line("    NO.   NAME         VALUE      STEP SIZE      LIMITS");
}

void Listing::definition_row(int k, std::string_view name, Kind kind, double value, double step, double lower,
                              double upper) {
  std::string row = " " + format_I(k, 5) + " '" + padded(name, 10) + "' ";
  switch (kind) {
    case Kind::Constant:
      row += format_G(value, 13, 5) + "  constant";
      break;
    case Kind::Variable:
      row += format_G(value, 13, 5) + format_G(step, 13, 5) + "     no limits";
      break;
    case Kind::Limited:
      row += format_G(value, 13, 5) + format_G(step, 13, 5) + "  " + format_G(lower, 13, 5) + format_G(upper, 13, 5);
      break;
    case Kind::Undefined:
      break;
  }
  line(row);
}

void Listing::end_of_definitions() { line("    " + std::string(75, '*')); }

void Listing::first_call() {
  blank();
  line(" MINUIT: FIRST CALL TO USER FUNCTION, WITH IFLAG=1");
}

void Listing::echo(int number, std::string_view word, const std::vector<double>& args) {
  const std::string box = " " + std::string(10, '*');
  line(box);
  // The first line holds up to four arguments after the word; the rest continue four per line.
  std::string row = " **" + format_I(number, 5) + " **" + std::string(word);
  std::size_t i = 0;
  for (; i < args.size() && i < 4; ++i) row += format_G(args[i], 12, 4);
  line(row);
  while (i < args.size()) {
    // The box is 11 columns, as wide as " **nnnnn **". Padding by the word's length lines
    // continuation values up under the first ones.
    std::string more = box + std::string(word.size(), ' ');
    for (std::size_t k = 0; k < 4 && i < args.size(); ++k, ++i) more += format_G(args[i], 12, 4);
    line(more);
  }
  line(box);
}

void Listing::warning(std::string_view origin, std::string_view text) {
  line(" MINUIT WARNING IN " + std::string(origin));
  line(" ============== " + std::string(text));
}

void Listing::status_lines(const StatusLine& s) {
  blank();
  // An undefined value prints as unknown in the same 15 columns.
  const std::string fcn = s.fval == kUndefined ? " unknown       " : format_G(s.fval, 15, 7);
  line(" FCN=" + fcn + " FROM " + padded(s.origin, 8) + "  STATUS=" + padded(s.status, 10) + format_I(s.calls, 6) +
       " CALLS" + format_I(s.total, 9) + " TOTAL");
  const std::string edm = s.edm == kBigEdm ? " unknown  " : format_E(s.edm, 10, 2);
  const std::string head = std::string(21, ' ') + "EDM=" + edm;
  // Without a usable uncertainty (no matrix, a forced positive-definite one, or dcovar zero), the
  // matrix status text is shown. Otherwise the uncertainty is shown as a percent capped at 100;
  // for example, dcovar 0.034 prints 3.4%.
  if (s.matrix == MatrixStatus::None || s.matrix == MatrixStatus::ForcedPosDef || s.dcovar == 0.0) {
    line(head + "    STRATEGY=" + format_I(s.strategy, 2) + std::string(6, ' ') +
         std::string(matrix_status_text(s.matrix)));
  } else {
    line(head + "  STRATEGY=" + format_I(s.strategy, 1) + "  ERROR MATRIX UNCERTAINTY=" +
         format_F(100.0 * std::min(s.dcovar, 1.0), 5, 1) + "%");
  }
}

void Listing::parameter_table(TableCode code, const ParameterTable& table, const MinimumState& state, double up) {
  if (table.highest() == 0) {
    line(" THERE ARE CURRENTLY NO PARAMETERS DEFINED");
    return;
  }
  std::string col1_upper = "              ";
  // The heading is blank for an accurate matrix, APPROXIMATE for any other, and CURRENT GUESS when
  // there is none; a MINOS table overrides it below with PARABOLIC.
  if (state.matrix != MatrixStatus::Accurate) col1_upper = "  APPROXIMATE ";
  if (state.matrix == MatrixStatus::None) col1_upper = " CURRENT GUESS";
  const char* heads[4][4] = {
      {"      PHYSICAL", "    NEGATIVE  ", " LIMITS       ", "    POSITIVE  "},
      {"    INTERNAL  ", "    STEP SIZE ", "    INTERNAL  ", "      VALUE   "},
      {"       STEP   ", "       SIZE   ", "      FIRST   ", "   DERIVATIVE "},
      {"        MINOS ", "   NEGATIVE   ", "ERRORS        ", "   POSITIVE   "},
  };
  if (code == TableCode::Minos) col1_upper = "    PARABOLIC ";
  // Indexes heads by the code minus one, so the four codes 1 to 4 pick rows 0 to 3.
  const auto& h = heads[static_cast<int>(code) - 1];
  blank();
  line("  EXT PARAMETER " + std::string(13, ' ') + col1_upper + h[0] + h[2]);
  line("  NO.   NAME    " + std::string("    VALUE    ") + "      ERROR   " + h[1] + h[3]);

  // Names are indented by half the smallest count of trailing blanks plus one; for example, 4
  // trailing blanks give an indent of 3, and padded() then cuts the result to 11 columns.
  const std::string indent(static_cast<std::size_t>(table.fewest_trailing_blanks() / 2 + 1), ' ');
  for (int k = 1; k <= table.highest(); ++k) {
    const Parameter& p = table[k];
    if (!p.defined()) continue;
    std::string row = format_I(k, 4) + " " + padded(indent + p.name, 11) + format_G(p.value, 14, 5);
    // A negative internal index means the parameter is not variable, so it prints as constant or
    // fixed with no error columns.
    const int i = table.internal_index(k);
    if (i < 0) {
      row += p.kind == Kind::Constant ? "   constant   " : "     fixed    ";
      if (code == TableCode::Limits && p.kind == Kind::Limited && p.fixed)
        row += format_G(p.lower, 14, 5) + format_G(p.upper, 14, 5);
      line(row);
      continue;
    }
    const auto ii = static_cast<std::size_t>(i);
    row += format_G(state.werr[ii], 14, 5);
    // A limited parameter counts as at a limit when the cosine of its internal value is under
    // 0.001 in size; for example, x = 1.5707 gives about 0.0001.
    const bool at_limit = p.kind == Kind::Limited && std::abs(std::cos(state.x[ii])) < 0.001;
    switch (code) {
      case TableCode::Limits:
        if (p.kind == Kind::Limited) row += format_G(p.lower, 14, 5) + format_G(p.upper, 14, 5);
        break;
      case TableCode::Internal:
        row += format_G(state.dirin[ii], 14, 5) + format_G(state.x[ii], 14, 5);
        break;
      case TableCode::Derivatives:
        row += format_G(state.dirin[ii], 14, 5) + (at_limit ? "** at limit **" : format_G(state.grd[ii], 14, 5));
        break;
      case TableCode::Minos:
        for (double e : {p.minos_negative, p.minos_positive})
          row += e == 0.0 ? std::string(14, ' ') : e == kUndefined ? "   at limit   " : format_G(e, 14, 5);
        break;
    }
    line(row);
    // The derivatives table already marks the limit in its gradient column, so it gets no warning
    // line.
    if (at_limit && code != TableCode::Derivatives)
      line(std::string(33, ' ') + "WARNING -   - ABOVE PARAMETER IS AT LIMIT.");
  }
  // ERR DEF is printed only when up differs from 1.
  if (up != 1.0) line(std::string(31, ' ') + "ERR DEF=" + format_G(up, 10, 3));
}

void Listing::external_matrix(const SymMatrix& e, int npar, double up) {
  blank();
  line(" EXTERNAL ERROR MATRIX.    NDIM=" + format_I(kMaxInternal, 4) + "    NPAR=" + format_I(npar, 3) +
       "    ERR DEF=" + format_G(up, 10, 3));
  // Values per line come from the page width, 10 columns each after 5, limited to 1 through 13;
  // for example, a width of 120 gives 11.
  const int per_line = std::max(1, std::min((page_width - 5) / 10, 13));
  if (npar > per_line) line(" ELEMENTS ABOVE DIAGONAL ARE NOT PRINTED.");
  const u3::FortranLayout row("1X," + std::to_string(per_line) + "E10.3");
  for (int i = 0; i < npar; ++i) {
    // Once npar reaches per_line, row i stops at column i, the lower triangle; otherwise every row
    // is printed in full.
    const int last = npar >= per_line ? i : npar - 1;
    std::vector<u3::FortranItem> items;
    for (int j = 0; j <= last; ++j)
      items.emplace_back(e(static_cast<std::size_t>(i), static_cast<std::size_t>(j)));
    row.write(out_, items);
  }
}

void Listing::correlations(const ParameterTable& table, const MinimumState& state,
                            const std::vector<double>& global) {
  const std::vector<int> order = table.internal_order();
  const std::size_t n = state.npar();
  // Columns are 6 wide after 19 leading ones, limited to 1 through 20 per line; for example, a
  // width of 120 gives 16.
  const std::size_t per_line =
      static_cast<std::size_t>(std::max(1, std::min((page_width - 19) / 6, 20)));
  blank();
  line(" PARAMETER  CORRELATION COEFFICIENTS  ");
  std::string head = "       NO.  GLOBAL   ";
  for (std::size_t j = 0; j < n && j < per_line; ++j) head += format_I(order[j], 6);
  line(head);
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<double> row(n);
    for (std::size_t j = 0; j < n; ++j) {
      // The correlation is v_ij divided by the square root of v_ii times v_jj; for example, 3 with
      // diagonals 4 and 9 gives 0.5. A zero product gives 0 instead of a division by zero.
      const double d = std::sqrt(std::abs(state.v(i, i) * state.v(j, j)));
      row[j] = d > 0.0 ? state.v(i, j) / d : 0.0;
    }
    // Rows beyond the global list print a global coefficient of 0.
    std::string text = "      " + format_I(order[i], 3) + "  " + format_F(i < global.size() ? global[i] : 0.0, 7, 5) + " ";
    std::size_t shown = std::min(n, per_line);
    for (std::size_t j = 0; j < shown; ++j) text += format_F(row[j], 6, 3);
    line(text);
    // Long rows continue on further lines, up to their diagonal.
    while (i >= shown) {
      const std::size_t upto = std::min(i + 1, shown + per_line);
      std::string more(19, ' ');
      for (std::size_t j = shown; j < upto; ++j) more += format_F(row[j], 6, 3);
      line(more);
      shown = upto;
    }
  }
}

void Listing::eigenvalues(std::string_view heading, const std::vector<double>& values) {
  line(heading);
  const u3::FortranLayout row("7X,6E12.4");
  std::vector<u3::FortranItem> items(values.begin(), values.end());
  row.write(out_, items);
}

void Listing::termination(std::string_view reason) { line(" ..........MINUIT TERMINATED " + std::string(reason)); }

}  // namespace minuit
