// The least-squares search against MIGRAD from the same starts: for each
// start the search's run (GSL) and a u3fit run (MIGRAD, then the final
// evaluation) from the same coefficients, and, when Ceres is built in, the
// same run by Ceres' Levenberg–Marquardt on the same residuals.
//
//   bench_search_starts DIR K SEED U3FIT
//
// DIR holds minuit_u3_fit.inp, its levels file and commands.txt (the
// definitions: which coefficients are free). Prints, per method, the
// fraction of starts that end within 1e-3 (relative, at least 1e-3) of the
// lowest chi-square any method reached, and the evaluations per start
// (median and mean; MIGRAD's FCN calls, the solvers' evaluations of the
// calculated levels: one per residual vector with its exact Jacobian, a
// Jacobian by differences, where that does not hold, one more per free
// coefficient).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "start/least_squares.hpp"
#include "start/model_fit.hpp"
#include "start/outputs.hpp"
#include "tests/run_process.hpp"

#ifdef U3_BENCH_CERES
#include <ceres/ceres.h>
#endif

namespace {

using namespace u3::start;

struct Outcome {
  double chi2 = INFINITY;
  long evaluations = 0;
  bool converged = false;
};

std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// MIGRAD from the start: u3fit in a directory of its own, the
// configuration naming a results file, print level -1.
Outcome migrad(const std::filesystem::path& dir, const std::string& u3fit, const Definitions& d, const u3::Hampar& start) {
  u3::test::TempDir work;
  std::string config = file_text(dir / "minuit_u3_fit.inp");
  const std::size_t inp2 = config.find("&inp2");
  config = config.substr(0, inp2) + "&inp2 iprint = -1, results = 'fit.json' /\n";
  work.write("minuit_u3_fit.inp", config);
  const FitProblem p = load_fit_problem((dir / "minuit_u3_fit.inp").string(), std::nullopt);
  work.write(p.config.dtfl, file_text(dir / p.config.dtfl));
  const std::string commands = "start\n" + definition_records(d, start) + "\n\nMIGRAD\nCALL FCN 3\nEXIT\n";
  const u3::test::ProcessResult r = u3::test::run_process(u3fit, commands, work.path(), 600);
  Outcome o;
  if (r.status != 0 || !std::filesystem::exists(work.path() / "fit.json")) return o;
  const u3::JsonValue j = u3::parse_json(file_text(work.path() / "fit.json"), "fit.json");
  o.chi2 = j.find("chi2")->number;
  o.evaluations = static_cast<long>(j.find("calls")->number);
  o.converged = j.find("minimizer_status")->text == "CONVERGED";
  return o;
}

#ifdef U3_BENCH_CERES
// The same residuals for Ceres, in the same units (the natural sizes),
// with the same Jacobian (exact, or by differences where it does not hold).
class Residuals : public ceres::CostFunction {
 public:
  Residuals(Evaluator& ev, const u3::Hampar& base, const std::vector<int>& free, const Coefficients& scale)
      : ev_(ev), base_(base), free_(free), scale_(scale) {
    set_num_residuals(static_cast<int>(ev.size()));
    mutable_parameter_block_sizes()->push_back(static_cast<int>(free.size()));
  }
  bool Evaluate(double const* const* x, double* r, double** J) const override {
    u3::Hampar h = base_;
    for (std::size_t j = 0; j < free_.size(); ++j) h[free_[j]] = x[0][j] * scale_[free_[j]];
    const std::size_t n = ev_.size(), p = free_.size();
    std::vector<u3::CoefficientGradient> derivatives(n);
    const bool exact = ev_.residuals_and_jacobian(h, std::span<double>(r, n), derivatives);
    for (std::size_t i = 0; i < n; ++i)
      if (!std::isfinite(r[i])) return false;
    if (J && J[0])
      scaled_jacobian(ev_, h, free_, scale_, std::span<const double>(r, n), exact ? &derivatives : nullptr,
                      std::span<double>(J[0], n * p));
    return true;
  }

 private:
  Evaluator& ev_;
  u3::Hampar base_;
  std::vector<int> free_;
  Coefficients scale_;
};

Outcome ceres_run(const FitProblem& problem, const u3::Hampar& start, const std::vector<int>& free,
                  const Coefficients& scale) {
  Evaluator ev(problem);
  std::vector<double> x(free.size());
  for (std::size_t j = 0; j < free.size(); ++j) x[j] = start[free[j]] / scale[free[j]];
  ceres::Problem cp;
  cp.AddResidualBlock(new Residuals(ev, start, free, scale), nullptr, x.data());
  ceres::Solver::Options o;
  o.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
  o.linear_solver_type = ceres::DENSE_QR;
  o.jacobi_scaling = true;
  o.max_num_iterations = 200;
  o.function_tolerance = 1e-12;
  o.parameter_tolerance = 1e-10;
  o.gradient_tolerance = 1e-10;
  o.logging_type = ceres::SILENT;
  ceres::Solver::Summary s;
  ceres::Solve(o, &cp, &s);
  Outcome out;
  u3::Hampar h = start;
  for (std::size_t j = 0; j < free.size(); ++j) h[free[j]] = x[j] * scale[free[j]];
  out.evaluations = ev.evaluations();
  out.chi2 = ev.chi2(h);
  out.converged = s.termination_type == ceres::CONVERGENCE;
  return out;
}
#endif

void report(const char* method, const std::vector<Outcome>& runs, double lowest, double seconds) {
  int reached = 0, converged = 0;
  std::vector<long> ev;
  for (const Outcome& o : runs) {
    reached += std::fabs(o.chi2 - lowest) <= 1e-3 * std::max(1.0, lowest);
    converged += o.converged;
    ev.push_back(o.evaluations);
  }
  std::sort(ev.begin(), ev.end());
  const double mean = std::accumulate(ev.begin(), ev.end(), 0.0) / static_cast<double>(ev.size());
  std::printf("%-8s reached the lowest: %2d of %2d (%5.1f %%)  converged: %2d  evaluations per start: median %4ld  mean %6.1f  time %7.2f s\n",
              method, reached, static_cast<int>(runs.size()), 100.0 * reached / static_cast<double>(runs.size()),
              converged, ev[ev.size() / 2], mean, seconds);
}

double since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: bench_search_starts DIR K SEED U3FIT\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  SearchOptions options;
  options.starts = std::atoi(argv[2]);
  options.seed = static_cast<std::uint64_t>(std::atoll(argv[3]));
  const std::string u3fit = argv[4];
  const FitProblem problem = load_fit_problem((dir / "minuit_u3_fit.inp").string(), std::nullopt);
  const Definitions d = read_definitions((dir / "commands.txt").string());
  Evaluator ev(problem);
  const std::vector<ModelMinimum> model = model_minima(ev, problem.config.n2);
  const Coefficients scale = search_scale(ev, model);
  std::vector<int> free;
  for (int k = 0; k < u3::kHamparSlots; ++k)
    if (d[k].free() && scale[k] > 0) free.push_back(k);
  const std::vector<u3::Hampar> starts = draw_starts(model, d, scale, options);

  std::vector<Outcome> gsl, minuit, ceres;
  auto t = std::chrono::steady_clock::now();
  for (const u3::Hampar& s : starts) {
    const StartRun r = least_squares_run(problem, s, free, scale);
    gsl.push_back({r.chi2, r.evaluations, r.converged});
  }
  const double gsl_seconds = since(t);
  t = std::chrono::steady_clock::now();
  for (const u3::Hampar& s : starts) minuit.push_back(migrad(dir, u3fit, d, s));
  const double migrad_seconds = since(t);
#ifdef U3_BENCH_CERES
  t = std::chrono::steady_clock::now();
  for (const u3::Hampar& s : starts) ceres.push_back(ceres_run(problem, s, free, scale));
  const double ceres_seconds = since(t);
#endif
  double lowest = INFINITY;
  for (const auto* runs : {&gsl, &minuit, &ceres})
    for (const Outcome& o : *runs) lowest = std::min(lowest, o.chi2);
  std::printf("%d starts, %zu free coefficients, %zu fitted levels, lowest chi2 %.6f\n", options.starts, free.size(),
              ev.size(), lowest);
  report("GSL", gsl, lowest, gsl_seconds);
#ifdef U3_BENCH_CERES
  report("Ceres", ceres, lowest, ceres_seconds);
#endif
  report("MIGRAD", minuit, lowest, migrad_seconds);
  return 0;
}
