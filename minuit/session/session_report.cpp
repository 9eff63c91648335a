/*
 * Turns the algorithms' notes, warnings, MINOS steps, eigenvalue lists and progress events into
 * lines of the session's listing, each gated by a print level. outer() is the session's level, and
 * inner() is that level lowered by two in a nested run. Warnings are handed to Session::warn with
 * their origin word rather than printed here. Progress events first adopt the algorithm's current
 * point into the session, so that print_table and print_matrix show that point; in a nested run
 * they are ignored.
 */
#include "minuit/session/session_report.hpp"

#include "common/fortran_format.hpp"

namespace minuit {

using u3::format_E;
using u3::format_F;
using u3::format_G;
using u3::format_I;

// a and b carry each note's numbers: the strategy and EDM bound for MigradStart, the percentage
// for MigradMatrixChange, the EDM bound for SimplexStart, and the variable-parameter count for
// SimplexFlat.
void SessionReport::note(Note note, double a, double b) {
  Listing& p = s_.print;
  switch (note) {
    case Note::FirstCallAtNewPoint:
      if (outer() >= 1) p.line(" FIRST CALL TO USER FUNCTION AT NEW START POINT, WITH IFLAG=4.");
      break;
    case Note::MigradStart:
      if (inner() >= 1)
        p.line(" START MIGRAD MINIMIZATION.  STRATEGY" + format_I(static_cast<long long>(a), 2) +
               ".  CONVERGENCE WHEN EDM .LT." + format_E(b, 9, 2));
      break;
    case Note::MigradCallLimit:
      if (inner() >= 0) p.line(" CALL LIMIT EXCEEDED IN MIGRAD.");
      break;
    case Note::MigradNoImprovement:
      if (inner() >= 1) p.line(" MIGRAD FAILS TO FIND IMPROVEMENT");
      break;
    case Note::MigradMachineAccuracy:
      if (inner() >= 0) p.line(" MACHINE ACCURACY LIMITS FURTHER IMPROVEMENT.");
      break;
    case Note::MigradStrategyRaised:
      if (outer() >= 0) p.line(" MIGRAD FAILS WITH STRATEGY=0.   WILL TRY WITH STRATEGY=1.");
      break;
    case Note::MigradNotConverged:
      if (inner() >= 0) p.line(" MIGRAD TERMINATED WITHOUT CONVERGENCE.");
      break;
    case Note::MigradConverged:
      if (inner() >= 0) {
        p.blank();
        p.line(" MIGRAD MINIMIZATION HAS CONVERGED.");
      }
      break;
    case Note::MigradVerify:
      if (outer() >= 0) {
        p.blank();
        p.line(" MIGRAD WILL VERIFY CONVERGENCE AND ERROR MATRIX.");
      }
      break;
    case Note::MigradMatrixChange:
      if (inner() >= 3) p.line(" RELATIVE CHANGE IN COV. MATRIX=" + format_F(a, 5, 1) + "%");
      break;
    case Note::HesseStart:
      if (outer() >= 2) p.line("   START COVARIANCE MATRIX CALCULATION.");
      break;
    case Note::HesseSuccess:
      // The success line is dropped in a nested run whatever the print level.
      if (outer() >= 1 && !nested_) p.line(" COVARIANCE MATRIX CALCULATED SUCCESSFULLY");
      break;
    case Note::HesseFails:
      if (outer() >= 0) p.line(" MNHESS FAILS AND WILL RETURN DIAGONAL MATRIX.");
      break;
    case Note::SimplexStart:
      if (outer() >= 0) p.line(" START SIMPLEX MINIMIZATION.    CONVERGENCE WHEN EDM .LT." + format_E(a, 10, 2));
      break;
    case Note::SimplexConverged:
      if (outer() >= 0) p.line(" SIMPLEX MINIMIZATION HAS CONVERGED.");
      break;
    case Note::SimplexNotConverged:
      if (outer() >= 0) p.line(" SIMPLEX TERMINATES WITHOUT CONVERGENCE.");
      break;
    // SimplexFlat has no print-level test: its message and the two rules of asterisks print at
    // every level.
    case Note::SimplexFlat:
      p.line("   FUNCTION VALUE DOES NOT SEEM TO DEPEND ON ANY OF THE" + format_I(static_cast<long long>(a), 3) +
             " VARIABLE PARAMETERS.");
      p.line(std::string(10, ' ') + "VERIFY THAT STEP SIZES ARE BIG ENOUGH AND CHECK FCN LOGIC.");
      p.line(" " + std::string(79, '*'));
      p.line(" " + std::string(79, '*'));
      p.blank();
      break;
  }
}

void SessionReport::warning(std::string_view origin, Warning warning, double a) {
  // Parameter numbers are a truncated toward zero; the two diagonal-addition warnings print a
  // itself.
  const long long number = static_cast<long long>(a);
  switch (warning) {
    case Warning::StartingMatrixNotPosDef: s_.warn(origin, "STARTING MATRIX NOT POS-DEFINITE."); break;
    case Warning::SecondDerivativeEntersZero:
      s_.warn(origin, "Second derivative enters zero, param" + format_I(number, 4));
      break;
    case Warning::SecondDerivativeZero: s_.warn(origin, "Second derivative zero for parameter" + format_I(number, 4)); break;
    case Warning::MatrixInversionFails: s_.warn(origin, "Matrix inversion fails."); break;
    case Warning::NegativeDiagonalElement:
      s_.warn(origin, "Negative diagonal element" + format_I(number, 3) + " in Error Matrix");
      break;
    case Warning::AddedToDiagonal: s_.warn(origin, format_E(a, 12, 2) + " added to diagonal of error matrix"); break;
    case Warning::ForcedPositiveDefinite:
      s_.warn(origin, "MATRIX FORCED POS-DEF BY ADDING " + format_G(a, 12, 5) + " TO DIAGONAL.");
      break;
  }
}

std::string SessionReport::label(std::size_t k) const {
  // Without names, k counts internal parameters from 1 (k = 0 prints 1). With names, k is mapped
  // through internal_order to the external number, followed by that parameter's name.
  if (!named_) return format_I(static_cast<long long>(k + 1), 4);
  const int external = s_.table.internal_order()[k];
  return format_I(external, 4) + " " + s_.table[external].name;
}

void SessionReport::minos(const MinosNote& note) {
  // Any sign not above zero, zero included, reads NEGATIVE.
  const std::string which = note.sign > 0 ? "POSITIVE" : "NEGATIVE";
  const std::string of = which + " MINOS ERROR OF PARAMETER" + label(note.k);
  switch (note.step) {
    case MinosNote::Step::Start:
      if (outer() >= 2) s_.print.line(" DETERMINATION OF " + which + " MINOS ERROR FOR PARAMETER" + label(note.k));
      break;
    case MinosNote::Step::Predicted:
      // The Predicted line shows a, the step b − a, and b: a = 1.0 and b = 1.5 print 1.0 +0.5 =1.5
      // in their G formats.
      if (outer() >= 2)
        s_.print.line("         PARAMETER" + label(note.k) + " SET TO" + format_G(note.a, 11, 3) + " +" +
                      format_G(note.b - note.a, 10, 3) + " =" + format_G(note.b, 12, 3));
      break;
    case MinosNote::Step::Found:
      if (outer() >= 2) s_.print.line("        THE " + of + ", IS" + format_G(note.a, 12, 4));
      break;
    case MinosNote::Step::AtLimit:
      if (outer() >= 1) s_.print.line("    THE " + of + ", EXCEEDS ITS LIMIT.");
      break;
    case MinosNote::Step::CallLimit:
      if (outer() >= 1)
        s_.print.line("    THE " + of + ", REQUIRES MORE THAN" + format_I(static_cast<long long>(note.a), 5) +
                      " FUNCTION CALLS.");
      break;
    case MinosNote::Step::NotCalculated:
      if (outer() >= 1) s_.print.line(std::string(5, ' ') + which + " MINOS ERROR NOT CALCULATED FOR PARAMETER" + label(note.k));
      break;
  }
}

void SessionReport::eigenvalues(const std::vector<double>& values) {
  // Only the first value is tested. If it is zero or below and warnings are on, the list prints at
  // any print level; otherwise it prints only from print level 2.
  const bool negative = !values.empty() && values.front() <= 0.0;
  if ((negative && s_.settings.warnings) || outer() >= 2)
    s_.print.eigenvalues(" EIGENVALUES OF SECOND-DERIVATIVE MATRIX:", values);
}

void SessionReport::progress(Progress what, int iteration, const MinimumState& state, long total_calls) {
  // A nested minimisation works on part of the parameters (the others held
  // by MINOS or a contour); its tables are not shown.
  if (nested_) return;
  // The tables show the algorithm's current point.
  s_.adopt(state, total_calls);
  // Because nested runs have already returned, inner() equals outer() in every case below;
  // MIGRAD's cases use one and SIMPLEX's the other to the same effect.
  switch (what) {
    case Progress::MigradStart:
      // At the start, level 1 brings the parameter table with derivatives, and level 2 adds the
      // correlations without the covariance matrix.
      if (inner() >= 1) s_.print_table(TableShown::Derivatives);
      if (inner() >= 2) s_.print_matrix(false);
      break;
    case Progress::MigradIteration:
      // At level 2 only iterations 1, 11, 21 and so on print; from level 3 every iteration does.
      if (inner() >= 3 || (inner() == 2 && iteration % 10 == 1)) s_.print_table(TableShown::Derivatives);
      break;
    case Progress::MigradEnd:
      if (inner() >= 0) s_.print_table(TableShown::Derivatives);
      // The final matrix comes with its covariance from level 1.
      if (inner() >= 1) s_.print_matrix(true);
      break;
    case Progress::SimplexStart:
      if (outer() >= 1) s_.print_table(TableShown::ByMatrixStatus);
      break;
    case Progress::SimplexCycle:
      // At level 2 SIMPLEX prints only on cycles that are multiples of ten; from level 3 it prints
      // on every cycle.
      if (outer() >= 3 || (outer() == 2 && iteration % 10 == 0)) s_.print_table(TableShown::ByMatrixStatus);
      break;
    case Progress::SimplexEnd:
      if (outer() >= 0) s_.print_table(TableShown::ByMatrixStatus);
      break;
  }
}

}  // namespace minuit
