/*
 * Reads u3start's command line into StartOptions and runs it. run_start loads the fit problem and
 * reads the parameter definitions from the command stream, or takes the defaults. It then finds
 * the model minima and, when asked, runs the least-squares search that starts from those minima.
 * Warnings go to the error stream and the listing to the output stream. The model minima must
 * exist before the search, which takes them as its starting points. The search result is a local
 * variable that the report points at, so it must live until the listing is written.
 */
#include "start/start_program.hpp"

#include "common/arguments.hpp"
#include "common/cores.hpp"
#include "common/files.hpp"
#include "common/json.hpp"
#include "common/printable.hpp"
#include "common/progress.hpp"
#include "common/run.hpp"

namespace u3::start {

const char* const kStartUsage =
    "usage: u3start [options]\n"
    "\n"
    "Start values for u3fit. Fits the model Hamiltonian H(eps, xi) to the levels of the\n"
    "fit configuration (minuit_u3_fit.inp in the working directory, and the levels file it\n"
    "names) and lists every local minimum of its chi-square in xi, mapped to coefficients\n"
    "(P11 = (1 - xi) eps, P23 = -xi eps / (N - 1)). With --search K, a least-squares search\n"
    "from K starts around those minima (both signs of P11) over the coefficients the command\n"
    "stream leaves free (P11 and P23 without one), and the distinct minima it reaches, best\n"
    "first, each with its class and the parameter definition records u3fit reads.\n"
    "\n"
    "options:\n"
    "  --config FILE     the fit configuration (default minuit_u3_fit.inp); its levels file\n"
    "                    is read from the configuration's directory\n"
    "  --commands FILE   the command stream whose parameter definitions say which\n"
    "                    coefficients are free (non-zero step) and their names\n"
    "  --n2 N            N instead of the configuration's\n"
    "  --search K        the least-squares search from K starts\n"
    "  --seed S          the seed of the starts (default 1)\n"
    "  --threads T       starts run side by side (default: the cores available)\n"
    "  --format F        text (default), csv or json, on standard output\n"
    "  --quiet           no progress of the search on the error stream\n"
    "  --help            this text\n"
    "  --version         the version\n";

// Later repeats of an option overwrite earlier values. The second argument of integer is the
// lowest value accepted: 2 for --n2, 1 for --search and --threads, 0 for --seed.
StartOptions parse_start_command_line(const std::vector<std::string>& arguments) {
  StartOptions o;
  Arguments args(arguments, "u3start");
  while (!args.done()) {
    const std::string& a = args.next();
    // Returning here leaves all later arguments unread, including malformed ones.
    if (a == "--help" || a == "-h") {
      o.help = true;
      return o;
    } else if (a == "--version") {
      o.version = true;
      return o;
    } else if (a == "--config") {
      o.config = args.value(a);
    } else if (a == "--commands") {
      o.commands = args.value(a);
    } else if (a == "--n2") {
      o.n2 = args.integer(a, 2);
    } else if (a == "--search") {
      o.search = args.integer(a, 1);
    } else if (a == "--seed") {
      o.seed = args.integer(a, 0);
    } else if (a == "--threads") {
      o.threads = args.integer(a, 1);
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (a == "--format") {
      const std::string& f = args.value(a);
      if (f == "text") o.format = StartFormat::text;
      else if (f == "csv") o.format = StartFormat::csv;
      else if (f == "json") o.format = StartFormat::json;
      else args.fail("--format: '" + Arguments::shown(f) + "' is not text, csv or json");
    } else if (a.size() > 1 && a[0] == '-') {
      args.fail("unknown option '" + Arguments::shown(a) + "'");
    } else {
      args.fail("no argument is taken ('" + Arguments::shown(a) + "' given)");
    }
  }
  return o;
}

namespace {

// The warnings of the evaluations, each with what it came from, and how
// many repeats were passed over.
void report_warnings(std::ostream& err, const std::string& from, const std::vector<std::string>& warnings,
                     long& repeated, long more) {
  // Each warning is printed at once, while the count of passed-over repeats adds to the one
  // running total that run_start reports at the end.
  for (const std::string& w : warnings) err << "u3start: " << from << ": " << w << '\n';
  repeated += more;
}

}  // namespace

void run_start(const StartOptions& o, std::ostream& out, std::ostream& err) {
  if (o.help) {
    out << kStartUsage;
    return;
  }
  if (o.version) {
    out << version_line("u3start") << '\n';
    return;
  }
  // --n2, when given, replaces the configuration's N.
  const FitProblem problem = load_fit_problem(o.config, o.n2);
  StartReport report;
  report.bent = problem.config.bent;
  report.N = problem.config.n2;
  report.definitions_given = !o.commands.empty();
  report.definitions = report.definitions_given ? read_definitions(o.commands) : default_definitions();
  Evaluator evaluator(problem);
  // The model has two parameters, eps and xi, so fewer than 2 usable levels cannot determine it.
  if (evaluator.size() < 2)
    throw InputError(file_source(o.config) + ": " + std::to_string(evaluator.size()) +
                     " levels are fitted; the model needs at least 2 (levels with labels the blocks carry and a "
                     "non-zero error)");
  report.data = static_cast<int>(evaluator.size());
  // The model minima come before the search, which starts around them.
  report.model = model_minima(evaluator, problem.config.n2);
  long repeated = 0;
  report_warnings(err, "model", evaluator.warnings(), repeated, evaluator.repeated_warnings());
  SearchResult result;
  if (o.search > 0) {
    SearchOptions so;
    so.starts = o.search;
    so.seed = static_cast<std::uint64_t>(o.seed);
    // Without --threads, the thread count is the number of cores available.
    so.threads = o.threads ? *o.threads : available_cores();
    {
      // The block ends progress's life as soon as the search returns, before any warning below is
      // written to the same stream.
      Progress progress(err, progress_mode(o.quiet), "u3start: starts", so.starts);
      result = search(problem, report.definitions, report.model, so, &progress);
    }
    // report.search points at the local result, which lives until the listing below has been
    // written.
    report.search = &result;
    report_warnings(err, "natural sizes", result.warnings, repeated, result.repeated_warnings);
    for (std::size_t s = 0; s < result.runs.size(); ++s) {
      const StartRun& run = result.runs[s];
      // Starts are numbered from 1 in the messages.
      report_warnings(err, "start " + std::to_string(s + 1), run.warnings, repeated, run.repeated_warnings);
      if (!run.failure.empty())
        err << "u3start: start " << s + 1 << ": not converged: " << printable(run.failure) << '\n';
    }
    // Without a stream the records give u3fit's minimiser steps of a
    // hundredth of each searched coefficient's natural size.
    if (!report.definitions_given)
      for (int k : result.free) {
        const std::size_t kk = static_cast<std::size_t>(k);
        // A searched coefficient with natural size 2.5 gets a step of 0.025. A command stream's
        // own steps are never changed.
        report.definitions[kk].step = 0.01 * result.scale[kk];
      }
  }
  // A single summary line covers the repeats from all the blocks.
  if (repeated > 0)
    err << "u3start: " << repeated << " repeats of these warnings at later evaluations of the same start were not shown\n";
  out << start_listing(report, o.format);
}

}  // namespace u3::start
