// The minimiser on ten standard problems, the way a user runs it: MIGRAD
// (strategy 1, tolerance 0.1, UP = 1), HESSE, MINOS on every parameter, and
// HESSE alone at the minimum from the definitions' steps. For each problem
// it prints one record per line, "key value ...", for bench/minimiser_peer.py
// to set beside the peer's:
//   problem NAME
//   singular 0|1                 1 where the Hessian at the minimum is singular
//   migrad CALLS FMIN EDM STATUS
//   x X1 X2 ...                  the minimum (%.17g, the peer's HESSE-alone point)
//   hesse CALLS
//   parabolic E1 E2 ...
//   minos CALLS
//   minos_lower L1 ...  /  minos_upper U1 ...   (nan where not found)
//   alone CALLS E1 ...           HESSE alone: its calls and errors
//   exact E1 ...                 errors from a fourth-order difference Hessian
// The data of the fits are made from a fixed integer hash, the same in the
// peer's script, so both minimise the same functions.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "minuit/core/hesse.hpp"
#include "minuit/core/migrad.hpp"
#include "minuit/core/minos.hpp"
#include "minuit/core/parabolic_errors.hpp"
#include "minuit/core/starting_point.hpp"
#include "test_functions.hpp"

namespace {

using minuit::Limits;
using minuit::testing::sq;
using Function = std::function<double(std::span<const double>)>;

struct Problem {
  std::string name;
  Function f;
  std::vector<double> start, step;
  std::vector<Limits> limits;
  bool singular = false;
};

// Noise of mean 0 and variance 1 (uniform) for point i of data set `seed`.
double noise(std::uint64_t i, std::uint64_t seed) {
  const std::uint64_t h = (i * 2654435761ULL + seed * 97531ULL) & 0xffffffffULL;
  return ((static_cast<double>(h) + 0.5) / 4294967296.0 - 0.5) * std::sqrt(12.0);
}

double goldstein_price(std::span<const double> p) {
  const double x = p[0], y = p[1];
  const double a = 1 + sq(x + y + 1) * (19 - 14 * x + 3 * x * x - 14 * y + 6 * x * y + 3 * y * y);
  const double b = 30 + sq(2 * x - 3 * y) * (18 - 32 * x + 12 * x * x + 48 * y - 36 * x * y + 27 * y * y);
  return a * b;
}

// Degree-9 polynomial through 101 points on [-1, 1], sigma 0.1.
Problem polynomial_fit() {
  std::vector<double> t, y;
  for (int i = 0; i <= 100; ++i) {
    t.push_back(-1.0 + 0.02 * i);
    double v = 0;
    for (int k = 9; k >= 0; --k) v = v * t.back() + (k % 2 ? -1.0 : 1.0) / (k + 1);
    y.push_back(v + 0.1 * noise(i, 1));
  }
  Function f = [t, y](std::span<const double> p) {
    double chi2 = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
      double v = 0;
      for (int k = 9; k >= 0; --k) v = v * t[i] + p[k];
      chi2 += sq((y[i] - v) / 0.1);
    }
    return chi2;
  };
  return {"polynomial fit", f, std::vector<double>(10, 0.0), std::vector<double>(10, 0.1),
          std::vector<Limits>(10), false};
}

double gaussian(double x, double a, double mu, double w) { return a * std::exp(-0.5 * sq((x - mu) / w)); }

// Ten Gaussian peaks (amplitude, centre, width each) on 401 points of [0, 100], sigma 1.
Problem ten_peaks() {
  std::vector<double> x, y, start, step;
  for (int k = 0; k < 10; ++k) {
    const double a = 10.0 + 2.0 * k, mu = 5.0 + 10.0 * k + 0.3 * (k % 3), w = 1.0 + 0.1 * k;
    start.insert(start.end(), {0.9 * a, mu + 0.2, 1.1 * w});
    step.insert(step.end(), {1.0, 0.1, 0.1});
  }
  for (int i = 0; i <= 400; ++i) {
    x.push_back(0.25 * i);
    double v = 0;
    for (int k = 0; k < 10; ++k) v += gaussian(x.back(), 10.0 + 2.0 * k, 5.0 + 10.0 * k + 0.3 * (k % 3), 1.0 + 0.1 * k);
    y.push_back(v + noise(i, 2));
  }
  Function f = [x, y](std::span<const double> p) {
    double chi2 = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      double v = 0;
      for (int k = 0; k < 10; ++k) v += gaussian(x[i], p[3 * k], p[3 * k + 1], p[3 * k + 2]);
      chi2 += sq(y[i] - v);
    }
    return chi2;
  };
  return {"ten peaks", f, start, step, std::vector<Limits>(30), false};
}

// One Gaussian on 81 points of [-40, 40], sigma 1, its width limited to
// (0, 10); the noise moves the best width 0.0235 above the width the data
// are made with, so that it lies at `best`.
Problem limited_width(double best) {
  std::vector<double> x, y;
  for (int i = 0; i <= 80; ++i) {
    x.push_back(-40.0 + i);
    y.push_back(gaussian(x.back(), 50.0, 0.0, best - 0.0235) + noise(i, 3));
  }
  Function f = [x, y](std::span<const double> p) {
    double chi2 = 0;
    for (std::size_t i = 0; i < x.size(); ++i) chi2 += sq(y[i] - gaussian(x[i], p[0], p[1], p[2]));
    return chi2;
  };
  char name[40];
  std::snprintf(name, sizeof name, "width %.2f limited", best);
  return {name, f, {40.0, 1.0, 8.0}, {1.0, 0.1, 0.1}, {{}, {}, {true, 0.0, 10.0}}, false};
}

std::vector<Problem> problems() {
  std::vector<Problem> list;
  for (const minuit::testing::TestFunction& t : minuit::testing::standard_functions())
    if (t.name == "Rosenbrock" || t.name == "Wood" || t.name == "Powell quartic" || t.name == "helical valley")
      list.push_back({t.name, t.f, t.start, t.step, t.limits, t.name == "Powell quartic"});
  list.push_back({"Goldstein-Price (0,-1)", goldstein_price, {0.0, -1.0}, {0.1, 0.1}, {{}, {}}, false});
  list.push_back({"Goldstein-Price (-0.5,-0.5)", goldstein_price, {-0.5, -0.5}, {0.1, 0.1}, {{}, {}}, false});
  list.push_back(polynomial_fit());
  list.push_back(ten_peaks());
  list.push_back(limited_width(9.79));
  list.push_back(limited_width(9.99));
  return list;
}

// Errors sqrt(2 up (H^-1)_ii) from the Hessian of f at x in external
// coordinates, each element the Richardson extrapolation (4 D(h) - D(2h))/3
// of central differences, h_i a twentieth of the error `scale_i`. Empty if
// the Hessian cannot be inverted.
std::vector<double> difference_errors(const Function& f, std::vector<double> x, const std::vector<double>& scale,
                                      double up) {
  const std::size_t n = x.size();
  const double f0 = f(x);
  auto at = [&](std::size_t i, double di, std::size_t j, double dj) {
    const double xi = x[i], xj = x[j];
    x[i] += di;
    x[j] += dj;
    const double v = f(x);
    x[i] = xi;
    x[j] = xj;
    return v;
  };
  minuit::SymMatrix h(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double hi = 0.05 * scale[i];
    auto d2 = [&](double s) { return (at(i, s, i, 0) - 2 * f0 + at(i, -s, i, 0)) / (s * s); };
    h.set(i, i, (4 * d2(hi) - d2(2 * hi)) / 3);
    for (std::size_t j = 0; j < i; ++j) {
      const double hj = 0.05 * scale[j];
      auto dij = [&](double s) {
        return (at(i, s * hi, j, s * hj) - at(i, s * hi, j, -s * hj) - at(i, -s * hi, j, s * hj) +
                at(i, -s * hi, j, -s * hj)) /
               (4 * s * s * hi * hj);
      };
      h.set(i, j, (4 * dij(1) - dij(2)) / 3);
    }
  }
  minuit::SymMatrix hinv;
  if (!minuit::invert(h, hinv)) return {};
  std::vector<double> e(n);
  for (std::size_t i = 0; i < n; ++i) e[i] = std::sqrt(2 * up * hinv(i, i));
  return e;
}

void print(const char* key, const std::vector<double>& v, const char* format = " %.6g") {
  std::printf("%s", key);
  for (double d : v) std::printf(format, d);
  std::printf("\n");
}

std::vector<double> external_errors(const minuit::MinimumState& s, const std::vector<Limits>& limits, double up) {
  const minuit::SymMatrix e = minuit::external_covariance(s, limits, up);
  std::vector<double> errors(s.npar());
  for (std::size_t i = 0; i < s.npar(); ++i) errors[i] = std::sqrt(e(i, i));
  return errors;
}

}  // namespace

int main() {
  using namespace minuit;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Problem& p : problems()) {
    Tuning tuning;
    const long n = static_cast<long>(p.start.size());
    const long maxcalls = 200 + 100 * n + 5 * n * n;
    std::printf("problem %s\nsingular %d\n", p.name.c_str(), p.singular ? 1 : 0);

    Objective f = Objective::of_external(p.f, p.limits);
    MinimumState s = starting_state(p.start, p.step, p.limits, tuning);
    migrad(f, s, tuning, maxcalls, 0.1, silent_report());
    std::printf("migrad %ld %.10g %.3g %s\n", f.calls(), s.fval, s.edm, std::string(status_word(s.status)).c_str());
    std::vector<double> x(s.npar());
    for (std::size_t i = 0; i < s.npar(); ++i) x[i] = to_external(s.x[i], p.limits[i]);
    print("x", x, " %.17g");

    long before = f.calls();
    hesse(f, s, tuning, silent_report());
    update_errors(s, p.limits, tuning.up);
    std::printf("hesse %ld\n", f.calls() - before);
    print("parabolic", s.werr);

    before = f.calls();
    std::vector<double> lower(s.npar(), nan), upper(s.npar(), nan);
    for (std::size_t k = 0; k < s.npar(); ++k) {
      const MinosResult r = minos_errors(f, s, k, tuning, maxcalls, silent_report());
      if (r.new_minimum) break;
      if (r.negative.outcome == CrossingOutcome::Found) lower[k] = r.negative.error;
      if (r.positive.outcome == CrossingOutcome::Found) upper[k] = r.positive.error;
    }
    std::printf("minos %ld\n", f.calls() - before);
    print("minos_lower", lower);
    print("minos_upper", upper);

    Objective g = Objective::of_external(p.f, p.limits);
    MinimumState alone = starting_state(x, p.step, p.limits, tuning);
    alone.fval = g(alone.x);
    before = g.calls();
    hesse(g, alone, tuning, silent_report());
    std::printf("alone %ld", g.calls() - before);
    print("", external_errors(alone, p.limits, tuning.up));
    print("exact", difference_errors(p.f, x, external_errors(s, p.limits, tuning.up), tuning.up));
  }
  return 0;
}
