#include "predict/predict_program.hpp"

#include "common/cores.hpp"
#include "common/output_file.hpp"
#include "common/run.hpp"
#include "formats/results_file.hpp"
#include "formats/parameters_file.hpp"

namespace u3 {

PredictionSetup prediction_setup(const PredictOptions& o, ParameterCovariance& covariance) {
  PredictionSetup setup;
  setup.threads = program_threads();
  covariance = {};
  switch (o.source) {
    case PredictSource::results: {
      const FitResults r = read_results(o.input);
      setup.bent = r.bent;
      setup.N = r.N;
      setup.lmax = r.lmax;
      setup.vmax = r.vmax;
      setup.eminl = r.eminl;
      const auto values = r.values();
      std::copy(values.begin(), values.end(), setup.hampar.begin());
      if (r.covariance) {
        for (const std::string& name : r.covariance->names)
          for (int k = 0; k < kResultsParameters; ++k)
            if (name == kParameterNames[static_cast<std::size_t>(k)]) covariance.free.push_back(k);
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
      setup.scale_asked = o.scale_errors;
      setup.chi2_per_dof = r.chi2_per_dof;
      if (o.scale_errors && r.chi2_per_dof > 1.0) {
        setup.covariance_scale = r.chi2_per_dof;
        for (double& c : covariance.matrix) c *= r.chi2_per_dof;
      }
      break;
    }
    case PredictSource::parameters:
      setup.hampar = read_parameters_file(o.input);
      setup.N = *o.n2;
      setup.bent = *o.bent;
      setup.eminl = o.eminl;
      break;
    case PredictSource::model:
      setup.N = *o.n2;
      setup.hampar[0] = (1.0 - o.xi) * o.eps;
      setup.hampar[3] = -(o.xi * o.eps / static_cast<double>(*o.n2 - 1));
      setup.bent = o.bent ? *o.bent : o.xi > 0.2;
      setup.eminl = o.eminl;
      break;
  }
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
  ParameterCovariance covariance;
  const PredictionSetup setup = prediction_setup(o, covariance);
  const bool has_sigma = o.source == PredictSource::results && !covariance.free.empty();
  const ParameterCovariance* cov = has_sigma ? &covariance : nullptr;
  const std::vector<PredictedLevel> levels = predict_levels(setup, cov);
  out << levels_listing(setup, levels, has_sigma, o.format);
  if (!o.states_dir.empty()) write_state_files(o.states_dir, setup, levels);
  if (!o.lines_file.empty()) write_file_whole(o.lines_file, lines_csv(line_list(setup, levels, cov, o.lines_emax)));
}

}  // namespace u3
