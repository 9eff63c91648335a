/*
 * Prints one block's report as fixed Fortran-style records, which are parsed once and then kept.
 * dsdtu3 always writes the case line, the data-count and chi-square line and the star blocks. It
 * adds sections as the print level rises: the level table from 0 when there are data, the labelled
 * eigenvalues from 1, the eigenvectors from 2 and a trace line from 3.
 */
#include "fit/block_report.hpp"

#include "common/fortran_format.hpp"
#include "fit/level_matching.hpp"

namespace u3 {

namespace {

// The records of the report, each parsed once for the whole run.
struct ReportLayouts {
  FortranLayout stars{
      "4X, '***********************************************************      ', /, "
      "4X, '***********************************************************'"};
  FortranLayout bent_case{"4X, 'BENT CASE', 6X, 'N2 = ', I4, 4X, 'VIBR. ANG. MOM. = ', I4"};
  FortranLayout linear_case{"4X, 'LINEAR CASE', 6X, 'N2 = ', I4, 4X, 'VIBR. ANG. MOM. = ', I4"};
  FortranLayout data{"4X, 'NUMBER OF EXP. DATA = ', I4, 6X, 'PARTIAL CHI SQ.', D15.5"};
  FortranLayout bent_header{"5X, 'EXP.(v  K)', 4X, 'Calc.Energy', 6X, 'Exp.Energy', 3X, 'Calc.-Exp.'"};
  FortranLayout linear_header{"5X, 'EXP.(n  L)', 4X, 'Calc.Energy', 6X, 'Exp.Energy', 3X, 'Calc.-Exp.'"};
  FortranLayout row{"7X, '(', I3, I3, ')', 2X, F12.4, 2X, F10.2, '(', F4.1, ')', 2X, F10.5"};
  // The same columns for a level without a calculated partner.
  FortranLayout unpaired_row{"7X, '(', I3, I3, ')', 2X, A12, 2X, F10.2, '(', F4.1, ')', 2X, A10"};
  FortranLayout level{"7X, D15.8, 2X, '(', I3, I3, ')'"};
  FortranLayout component{"7X, D15.8, 7X, '|', I3, I3, ' >'"};
};

const ReportLayouts& layouts() {
  // Initialised on the first call only, so every later report reuses the parsed layouts.
  static const ReportLayouts parsed;
  return parsed;
}

void empty_line(std::ostream& out) { write_free(out); }

}  // namespace

void dsdtu3(bool bent, int N, int l, std::span<const double> eigval, const std::vector<exp_level>& sel_levels,
            MatrixView ham, std::span<const int> qlabel, std::span<const int> match, double chi2_l, Printout print) {
  const ReportLayouts& f = layouts();
  std::ostream& out = print.out();
  const int dim = block_dim(N, l);
  const int ndat = static_cast<int>(sel_levels.size());

  print.trace(3, "SUBROUTINE DSDT");
  (bent ? f.bent_case : f.linear_case).write(out, {N, l});
  empty_line(out);
  f.data.write(out, {ndat, chi2_l});
  empty_line(out);
  f.stars.write(out, {});

  if (print.shows(0) && ndat != 0) {
    (bent ? f.bent_header : f.linear_header).write(out, {});
    for (int i = 0; i < ndat; ++i) {
      const exp_level& e = sel_levels[i];
      // A level with no paired eigenstate shows the mark in both calculated columns and never a
      // number.
      if (match[i] == kNotPaired) {
        f.unpaired_row.write(out, {e.first_label, e.second_label, kNotPairedMark, e.energy, e.error, kNotPairedMark});
      } else {
        // match holds a 0-based index into eigval.
        const double calculated = eigval[match[i]];
        f.row.write(out, {e.first_label, e.second_label, calculated, e.energy, e.error, calculated - e.energy});
      }
    }
  }

  if (print.shows(1)) {
    f.stars.write(out, {});
    // qlabel is indexed from 0 like eigval, while ham and basis_n below take indices from 1.
    for (int i = 0; i < dim; ++i) f.level.write(out, {eigval[i], qlabel[i], l});
  }

  if (print.shows(2)) {
    f.stars.write(out, {});
    for (int i = 1; i <= dim; ++i) {
      f.level.write(out, {eigval[i - 1], qlabel[i - 1], l});
      empty_line(out);
      // Column i of ham is eigenvector i, and each component carries the label of basis state j
      // from basis_n(N, l, j).
      for (int j = 1; j <= dim; ++j) f.component.write(out, {ham(j, i), basis_n(N, l, j), l});
      empty_line(out);
    }
  }

  f.stars.write(out, {});
  empty_line(out);
  empty_line(out);
}

}  // namespace u3
