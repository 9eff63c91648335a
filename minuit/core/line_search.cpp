#include "minuit/core/line_search.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace minuit {

namespace {

struct Point {
  double lambda;
  double f;
};

// Coefficients of the parabola f = a l^2 + b l + c through three points.
bool parabola(const Point& p, const Point& q, const Point& r, double& a, double& b) {
  const double d1 = q.lambda - p.lambda, d2 = r.lambda - p.lambda, d3 = r.lambda - q.lambda;
  if (d1 == 0 || d2 == 0 || d3 == 0) return false;
  const double s1 = (q.f - p.f) / d1, s2 = (r.f - p.f) / d2;
  a = (s2 - s1) / d3;
  b = s1 - a * (p.lambda + q.lambda);
  return std::isfinite(a) && std::isfinite(b);
}

}  // namespace

// Longer than a screen, kept whole: its two phases (parabolas through the
// start, then through the last three points) share the points made so far,
// the best of them and the bounds they narrow; apart, each would take and
// return all of these.
LineSearchResult line_search(Objective& f, std::span<const double> x0, double f0, std::span<const double> step,
                             double slope, double tolerance, const Precision& prec) {
  constexpr int kMaxPoints = 12;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double overal = 1000.0, undral = -100.0;
  LineSearchResult best{0.0, f0};
  if (!std::isfinite(slope) || !std::isfinite(f0)) return best;

  // Below this lambda the step no longer changes any parameter in working precision.
  double slamin = 0.0;
  for (std::size_t i = 0; i < step.size(); ++i) {
    if (step[i] == 0.0) continue;
    const double ratio = std::abs(x0[i] / step[i]);
    if (slamin == 0.0 || ratio < slamin) slamin = ratio;
  }
  if (slamin == 0.0) slamin = prec.epsmac;
  slamin *= prec.epsma2;

  std::vector<double> x(x0.begin(), x0.end());
  int points = 0;
  auto eval = [&](double lambda) {
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = x0[i] + lambda * step[i];
    ++points;
    const double v = f(x);
    const double value = std::isfinite(v) ? v : kInf;
    if (value < best.fval) best = {lambda, value};
    return value;
  };

  // Two-point phase: the parabola through F(0), the slope and the last point,
  // repeated on a shrinking range while nothing beats F(0).
  Point last{1.0, eval(1.0)};
  const double f1 = last.f;
  double toler8 = tolerance, slamax = 5.0;
  Point newest{};
  for (;;) {
    const double denom = 2.0 * (last.f - f0 - slope * last.lambda) / (last.lambda * last.lambda);
    double lambda = denom != 0.0 ? -slope / denom : slamax;
    if (!(lambda >= 0.0)) lambda = slamax;
    if (lambda > slamax) lambda = slamax;
    if (lambda < toler8) lambda = toler8;
    if (lambda < slamin) return best;
    if (std::abs(lambda - 1.0) < toler8) {
      if (f1 < f0) return best;
      lambda = 1.0 + toler8;
    }
    if (points >= kMaxPoints) return best;
    newest = {lambda, eval(lambda)};
    if (best.lambda != 0.0) break;
    toler8 = tolerance * lambda;
    overal = lambda - toler8;
    slamax = overal;
    last = newest;
  }

  // Three-point phase: parabolas through the three latest useful points.
  Point p[3] = {{0.0, f0}, last, newest};
  while (points < kMaxPoints) {
    for (const Point& q : p)
      if (!std::isfinite(q.f)) return best;
    const double window = std::max(5.0, 2.0 * std::abs(best.lambda));
    double a = 0, b = 0;
    if (!parabola(p[0], p[1], p[2], a, b)) return best;
    double lambda;
    if (a <= 0.0) {
      // No positive curvature: the longest step allowed, downhill. The test
      // is on the sign alone; a threshold on a would depend on the scale of F.
      const double slope_at_best = 2.0 * a * best.lambda + b;
      lambda = slope_at_best < 0.0 ? best.lambda + window : best.lambda - window;
    } else {
      lambda = std::clamp(-b / (2.0 * a), best.lambda - window, best.lambda + window);
    }
    lambda = lambda > 0.0 ? std::min(lambda, overal) : std::max(lambda, undral);

    double f3 = kInf;
    for (;;) {
      const double toler9 = std::max(toler8, std::abs(toler8 * lambda));
      for (const Point& q : p)
        if (std::abs(q.lambda - lambda) < toler9) return best;
      if (points >= kMaxPoints) return best;
      f3 = eval(lambda);
      if (!(f3 > p[0].f && f3 > p[1].f && f3 > p[2].f)) break;
      // Worse than all three: narrow the range and go halfway back.
      if (lambda > best.lambda) overal = std::min(overal, lambda - toler8);
      if (lambda < best.lambda) undral = std::max(undral, lambda + toler8);
      lambda = 0.5 * (lambda + best.lambda);
    }
    // The new point replaces the worst of the three.
    int worst = 0;
    for (int k = 1; k < 3; ++k)
      if (p[k].f > p[worst].f) worst = k;
    p[worst] = {lambda, f3};
    if (best.lambda != lambda) {
      if (lambda > best.lambda) overal = std::min(overal, lambda - toler8);
      if (lambda < best.lambda) undral = std::max(undral, lambda + toler8);
    }
  }
  return best;
}

}  // namespace minuit
