// u3predict as a routine: what the program does for its options.
#pragma once

#include <ostream>

#include "formats/results_file.hpp"
#include "predict/command_line.hpp"

namespace u3 {

// prediction_setup — the Hamiltonian and cuts the options ask for, and the
// covariance of its free coefficients when the source has one.
//   options     in   parsed options (a results file is read here).
//   covariance  out  the results file's covariance, indexed as the
//                    fourteen; left empty for the other sources and for a
//                    results file without one.
// The model's coefficients are P11 = (1 − XI)·EPS and P23 = −XI·EPS/(N − 1),
// all others 0; its case is the one asked for, else bent when XI > 0.2 (the
// model's critical point for large N) and linear otherwise. Throws InputError
// for what read_results and read_parameters_file refuse, and for an --lmax
// beyond N.
PredictionSetup prediction_setup(const PredictOptions& options, ParameterCovariance& covariance);

// apply_cuts — the options' --lmax, --vmax, --vmax-block and --emax over
// what the source set, then the check that the coefficients give finite
// energies in every block. Throws InputError for an --lmax beyond N, a
// --vmax-block beyond lmax and coefficients beyond double range.
void apply_cuts(const PredictOptions& options, PredictionSetup& setup);

// The same for results at hand (the Python module's) rather than a file:
// options.source and options.input are not read; source names the results
// in messages.
PredictionSetup prediction_setup(const PredictOptions& options, const FitResults& results, const std::string& source,
                                 ParameterCovariance& covariance);

// run_predict — the whole program after the command line: --help and
// --version, or the levels on out in the chosen format, then the state files
// and the line list when asked for (each written whole).
void run_predict(const PredictOptions& options, std::ostream& out);

}  // namespace u3
