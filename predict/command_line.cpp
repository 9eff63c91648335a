/*
 * Turns u3predict's arguments into PredictOptions, then checks that the options given fit
 * together. Arguments are read in order: options that take values consume them through Arguments,
 * and any argument not starting with '-' names a results file. After the loop, exactly one source
 * must have been given. A results file supplies N, the shape and eminl itself, while --model and
 * --parameters need --n2, and --parameters also needs --bent or --linear. Every error goes to
 * usage_error, which does not return.
 */
#include "predict/command_line.hpp"

#include "common/arguments.hpp"
#include "common/numbers.hpp"
#include "common/run.hpp"

namespace u3 {

const char* const kPredictUsage =
    "usage: u3predict RESULTS.json [options]\n"
    "       u3predict --parameters FILE --n2 N (--bent | --linear) [--eminl] [options]\n"
    "       u3predict --model EPS XI --n2 N [--bent | --linear] [options]\n"
    "\n"
    "Levels of every block l = 0 ... lmax of the fitted Hamiltonian (a results file of u3fit),\n"
    "of the fourteen coefficients P11 ... P47 in a plain file, or of the model Hamiltonian\n"
    "with energy scale EPS and mixing XI (P11 = (1 - XI) EPS, P23 = -XI EPS / (N - 1)),\n"
    "measured from the reference state as u3fit measures them, with their 1-sigma\n"
    "uncertainties when a covariance is known.\n"
    "\n"
    "options:\n"
    "  --lmax L          blocks l = 0 ... L (default: the fit's lmax, else 0)\n"
    "  --vmax V          only levels whose first label is at most V (default: the fit's vmax)\n"
    "  --vmax-block K:V  the same for block K alone (repeat for other blocks)\n"
    "  --emax E          only levels at most E cm-1 above the reference\n"
    "  --format F        text (default), csv or json, on standard output\n"
    "  --states DIR      one state file per level in DIR, for linestrength\n"
    "  --lines FILE      the line list l -> l + 1 as CSV, with the squared dipole element\n"
    "  --lines-emax E    only lines whose lower level lies at most E cm-1 above the reference\n"
    "  --class           instead of the levels: physical when the lowest level of block l = 1\n"
    "                    lies above the reference level, else unphysical\n"
    "  --scale-errors    multiply the fit's covariance by chi2/dof when that exceeds 1\n"
    "  --quiet           no progress of a long line list on the error stream\n"
    "  --help            this text\n"
    "  --version         the version\n";

namespace {

// An emax or lines_emax that differs from this counts as given, which --class refuses below.
constexpr double kNoCut = std::numeric_limits<double>::infinity();

[[noreturn]] void usage_error(const std::string& what) { command_line_error("u3predict", what); }


}  // namespace

PredictOptions parse_predict_command_line(const std::vector<std::string>& arguments) {
  PredictOptions o;
  Arguments args(arguments, "u3predict");
  // Each source argument counts, so naming the same source twice (two --model) is also refused
  // after the loop.
  int sources = 0;
  // Kept apart from o.eminl so that a results-file run can tell that the flag appeared and refuse
  // it.
  bool eminl_given = false;
  while (!args.done()) {
    const std::string& a = args.next();
    // --help and --version return at once, so nothing after them is read and none of the checks
    // after the loop apply; an unknown option before them still fails first.
    if (a == "--help" || a == "-h") {
      o.help = true;
      return o;
    } else if (a == "--version") {
      o.version = true;
      return o;
    } else if (a == "--parameters") {
      o.source = PredictSource::parameters;
      o.input = args.value(a);
      ++sources;
    } else if (a == "--model") {
      o.source = PredictSource::model;
      // --model consumes two values in order, EPS then XI.
      o.eps = args.real(a);
      o.xi = args.real(a);
      ++sources;
    } else if (a == "--n2") {
      o.n2 = args.integer(a);
    } else if (a == "--lmax") {
      o.lmax = args.integer(a);
    } else if (a == "--vmax") {
      o.vmax = args.integer(a);
    } else if (a == "--vmax-block") {
      // K:V, two integers of 32 bits around one colon.
      const std::string& text = args.value(a);
      // For "1:6", colon is 1, block parses "1" and v parses "6". Without a colon, v is never
      // parsed and the colon test refuses the text.
      const std::size_t colon = text.find(':');
      const ParsedInt block = parse_int32(text.substr(0, colon));
      const ParsedInt v = colon == std::string::npos ? ParsedInt{} : parse_int32(text.substr(colon + 1));
      if (colon == std::string::npos || block.problem != NumberProblem::None || v.problem != NumberProblem::None)
        usage_error("--vmax-block: '" + Arguments::shown(text) + "' is not BLOCK:VMAX (two integers, as 1:6)");
      if (block.value < 0) usage_error("--vmax-block: block " + std::to_string(block.value) + " is negative");
      // emplace keeps the first value for a repeated block, so a second --vmax-block for it is an
      // error rather than an override.
      if (!o.block_vmax.emplace(block.value, v.value).second)
        usage_error("--vmax-block: block " + std::to_string(block.value) + " given twice");
    } else if (a == "--scale-errors") {
      o.scale_errors = true;
    } else if (a == "--emax") {
      o.emax = args.real(a);
    } else if (a == "--lines-emax") {
      o.lines_emax = args.real(a);
    } else if (a == "--bent" || a == "--linear") {
      // Repeating the same flag is accepted; only the opposite one conflicts with a value already
      // set.
      if (o.bent && *o.bent != (a == "--bent")) usage_error("--bent and --linear exclude each other");
      o.bent = a == "--bent";
    } else if (a == "--class") {
      o.classify = true;
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (a == "--eminl") {
      o.eminl = eminl_given = true;
    } else if (a == "--format") {
      const std::string& f = args.value(a);
      if (f == "text") o.format = LevelFormat::text;
      else if (f == "csv") o.format = LevelFormat::csv;
      else if (f == "json") o.format = LevelFormat::json;
      else usage_error("--format: '" + Arguments::shown(f) + "' is not text, csv or json");
    } else if (a == "--states") {
      o.states_dir = args.value(a);
      if (o.states_dir.empty()) usage_error("--states: an empty name; name a folder");
    } else if (a == "--lines") {
      o.lines_file = args.value(a);
      if (o.lines_file.empty()) usage_error("--lines: an empty name; name a file");
    } else if (a.size() > 1 && a[0] == '-') {
      usage_error("unknown option '" + Arguments::shown(a) + "'");
    } else {
      o.source = PredictSource::results;
      o.input = a;
      ++sources;
    }
  }
  if (sources == 0) usage_error("no results file, --parameters or --model given");
  if (sources > 1) usage_error("give one of a results file, --parameters and --model");
  if (o.source == PredictSource::results) {
    if (o.n2) usage_error("--n2 comes from the results file");
    if (o.bent) usage_error("--bent and --linear come from the results file");
    if (eminl_given) usage_error("--eminl comes from the results file");
  } else {
    const char* source = o.source == PredictSource::model ? "--model" : "--parameters";
    if (!o.n2) usage_error(std::string(source) + " needs --n2 N");
    // With --model, --n2 1 is refused because P23 divides by N − 1; --parameters accepts 1.
    const int lowest = o.source == PredictSource::model ? 2 : 1;  // the model divides by N - 1
    if (*o.n2 < lowest) usage_error("--n2: " + std::to_string(*o.n2) + " is below " + std::to_string(lowest));
    if (o.source == PredictSource::parameters && !o.bent) usage_error("--parameters needs --bent or --linear");
    // Only a results file carries a chi2/dof for --scale-errors to use.
    if (o.scale_errors) usage_error("--scale-errors needs a results file (only a fit has a chi2/dof)");
  }
  // An lmax or vmax of any value counts as given here, since only their presence is tested.
  if (o.classify && (o.lmax || o.vmax || !o.block_vmax.empty() || o.emax != kNoCut || !o.states_dir.empty() ||
                     !o.lines_file.empty() || o.lines_emax != kNoCut))
    usage_error(
        "--class prints no levels: --lmax, --vmax, --vmax-block, --emax, --states, --lines and --lines-emax do not "
        "apply");
  if (o.lmax && *o.lmax < 0) usage_error("--lmax: " + std::to_string(*o.lmax) + " is negative");
  // This is checked only when --n2 was given, so under a results file, where --n2 is refused, lmax
  // is not compared with N here.
  if (o.lmax && o.n2 && *o.lmax > *o.n2) usage_error("--lmax: " + std::to_string(*o.lmax) + " exceeds N");
  return o;
}

}  // namespace u3
