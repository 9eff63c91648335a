#include "predict/predict_program.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>

#include "blocks/block_solution.hpp"
#include "common/cores.hpp"
#include "common/files.hpp"
#include "common/freeform.hpp"
#include "common/lapack.hpp"
#include "common/output_file.hpp"
#include "common/progress.hpp"
#include "common/run.hpp"
#include "formats/results_file.hpp"
#include "formats/parameters_file.hpp"
#include "model/hampar.hpp"

namespace u3 {

namespace {

// The covariance as the fit writes it: symmetric with a diagonal of
// variances. Anything else gives σ of no meaning (NaN, or 5e5 from a
// transposed element), so it is refused; a matrix with a negative
// eigenvalue is only warned of, as the minimiser's own matrices can be
// slightly so.
void check_covariance(const std::string& source, const std::vector<std::string>& names,
                      const std::vector<double>& matrix) {
  const std::size_t n = names.size();
  // The reader gives a null entry as NaN.
  auto value = [](double x) { return std::isnan(x) ? std::string("null") : free_real(x); };
  auto entry = [&](std::size_t i, std::size_t j) {
    return "covariance.matrix[" + std::to_string(i) + "][" + std::to_string(j) + "] (" + names[i] + ", " + names[j] +
           ")";
  };
  for (std::size_t i = 0; i < n; ++i) {
    const double v = matrix[i * n + i];
    if (!(v >= 0.0) || !std::isfinite(v))
      throw InputError(source + ": " + entry(i, i) + " = " + value(v) + ": a variance must be a finite number >= 0");
    for (std::size_t j = 0; j < i; ++j) {
      const double a = matrix[i * n + j], b = matrix[j * n + i];
      if (!std::isfinite(a)) throw InputError(source + ": " + entry(i, j) + " = " + value(a) + " is not a finite number");
      if (!std::isfinite(b)) throw InputError(source + ": " + entry(j, i) + " = " + value(b) + " is not a finite number");
      // Written at full precision from one symmetric matrix, the two agree
      // to the last bits.
      if (std::abs(a - b) > 1e-12 * std::max(std::abs(a), std::abs(b)))
        throw InputError(source + ": " + entry(i, j) + " = " + free_real(a) + " differs from " + entry(j, i) + " = " +
                         free_real(b) + ": the covariance must be symmetric");
    }
  }
  if (n == 0) return;
  std::vector<double> a = matrix, w(n);
  const int order = static_cast<int>(n);
  int info = 0, lwork = -1;
  double query = 0.0;
  dsyev_("N", "L", &order, a.data(), &order, w.data(), &query, &lwork, &info, 1, 1);
  lwork = static_cast<int>(query);
  std::vector<double> work(static_cast<std::size_t>(std::max(lwork, 1)));
  dsyev_("N", "L", &order, a.data(), &order, w.data(), work.data(), &lwork, &info, 1, 1);
  if (info == 0 && w[0] < -1e-12 * std::max(std::abs(w[n - 1]), 1e-300))
    std::cerr << "u3predict: warning: " << source << ": the covariance is not positive semi-definite (its lowest "
              << "eigenvalue is " << free_real(w[0]) << "); an uncertainty may be undefined\n";
}

// Refuses coefficients that give a block's elements beyond double range:
// every energy would be NaN. The coefficient named is the one whose own
// term is the largest, or not finite.
void check_hamiltonian_range(const PredictionSetup& setup) {
  for (int l = 0; l <= setup.lmax; ++l) {
    const int dim = block_dim(setup.N, l);
    std::vector<double> d(static_cast<std::size_t>(dim)), e1(d.size()), e2(d.size());
    auto bound = [&](const Hampar& h) {
      hbldu3gen_band(h, setup.N, l, d.data(), e1.data(), e2.data());
      double largest = 0.0;
      for (int k = 0; k < dim; ++k) {
        const double row = std::abs(d[k]) + 2.0 * (k + 1 < dim ? std::abs(e1[k]) : 0.0) +
                           2.0 * (k + 2 < dim ? std::abs(e2[k]) : 0.0);
        if (!std::isfinite(row)) return std::numeric_limits<double>::infinity();
        largest = std::max(largest, row);
      }
      return largest;
    };
    // A Gershgorin bound of the whole, with room for the eigensolver's
    // scaling.
    if (bound(setup.hampar) < 1e300) continue;
    int worst = 0;
    double worst_bound = -1.0;
    for (int k = 0; k < kHamparSlots; ++k) {
      Hampar only{};
      only[static_cast<std::size_t>(k)] = setup.hampar[static_cast<std::size_t>(k)];
      if (const double b = bound(only); !(b <= worst_bound)) {
        worst = k;
        worst_bound = b;
      }
    }
    throw InputError(std::string(kHamparNames[static_cast<std::size_t>(worst)]) + " = " +
                     free_real(setup.hampar[static_cast<std::size_t>(worst)]) + ": the Hamiltonian of the block N = " +
                     std::to_string(setup.N) + ", " + (setup.bent ? "K" : "l") + " = " + std::to_string(l) +
                     " lies beyond the range of double precision");
  }
}

// Refuses an output that is the run's own input under any name (a hard
// link too): writing it would destroy what the run reads. The state files
// are checked by the names the folder already holds: one that is the input
// would be written over, or refused as another run's only once every level
// is computed. A line list named as a state file in the run's own folder is
// refused too: written after the state files, it would replace one.
void check_outputs(const PredictOptions& o) {
  if (!o.lines_file.empty() && !o.states_dir.empty()) {
    std::error_code ec_lines, ec_states;
    const std::filesystem::path lines = std::filesystem::weakly_canonical(o.lines_file, ec_lines);
    const std::filesystem::path states = std::filesystem::weakly_canonical(o.states_dir, ec_states);
    if (!ec_lines && !ec_states && lines.parent_path() == states && is_state_file_name(lines.filename().string()))
      throw InputError("command line: --lines: " + file_source(o.lines_file) +
                       " would replace a state file of the run; name another file");
  }
  if (o.source == PredictSource::model) return;
  const std::optional<FileIdentity> input = file_identity(o.input);
  if (!input) return;
  if (!o.lines_file.empty() && input == file_identity(o.lines_file))
    throw InputError("command line: --lines: " + file_source(o.lines_file) + " is the input of the run; name another file");
  if (o.states_dir.empty()) return;
  for (const std::string& name : state_files_in(o.states_dir))
    if (const std::string path = o.states_dir + "/" + name; input == file_identity(path))
      throw InputError("command line: --states: " + file_source(path) +
                       " is the input of the run; name another folder");
}

// The Hamiltonian, the fit's cuts and the covariance of a fit's results;
// source names them in messages.
void take_results(const FitResults& r, const std::string& source, bool scale_errors, PredictionSetup& setup,
                  ParameterCovariance& covariance) {
  setup.bent = r.bent;
  setup.N = r.N;
  setup.lmax = r.lmax;
  setup.vmax = r.vmax;
  setup.eminl = r.eminl;
  const auto values = r.values();
  std::copy(values.begin(), values.end(), setup.hampar.begin());
  if (r.covariance) {
    for (const std::string& name : r.covariance->names)
      for (int k = 0; k < kHamparSlots; ++k)
        if (name == kHamparNames[static_cast<std::size_t>(k)]) covariance.free.push_back(k);
    check_covariance(source, r.covariance->names, r.covariance->matrix);
    covariance.matrix = r.covariance->matrix;
  }
  // A fitted level is one that weighs in chi2: the reference, of
  // uncertainty 0, is measured, not fitted.
  setup.highest_fitted.emplace();
  for (const ResultsLevel& level : r.levels)
    if (level.sigma != 0.0) {
      auto [it, added] = setup.highest_fitted->emplace(level.l, level.label);
      if (!added && level.label > it->second) it->second = level.label;
    }
  // The least-squares convention: with chi2/dof above 1 the data's
  // uncertainties were too small by sqrt(chi2/dof), and so are the
  // parameters' errors; below 1 they are kept, not shrunk.
  setup.scale_asked = scale_errors;
  setup.chi2_per_dof = r.chi2_per_dof;
  if (scale_errors && r.chi2_per_dof > 1.0) {
    setup.covariance_scale = r.chi2_per_dof;
    for (double& c : covariance.matrix) c *= r.chi2_per_dof;
  }
}

}  // namespace

void apply_cuts(const PredictOptions& o, PredictionSetup& setup) {
  if (o.lmax) {
    if (*o.lmax > setup.N)
      throw InputError("command line: --lmax: " + std::to_string(*o.lmax) + " exceeds N = " + std::to_string(setup.N));
    setup.lmax = *o.lmax;
  }
  if (o.vmax) setup.vmax = *o.vmax;
  for (const auto& [block, v] : o.block_vmax)
    if (block > setup.lmax)
      throw InputError("command line: --vmax-block: block " + std::to_string(block) + " is beyond lmax = " +
                       std::to_string(setup.lmax));
  setup.block_vmax = o.block_vmax;
  setup.emax = o.emax;
  // Before the range check, which builds every block's bands.
  BlockWorkspace::check_size(setup.N);
  check_hamiltonian_range(setup);
}

PredictionSetup prediction_setup(const PredictOptions& o, ParameterCovariance& covariance) {
  PredictionSetup setup;
  setup.threads = program_threads();
  covariance = {};
  switch (o.source) {
    case PredictSource::results:
      take_results(read_results(o.input), file_source(o.input), o.scale_errors, setup, covariance);
      break;
    case PredictSource::parameters:
      setup.hampar = read_parameters_file(o.input);
      setup.N = *o.n2;
      setup.bent = *o.bent;
      setup.eminl = o.eminl;
      break;
    case PredictSource::model:
      setup.N = *o.n2;
      setup.hampar = model::general_hampar(model::make_hampar(*o.n2, o.eps, o.xi));
      setup.bent = o.bent ? *o.bent : o.xi > 0.2;
      setup.eminl = o.eminl;
      break;
  }
  apply_cuts(o, setup);
  return setup;
}

PredictionSetup prediction_setup(const PredictOptions& o, const FitResults& results, const std::string& source,
                                 ParameterCovariance& covariance) {
  PredictionSetup setup;
  setup.threads = program_threads();
  covariance = {};
  take_results(results, source, o.scale_errors, setup, covariance);
  apply_cuts(o, setup);
  return setup;
}

void run_predict(const PredictOptions& o, std::ostream& out) {
  if (o.help) {
    out << kPredictUsage;
    return;
  }
  if (o.version) {
    out << version_line("u3predict") << '\n';
    return;
  }
  check_outputs(o);
  ParameterCovariance covariance;
  const PredictionSetup setup = prediction_setup(o, covariance);
  if (o.classify) {
    out << class_listing(level_class(setup.bent, setup.N, setup.hampar), o.format);
    return;
  }
  const bool has_sigma = o.source == PredictSource::results && !covariance.free.empty();
  const ParameterCovariance* cov = has_sigma ? &covariance : nullptr;
  const std::vector<PredictedLevel> levels = predict_levels(setup, cov);
  out << levels_listing(setup, levels, has_sigma, o.format);
  if (!o.states_dir.empty()) write_state_files(o.states_dir, setup, levels);
  if (!o.lines_file.empty())
    write_file_whole(o.lines_file,
                     lines_csv(line_list(setup, levels, cov, o.lines_emax, std::cerr, progress_mode(o.quiet))));
}

}  // namespace u3
