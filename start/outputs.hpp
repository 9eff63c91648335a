// What u3start prints: the model's minima and the search's, as text, CSV
// or JSON.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "start/fit_problem.hpp"
#include "start/least_squares.hpp"
#include "start/model_fit.hpp"

namespace u3::start {

enum class StartFormat { text, csv, json };

// definition_records — the fourteen parameter definition records u3fit
// reads, newline-separated (no final line end): number, the stream's name
// in apostrophes, the value of `hampar`, the step, and the limits when the
// stream gave them. Values at full precision within the 80 columns of a
// record.
std::string definition_records(const Definitions& definitions, const Hampar& hampar);

// What was found, for the listing.
struct StartReport {
  bool bent = true;
  int N = 0;
  int data = 0;                       // fitted levels
  std::vector<ModelMinimum> model;
  Definitions definitions;
  bool definitions_given = false;     // from a command stream, else P11 and P23 free
  const SearchResult* search = nullptr;  // null without --search
};

// start_listing — the listing in the format asked for.
//   text: the model minima, a line each; then, after a search, each
//         minimum with its chi2, chi2/dof, class, starts and records.
//   csv:  one header, a row per model minimum (kind "model") and per
//         search minimum (kind "search").
//   json: {"case", "N", "model_minima": [{"epsilon", "xi", "chi2",
//         "parameters": {P11 … P47}}], "minima": [{"chi2", "chi2_per_dof",
//         "class", "starts", "evaluations_median", "parameters",
//         "at_limit", "definitions"}]} ("minima" empty without a search).
// A search minimum names the coefficients that sit on one of their limits
// (text: "on a limit: P11, P23"; csv: the last column, "at_limit", names
// separated by blanks; json: "at_limit", a list).
std::string start_listing(const StartReport& report, StartFormat format);

}  // namespace u3::start
