// The command line of u3predict.
#pragma once

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "predict/outputs.hpp"

namespace u3 {

// Where the coefficients come from.
enum class PredictSource { results, parameters, model };

struct PredictOptions {
  bool help = false, version = false;
  PredictSource source = PredictSource::results;
  std::string input;                 // the results file or the parameters file
  double eps = 0.0, xi = 0.0;        // --model
  std::optional<int> n2, lmax, vmax;
  std::map<int, int> block_vmax;     // --vmax-block K:V, by block
  bool scale_errors = false;
  std::optional<bool> bent;          // --bent / --linear
  bool eminl = false;
  bool classify = false;              // --class: the minimum's class instead of the levels
  bool quiet = false;                 // no progress on the error stream
  double emax = std::numeric_limits<double>::infinity();
  double lines_emax = std::numeric_limits<double>::infinity();
  LevelFormat format = LevelFormat::text;
  std::string states_dir, lines_file;
};

// The usage text of --help (and, on a usage error, of the error stream).
extern const char* const kPredictUsage;

// parse_predict_command_line — the options of arguments[1 …].
// Throws InputError "command line: …" naming the option at fault: an
// unknown option, a missing or malformed value (integers of 32 bits, finite
// reals), two sources, no source, --n2 missing for --parameters and --model or
// below 1 (below 2 for the model, which divides by N - 1), --bent and --linear together or neither with --parameters,
// --eminl or --n2 with a results file (they come from it), a format other
// than text, csv or json, an empty name after --states or --lines, a
// --vmax-block that is not K:V with 0 <= K or names a block twice,
// --scale-errors without a results file, --class with an option of the
// listing (--lmax, --vmax, --vmax-block, --emax, --states, --lines,
// --lines-emax). --help and --version stop the reading.
PredictOptions parse_predict_command_line(const std::vector<std::string>& arguments);

}  // namespace u3
