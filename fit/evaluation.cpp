#include "fit/evaluation.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>

#include "blocks/block_solution.hpp"
#include "common/fortran_format.hpp"
#include "common/print_level.hpp"
#include "fit/block_report.hpp"
#include "fit/chisqre.hpp"
#include "fit/level_matching.hpp"

namespace u3 {

Asked asked_by(int iflag) {
  switch (iflag) {
    case 2: return Asked::gradient;
    case 3: return Asked::final_report;
    default: return Asked::value;
  }
}

namespace {

// The records of block l's selected levels: each with its partner's energy
// and index (NaN and −1 when unpaired).
void record_levels(std::vector<LevelRecord>& records, int l, std::span<const double> energies,
                   const std::vector<exp_level>& sel_levels, std::span<const int> match) {
  for (std::size_t i = 0; i < sel_levels.size(); ++i) {
    const exp_level& e = sel_levels[i];
    LevelRecord r{l, e.first_label, e.energy, e.error};
    if (match[i] != kNotPaired) {
      r.state = match[i];
      r.calculated = energies[static_cast<std::size_t>(match[i])];
    }
    records.push_back(r);
  }
}

// The first eigensolver of the run that did not converge, on the error
// stream after what the evaluation printed so far.
void warn_no_convergence(Printout print, EigenStatus failure, int N, int l) {
  print.out().flush();
  std::cerr << "WARNING: " << failure.routine << " DID NOT CONVERGE (INFO = " << failure.info
            << ") IN BLOCK N = " << N << " L = " << l << "; THE FIT GOES ON WITH WHAT IT RETURNED\n";
}

}  // namespace

Evaluation evaluate(std::span<const double> p, const FitConfiguration& config, const FitLevels& levels, Asked asked,
                    int print_level, FitContext& context, const BlockVisitor& visit) {
  Evaluation result;
  result.print_level = config.has_iprint ? config.iprint : print_level;
  const Printout print(result.print_level);
  std::ostream& out = print.out();
  const int N = config.n2;
  Hampar hampar;
  std::copy_n(p.begin(), kHamparSlots, hampar.begin());
  FitWorkspace& ws = context.workspace;
  const int width = config.lmax >= 0 ? prepare_blocks(ws, context.threads, N) : 1;

  double emin = 0.0;
  // Sized here, so that the block loop allocates nothing.
  if (ws.match.size() < levels.table.size()) ws.match.resize(levels.table.size());
  ws.sel_levels.reserve(levels.table.size());
  result.levels.reserve(levels.table.size());
  const bool report = print.shows(1) || asked == Asked::final_report;
  if (asked == Asked::final_report) result.final.emplace().config = config;

  // What follows a block's solution, block by block in order: its energies
  // from the E_MIN state found so far, the pairing, the report, the count.
  auto finish_block = [&](int l, BlockWorkspace& block) {
    if (const EigenStatus failure = block.solver().take_failure(); failure.info > 0 && !context.solver_warned) {
      warn_no_convergence(print, failure, N, l);
      context.solver_warned = true;
    }
    const int dim = block_dim(N, l);
    double* const eigval = block.eigval.data();
    const std::span<const int> labels(block.qlabel.data(), static_cast<std::size_t>(dim));
    const int jmin = e_min_state(config.bent, config.eminl, l, labels);
    if (jmin >= 0) {
      emin = eigval[jmin];
      print.trace(2, "J(E_MIN) = ", jmin + 1);
    }
    for (int i = 0; i < dim; ++i) eigval[i] -= emin;

    const std::span<const double> energies(eigval, static_cast<std::size_t>(dim));
    double chi2_l = 0.0;
    cpxpdtu3(N, l, ws.sel_levels, energies, labels, ws.match, chi2_l, print);
    if (report) dsdtu3(config.bent, N, l, energies, ws.sel_levels, block.ham(), labels, ws.match, chi2_l, print);
    record_levels(result.levels, l, energies, ws.sel_levels, ws.match);
    if (result.final)
      for (int i = 0; i < dim; ++i)
        if (labels[i] <= config.vmax) result.final->calculated.push_back({l, labels[i], energies[i]});
    if (visit) visit(SolvedBlock{N, l, dim, block.ham(), energies, labels, jmin});

    const auto zero_errors =
        std::count_if(ws.sel_levels.begin(), ws.sel_levels.end(), [](const exp_level& e) { return e.error == 0.0; });
    result.number_data += static_cast<int>(ws.sel_levels.size() - zero_errors);
    result.chi2 += chi2_l;
  };
  // The lines that open a block, before its solution's.
  auto start_block = [&](int l) {
    if (print.shows(4)) {
      write_free(out);
      write_free(out, "N = ", N, " L = ", l);
      write_free(out);
    }
    slctlu3(l, levels.table, levels.lxpoin, ws.sel_levels, print);
  };

  // Blocks are independent until their energies are measured from the
  // E_MIN state: side by side, each prints its lines and its warnings into
  // buffers of its own, and they are finished in order, so that standard
  // output and the error stream are the serial evaluation's byte for byte.
  // One at a time they print as they go.
  BlockScheduler& scheduler = ws.scheduler(context.threads);
  const bool side_by_side = scheduler.threads() > 1 && width > 1;
  std::vector<std::ostringstream> lines(side_by_side ? static_cast<std::size_t>(width) : 0);
  std::vector<std::ostringstream> warnings(lines.size());
  std::vector<std::exception_ptr> failed(lines.size());
  scheduler.run(
      config.lmax + 1, width,
      [&](int l, int slot) {
        if (!side_by_side) {
          start_block(l);
          solve_block(config.bent, hampar, N, l, ws.blocks[0], ws.memory, print);
          return;
        }
        lines[slot].str("");
        warnings[slot].str("");
        failed[slot] = nullptr;
        try {
          solve_block(config.bent, hampar, N, l, ws.blocks[slot], ws.memory,
                      Printout(print.graf(), lines[slot], warnings[slot]));
        } catch (...) {
          failed[slot] = std::current_exception();
        }
      },
      [&](int l, int slot) {
        if (side_by_side) {
          start_block(l);
          out << lines[slot].view();
          if (!warnings[slot].view().empty()) {
            out.flush();
            print.err() << warnings[slot].view();
          }
          if (failed[slot]) std::rethrow_exception(failed[slot]);
        }
        finish_block(l, ws.blocks[slot]);
      });

  if (print.shows(0)) {
    // No datum: an IEEE division by zero, infinite or (0/0) NaN; a NaN is
    // shown without the sign bit the division happens to leave.
    double sdev = std::sqrt(result.chi2 / static_cast<double>(result.number_data));
    if (std::isnan(sdev)) sdev = std::numeric_limits<double>::quiet_NaN();
    write_free(out, "NUMBER OF DATA = ", result.number_data, "CHI2 = ", result.chi2, " SDEV = ", sdev);
  }
  if (report) write_parameter_echo(out, std::span<const double>(hampar.data(), kHamparSlots), 1);
  return result;
}

}  // namespace u3
