#include "fit/evaluation.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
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
  print.err() << "WARNING: " << failure.routine << " DID NOT CONVERGE (INFO = " << failure.info
            << ") IN BLOCK N = " << N << " L = " << l << "; THE FIT GOES ON WITH WHAT IT RETURNED\n";
}

// What follows the blocks' solutions, block by block in order: the lines
// that open a block and its selected levels, then its energies from the
// E_MIN state found so far, the pairing, the report, the count.
class BlockFinisher {
 public:
  BlockFinisher(const FitConfiguration& config, const FitLevels& levels, bool report, Printout print,
                FitContext& context, const BlockVisitor& visit, Evaluation& result)
      : config_(config), levels_(levels), report_(report), print_(print), context_(context), ws_(context.workspace),
        visit_(visit), result_(result) {}

  void start(int l) {
    if (print_.shows(4)) {
      write_free(print_.out());
      write_free(print_.out(), "N = ", config_.n2, " L = ", l);
      write_free(print_.out());
    }
    slctlu3(l, levels_.table, levels_.lxpoin, ws_.sel_levels, print_);
  }

  void finish(int l, BlockWorkspace& block) {
    const int N = config_.n2;
    if (const EigenStatus failure = block.solver().take_failure(); failure.info > 0 && !context_.solver_warned) {
      warn_no_convergence(print_, failure, N, l);
      context_.solver_warned = true;
    }
    const int dim = block_dim(N, l);
    double* const eigval = block.eigval.data();
    const std::span<const int> labels(block.qlabel.data(), static_cast<std::size_t>(dim));
    const int jmin = e_min_state(config_.bent, config_.eminl, l, labels);
    if (jmin >= 0) {
      emin_ = eigval[jmin];
      print_.trace(2, "J(E_MIN) = ", jmin + 1);
    }
    for (int i = 0; i < dim; ++i) eigval[i] -= emin_;

    const std::span<const double> energies(eigval, static_cast<std::size_t>(dim));
    double chi2_l = 0.0;
    cpxpdtu3(N, l, ws_.sel_levels, energies, labels, ws_.match, chi2_l, print_);
    if (report_) dsdtu3(config_.bent, N, l, energies, ws_.sel_levels, block.ham(), labels, ws_.match, chi2_l, print_);
    record_levels(result_.levels, l, energies, ws_.sel_levels, ws_.match);
    if (result_.final)
      for (int i = 0; i < dim; ++i)
        if (labels[i] <= config_.vmax) result_.final->calculated.push_back({l, labels[i], energies[i]});
    if (visit_) visit_(SolvedBlock{N, l, dim, block.ham(), energies, labels, jmin});

    const auto zero_errors = std::count_if(ws_.sel_levels.begin(), ws_.sel_levels.end(),
                                           [](const exp_level& e) { return e.error == 0.0; });
    result_.number_data += static_cast<int>(ws_.sel_levels.size() - zero_errors);
    result_.chi2 += chi2_l;
  }

 private:
  const FitConfiguration& config_;
  const FitLevels& levels_;
  const bool report_;
  const Printout print_;
  FitContext& context_;
  FitWorkspace& ws_;
  const BlockVisitor& visit_;
  Evaluation& result_;
  double emin_ = 0.0;
};

// The blocks 0 … count − 1 on the run's scheduler, in `width` workspaces:
// start(l) prints the lines that open block l, solve(l, workspace, print)
// solves it, finish(l, workspace) follows its solution, in block order.
//
// Blocks are independent until their energies are measured from the E_MIN
// state: side by side, each prints its lines and its warnings into buffers
// of its own, and they are finished in order, so that standard output and
// the error stream are the serial evaluation's byte for byte. One at a
// time they print as they go.
void run_blocks(BlockScheduler& scheduler, int count, int width, std::vector<BlockWorkspace>& workspaces,
                Printout print, const std::function<void(int)>& start,
                const std::function<void(int, BlockWorkspace&, Printout)>& solve,
                const std::function<void(int, BlockWorkspace&)>& finish) {
  const bool side_by_side = scheduler.threads() > 1 && width > 1;
  std::vector<std::ostringstream> lines(side_by_side ? static_cast<std::size_t>(width) : 0);
  std::vector<std::ostringstream> warnings(lines.size());
  std::vector<std::exception_ptr> failed(lines.size());
  scheduler.run(
      count, width,
      [&](int l, int slot) {
        if (!side_by_side) {
          start(l);
          solve(l, workspaces[static_cast<std::size_t>(slot)], print);
          return;
        }
        lines[slot].str("");
        warnings[slot].str("");
        failed[slot] = nullptr;
        try {
          solve(l, workspaces[static_cast<std::size_t>(slot)], Printout(print.graf(), lines[slot], warnings[slot]));
        } catch (...) {
          failed[slot] = std::current_exception();
        }
      },
      [&](int l, int slot) {
        if (side_by_side) {
          start(l);
          print.out() << lines[slot].view();
          if (!warnings[slot].view().empty()) {
            print.out().flush();
            print.err() << warnings[slot].view();
          }
          if (failed[slot]) std::rethrow_exception(failed[slot]);
        }
        finish(l, workspaces[static_cast<std::size_t>(slot)]);
      });
}

// The lines that close an evaluation: the totals, and the parameters with
// the report.
void print_totals(const Evaluation& result, const Hampar& hampar, bool report, Printout print) {
  if (print.shows(0)) {
    // No datum: an IEEE division by zero, infinite or (0/0) NaN; a NaN is
    // shown without the sign bit the division happens to leave.
    double sdev = std::sqrt(result.chi2 / static_cast<double>(result.number_data));
    if (std::isnan(sdev)) sdev = std::numeric_limits<double>::quiet_NaN();
    write_free(print.out(), "NUMBER OF DATA = ", result.number_data, "CHI2 = ", result.chi2, " SDEV = ", sdev);
  }
  if (report) write_parameter_echo(print.out(), std::span<const double>(hampar.data(), kHamparSlots), 1);
}

}  // namespace

Evaluation evaluate(std::span<const double> p, const FitConfiguration& config, const FitLevels& levels, Asked asked,
                    int print_level, FitContext& context, const BlockVisitor& visit) {
  Evaluation result;
  result.print_level = config.has_iprint ? config.iprint : print_level;
  const Printout print(result.print_level, std::cout, context.warnings ? *context.warnings : std::cerr);
  const int N = config.n2;
  Hampar hampar;
  std::copy_n(p.begin(), kHamparSlots, hampar.begin());
  FitWorkspace& ws = context.workspace;
  const int width = config.lmax >= 0 ? prepare_blocks(ws, context.threads, N) : 1;

  // Sized here, so that the block loop allocates nothing.
  if (ws.match.size() < levels.table.size()) ws.match.resize(levels.table.size());
  ws.sel_levels.reserve(levels.table.size());
  result.levels.reserve(levels.table.size());
  const bool report = print.shows(1) || asked == Asked::final_report;
  if (asked == Asked::final_report) result.final.emplace().config = config;

  BlockFinisher finisher(config, levels, report, print, context, visit, result);
  run_blocks(
      ws.scheduler(context.threads), config.lmax + 1, width, ws.blocks, print, [&](int l) { finisher.start(l); },
      [&](int l, BlockWorkspace& block, Printout block_print) {
        solve_block(config.bent, hampar, N, l, block, ws.memory, block_print);
      },
      [&](int l, BlockWorkspace& block) { finisher.finish(l, block); });
  print_totals(result, hampar, report, print);
  return result;
}

}  // namespace u3
