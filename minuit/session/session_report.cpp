#include "minuit/session/session_report.hpp"

#include "common/fortran_format.hpp"

namespace minuit {

using u3::format_E;
using u3::format_F;
using u3::format_I;

void SessionReport::note(Note note, double a, double b) {
  Printout& p = s_.print;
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

void SessionReport::warning(std::string_view origin, const std::string& text) { s_.warn(origin, text); }

void SessionReport::text(int level, const std::string& line) {
  if (outer() >= level) s_.print.line(line);
}

void SessionReport::eigenvalues(const std::vector<double>& values) {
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
  switch (what) {
    case Progress::MigradStart:
      if (inner() >= 1) s_.print_table(TableShown::Derivatives);
      if (inner() >= 2) s_.print_matrix(false);
      break;
    case Progress::MigradIteration:
      if (inner() >= 3 || (inner() == 2 && iteration % 10 == 1)) s_.print_table(TableShown::Derivatives);
      break;
    case Progress::MigradEnd:
      if (inner() >= 0) s_.print_table(TableShown::Derivatives);
      if (inner() >= 1) s_.print_matrix(true);
      break;
    case Progress::SimplexStart:
      if (outer() >= 1) s_.print_table(TableShown::ByMatrixStatus);
      break;
    case Progress::SimplexCycle:
      if (outer() >= 3 || (outer() == 2 && iteration % 10 == 0)) s_.print_table(TableShown::ByMatrixStatus);
      break;
    case Progress::SimplexEnd:
      if (outer() >= 0) s_.print_table(TableShown::ByMatrixStatus);
      break;
  }
}

}  // namespace minuit
