#include "fit/chisqre.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <sstream>
#include <string>

#include <unistd.h>

#include "algebra/hamiltonian.hpp"
#include "common/cores.hpp"
#include "common/fortran_format.hpp"
#include "common/print_level.hpp"
#include "common/run.hpp"
#include "fit/block_report.hpp"
#include "fit/block_solution.hpp"
#include "fit/fit_configuration.hpp"
#include "fit/level_derivatives.hpp"
#include "fit/level_matching.hpp"

namespace u3 {

namespace {

// The six layouts of the echo for a given lead, parsed once per lead.
struct EchoLayouts {
  explicit EchoLayouts(int leading_blanks) {
    const std::string lead = std::to_string(leading_blanks) + "X, ";
    const char* bodies[] = {
        "'ONE BODY :: ', ' P11 = ', G15.5",
        "'TWO BODY :: ', ' P21 = ', G15.6, ' P22 = ', G15.6, ' P23 = ', G15.6",
        "'THREE BODY :: ', ' P31 = ', G15.6, ' P32 = ', G15.6, ' P33 = ', G15.6",
        "'FOUR BODY (i):: ', ' P41 = ', G15.6, ' P42 = ', G15.6, ' P43 = ', G15.6",
        "'FOUR BODY (ii):: ', ' P44 = ', G15.6, ' P45 = ', G15.6, ' P46 = ', G15.6",
        "'FOUR BODY (iii):: ', ' P47 = ', G15.6",
    };
    for (const char* body : bodies) lines.emplace_back(lead + body);
  }
  std::vector<FortranLayout> lines;
};

// The levels of block l for the results file: each selected level with its
// partner's energy and the residual calculated − experimental (NaN when
// unpaired), then every eigenstate whose label is at most vmax.
void record_block(FinalEvaluation& record, int l, std::span<const double> energies, std::span<const int> labels,
                  const std::vector<exp_level>& sel_levels, const std::vector<int>& match, int vmax) {
  constexpr double kUnpaired = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t i = 0; i < sel_levels.size(); ++i) {
    const exp_level& e = sel_levels[i];
    const double calculated = match[i] == kNotPaired ? kUnpaired : energies[static_cast<std::size_t>(match[i])];
    record.levels.push_back({l, e.first_label, e.energy, e.error, calculated, calculated - e.energy});
  }
  for (std::size_t i = 0; i < energies.size(); ++i)
    if (labels[i] <= vmax) record.calculated.push_back({l, labels[i], energies[i]});
}

// The first eigensolver of the run that did not converge, on the error
// stream after what the evaluation printed so far.
void warn_no_convergence(Printout print, EigenStatus failure, int N, int l) {
  print.out().flush();
  std::cerr << "WARNING: " << failure.routine << " DID NOT CONVERGE (INFO = " << failure.info
            << ") IN BLOCK N = " << N << " L = " << l << "; THE FIT GOES ON WITH WHAT IT RETURNED\n";
}

// The number of blocks an evaluation solves at once, with a prepared
// workspace for each: the context's thread count, fewer when that many
// workspaces would take more than half the machine's memory. The number
// depends on N and the thread count only, so that block l keeps its
// workspace (l modulo the number) from one evaluation to the next.
int prepare_blocks(FitWorkspace& ws, int threads, int N) {
  ws.blocks[0].prepare(N);
  const double memory = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGE_SIZE));
  const double each = BlockWorkspace::bytes_needed(N);
  int width = std::max(1, threads);
  if (memory > 0) width = std::min(width, std::max(1, static_cast<int>(0.5 * memory / each)));
  while (static_cast<int>(ws.blocks.size()) < width) ws.blocks.emplace_back(ws.method);
  for (int i = 1; i < width; ++i) ws.blocks[static_cast<std::size_t>(i)].prepare(N);
  return width;
}

}  // namespace

namespace {

void write_echo(std::ostream& out, const EchoLayouts& echo, std::span<const double> p) {
  echo.lines[0].write(out, {p[0]});
  echo.lines[1].write(out, {p[1], p[2], p[3]});
  echo.lines[2].write(out, {p[4], p[5], p[6]});
  echo.lines[3].write(out, {p[7], p[8], p[9]});
  echo.lines[4].write(out, {p[10], p[11], p[12]});
  echo.lines[5].write(out, {p[13]});
}

}  // namespace

void write_parameter_echo(std::ostream& out, std::span<const double> p, int leading_blanks) {
  static const EchoLayouts one(1), three(3);
  if (leading_blanks == 1) {
    write_echo(out, one, p);
  } else if (leading_blanks == 3) {
    write_echo(out, three, p);
  } else {
    write_echo(out, EchoLayouts(leading_blanks), p);
  }
}

double chisqre(std::span<const double> p, FitContext& context, FitDerivatives* derivatives) {
  if (p.size() < kFitParameters) throw std::invalid_argument("chisqre needs the 14 parameters P11 to P47");

  const FitConfiguration config = read_fit_configuration("minuit_u3_fit.inp");
  if (config.has_iprint) context.graf = config.iprint;
  const Printout print(context.graf);
  std::ostream& out = print.out();
  print.trace(3, "tSTARTING CHISQRE CALCULATION");
  print.trace(3, "CHISQRE :: IFLAG = ", context.iflag);
  const int N = config.n2;
  if (config.lmax > N) stop("LMX > N2, SAYONARA ");
  Hampar hampar;
  std::copy_n(p.begin(), kFitParameters, hampar.begin());
  FitWorkspace& ws = context.workspace;
  // N is checked against what the machine can hold before the levels are
  // read: the reader sizes its offsets by lmax, which may be as large as N.
  const int width = config.lmax >= 0 ? prepare_blocks(ws, context.threads, N) : 1;

  rdxenru3(config.bent, config.dtfl, N, config.lmax, config.vmax, ws.exp_table, ws.lxpoin, context.levels_warned,
           print);
  double total = 0.0, emin = 0.0;
  // ∂E/∂P of the state the energies are measured from, as emin its energy.
  CoefficientGradient reference{};
  if (derivatives) *derivatives = FitDerivatives{};
  context.number_data = 0;
  // Sized here, so that the block loop allocates nothing.
  if (ws.match.size() < ws.exp_table.size()) ws.match.resize(ws.exp_table.size());
  ws.sel_levels.reserve(ws.exp_table.size());
  const bool report = print.shows(1) || context.iflag == 3;
  // The final call records what the results file needs, when one is named.
  FinalEvaluation* record = nullptr;
  if (context.iflag == 3) {
    context.final_evaluation = FinalEvaluation{};
    if (!config.results.empty()) {
      record = &context.final_evaluation;
      record->config = config;
    }
  }

  // What follows a block's solution, block by block in order: its energies
  // from the E_MIN state found so far, the pairing, the report, the count.
  auto finish_block = [&](int l, BlockWorkspace& block) {
    if (const EigenStatus failure = block.solver().take_failure(); failure.info > 0 && !context.solver_warned) {
      warn_no_convergence(print, failure, N, l);
      context.solver_warned = true;
    }
    const int dim = block_dim(N, l);
    double* const eigval = block.eigval.data();

    // The E_MIN state: of every block when eminl is true, of block 0 only
    // otherwise (block 0's lowest label is 0 in both cases).
    if (config.eminl || l == 0) {
      const int jmin = e_min_state(config.bent, l, std::span<const int>(block.qlabel.data(), static_cast<std::size_t>(dim)));
      if (jmin >= 0) {
        emin = eigval[jmin];
        print.trace(2, "J(E_MIN) = ", jmin + 1);
        if (derivatives) {
          reference = state_derivative(block_operators(ws.operator_bands, N, l), block.ham(), jmin);
          if (!isolated_level(std::span<const double>(eigval, static_cast<std::size_t>(dim)), jmin))
            derivatives->defined = false;
        }
      }
    }
    for (int i = 0; i < dim; ++i) eigval[i] -= emin;

    const std::span<const double> energies(eigval, static_cast<std::size_t>(dim));
    const std::span<const int> labels(block.qlabel.data(), static_cast<std::size_t>(dim));
    double chi2_l = 0.0;
    cpxpdtu3(N, l, ws.sel_levels, energies, labels, ws.match, chi2_l, print);
    if (report) dsdtu3(config.bent, N, l, energies, ws.sel_levels, block.ham(), labels, ws.match, chi2_l, print);
    if (record) record_block(*record, l, energies, labels, ws.sel_levels, ws.match, config.vmax);
    if (derivatives)
      add_fitted_levels(*derivatives, block_operators(ws.operator_bands, N, l), block.ham(), energies, ws.sel_levels,
                        ws.match, reference);

    const auto zero_errors =
        std::count_if(ws.sel_levels.begin(), ws.sel_levels.end(), [](const exp_level& e) { return e.error == 0.0; });
    context.number_data += static_cast<int>(ws.sel_levels.size() - zero_errors);
    total += chi2_l;
  };
  // The lines that open a block, before its solution's.
  auto start_block = [&](int l) {
    if (print.shows(4)) {
      write_free(out);
      write_free(out, "N = ", N, " L = ", l);
      write_free(out);
    }
    slctlu3(l, ws.exp_table, ws.lxpoin, ws.sel_levels, print);
  };

  if (width == 1) {
    for (int l = 0; l <= config.lmax; ++l) {
      start_block(l);
      solve_block(config.bent, hampar, N, l, ws.blocks[0], print);
      finish_block(l, ws.blocks[0]);
    }
  } else {
    // Blocks are independent until their energies are measured from the
    // E_MIN state: a wave of `width` consecutive blocks is solved at once,
    // each printing into a buffer of its own, and then finished in order,
    // so that the output is the serial evaluation's byte for byte.
    std::vector<std::ostringstream> lines(static_cast<std::size_t>(width));
    std::vector<std::exception_ptr> failed(static_cast<std::size_t>(width));
    for (int first = 0; first <= config.lmax; first += width) {
      const int parts = std::min(width, config.lmax + 1 - first);
      run_parts(parts, [&](int part) {
        lines[part].str("");
        failed[part] = nullptr;
        try {
          solve_block(config.bent, hampar, N, first + part, ws.blocks[part], Printout(print.graf(), lines[part]));
        } catch (...) {
          failed[part] = std::current_exception();
        }
      });
      for (int part = 0; part < parts; ++part) {
        start_block(first + part);
        out << lines[part].view();
        if (failed[part]) std::rethrow_exception(failed[part]);
        finish_block(first + part, ws.blocks[part]);
      }
    }
  }

  if (print.shows(0)) {
    // No datum: an IEEE division by zero, infinite or (0/0) NaN; a NaN is
    // shown without the sign bit the division happens to leave.
    double sdev = std::sqrt(total / static_cast<double>(context.number_data));
    if (std::isnan(sdev)) sdev = std::numeric_limits<double>::quiet_NaN();
    write_free(out, "NUMBER OF DATA = ", context.number_data, "CHI2 = ", total, " SDEV = ", sdev);
  }
  if (record) {
    record->chi2 = total;
    record->number_data = context.number_data;
  }
  if (report) write_parameter_echo(out, std::span<const double>(hampar.data(), kFitParameters), 1);
  return total;
}

FitDerivatives fitted_residuals(std::span<const double> p, FitContext& context) {
  FitDerivatives derivatives;
  chisqre(p, context, &derivatives);
  return derivatives;
}

}  // namespace u3
