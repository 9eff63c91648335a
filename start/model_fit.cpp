#include "start/model_fit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_min.h>

#include "model/hampar.hpp"

namespace u3::start {

Hampar model_coefficients(int N, double eps, double xi) {
  return model::general_hampar(model::make_hampar(N, eps, xi));
}

namespace {

// The best scale at one xi and the chi-square it leaves.
struct ScaledFit {
  double eps = 0.0, chi2 = std::numeric_limits<double>::infinity();
};

ScaledFit best_scale(Evaluator& ev, int N, double xi, std::vector<double>& e) {
  ev.energies(model_coefficients(N, 1.0, xi), e);
  double see = 0.0, seE = 0.0, sEE = 0.0;
  for (std::size_t i = 0; i < ev.size(); ++i) {
    const double w = 1.0 / (ev.level(i).error * ev.level(i).error);
    const double E = ev.level(i).energy;
    see += w * e[i] * e[i];
    seE += w * e[i] * E;
    sEE += w * E * E;
  }
  ScaledFit f;
  if (!(see > 0.0)) return {0.0, sEE};
  f.eps = seE / see;
  // The closed form loses digits when the fit is nearly exact; the
  // residuals' own sum does not.
  double chi2 = 0.0;
  for (std::size_t i = 0; i < ev.size(); ++i) {
    const double r = (f.eps * e[i] - ev.level(i).energy) / ev.level(i).error;
    chi2 += r * r;
  }
  f.chi2 = std::isfinite(chi2) ? chi2 : std::numeric_limits<double>::infinity();
  return f;
}

struct BrentContext {
  Evaluator* ev;
  int N;
  std::vector<double>* e;
};

double brent_chi2(double xi, void* p) {
  auto* c = static_cast<BrentContext*>(p);
  return best_scale(*c->ev, c->N, xi, *c->e).chi2;
}

}  // namespace

std::vector<ModelMinimum> model_minima(Evaluator& ev, int N) {
  gsl_set_error_handler_off();
  std::vector<double> e(ev.size());
  const int n = kModelGridIntervals;
  std::vector<double> xs(n + 1), chi(n + 1);
  for (int i = 0; i <= n; ++i) xs[i] = static_cast<double>(i) / n;
  // The limit of the other case carries none of this case's labels (the
  // assignment gives up there): its end is sampled just inside.
  if (ev.problem().config.bent) xs[0] = kOtherLimitOffset;
  else xs[n] = 1.0 - kOtherLimitOffset;
  for (int i = 0; i <= n; ++i) chi[i] = best_scale(ev, N, xs[i], e).chi2;
  std::vector<ModelMinimum> found;
  BrentContext context{&ev, N, &e};
  gsl_function f{&brent_chi2, &context};
  gsl_min_fminimizer* brent = gsl_min_fminimizer_alloc(gsl_min_fminimizer_brent);
  for (int i = 0; i <= n; ++i) {
    const bool left = i == 0 || chi[i] <= chi[i - 1];
    const bool right = i == n || chi[i] <= chi[i + 1];
    if (!left || !right || !std::isfinite(chi[i])) continue;
    // A flat run of equal samples is one minimum: its first sample.
    if (i > 0 && chi[i] == chi[i - 1]) continue;
    double x = xs[i];
    // Brent needs a point strictly below both ends of its bracket.
    if (i > 0 && i < n && chi[i] < chi[i - 1] && chi[i] < chi[i + 1] &&
        gsl_min_fminimizer_set_with_values(brent, &f, xs[i], chi[i], xs[i - 1], chi[i - 1], xs[i + 1], chi[i + 1]) ==
            GSL_SUCCESS) {
      for (int iter = 0; iter < 100; ++iter) {
        if (gsl_min_fminimizer_iterate(brent) != GSL_SUCCESS) break;
        const double a = gsl_min_fminimizer_x_lower(brent), b = gsl_min_fminimizer_x_upper(brent);
        if (gsl_min_test_interval(a, b, 1e-10, 0.0) == GSL_SUCCESS) break;
      }
      x = gsl_min_fminimizer_x_minimum(brent);
    }
    const ScaledFit s = best_scale(ev, N, x, e);
    ModelMinimum m;
    m.epsilon = s.eps;
    m.xi = x;
    m.hampar = model_coefficients(N, s.eps, x);
    m.chi2 = ev.chi2(m.hampar);
    const bool repeated = std::any_of(found.begin(), found.end(),
                                      [&](const ModelMinimum& o) { return std::fabs(o.xi - x) < 1e-6; });
    if (!repeated) found.push_back(m);
  }
  gsl_min_fminimizer_free(brent);
  std::sort(found.begin(), found.end(), [](const ModelMinimum& a, const ModelMinimum& b) { return a.chi2 < b.chi2; });
  return found;
}

}  // namespace u3::start
