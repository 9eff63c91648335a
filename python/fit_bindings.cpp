// The fit: χ², residuals and their Jacobian for numpy's minimisers, the
// least-squares search of u3start, and a command stream run as u3fit runs
// it, its results as a Python object.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>

#include "common/cores.hpp"
#include "common/output_file.hpp"
#include "common/run.hpp"
#include "fit/evaluation.hpp"
#include "fit/experimental_levels.hpp"
#include "fit/final_evaluation.hpp"
#include "fit/level_derivatives.hpp"
#include "formats/results_file.hpp"
#include "minuit/minuit.hpp"
#include "predict/level_class.hpp"
#include "python/fit_results.hpp"
#include "start/fit_problem.hpp"
#include "start/least_squares.hpp"
#include "start/model_fit.hpp"

namespace u3::python {

namespace {

// How the levels handed in are called in the messages of the levels reader:
// line 1 holds their count, so row i of the table is line i + 2.
constexpr const char* kLevelsSource = "the levels table (row i on line i + 2)";

// A column of the levels table as doubles.
std::vector<double> column(const py::object& levels, const char* name) {
  // DoubleArray::ensure gives a falsy array when the column cannot be read as doubles; that case
  // and any shape other than 1-D give a ValueError naming the column. The returned vector holds
  // its own copy of the values.
  const DoubleArray a = DoubleArray::ensure(py::object(levels[py::str(name)]));
  if (!a || a.ndim() != 1) throw py::value_error(std::string("u3bend.Fit: the column '") + name + "' is not numeric");
  return std::vector<double>(a.data(), a.data() + a.size());
}

// The levels as the text of a levels file, each real at the digits that
// read back to the same double, so that the reader of u3fit checks,
// filters and sorts them.
std::string levels_text(const py::object& levels, bool bent) {
  // The four vectors are filled in parallel, one entry per level, by either branch below; the text
  // is then built from them alone.
  std::vector<double> energy, sigma, first, second;
  // A table with named columns: a record array, a dict of columns, a
  // DataFrame; anything else is taken as an (M, 4) array.
  const bool has_fields = py::hasattr(levels, "dtype") && !levels.attr("dtype").attr("names").is_none();
  // For a record array the name is looked up among dtype.names; otherwise it is looked up in the
  // object itself through __contains__, which covers dict keys and DataFrame columns.
  auto has = [&](const char* name) {
    const py::object names = has_fields ? py::object(levels.attr("dtype").attr("names")) : levels;
    return static_cast<bool>(py::bool_(names.attr("__contains__")(name)));
  };
  // With neither a dtype holding named fields nor keys(), the object is read as a plain 2-D array
  // whose columns are, in order, energy, sigma, the first label and the second label.
  if (!has_fields && !py::hasattr(levels, "keys")) {
    const DoubleArray a = DoubleArray::ensure(levels);
    if (!a || a.ndim() != 2 || a.shape(1) != 4)
      throw py::value_error("u3bend.Fit: give the levels as an (M, 4) array of energy, sigma and the two labels, or "
                            "a table with named columns");
    // Row i becomes entry i of each vector, so the table's order is kept; the reader of u3fit
    // sorts and filters afterwards.
    for (py::ssize_t i = 0; i < a.shape(0); ++i) {
      energy.push_back(a.at(i, 0));
      sigma.push_back(a.at(i, 1));
      first.push_back(a.at(i, 2));
      second.push_back(a.at(i, 3));
    }
  } else {
    // The labels are (v, K) or (n, l) by the case, or (label, l).
    const char* a = bent ? "v" : "n";
    const char* b = bent ? "K" : "l";
    // Each name falls back on its own: a bent table with columns 'label' and 'l' and no 'v' or 'K'
    // is read as (label, l), and one with 'v' and 'l' as (v, l).
    if (!has(a) && has("label")) a = "label";
    if (!has(b) && has("l")) b = "l";
    // Every column is checked before any is read, so the error names the first missing one in the
    // order energy, sigma, first label, second label.
    for (const char* name : {"energy", "sigma", a, b})
      if (!has(name))
        throw py::value_error(std::string("u3bend.Fit: the levels table has no column '") + name +
                              "' (energy, sigma and the labels " + (bent ? "v, K" : "n, l") + ")");
    energy = column(levels, "energy");
    sigma = column(levels, "sigma");
    first = column(levels, a);
    second = column(levels, b);
    // Unequal lengths would make the loop below read past the end of a shorter vector.
    if (sigma.size() != energy.size() || first.size() != energy.size() || second.size() != energy.size())
      throw py::value_error("u3bend.Fit: the columns of the levels table differ in length");
  }
  // The first line holds the count, which is why kLevelsSource puts row i on line i + 2.
  std::string text = std::to_string(energy.size()) + "\n";
  char line[128];
  for (std::size_t i = 0; i < energy.size(); ++i) {
    // A NaN label fails label == floor(label) because NaN compares unequal to everything, so it is
    // refused too. A label of 2.5 is refused; 3.0 is written as 3. The row number in the message
    // counts from 0.
    for (double label : {first[i], second[i]})
      if (!(label == std::floor(label)) || std::abs(label) > std::numeric_limits<int>::max())
        throw py::value_error(kLevelsSource + std::string(", row ") + std::to_string(i) + ": the label " +
                              std::string(py::str(py::float_(label))) + " is not an integer");
    // %.17g prints enough significant digits for every double to read back exactly, so the reader
    // sees the same energies and sigmas that were handed in.
    std::snprintf(line, sizeof line, "%.17g %.17g %d %d\n", energy[i], sigma[i], static_cast<int>(first[i]),
                  static_cast<int>(second[i]));
    text += line;
  }
  return text;
}

// Owns one fit problem and the Evaluator built from it, and serves every call through them. Each
// method converts its Python arguments and allocates its output arrays while holding the GIL, then
// releases the GIL and takes mutex_ for the computation.
class Fit {
 public:
  Fit(start::FitProblem problem, int threads) : problem_(std::make_unique<start::FitProblem>(std::move(problem))) {
    // A thread count of 0 or less means the program's own count from program_threads().
    threads_ = threads > 0 ? threads : program_threads();
    context_.threads = threads_;
    evaluator_ = std::make_unique<start::Evaluator>(*problem_);
  }

  const FitConfiguration& config() const { return problem_->config; }

  // to_hampar reads the Python object, so it has to run before the GIL is released. The print
  // level -1 is handed to evaluate, and context_ is shared with calculated().
  double chi2(const py::object& p) {
    const Hampar h = to_hampar(p, "u3bend.Fit.chi2: p");
    py::gil_scoped_release release;
    const std::lock_guard lock(mutex_);
    return evaluate(h, config(), problem_->levels, Asked::value, -1, context_).chi2;
  }

  DoubleArray residuals(const py::object& p) {
    const Hampar h = to_hampar(p, "u3bend.Fit.residuals: p");
    // The numpy array is created before the GIL is released, since creating it needs the GIL; only
    // its raw buffer is written afterwards.
    DoubleArray r = new_array({static_cast<py::ssize_t>(evaluator_->size())});
    double* const out = r.mutable_data();
    py::gil_scoped_release release;
    const std::lock_guard lock(mutex_);
    evaluator_->residuals(h, std::span<double>(out, evaluator_->size()));
    return r;
  }

  DoubleArray jacobian(const py::object& p) {
    const Hampar h = to_hampar(p, "u3bend.Fit.jacobian: p");
    const std::size_t m = evaluator_->size();
    // J is row-major, with row i holding residual i's derivatives in slots i*kHamparSlots onward;
    // with 14 slots, row 2 starts at element 28.
    DoubleArray J = new_array({static_cast<py::ssize_t>(m), kHamparSlots});
    double* const out = J.mutable_data();
    bool defined = false;
    {
      py::gil_scoped_release release;
      const std::lock_guard lock(mutex_);
      std::vector<double> r(m);
      std::vector<CoefficientGradient> rows(m);
      defined = evaluator_->residuals_and_jacobian(h, r, rows);
      for (std::size_t i = 0; i < m; ++i) std::copy(rows[i].begin(), rows[i].end(), out + i * kHamparSlots);
    }
    // The error is raised only after the GIL is held again, outside the released scope; J has been
    // filled but is discarded.
    if (!defined)
      throw py::value_error("u3bend.Fit.jacobian: the derivatives are not defined at p: a fitted level or the "
                            "reference state is degenerate with a neighbour in its block");
    return J;
  }

  // The experimental levels of each row of residuals() and jacobian().
  py::object fitted() const {
    // The rows follow evaluator_->level(i), the order of residuals() and jacobian(). Column
    // 'label' takes first_label and 'l' takes second_label.
    const std::size_t m = evaluator_->size();
    py::array_t<int> l(static_cast<py::ssize_t>(m)), label(static_cast<py::ssize_t>(m));
    DoubleArray energy = new_array({static_cast<py::ssize_t>(m)}), sigma = new_array({static_cast<py::ssize_t>(m)});
    for (std::size_t i = 0; i < m; ++i) {
      const exp_level& e = evaluator_->level(i);
      l.mutable_data()[i] = e.second_label;
      label.mutable_data()[i] = e.first_label;
      energy.mutable_data()[i] = e.energy;
      sigma.mutable_data()[i] = e.error;
    }
    return make_table({"l", "label", "energy", "sigma"}, {l, label, energy, sigma});
  }

  // Every kept level with its calculated energy at p (NaN when unpaired).
  py::object calculated(const py::object& p) {
    const Hampar h = to_hampar(p, "u3bend.Fit.calculated: p");
    // Evaluated as chi2() evaluates, but every level record is kept, paired or not.
    Evaluation e;
    {
      py::gil_scoped_release release;
      const std::lock_guard lock(mutex_);
      e = evaluate(h, config(), problem_->levels, Asked::value, -1, context_);
    }
    const py::ssize_t m = static_cast<py::ssize_t>(e.levels.size());
    py::array_t<int> l(m), label(m);
    DoubleArray exp = new_array({m}), sigma = new_array({m}), calc = new_array({m});
    for (py::ssize_t i = 0; i < m; ++i) {
      const LevelRecord& r = e.levels[static_cast<std::size_t>(i)];
      l.mutable_data()[i] = r.l;
      label.mutable_data()[i] = r.label;
      exp.mutable_data()[i] = r.experimental;
      sigma.mutable_data()[i] = r.sigma;
      calc.mutable_data()[i] = r.calculated;
    }
    return make_table({"l", "label", "energy_exp", "sigma", "energy_calc"}, {l, label, exp, sigma, calc});
  }

  py::list search(int starts, std::uint64_t seed, const py::object& definitions) {
    // The count is checked before the definitions are read or the lock is taken.
    if (starts < 1) throw py::value_error("u3bend.Fit.search: starts = " + std::to_string(starts) + ": at least 1");
    const start::Definitions defs = read_definitions(definitions);
    start::SearchResult result;
    {
      py::gil_scoped_release release;
      const std::lock_guard lock(mutex_);
      // The model fit below needs at least two fitted levels; this InputError is raised while the
      // GIL is still released.
      if (evaluator_->size() < 2)
        throw InputError("u3bend.Fit.search: " + std::to_string(evaluator_->size()) +
                         " levels are fitted; the model needs at least 2");
      // The minima of the model on the fitted levels are computed first and handed to the search.
      const std::vector<start::ModelMinimum> model = start::model_minima(*evaluator_, config().n2);
      start::SearchOptions options;
      options.starts = starts;
      options.seed = seed;
      options.threads = threads_;
      result = start::search(*problem_, defs, model, options);
    }
    py::list minima;
    // Each minimum becomes a dict whose keys are those the search docstring lists.
    for (const start::SearchMinimum& s : result.minima) {
      py::dict d;
      d["chi2"] = s.chi2;
      d["dof"] = s.dof;
      d["class"] = std::string(level_class_name(s.level_class));
      d["starts"] = s.starts;
      d["evaluations_median"] = s.evaluations_median;
      d["coefficients"] = hampar_array(s.hampar);
      minima.append(d);
    }
    return minima;
  }

  FitResultsObject run(const std::string& commands) {
    std::optional<FitResults> results;
    std::string report;
    {
      py::gil_scoped_release release;
      const std::lock_guard lock(mutex_);
      // A run of its own, as u3fit starts one: the block labels of earlier
      // calls are no guesses of it, so it finds u3fit's minimum.
      FitContext context;
      context.threads = threads_;
      const FitConfiguration& c = config();
      const FitLevels& levels = problem_->levels;
      const minuit::ViewingFcn fcn = [&](int, std::span<double> grad, double& fval, std::span<const double> xval,
                                         int iflag, const minuit::Futil&, const minuit::MinimizerView& minimizer) {
        // Only the first kHamparSlots entries of the minimiser's parameters are the coefficients.
        const std::span<const double> p = xval.first(kHamparSlots);
        if (iflag == 2) {
          // Where the derivatives are not defined, grad keeps the
          // minimiser's mark and it takes numerical ones (as u3fit's fcn).
          const EvaluationWithDerivatives e = evaluate_with_derivatives(p, c, levels, context.graf, context);
          // When the derivatives are undefined, grad is left as the minimiser filled it.
          if (e.derivatives.defined) std::ranges::copy(chi2_gradient(e.derivatives), grad.begin());
          // graf carries the print level from one call to the next, the same way on both paths.
          context.graf = e.evaluation.print_level;
          fval = e.evaluation.chi2;
          return;
        }
        const Evaluation e = evaluate(p, c, levels, asked_by(iflag), context.graf, context);
        context.graf = e.print_level;
        fval = e.chi2;
        // Each call with iflag 3 overwrites results, so the last final evaluation of the stream is
        // the one returned.
        if (iflag == 3) results = collect_results(e, p, minimizer);
      };
      std::ostringstream out;
      // While capture lives, text written to std::cout also lands in out, so the report holds what
      // the run prints there as well as the driver's own output.
      const ReportCapture capture(out);
      std::istringstream in(commands);
      const minuit::DriverResult ended = minuit::run_driver(in, out, fcn, minuit::Futil{}, {5, 7, "the commands"});
      report = out.str();
      // Only a read error or bad definitions stop with an error here; any other ending goes on to
      // the check for a final evaluation.
      if (ended.ending == minuit::Ending::ReadError || ended.ending == minuit::Ending::BadDefinitions)
        throw InputError(ended.problem);
    }
    // A stream with no CALL FCN 3 leaves results empty, and a stream that ends early can leave it
    // empty too.
    if (!results)
      throw py::value_error("u3bend.Fit.run: the commands made no final evaluation (CALL FCN 3), which gives the "
                            "results");
    return FitResultsObject(std::move(*results), std::move(report));
  }

 private:
  // The definitions of the search: P11 and P23 free when none are given,
  // the free coefficients named in a list, or the definition records of
  // a command stream (its title line first).
  static start::Definitions read_definitions(const py::object& given) {
    // None: the default definitions, with P11 and P23 free.
    if (given.is_none()) return start::default_definitions();
    // A string is parsed as a command stream's title line and definition records.
    if (py::isinstance<py::str>(given)) {
      std::istringstream in(given.cast<std::string>());
      return start::read_definitions(in, "the definitions");
    }
    // Any other iterable is a list of names: every coefficient is fixed (step 0) and each named
    // one is freed with step 1. Naming a coefficient twice is harmless, and an empty list leaves
    // all of them fixed.
    start::Definitions defs = start::default_definitions();
    for (start::CoefficientDefinition& d : defs) d.step = 0.0;
    for (const py::handle& name : given) {
      const std::string n = py::str(name);
      // Names must match kHamparNames exactly, case included; the index of the match picks the
      // definition to free.
      const auto it = std::find_if(kHamparNames.begin(), kHamparNames.end(), [&](const char* k) { return n == k; });
      if (it == kHamparNames.end())
        throw py::value_error("u3bend.Fit.search: '" + n + "' is not a coefficient (P11 ... P47)");
      defs[static_cast<std::size_t>(it - kHamparNames.begin())].step = 1.0;
    }
    return defs;
  }

  // Held through a pointer, and created before evaluator_, which is built from *problem_.
  std::unique_ptr<start::FitProblem> problem_;
  int threads_ = 1;
  // Shared by chi2() and calculated() across calls; run() uses a context of its own.
  FitContext context_;
  std::unique_ptr<start::Evaluator> evaluator_;
  // One evaluation at a time: the context and the evaluator are the fit's
  // storage, and the GIL is released while they work.
  std::mutex mutex_;
};

// Builds the problem from a table as from a configuration and levels file: the configuration
// fields are set, lmax is checked, the block sizes are checked, and then the generated text goes
// through rdxenru3, the reader of u3fit. Because dtfl is set to kLevelsSource, that reader's
// messages point to table rows.
start::FitProblem problem_from_table(const py::object& levels, bool bent, int N, int lmax, int vmax, bool eminl) {
  start::FitProblem p;
  p.config.bent = bent;
  p.config.dtfl = kLevelsSource;
  p.config.n2 = N;
  p.config.lmax = lmax;
  p.config.vmax = vmax;
  p.config.eminl = eminl;
  if (lmax < 0) throw py::value_error("u3bend.Fit: lmax = " + std::to_string(lmax) + ": lmax must be >= 0");
  start::check_fit_blocks(p.config, "u3bend.Fit");
  std::istringstream in(levels_text(levels, bent));
  LevelsWarned warned;
  rdxenru3(bent, p.config.dtfl, in, N, lmax, vmax, p.levels.table, p.levels.lxpoin, warned, Printout(0));
  return p;
}

}  // namespace

// bind_results runs first, so Results is registered before Fit.run can return one.
void bind_fit(py::module_& m) {
  bind_results(m);
  py::class_<Fit>(m, "Fit",
                  "A fit of the general Hamiltonian to experimental levels: levels as an (M, 4) array of energy, "
                  "sigma and the two labels, or a table with columns energy, sigma and v, K (bent) or n, l "
                  "(linear); or Fit.from_files(configuration).")
      .def(py::init([](const py::object& levels, bool bent, int N, int lmax, int vmax, bool eminl, int threads) {
             // Every argument after levels is keyword-only; threads = 0 uses the program's thread
             // count.
             return std::make_unique<Fit>(problem_from_table(levels, bent, N, lmax, vmax, eminl), threads);
           }),
           py::arg("levels"), py::kw_only(), py::arg("bent"), py::arg("N"), py::arg("lmax"), py::arg("vmax"),
           py::arg("eminl") = false, py::arg("threads") = 0)
      .def_static(
          "from_files",
          [](const std::string& configuration, std::optional<int> N, int threads) {
            // The file is checked for readability before the problem is loaded; N, when given, is
            // passed on to load_fit_problem.
            require_readable(configuration);
            return std::make_unique<Fit>(start::load_fit_problem(configuration, N), threads);
          },
          py::arg("configuration"), py::arg("N") = py::none(), py::arg("threads") = 0,
          "The fit a configuration file (minuit_u3_fit.inp) describes, its levels file read as u3fit reads it.")
      .def_property_readonly("bent", [](const Fit& f) { return f.config().bent; })
      .def_property_readonly("N", [](const Fit& f) { return f.config().n2; })
      .def_property_readonly("lmax", [](const Fit& f) { return f.config().lmax; })
      .def_property_readonly("vmax", [](const Fit& f) { return f.config().vmax; })
      .def_property_readonly("eminl", [](const Fit& f) { return f.config().eminl; })
      .def_property_readonly("fitted", &Fit::fitted,
                             "The fitted levels (paired, sigma not 0): the rows of residuals() and jacobian().")
      .def("chi2", &Fit::chi2, py::arg("p"), "u3fit's chi-square at the fourteen coefficients p, bit for bit.")
      .def("residuals", &Fit::residuals, py::arg("p"), "(E_calc - E_exp)/sigma of each fitted level.")
      .def("jacobian", &Fit::jacobian, py::arg("p"),
           "d residual_i / dP_k, shape (len(fitted), 14), from the exact derivatives of the levels.")
      .def("calculated", &Fit::calculated, py::arg("p"),
           "Every kept level with its calculated energy at p (NaN when no state carries its labels).")
      .def("search", &Fit::search, py::arg("starts") = 32, py::arg("seed") = 1, py::arg("definitions") = py::none(),
           "u3start's least-squares search: the distinct minima, best first, each a dict of chi2, dof, class, "
           "starts, evaluations_median and coefficients. definitions: None (P11 and P23 free), a list of the "
           "free coefficients' names, or a command stream's title and definition records.")
      .def("run", &Fit::run, py::arg("commands"),
           "Runs a command stream (title, definitions, blank line, commands) as u3fit does; returns the Results "
           "of its final evaluation (CALL FCN 3).");
}

}  // namespace u3::python
