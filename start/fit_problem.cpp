/*
 * Reads the fit's fourteen coefficient definitions from a Minuit-style command stream, loads the
 * fit configuration with its levels, and evaluates the Hamiltonian for a fitter. read_definitions
 * starts from unnamed-step defaults, then applies definition blocks and SET LIMITS commands in
 * stream order, so a later record overrides an earlier one. load_fit_problem reads the
 * configuration, applies any N override, checks N and lmax, and only then reads the levels. An
 * Evaluator fixes its list of fitted levels once, at construction, by one probe evaluation; every
 * later evaluation must yield the same count. It also collects the evaluation's warnings, keeping
 * one of each kind.
 */
#include "start/fit_problem.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <stdexcept>

#include "common/files.hpp"
#include "common/print_level.hpp"
#include "common/printable.hpp"
#include "common/run.hpp"
#include "fit/level_derivatives.hpp"
#include "common/freeform.hpp"
#include "minuit/commands/command_reader.hpp"
#include "minuit/commands/set_show.hpp"

namespace u3::start {

namespace {

// Only trailing spaces are removed; a string of spaces alone becomes empty.
std::string trimmed(const std::string& s) {
  const std::size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

}  // namespace

// Each slot gets its name from kHamparNames; only P11 and P23 get step 1, and every other field
// keeps CoefficientDefinition's default.
Definitions default_definitions() {
  Definitions d;
  for (int k = 0; k < kHamparSlots; ++k) d[static_cast<std::size_t>(k)].name = kHamparNames[static_cast<std::size_t>(k)];
  d[kP11].step = 1.0;
  d[kP23].step = 1.0;
  return d;
}

Definitions read_definitions(const std::string& path) {
  InputFile file(path);
  return read_definitions(file.stream(), file.source());
}

namespace {

// The records of one stream, normalized as u3fit reads them; false at its
// end or at *EOF.
class StreamRecords {
 public:
  // source_ is held by reference, so the caller's string must outlive the reader.
  StreamRecords(std::istream& in, const std::string& source) : in_(in), source_(source) {}
  bool next(std::string& record) {
    // read_line gets the number of the record about to be read for its messages. Once ended_ is
    // set, every later call returns false without reading.
    if (ended_ || !read_line(in_, record, source_, line_ + 1)) return false;
    ++line_;
    record = minuit::normalized_record(std::move(record));
    ended_ = minuit::is_end_of_file(record);
    return !ended_;
  }
  std::string where() const { return source_ + ", line " + std::to_string(line_); }
  int line() const { return line_; }

 private:
  std::istream& in_;
  const std::string& source_;
  int line_ = 0;
  bool ended_ = false;
};

// Definition records up to the blank one; false when the stream ends first.
bool read_definition_records(StreamRecords& records, Definitions& d) {
  std::string line;
  while (records.next(line)) {
    // Parameters records inside a block are passed over.
    if (minuit::is_parameters(line)) continue;
    const minuit::Definition def = minuit::read_definition(line);
    if (def.kind == minuit::Definition::Kind::End) return true;
    if (def.kind == minuit::Definition::Kind::Error) throw InputError(records.where() + ": " + printable(def.problem));
    // A negative number in the fixed columns is no definition the fit
    // would take.
    if (def.number < 1)
      throw InputError(records.where() + ": parameter number " + std::to_string(def.number) + " is below 1");
    // Numbers above fourteen are skipped without complaint: parameter 15 leaves every definition
    // unchanged.
    if (def.number > kHamparSlots) continue;
    CoefficientDefinition c{printable(trimmed(def.name)), def.value, def.step, false, 0.0, 0.0, true};
    // Limits apply only to a free coefficient with a nonzero bound; two zeros mean no limits.
    // Reversed bounds are swapped: -3 and -5 give lower -5 and upper -3.
    if (c.free() && (def.lower != 0.0 || def.upper != 0.0)) {
      if (def.lower == def.upper)
        throw InputError(records.where() + ": the limits of parameter " + std::to_string(def.number) +
                         " are equal (" + free_real(def.lower) + ")");
      c.limited = true;
      c.lower = std::min(def.lower, def.upper);
      c.upper = std::max(def.lower, def.upper);
    }
    // A repeated number replaces the earlier definition.
    d[static_cast<std::size_t>(def.number - 1)] = c;
  }
  return false;
}

// SET LIMITS k a b, its missing numbers 0, as the minimiser takes it.
void set_limits(const std::vector<double>& arguments, Definitions& d) {
  std::vector<double> a = arguments;
  // Missing arguments become 0: SET LIMITS 3 gives {3, 0, 0}, so coefficient 3's limits are
  // cleared. k = 0 applies to all coefficients, and any other number outside 1 to 14 is ignored.
  a.resize(std::max<std::size_t>(a.size(), 3), 0.0);
  const int k = minuit::argument_to_int(a[0]);
  auto apply = [&](CoefficientDefinition& c) {
    if (!c.free()) return;
    c.limited = a[1] != a[2];
    c.lower = c.limited ? std::min(a[1], a[2]) : 0.0;
    c.upper = c.limited ? std::max(a[1], a[2]) : 0.0;
  };
  if (k == 0)
    for (CoefficientDefinition& c : d) apply(c);
  else if (k >= 1 && k <= kHamparSlots)
    apply(d[static_cast<std::size_t>(k - 1)]);
}

}  // namespace

Definitions read_definitions(std::istream& in, const std::string& source) {
  Definitions d = default_definitions();
  // Steps are zeroed, so a coefficient the stream never defines keeps only its name, unlike P11
  // and P23 in default_definitions.
  for (CoefficientDefinition& c : d) c.step = 0.0;
  StreamRecords records(in, source);
  std::string line;
  if (!records.next(line))
    throw InputError(source + ": the command stream is empty (a title, then the parameter definitions)");
  // The first record is the title; when it is SET TITLE, the next record is the title and is
  // consumed as well.
  if (minuit::is_set_title(line) && !records.next(line))
    throw InputError(records.where() + ": the stream ends after SET TITLE (a title, then the parameter definitions)");
  if (!read_definition_records(records, d))
    throw InputError(source + ", line " + std::to_string(std::max(records.line(), 1)) +
                     ": the stream ends within the parameter definitions (a blank record ends them)");
  // more tells whether line holds a record not yet handled.
  bool more = records.next(line);
  while (more) {
    const minuit::CommandRecord r = minuit::read_command(line);
    // The first three letters are compared, so END, EXIT, STOP and RETURN, or abbreviations of
    // them, all end the commands.
    const std::string word = r.command.word.substr(0, 3);
    if (word == "END" || word == "EXI" || word == "STO" || word == "RET") break;
    switch (r.kind) {
      case minuit::RecordKind::Parameters:
        // A later definition block's result is ignored: if the stream ends inside it, the next
        // read returns false and the loop ends.
        read_definition_records(records, d);
        break;
      case minuit::RecordKind::SetTitle:
        // The record after SET TITLE is its title and is skipped.
        records.next(line);
        break;
      case minuit::RecordKind::SetInput:
        throw InputError(records.where() + ": SET INPUT: u3start reads the one stream given; put its records there");
      case minuit::RecordKind::SetCovariance:
        // The matrix's records follow; the first that is none is a command.
        while ((more = records.next(line)) && minuit::read_matrix_record(line)) {}
        continue;
      case minuit::RecordKind::Command:
        // Of the remaining commands, only those that set limits change the definitions.
        if (minuit::sets_limits(r.command.word)) set_limits(r.command.args, d);
        break;
      case minuit::RecordKind::Unreadable:
        break;
    }
    more = records.next(line);
  }
  return d;
}

void check_fit_blocks(const FitConfiguration& config, const std::string& source) {
  const int N = config.n2;
  if (N < 2) throw InputError("N = " + std::to_string(N) + " is below 2 (the model divides by N - 1)");
  if (config.lmax > N)
    throw InputError(source + ": lmax = " + std::to_string(config.lmax) + " exceeds N = " + std::to_string(N));
}

FitProblem load_fit_problem(const std::string& config_path, std::optional<int> n2) {
  FitProblem p;
  p.config = read_fit_configuration(config_path);
  // The override is applied before the checks, so they see the N actually used.
  if (n2) p.config.n2 = *n2;
  const int N = p.config.n2;
  check_fit_blocks(p.config, file_source(config_path));
  // The levels file is named relative to the configuration's directory,
  // which is the working directory when u3fit reads it.
  std::filesystem::path levels(p.config.dtfl);
  // A relative levels file is joined to the configuration's folder: config runs/a.cfg with dtfl
  // levels.dat reads runs/levels.dat. An absolute path is kept.
  if (levels.is_relative()) levels = std::filesystem::path(config_path).parent_path() / levels;
  LevelsWarned warned;
  rdxenru3(p.config.bent, levels.string(), N, p.config.lmax, p.config.vmax, p.levels.table, p.levels.lxpoin, warned,
           Printout(0));
  p.config.has_iprint = false;
  return p;
}

namespace {

// A level is fitted when it is paired and its error is not 0.
bool fitted(const LevelRecord& r) { return r.state >= 0 && r.sigma != 0.0; }

}  // namespace

Evaluator::Evaluator(const FitProblem& problem) : problem_(problem) {
  context_.warnings = &warning_text_;
  // Which levels are fitted: the pairing depends on the labels a block
  // carries, a permutation of its label set whatever the coefficients.
  Hampar probe{};
  // Any coefficients would pair the same levels; these give, for N = 10, P11 = 1 and P23 = -0.1.
  probe[kP11] = 1.0;
  probe[kP23] = -1.0 / problem.config.n2;
  for (const LevelRecord& r : evaluation(probe).levels)
    if (fitted(r)) fitted_.push_back({r.experimental, r.sigma, r.label, r.l});
  scratch_.resize(fitted_.size());
  // The probe evaluation is not counted.
  evaluations_ = 0;
}

Evaluation Evaluator::evaluation(const Hampar& hampar) {
  ++evaluations_;
  Evaluation e = evaluate(hampar, problem_.config, problem_.levels, Asked::value, -1, context_);
  gather_warnings();
  return e;
}

void Evaluator::gather_warnings() {
  // The buffer is emptied so the next evaluation's warnings start fresh.
  std::istringstream lines(warning_text_.str());
  warning_text_.str("");
  // Trial counts are replaced by "AFTER # " so that messages differing only in that number count
  // as one kind; the first text of each kind is kept and the rest are counted in
  // repeated_warnings_.
  static const std::regex trials("AFTER [0-9]+ ");
  for (std::string line; std::getline(lines, line);) {
    if (warning_kinds_.insert(std::regex_replace(line, trials, "AFTER # ")).second) warnings_.push_back(line);
    else ++repeated_warnings_;
  }
}

// out must hold at least fitted_.size() entries. The loop stops once they are filled, and a count
// that is short or too long throws.
void Evaluator::fitted_energies(const Evaluation& e, std::span<double> out) const {
  std::size_t k = 0;
  for (const LevelRecord& r : e.levels)
    if (fitted(r)) {
      if (k == fitted_.size()) break;
      out[k++] = r.calculated;
    }
  if (k != fitted_.size()) throw std::logic_error("Evaluator: the fitted levels changed between evaluations");
}

void Evaluator::energies(const Hampar& hampar, std::span<double> out) { fitted_energies(evaluation(hampar), out); }

void Evaluator::to_residuals(std::span<double> out) const {
  // A residual is (calculated − experimental) / error: 101 against 100 with error 0.5 gives 2.
  for (std::size_t i = 0; i < fitted_.size(); ++i) out[i] = (out[i] - fitted_[i].energy) / fitted_[i].error;
}

void Evaluator::residuals(const Hampar& hampar, std::span<double> out) {
  energies(hampar, out);
  to_residuals(out);
}

// r is filled before the derivatives are checked; on a count mismatch J is left untouched and
// false is returned.
bool Evaluator::residuals_and_jacobian(const Hampar& hampar, std::span<double> r, std::span<CoefficientGradient> J) {
  ++evaluations_;
  const EvaluationWithDerivatives e = evaluate_with_derivatives(hampar, problem_.config, problem_.levels, -1, context_);
  gather_warnings();
  fitted_energies(e.evaluation, r);
  to_residuals(r);
  // The derivatives list the same fitted levels in the same order.
  if (e.derivatives.levels.size() != fitted_.size()) return false;
  for (std::size_t i = 0; i < fitted_.size(); ++i) J[i] = e.derivatives.levels[i].jacobian;
  return e.derivatives.defined;
}

double Evaluator::chi2(const Hampar& hampar) {
  residuals(hampar, scratch_);
  double s = 0.0;
  // Residuals 2 and -1 give 5; each call counts as one evaluation, through residuals.
  for (double r : scratch_) s += r * r;
  return s;
}

}  // namespace u3::start
