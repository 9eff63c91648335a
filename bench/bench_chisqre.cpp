// bench_chisqre: the cost of one chi-square evaluation at print level −1
// against its floor, the bare eigen-solves of the same blocks and of their
// assignment trials with the solvers the fit chooses, and against the same
// evaluation with dense dsyev in every block.
//
//   (a) N = 200, lmax = 10, all fourteen parameters non-zero, 99 levels;
//   (b) the same with P46 = P47 = 0 (tridiagonal blocks);
//   (c) N = 2000, lmax = 3, the parameters of (a), 36 levels;
// each in the linear and the bent case. At N = 2000 the bent parameters mix
// the states of low w so strongly that the assignment scales every block:
// its row shows what a scaled evaluation costs.
//   (d) the linear example's Hamiltonian (P11 675, P21 −2, P22 2.5,
//       P23 −1.92) at N = 400, lmax = 5: every block needs 600 to 700
//       trials, so its row is the cost of a trial beyond its eigen-solve
//       (eval/floor, at most 1.3 is the aim).
//
//   bench_chisqre [text]   runs only the cases whose name contains text
//
// Times are CPU seconds of the process (the machine may be shared), the
// best of several runs after one warm-up evaluation, which computes the W²
// eigenbases and the first labels of each block as the first evaluation of
// a fit does, and reads the scaling factor of every trial off its trace;
// evaluation and floor runs alternate, so that both meet the same load.
// Run it with OPENBLAS_NUM_THREADS=1 (bench/chisqre.sh does): the CPU time
// of idle BLAS threads that spin would otherwise count.
// The input files go to a temporary directory.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "algebra/hamiltonian.hpp"
#include "common/print_level.hpp"
#include "fit/chisqre.hpp"

namespace {

using Parameters = u3::Hampar;

// Coefficients of the size a fit meets, small enough in their mixing terms
// that N = 200 needs no scaling: linear, a harmonic n̂ with small couplings;
// bent, a dominant −W² with small n̂ terms.
constexpr Parameters kLinear = {600.0, -2.5, 3.0, 1e-3, 0.01, -0.02, 1e-5, 1e-4, 2e-4, -1e-4, 3e-8, 2e-9, 1e-10, -2e-10};
constexpr Parameters kBent = {0.1, -2e-4, 0.5, -1.0, 1e-7, -1e-5, 1e-7, 1e-10, 2e-9, -1e-6, 3e-6, 2e-11, 1e-7, -2e-11};

// The linear example's Hamiltonian: its W² term mixes the block basis so
// much at N = 400 that the assignment scales every block down and up again.
constexpr Parameters kLinearExample = {675.0, -2.0, 2.5, -1.92, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

struct Case {
  const char* name;
  bool bent;
  int N, lmax;
  Parameters p;
  bool dense = true;  // whether the dsyev evaluation runs too
};

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double seconds_of(const std::function<void()>& body) {
  const double start = cpu_seconds();
  body();
  return cpu_seconds() - start;
}

void write_inputs(const Case& c, int iprint) {
  std::ofstream("minuit_u3_fit.inp") << "&inp0 bent = " << (c.bent ? "T" : "F") << ", dtfl = 'levels.dat' /\n"
                                     << "&inp1 n2 = " << c.N << ", lmax = " << c.lmax
                                     << ", vmax = 100000, eminl = T /\n&inp2 iprint = " << iprint << " /\n";
  // Nine levels per block, labelled from the block's label set.
  std::ofstream levels("levels.dat");
  levels << 9 * (c.lmax + 1) << "\n";
  for (int l = 0; l <= c.lmax; ++l)
    for (int k = 0; k < 9; ++k) {
      const int label = c.bent ? k : l + 2 * k;
      levels << 600.0 * (l + 2 * k) + 3.0 * k << " 1.0 " << label << " " << l << "\n";
    }
}

// The scaling factors of the trials of each block: what the assignment's
// schedule built and solved after the block itself.
using Trials = std::vector<std::vector<double>>;

// The warm-up evaluation, at print level 2 so that its "SCALING" lines give
// the factor of every trial and its " ITERATIONS TO PROJECT" lines close each
// block's list (the same in every later evaluation). Leaves the files at
// print level −1.
Trials warm_up(const Case& c, u3::FitContext& context) {
  write_inputs(c, 2);
  std::ostringstream captured;
  std::streambuf* saved = std::cout.rdbuf(captured.rdbuf());
  u3::chisqre(c.p, 4, context.graf, context);
  std::cout.rdbuf(saved);
  write_inputs(c, -1);
  Trials trials(1);
  std::istringstream in(captured.str());
  for (std::string line; std::getline(in, line);) {
    for (const char* lead : {"SCALING DOWN MIXING BY ", "SCALING MIXING UP BY "})
      if (line.rfind(lead, 0) == 0) trials.back().push_back(std::stod(line.substr(std::string(lead).size())));
    if (line.find(" ITERATIONS TO PROJECT") != std::string::npos) trials.emplace_back();
  }
  trials.pop_back();
  return trials;
}

int count_of(const Trials& trials) {
  std::size_t n = 0;
  for (const auto& block : trials) n += block.size();
  return static_cast<int>(n);
}

// The bare eigen-solves of one evaluation with the fit's solvers: each block,
// then each of its trials (the block with its mixing scaled, sclham), every
// matrix built before the clock starts.
double floor_of(const Case& c, const Trials& trials, u3::BlockWorkspace& ws) {
  ws.prepare(c.N);
  ws.solver().expect(c.bent ? u3::EigenvectorShape::spread : u3::EigenvectorShape::near_basis);
  const u3::Printout quiet(-1);
  double total = 0;
  for (int l = 0; l <= c.lmax; ++l) {
    const int dim = u3::block_dim(c.N, l);
    int width = u3::hbldu3gen(c.p, c.N, l, ws.ham(), ws.w2mat(), ws.w4mat(), ws.w2w2barmat(), quiet);
    total += seconds_of([&] { ws.solver().solve(ws.ham(), dim, width, ws.eigval.data()); });
    for (double f : trials[static_cast<std::size_t>(l)]) {
      width = u3::sclham(f, c.bent, c.p, c.N, l, ws.ham(), ws.w2mat(), ws.w4mat(), ws.w2w2barmat(), quiet);
      total += seconds_of([&] { ws.solver().solve(ws.ham(), dim, width, ws.eigval.data()); });
    }
  }
  return total;
}

struct Evaluation {
  double seconds, chi2;
  Trials trials;
  double floor;  // of the fast solvers only
};

// The best of `runs` evaluations with the method; with the fast solvers,
// each run is followed by one of the floor, so that both see the same load
// of the machine.
Evaluation evaluation_of(const Case& c, u3::EigenMethod method, int runs) {
  u3::FitContext context(method);
  Evaluation e{};
  e.trials = warm_up(c, context);
  e.seconds = e.floor = 1e300;
  u3::BlockWorkspace floor_ws;
  for (int r = 0; r < runs; ++r) {
    e.seconds = std::min(e.seconds, seconds_of([&] { e.chi2 = u3::chisqre(c.p, 4, context.graf, context).chi2; }));
    if (method == u3::EigenMethod::fast) e.floor = std::min(e.floor, floor_of(c, e.trials, floor_ws));
  }
  return e;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bench_chisqre-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);

  Parameters linear_tri = kLinear, bent_tri = kBent;
  linear_tri[12] = linear_tri[13] = bent_tri[12] = bent_tri[13] = 0.0;
  const Case cases[] = {
      {"(a) linear N=200 lmax=10", false, 200, 10, kLinear},  {"(a) bent   N=200 lmax=10", true, 200, 10, kBent},
      {"(b) linear N=200 lmax=10", false, 200, 10, linear_tri}, {"(b) bent   N=200 lmax=10", true, 200, 10, bent_tri},
      {"(c) linear N=2000 lmax=3", false, 2000, 3, kLinear},   {"(c) bent   N=2000 lmax=3", true, 2000, 3, kBent},
      // Its dsyev evaluation would take minutes.
      {"(d) linear N=400 lmax=5", false, 400, 5, kLinearExample, false},
  };
  const char* threads = std::getenv("OPENBLAS_NUM_THREADS");
  std::printf("CPU ms, best of several runs; OPENBLAS_NUM_THREADS=%s\n", threads ? threads : "(unset)");
  std::printf("%-26s %6s %10s %10s %10s %12s %11s\n", "case", "trials", "floor", "evaluation", "eval/floor",
              "dsyev eval", "dsyev/eval");
  for (const Case& c : cases) {
    if (std::string(c.name).find(only) == std::string::npos) continue;
    const bool large = c.N > 300;
    const Evaluation fast = evaluation_of(c, u3::EigenMethod::fast, large ? 3 : 20);
    const double floor = fast.floor;
    std::printf("%-26s %6d %10.2f %10.2f %10.2f", c.name, count_of(fast.trials), 1e3 * floor, 1e3 * fast.seconds,
                fast.seconds / floor);
    if (!c.dense) {
      std::printf(" %12s %11s\n", "-", "-");
    } else {
      const Evaluation dense = evaluation_of(c, u3::EigenMethod::dsyev, large ? 1 : 5);
      std::printf(" %12.1f %11.1f\n", 1e3 * dense.seconds, dense.seconds / fast.seconds);
      // Both solvers must give the same fit: same scaled builds, same chi-square.
      if (dense.trials != fast.trials || std::abs(dense.chi2 - fast.chi2) > 1e-9 * std::max(1.0, std::abs(dense.chi2)))
        std::printf("  MISMATCH: dsyev gives %d trials and chi2 %.12g, the fast solvers %d and %.12g\n",
                    count_of(dense.trials), dense.chi2, count_of(fast.trials), fast.chi2);
    }
    std::fflush(stdout);
  }
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(dir);
  return 0;
}
