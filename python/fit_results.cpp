/*
 * Wraps a fit's results as the Python class Results and lets a run's printed report be captured.
 * The constructor pairs the results with their report text and works out the level class from the
 * fourteen coefficient values. ReportCapture holds a mutex shared by every capture and points
 * std::cout at another stream until it is destroyed, so two captures never redirect at the same
 * time. bind_results exposes the fields as read-only properties: per-coefficient fields become
 * arrays of kHamparSlots entries, NaN reals become None, and the level lists become tables built
 * by make_table.
 */
#include "python/fit_results.hpp"

#include <cmath>
#include <iostream>
#include <sstream>

#include "common/output_file.hpp"
#include "predict/level_class.hpp"

namespace u3::python {

namespace {

// A function-local static, so a single mutex is shared by every ReportCapture and is created on
// first use.
std::mutex& capture_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Gathers one field per coefficient slot: entry k is get applied to parameters[k], for k from 0 to
// kHamparSlots - 1.
template <class Get>
DoubleArray per_parameter(const FitResults& r, Get get) {
  DoubleArray a = new_array({kHamparSlots});
  for (int k = 0; k < kHamparSlots; ++k) a.mutable_data()[k] = get(r.parameters[static_cast<std::size_t>(k)]);
  return a;
}

// NaN stands for "no value" in the results, so it is shown to Python as None.
py::object optional_real(double x) { return std::isnan(x) ? py::object(py::none()) : py::object(py::float_(x)); }

// Formats through Python's float str, so numbers read as Python prints them: 0.1 shows as 0.1, not
// 0.10000000000000001.
std::string number(double x) { return py::str(py::float_(x)); }

// Header first, then one line per coefficient: free ones with their error, fixed nonzero ones
// marked (fixed), and fixed zeros left out. converged is optional, so the header says converged,
// not converged or convergence unknown.
std::string summary(const FitResultsObject& o) {
  const FitResults& r = o.results;
  std::ostringstream text;
  text << "<u3bend.Results " << (r.bent ? "bent" : "linear") << " N=" << r.N << " lmax=" << r.lmax
       << ": chi2 = " << number(r.chi2) << ", dof = " << r.dof << ", chi2/dof = " << number(r.chi2_per_dof) << ", "
       << (r.converged ? (*r.converged ? "converged" : "not converged") : "convergence unknown") << " ("
       << r.minimizer_status << "), " << o.level_class << "\n";
  for (const ResultsParameter& p : r.parameters) {
    if (p.free)
      text << "  " << p.name << " = " << number(p.value) << " +- " << number(p.error) << "\n";
    else if (p.value != 0.0)
      text << "  " << p.name << " = " << number(p.value) << " (fixed)\n";
  }
  text << ">";
  return text.str();
}

}  // namespace

// The coefficient values are copied into a Hampar only so that level_class can classify them; the
// stored results are not changed.
FitResultsObject::FitResultsObject(FitResults r, std::string text) : results(std::move(r)), report(std::move(text)) {
  const auto values = results.values();
  Hampar hampar;
  std::copy(values.begin(), values.end(), hampar.begin());
  level_class = level_class_name(u3::level_class(results.bent, results.N, hampar));
}

// The shared mutex is held for the object's whole lifetime, and std::cout writes into to's buffer
// until destruction, so to has to outlive the capture.
ReportCapture::ReportCapture(std::ostream& to) : lock_(capture_mutex()), saved_(std::cout.rdbuf(to.rdbuf())) {}

// Puts back the buffer std::cout had when the capture was made.
ReportCapture::~ReportCapture() { std::cout.rdbuf(saved_); }

void bind_results(py::module_& m) {
  using R = FitResultsObject;
  py::class_<R>(m, "Results",
                "The results of a fit at its final evaluation: what u3fit writes to its results file.")
      .def_static(
          "load",
          [](const std::string& path) {
            require_readable(path);
            // A loaded file has no run behind it, so its report is empty.
            return R(read_results(path), "");
          },
          py::arg("path"), "The results of a results file (fit.json).")
      .def("to_json", [](const R& o) { return results_json(o.results); }, "The results file's text.")
      .def(
          "save", [](const R& o, const std::string& path) { write_file_whole(path, results_json(o.results)); },
          py::arg("path"), "Writes the results file (whole, as u3fit writes it).")
      .def_property_readonly("bent", [](const R& o) { return o.results.bent; })
      .def_property_readonly("N", [](const R& o) { return o.results.N; })
      .def_property_readonly("lmax", [](const R& o) { return o.results.lmax; })
      .def_property_readonly("vmax", [](const R& o) { return o.results.vmax; })
      .def_property_readonly("eminl", [](const R& o) { return o.results.eminl; })
      .def_property_readonly("names", [](const R&) {
        py::list names;
        for (const char* name : kHamparNames) names.append(name);
        return names;
      })
      .def_property_readonly("values", [](const R& o) { return per_parameter(o.results, [](auto& p) { return p.value; }); },
                             "The fourteen coefficients P11 ... P47.")
      .def_property_readonly("errors", [](const R& o) { return per_parameter(o.results, [](auto& p) { return p.error; }); },
                             "Their parabolic errors (NaN where none).")
      .def_property_readonly("minos_lower",
                             [](const R& o) { return per_parameter(o.results, [](auto& p) { return p.minos_lower; }); })
      .def_property_readonly("minos_upper",
                             [](const R& o) { return per_parameter(o.results, [](auto& p) { return p.minos_upper; }); })
      .def_property_readonly("free", [](const R& o) {
        py::array_t<bool> a(kHamparSlots);
        for (int k = 0; k < kHamparSlots; ++k) a.mutable_data()[k] = o.results.parameters[static_cast<std::size_t>(k)].free;
        return a;
      })
      .def_property_readonly(
          "covariance",
          [](const R& o) -> py::object {
            // None when the results carry no covariance; otherwise an n×n array filled from the
            // stored matrix in its stored order.
            if (!o.results.covariance) return py::none();
            const int n = o.results.covariance->size();
            DoubleArray a = new_array({n, n});
            std::copy(o.results.covariance->matrix.begin(), o.results.covariance->matrix.end(), a.mutable_data());
            return a;
          },
          "The covariance of the free coefficients (covariance_names), or None.")
      .def_property_readonly("covariance_names", [](const R& o) {
        // An empty list when there is no covariance, matching the None of covariance.
        py::list names;
        if (o.results.covariance)
          for (const std::string& name : o.results.covariance->names) names.append(name);
        return names;
      })
      .def_property_readonly("chi2", [](const R& o) { return o.results.chi2; })
      .def_property_readonly("n_data", [](const R& o) { return o.results.n_data; })
      .def_property_readonly("n_free", [](const R& o) { return o.results.n_free; })
      .def_property_readonly("dof", [](const R& o) { return o.results.dof; })
      .def_property_readonly("chi2_per_dof", [](const R& o) { return optional_real(o.results.chi2_per_dof); })
      .def_property_readonly("sdev", [](const R& o) { return optional_real(o.results.sdev); })
      .def_property_readonly("minimizer_status", [](const R& o) { return o.results.minimizer_status; })
      .def_property_readonly("converged", [](const R& o) -> py::object {
        // Three states: None when convergence is unknown, else True or False.
        if (!o.results.converged) return py::none();
        return py::bool_(*o.results.converged);
      })
      .def_property_readonly("calls", [](const R& o) { return o.results.calls; })
      .def_readonly("level_class", &R::level_class,
                    "'physical' when the lowest level of l = 1 lies above the ground state, else 'unphysical'.")
      .def_readonly("report", &R::report, "The run's report, as u3fit prints it (empty for a loaded file).")
      .def_property_readonly("levels", [](const R& o) {
        // One row per level of the results, with its residual, as columns of equal length.
        const auto& levels = o.results.levels;
        const py::ssize_t m = static_cast<py::ssize_t>(levels.size());
        py::array_t<int> l(m), label(m);
        DoubleArray exp = new_array({m}), sigma = new_array({m}), calc = new_array({m}), res = new_array({m});
        for (py::ssize_t i = 0; i < m; ++i) {
          const ResultsLevel& v = levels[static_cast<std::size_t>(i)];
          l.mutable_data()[i] = v.l;
          label.mutable_data()[i] = v.label;
          exp.mutable_data()[i] = v.energy_exp;
          sigma.mutable_data()[i] = v.sigma;
          calc.mutable_data()[i] = v.energy_calc;
          res.mutable_data()[i] = v.residual;
        }
        return make_table({"l", "label", "energy_exp", "sigma", "energy_calc", "residual"},
                          {l, label, exp, sigma, calc, res});
      })
      .def_property_readonly("calculated", [](const R& o) {
        // The calculated levels, with their labels and energy only.
        const auto& levels = o.results.calculated;
        const py::ssize_t m = static_cast<py::ssize_t>(levels.size());
        py::array_t<int> l(m), label(m);
        DoubleArray energy = new_array({m});
        for (py::ssize_t i = 0; i < m; ++i) {
          l.mutable_data()[i] = levels[static_cast<std::size_t>(i)].l;
          label.mutable_data()[i] = levels[static_cast<std::size_t>(i)].label;
          energy.mutable_data()[i] = levels[static_cast<std::size_t>(i)].energy;
        }
        return make_table({"l", "label", "energy"}, {l, label, energy});
      })
      .def("__repr__", &summary);
}

}  // namespace u3::python
