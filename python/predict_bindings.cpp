// Predictions as u3predict makes them: the levels of a fit's Hamiltonian
// with their uncertainties and whether they lie beyond what it saw, and the
// line list with the squared dipole matrix elements.
#include <climits>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/cores.hpp"
#include "predict/levels.hpp"
#include "predict/outputs.hpp"
#include "predict/predict_program.hpp"
#include "python/fit_results.hpp"
#include "python/glue.hpp"

namespace u3::python {

namespace {

// covariance is filled only when the source is a fit's results or a results file; has_sigma
// records whether it holds any free coefficient.
struct Prediction {
  PredictionSetup setup;
  ParameterCovariance covariance;
  bool has_sigma = false;
  std::vector<PredictedLevel> levels;
};

// The setup of u3predict for `source`: a Results object, the name of a
// results file, or a Hamiltonian (its class is bound in
// hamiltonian_bindings.cpp: read through its attributes).
Prediction predict_levels_of(const py::object& source, std::optional<int> lmax, std::optional<int> vmax,
                             const std::optional<std::map<int, int>>& block_vmax, std::optional<double> emax,
                             bool scale_errors, bool eminl) {
  PredictOptions o;
  o.lmax = lmax;
  o.vmax = vmax;
  // block_vmax and emax are copied only when given, so PredictOptions' own values stand otherwise.
  if (block_vmax) o.block_vmax = *block_vmax;
  if (emax) o.emax = *emax;
  o.scale_errors = scale_errors;
  Prediction p;
  // Sources are tested in this order: a Results object, then a string naming a file, then anything
  // with coefficients and block attributes, taken as a Hamiltonian.
  if (py::isinstance<FitResultsObject>(source)) {
    p.setup = prediction_setup(o, source.cast<const FitResultsObject&>().results, "the results", p.covariance);
  } else if (py::isinstance<py::str>(source)) {
    o.input = source.cast<std::string>();
    // The file is checked first, so a missing file is an OSError rather than the reader's own
    // error.
    require_readable(o.input);
    p.setup = prediction_setup(o, p.covariance);
  } else if (py::hasattr(source, "coefficients") && py::hasattr(source, "block")) {
    // A Hamiltonian carries no covariance to scale and no fitted configuration to supply lmax, so
    // both cases are refused.
    if (scale_errors) throw py::value_error("u3bend.predict: scale_errors needs the results of a fit");
    if (!lmax) throw py::value_error("u3bend.predict: give lmax for a Hamiltonian");
    p.setup.N = source.attr("N").cast<int>();
    p.setup.bent = source.attr("bent").cast<bool>();
    p.setup.eminl = eminl;
    // The coefficients attribute is a 14-element array, which to_hampar takes through its sequence
    // path.
    p.setup.hampar = to_hampar(source.attr("coefficients"), "u3bend.predict");
    p.setup.threads = program_threads();
    apply_cuts(o, p.setup);
  } else {
    throw py::value_error("u3bend.predict: give the Results of a fit, the name of a results file or a Hamiltonian");
  }
  p.has_sigma = !p.covariance.free.empty();
  // The GIL stays released until the function returns; predict_levels touches no Python object.
  py::gil_scoped_release release;
  p.levels = predict_levels(p.setup, p.has_sigma ? &p.covariance : nullptr);
  return p;
}

py::object predict(const py::object& source, std::optional<int> lmax, std::optional<int> vmax,
                   std::optional<std::map<int, int>> block_vmax, std::optional<double> emax, bool scale_errors,
                   bool eminl) {
  const Prediction p = predict_levels_of(source, lmax, vmax, block_vmax, emax, scale_errors, eminl);
  const py::ssize_t m = static_cast<py::ssize_t>(p.levels.size());
  py::array_t<int> l(m), label(m);
  py::array_t<bool> extrapolated(m);
  DoubleArray energy = new_array({m}), sigma = new_array({m}), derivative = new_array({m, kHamparSlots});
  for (py::ssize_t i = 0; i < m; ++i) {
    const PredictedLevel& v = p.levels[static_cast<std::size_t>(i)];
    l.mutable_data()[i] = v.l;
    label.mutable_data()[i] = v.label;
    energy.mutable_data()[i] = v.energy;
    sigma.mutable_data()[i] = v.sigma;
    // A level is flagged only when the setup has highest_fitted; otherwise, as for a Hamiltonian
    // source, every level is false.
    extrapolated.mutable_data()[i] = p.setup.highest_fitted && p.setup.extrapolated(v.l, v.label);
    // Level i's 14 derivatives fill row i of the (m, 14) column, starting at i * 14.
    std::copy(v.derivative.begin(), v.derivative.end(), derivative.mutable_data() + i * kHamparSlots);
  }
  return make_table({"l", "label", "energy", "sigma", "extrapolated", "derivative"},
                    {l, label, energy, sigma, extrapolated, derivative});
}

py::object lines(const py::object& source, std::optional<int> lmax, std::optional<int> vmax, double emax_lower,
                 bool scale_errors, bool eminl) {
  // No block_vmax or emax is passed here; emax_lower instead limits the lower levels inside
  // line_list.
  const Prediction p = predict_levels_of(source, lmax, vmax, std::nullopt, std::nullopt, scale_errors, eminl);
  std::vector<SpectralLine> list;
  {
    py::gil_scoped_release release;
    // Each SpectralLine points into p.levels through lower and upper, so p must outlive the loop
    // that reads them, as it does here.
    list = line_list(p.setup, p.levels, p.has_sigma ? &p.covariance : nullptr, emax_lower);
  }
  const py::ssize_t m = static_cast<py::ssize_t>(list.size());
  py::array_t<int> l_lower(m), label_lower(m), l_upper(m), label_upper(m);
  DoubleArray e_lower = new_array({m}), e_upper = new_array({m}), wavenumber = new_array({m}), m2 = new_array({m}),
              sigma = new_array({m});
  for (py::ssize_t i = 0; i < m; ++i) {
    const SpectralLine& s = list[static_cast<std::size_t>(i)];
    l_lower.mutable_data()[i] = s.lower->l;
    label_lower.mutable_data()[i] = s.lower->label;
    e_lower.mutable_data()[i] = s.lower->energy;
    l_upper.mutable_data()[i] = s.upper->l;
    label_upper.mutable_data()[i] = s.upper->label;
    e_upper.mutable_data()[i] = s.upper->energy;
    wavenumber.mutable_data()[i] = s.wavenumber;
    // M² is computed in extended precision and rounded to a double only for the table.
    m2.mutable_data()[i] = static_cast<double>(s.m2);
    sigma.mutable_data()[i] = s.wavenumber_sigma;
  }
  return make_table({"l_lower", "label_lower", "energy_lower", "l_upper", "label_upper", "energy_upper", "wavenumber",
                     "m2", "wavenumber_sigma"},
                    {l_lower, label_lower, e_lower, l_upper, label_upper, e_upper, wavenumber, m2, sigma});
}

}  // namespace

void bind_predict(py::module_& m) {
  // kw_only makes every argument after source keyword-only; a None default reaches C++ as an empty
  // optional.
  m.def("predict", &predict, py::arg("source"), py::kw_only(), py::arg("lmax") = py::none(),
        py::arg("vmax") = py::none(), py::arg("block_vmax") = py::none(), py::arg("emax") = py::none(),
        py::arg("scale_errors") = false, py::arg("eminl") = false,
        "The levels u3predict lists for a fit's Results, a results file or a Hamiltonian (lmax then required): a "
        "table of l, label, energy (from the reference), sigma (1 sigma from the covariance, NaN without one), "
        "extrapolated (beyond the fitted labels of its block) and derivative (dE/dP, 14 per level). "
        "scale_errors multiplies the covariance by chi2/dof when that exceeds 1.");
  m.def("lines", &lines, py::arg("source"), py::kw_only(), py::arg("lmax") = py::none(), py::arg("vmax") = py::none(),
        py::arg("emax_lower") = std::numeric_limits<double>::infinity(), py::arg("scale_errors") = false,
        py::arg("eminl") = false,
        "u3predict's line list: every pair of a level of block l (at or below emax_lower) and one of l + 1, "
        "with the wavenumber, its sigma and M^2.");
}

}  // namespace u3::python
