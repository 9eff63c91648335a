#include "start/fit_problem.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "common/files.hpp"
#include "common/print_level.hpp"
#include "common/printable.hpp"
#include "common/run.hpp"
#include "fit/level_derivatives.hpp"
#include "minuit/records/command_reader.hpp"

namespace u3::start {

namespace {

std::string trimmed(const std::string& s) {
  const std::size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

}  // namespace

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

Definitions read_definitions(std::istream& in, const std::string& source) {
  Definitions d = default_definitions();
  for (CoefficientDefinition& c : d) c.step = 0.0;
  std::string line;
  int number = 1;
  if (!read_line(in, line, source, number))
    throw InputError(source + ": the command stream is empty (a title, then the parameter definitions)");
  for (++number; read_line(in, line, source, number); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const minuit::Definition def = minuit::read_definition(line);
    if (def.kind == minuit::Definition::Kind::End) return d;
    if (def.kind == minuit::Definition::Kind::Error)
      throw InputError(source + ", line " + std::to_string(number) + ": " + printable(def.problem));
    // A negative number in the fixed columns is no definition the fit
    // would take.
    if (def.number < 1)
      throw InputError(source + ", line " + std::to_string(number) + ": parameter number " +
                       std::to_string(def.number) + " is below 1");
    if (def.number > kHamparSlots) continue;
    d[static_cast<std::size_t>(def.number - 1)] = {printable(trimmed(def.name)), def.value, def.step, def.lower,
                                                    def.upper, true};
  }
  // number is one past the last line the stream has.
  throw InputError(source + ", line " + std::to_string(number - 1) +
                   ": the stream ends within the parameter definitions (a blank record ends them)");
}

FitProblem load_fit_problem(const std::string& config_path, std::optional<int> n2) {
  FitProblem p;
  p.config = read_fit_configuration(config_path);
  if (n2) p.config.n2 = *n2;
  const int N = p.config.n2;
  if (N < 2) throw InputError("N = " + std::to_string(N) + " is below 2 (the model divides by N - 1)");
  if (p.config.lmax > N)
    throw InputError(file_source(config_path) + ": lmax = " + std::to_string(p.config.lmax) + " exceeds N = " +
                     std::to_string(N));
  // The levels file is named relative to the configuration's directory,
  // which is the working directory when u3fit reads it.
  std::filesystem::path levels(p.config.dtfl);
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
  // Which levels are fitted: the pairing depends on the labels a block
  // carries, a permutation of its label set whatever the coefficients.
  Hampar probe{};
  probe[kP11] = 1.0;
  probe[kP23] = -1.0 / problem.config.n2;
  for (const LevelRecord& r : evaluation(probe).levels)
    if (fitted(r)) fitted_.push_back({r.experimental, r.sigma, r.label, r.l});
  scratch_.resize(fitted_.size());
  evaluations_ = 0;
}

Evaluation Evaluator::evaluation(const Hampar& hampar) {
  ++evaluations_;
  return evaluate(hampar, problem_.config, problem_.levels, Asked::value, -1, context_);
}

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
  for (std::size_t i = 0; i < fitted_.size(); ++i) out[i] = (out[i] - fitted_[i].energy) / fitted_[i].error;
}

void Evaluator::residuals(const Hampar& hampar, std::span<double> out) {
  energies(hampar, out);
  to_residuals(out);
}

bool Evaluator::residuals_and_jacobian(const Hampar& hampar, std::span<double> r, std::span<CoefficientGradient> J) {
  ++evaluations_;
  const EvaluationWithDerivatives e = evaluate_with_derivatives(hampar, problem_.config, problem_.levels, -1, context_);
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
  for (double r : scratch_) s += r * r;
  return s;
}

}  // namespace u3::start
