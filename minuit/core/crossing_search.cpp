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

// The next a to try (or the final estimate of the crossing) from the
// points so far (the minimum at a = -1 included).
double propose(const std::vector<Point>& real, double fmin, double up, double aim) {
  const Point minimum{-1.0, fmin};
  if (real.size() == 1) {
    const double rise = std::max(real[0].f, fmin + 0.1 * up) - fmin;
    return std::clamp(real[0].a + (1.0 + real[0].a) * (std::sqrt(up / rise) - 1.0), real[0].a - 0.5,
                      real[0].a + 1.0);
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
  const Point third = byf.size() >= 3 && std::abs(byf[2].f - aim) < up ? byf[2] : minimum;
  std::optional<double> root = parabola_root(byf[0], byf[1], third, aim, byf[0].a);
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

// The crossing from the last point, corrected along the secant through the
// point made nearest the level before it (the last point is already within
// the tolerance, so the correction is small and the secant accurate).
double refined(const std::vector<Point>& real, double aim) {
  const Point& last = real.back();
  const Point* other = nullptr;
  for (std::size_t i = 0; i + 1 < real.size(); ++i)
    if (!other || std::abs(real[i].f - aim) < std::abs(other->f - aim)) other = &real[i];
  if (!other || other->a == last.a) return last.a;
  const double slope = (last.f - other->f) / (last.a - other->a);
  if (!(slope > 0.0)) return last.a;
  const double a = last.a - (last.f - aim) / slope;
  return std::abs(a - last.a) < a_tolerance(last.a) ? a : last.a;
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
    double next = propose(real, fmin, up, aim);
    if (std::abs(v.f - aim) < tlf) {
      const bool close = real.size() >= 2 && std::abs(a - real[real.size() - 2].a) < a_tolerance(a);
      if (close || std::abs(next - a) < 1e-3 * a_tolerance(a)) {
        r.outcome = CrossingOutcome::Found;
        r.a = refined(real, aim);
        return r;
      }
    }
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
