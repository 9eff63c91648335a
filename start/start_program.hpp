// The command line and the run of u3start.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "start/outputs.hpp"

namespace u3::start {

struct StartOptions {
  bool help = false, version = false;
  std::string config = "minuit_u3_fit.inp";
  std::string commands;  // the command stream whose definitions are read; empty: none
  std::optional<int> n2;
  StartFormat format = StartFormat::text;
  int search = 0;        // starts of the least-squares search; 0: the model only
  int seed = 1;
  std::optional<int> threads;
  bool quiet = false;    // no progress on the error stream
};

extern const char* const kStartUsage;

// parse_start_command_line — the options of arguments[1 …]. Throws
// InputError "command line: …" naming the option at fault: an unknown
// option or an argument, a missing or malformed value (32-bit integers),
// --n2 below 2, --search or --threads below 1, a negative seed, a format
// other than text, csv or json. --help and --version stop the reading.
StartOptions parse_start_command_line(const std::vector<std::string>& arguments);

// run_start — the model minima and, with --search, the search's, on out;
// on err, the search's progress (unless quiet), the evaluations' warnings,
// each block's once per start (the model's, the natural sizes', each
// start's) with a count of the repeats passed over, and why a start did
// not converge when an evaluation failed.
void run_start(const StartOptions& options, std::ostream& out, std::ostream& err);

}  // namespace u3::start
