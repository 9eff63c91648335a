#include "minuit/core/crossing_search.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace minuit {

namespace {

struct Point {
  double a, f;
};

constexpr int kMaxPoints = 15;

double a_tolerance(double a) { return std::max(0.01, 0.01 * std::abs(a)); }

// The root of the parabola through p, q, r at level `aim` where it rises,
// nearest to `near`.
std::optional<double> parabola_root(const Point& p, const Point& q, const Point& r, double aim, double near) {
  const double d1 = q.a - p.a, d2 = r.a - p.a, d3 = r.a - q.a;
  if (d1 == 0 || d2 == 0 || d3 == 0) return std::nullopt;
  const double s1 = (q.f - p.f) / d1, s2 = (r.f - p.f) / d2;
  const double c2 = (s2 - s1) / d3;          // f = c2 a^2 + c1 a + c0
  const double c1 = s1 - c2 * (p.a + q.a);
  const double c0 = p.f - c2 * p.a * p.a - c1 * p.a;
  if (!std::isfinite(c2) || !std::isfinite(c1)) return std::nullopt;
  std::vector<double> roots;
  if (std::abs(c2) < 1e-12 * (std::abs(c1) + 1e-300)) {
    if (c1 > 0.0) roots.push_back((aim - c0) / c1);
  } else {
    const double disc = c1 * c1 - 4.0 * c2 * (c0 - aim);
    if (disc < 0.0) return std::nullopt;
    const double sq = std::sqrt(disc);
    for (double root : {(-c1 + sq) / (2.0 * c2), (-c1 - sq) / (2.0 * c2)})
      if (2.0 * c2 * root + c1 > 0.0) roots.push_back(root);
  }
  if (roots.empty()) return std::nullopt;
  double best = roots.front();
  for (double root : roots)
    if (std::abs(root - near) < std::abs(best - near)) best = root;
  return best;
}

// The crossing of the parabola c (1 + a)^2 with its vertex at the minimum
// through the point p, where F - fmin = rise.
double vertex_parabola_root(const Point& p, double rise, double up) {
  return p.a + (1.0 + p.a) * (std::sqrt(up / rise) - 1.0);
}

// The root of F - fmin = c (1 + a)^p through p and q: a power of the
// distance from the minimum (p = 2 a parabola with its vertex there, 4 the
// flat bottom of a quartic profile). None unless both lie above fmin and
// the power comes out positive.
std::optional<double> power_root(const Point& p, const Point& q, double fmin, double up) {
  const double tp = 1.0 + p.a, tq = 1.0 + q.a, rp = p.f - fmin, rq = q.f - fmin;
  if (!(tp > 0.0 && tq > 0.0 && rp > 0.0 && rq > 0.0) || tp == tq) return std::nullopt;
  const double power = std::log(rp / rq) / std::log(tp / tq);
  if (!(power > 0.0) || !std::isfinite(power)) return std::nullopt;
  const double root = -1.0 + tp * std::pow(up / rp, 1.0 / power);
  if (!std::isfinite(root)) return std::nullopt;
  return root;
}

// The root of the parabola through the three points, or, when the third
// is not within UP of the level, of the power law through the first two.
std::optional<double> interpolated_root(const Point& p, const Point& q, const Point* third, double fmin,
                                        double up) {
  const double aim = fmin + up;
  if (third && std::abs(third->f - aim) < up) return parabola_root(p, q, *third, aim, p.a);
  if (std::optional<double> root = power_root(p, q, fmin, up)) return root;
  return parabola_root(p, q, Point{-1.0, fmin}, aim, p.a);
}

// The next a to try from the points so far (the minimum at a = -1
// included), kept inside the bracket once the level is bracketed.
double propose(const std::vector<Point>& real, double fmin, double up, double aim) {
  const Point minimum{-1.0, fmin};
  if (real.size() == 1) {
    const double rise = std::max(real[0].f, fmin + 0.1 * up) - fmin;
    return std::clamp(vertex_parabola_root(real[0], rise, up), real[0].a - 0.5, real[0].a + 1.0);
  }
  std::vector<Point> all = real;
  all.push_back(minimum);
  std::sort(all.begin(), all.end(), [](const Point& p, const Point& q) { return p.a < q.a; });
  // The bracket: the first point at or above the level, and the one before.
  std::optional<std::size_t> above;
  for (std::size_t i = 1; i < all.size(); ++i)
    if (all[i].a > -1.0 && all[i].f >= aim) {
      above = i;
      break;
    }
  // The two real points nearest the level, and a third for the curvature.
  std::vector<Point> byf = real;
  std::sort(byf.begin(), byf.end(),
            [aim](const Point& p, const Point& q) { return std::abs(p.f - aim) < std::abs(q.f - aim); });
  std::optional<double> root = interpolated_root(byf[0], byf[1], byf.size() >= 3 ? &byf[2] : nullptr, fmin, up);
  if (above) {
    const Point lo = all[*above - 1], hi = all[*above];
    const double margin = 1e-3 * (hi.a - lo.a);
    if (!root || *root <= lo.a + margin || *root >= hi.a - margin) {
      // The secant inside the bracket, or its middle.
      const double t = (aim - lo.f) / (hi.f - lo.f);
      root = lo.a + std::clamp(std::isfinite(t) ? t : 0.5, 0.02, 0.98) * (hi.a - lo.a);
    }
    return *root;
  }
  // Everything below the level: beyond the largest a.
  const Point last = all.back();
  double next = last.a + 0.2;
  if (last.f > fmin) next = -1.0 + (1.0 + last.a) * std::sqrt(up / (last.f - fmin));
  if (root && *root > last.a) next = *root;
  return std::clamp(next, last.a + 0.2 * a_tolerance(last.a), last.a + std::max(1.0, 1.0 + last.a));
}

// The crossing estimated from the points so far, without making another:
// with one point, the parabola c (1 + a)^2 through it; with more, the
// interpolation through it and the other points nearest the level, or the
// secant through it and the nearest where that has no root.
std::optional<double> crossing_estimate(const std::vector<Point>& real, double fmin, double up, double aim) {
  const Point& last = real.back();
  if (real.size() == 1) {
    if (!(last.f > fmin)) return std::nullopt;
    return vertex_parabola_root(last, last.f - fmin, up);
  }
  std::vector<Point> others(real.begin(), real.end() - 1);
  std::sort(others.begin(), others.end(),
            [aim](const Point& p, const Point& q) { return std::abs(p.f - aim) < std::abs(q.f - aim); });
  if (std::optional<double> root =
          interpolated_root(last, others[0], others.size() >= 2 ? &others[1] : nullptr, fmin, up))
    return root;
  const double slope = (last.f - others[0].f) / (last.a - others[0].a);
  if (!(slope > 0.0) || !std::isfinite(slope)) return std::nullopt;
  return last.a - (last.f - aim) / slope;
}

}  // namespace

CrossingResult crossing_search(const std::function<ProfileValue(double)>& profile, double fmin, double up,
                               double amax, bool limited) {
  const double aim = fmin + up;
  const double tlf = 0.01 * up;
  CrossingResult r;
  std::vector<Point> real;
  double a = std::min(0.0, amax);
  for (;;) {
    const ProfileValue v = profile(a);
    ++r.points;
    r.a = a;
    switch (v.status) {
      case ProfileStatus::Ok: break;
      case ProfileStatus::CallLimit: r.outcome = CrossingOutcome::CallLimit; return r;
      case ProfileStatus::Failed: r.outcome = CrossingOutcome::NotFound; return r;
      case ProfileStatus::NewMinimum: r.outcome = CrossingOutcome::NewMinimum; return r;
    }
    real.push_back({a, v.f});
    const bool at_end = a >= amax - 1e-12 * std::max(1.0, std::abs(amax));
    if (at_end && v.f <= aim) {
      r.outcome = limited ? CrossingOutcome::AtLimit : CrossingOutcome::NotFound;
      return r;
    }
    if (std::abs(v.f - aim) < tlf) {
      // Near enough the level: taken, corrected, when the correction is small.
      const std::optional<double> crossing = crossing_estimate(real, fmin, up, aim);
      if (crossing && std::abs(*crossing - a) < a_tolerance(a)) {
        r.outcome = CrossingOutcome::Found;
        r.a = *crossing;
        return r;
      }
    }
    double next = propose(real, fmin, up, aim);
    if (r.points >= kMaxPoints || !std::isfinite(next)) {
      r.outcome = CrossingOutcome::NotFound;
      return r;
    }
    next = std::min(next, amax);
    for (const Point& p : real)
      if (p.a == next) {
        // The proposal is a point already made: nothing more to learn.
        r.outcome = CrossingOutcome::NotFound;
        return r;
      }
    a = next;
  }
}

}  // namespace minuit
