#include "minuit/core/profile_minimum.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "minuit/core/migrad.hpp"
#include "minuit/core/numerical_gradient.hpp"

namespace minuit {

namespace {

// The state restricted to the free parameters; the matrix is conditioned on
// the held ones (what fixing them does).
MinimumState restricted(const MinimumState& m, const std::vector<std::size_t>& held) {
  MinimumState s = m;
  std::vector<std::size_t> order = held;
  std::sort(order.rbegin(), order.rend());
  for (std::size_t k : order) s.erase(k);
  if (s.matrix != MatrixStatus::None) {
    s.matrix = MatrixStatus::Approximate;
    s.dcovar = std::max(s.dcovar, 0.5);
  }
  return s;
}

}  // namespace

ProfileMinimum::ProfileMinimum(Objective& f, const MinimumState& minimum, std::vector<std::size_t> held,
                               const Tuning& tuning, Report& report)
    : f_(f), minimum_(minimum), held_(std::move(held)), tuning_(tuning), report_(report) {
  for (std::size_t i = 0; i < minimum_.npar(); ++i)
    if (std::find(held_.begin(), held_.end(), i) == held_.end()) free_.push_back(i);
  tuning_.strategy = std::max(tuning.strategy - 1, 0);
  // Regression slopes V_fh V_hh^-1 (one or two held parameters).
  const SymMatrix& v = minimum_.v;
  const bool have_v = minimum_.matrix != MatrixStatus::None && v.size() == minimum_.npar();
  slope_.assign(free_.size(), std::vector<double>(held_.size(), 0.0));
  if (have_v && held_.size() == 1) {
    const double vkk = v(held_[0], held_[0]);
    if (vkk > 0.0)
      for (std::size_t i = 0; i < free_.size(); ++i) slope_[i][0] = v(free_[i], held_[0]) / vkk;
  } else if (have_v && held_.size() == 2) {
    const double a = v(held_[0], held_[0]), b = v(held_[0], held_[1]), d = v(held_[1], held_[1]);
    const double det = a * d - b * b;
    if (det > 0.0)
      for (std::size_t i = 0; i < free_.size(); ++i) {
        const double c0 = v(free_[i], held_[0]), c1 = v(free_[i], held_[1]);
        slope_[i][0] = (c0 * d - c1 * b) / det;
        slope_[i][1] = (c1 * a - c0 * b) / det;
      }
  }
  for (std::size_t k : held_) {
    const double vkk = have_v ? v(k, k) : 0.0;
    scale_.push_back(vkk > 0.0 ? 1.0 / vkk : 1.0);
  }
  Known origin{{}, restricted(minimum_, held_)};
  for (std::size_t k : held_) origin.theta.push_back(minimum_.x[k]);
  balance_gradient_steps(origin.state, tuning_);
  known_.push_back(std::move(origin));
  full_x_ = minimum_.x;
}

const ProfileMinimum::Known& ProfileMinimum::nearest(std::span<const double> theta) const {
  // The latest of equally near ones.
  const Known* best = &known_.front();
  double best_distance = std::numeric_limits<double>::infinity();
  for (const Known& k : known_) {
    double distance = 0.0;
    for (std::size_t h = 0; h < held_.size(); ++h) {
      const double d = theta[h] - k.theta[h];
      distance += scale_[h] * d * d;
    }
    if (distance <= best_distance) {
      best = &k;
      best_distance = distance;
    }
  }
  return *best;
}

std::vector<double> ProfileMinimum::predicted_point(std::span<const double> theta) const {
  std::vector<double> x = minimum_.x;
  for (std::size_t h = 0; h < held_.size(); ++h) x[held_[h]] = theta[h];
  for (std::size_t i = 0; i < free_.size(); ++i)
    for (std::size_t h = 0; h < held_.size(); ++h) x[free_[i]] += slope_[i][h] * (theta[h] - minimum_.x[held_[h]]);
  return x;
}

// A little longer than a screen, kept whole: the start point, the inner
// MIGRAD and the reading of its outcome are one sequence over the same
// state.
ProfileValue ProfileMinimum::at(std::span<const double> theta, long maxcalls) {
  ProfileValue r;
  if (maxcalls <= 0) {
    r.status = ProfileStatus::CallLimit;
    return r;
  }
  std::vector<double> full = minimum_.x;
  for (std::size_t h = 0; h < held_.size(); ++h) full[held_[h]] = theta[h];

  // Start from the nearest inner minimum, moved along the regression: its
  // matrix and steps suit the new point best, and a point far out (the
  // first trial of a singular minimum may lie many errors away) would be a
  // poor start for one near the minimum.
  const Known& from = nearest(theta);
  MinimumState s = from.state;
  for (std::size_t i = 0; i < free_.size(); ++i)
    for (std::size_t h = 0; h < held_.size(); ++h) s.x[i] += slope_[i][h] * (theta[h] - from.theta[h]);
  s.fval = kUndefined;
  s.status = StatusWord::Initiate;

  std::vector<Limits> limits;
  for (std::size_t i : free_) limits.push_back(f_.limits(i));
  Objective::Function value = [this, full](std::span<const double> x) mutable {
    for (std::size_t i = 0; i < free_.size(); ++i) full[free_[i]] = x[i];
    return f_(full);
  };
  Objective::Gradient gradient;
  if (f_.has_user_gradient()) {
    gradient = [this, full](std::span<const double> x, std::span<double> g) mutable {
      for (std::size_t i = 0; i < free_.size(); ++i) full[free_[i]] = x[i];
      std::vector<double> all(full.size());
      const bool given = f_.user_gradient(full, all);
      for (std::size_t i = 0; i < free_.size(); ++i) g[i] = all[free_[i]];
      return given;
    };
  }
  Objective inner(std::move(value), std::move(limits), std::move(gradient));

  if (free_.empty()) {
    r.f = inner(s.x);
    r.status = std::isfinite(r.f) ? ProfileStatus::Ok : ProfileStatus::Failed;
  } else {
    Tuning t = tuning_;
    s.fval = inner(s.x);
    const MigradResult m = migrad(inner, s, t, maxcalls - 1, 0.05 * tuning_.up, report_, true);
    r.f = s.fval;
    if (m.converged) r.status = ProfileStatus::Ok;
    else if (m.call_limit) r.status = ProfileStatus::CallLimit;
    else r.status = ProfileStatus::Failed;
    if (std::isfinite(s.fval) && s.matrix != MatrixStatus::None)
      known_.push_back({std::vector<double>(theta.begin(), theta.end()), s});
  }
  for (std::size_t i = 0; i < free_.size(); ++i) full[free_[i]] = s.x[i];
  full_x_ = full;
  full_f_ = r.f;
  if (!std::isfinite(r.f)) r.status = ProfileStatus::Failed;
  if (r.status != ProfileStatus::CallLimit && std::isfinite(r.f) && r.f < minimum_.fval - 0.01 * tuning_.up)
    r.status = ProfileStatus::NewMinimum;
  return r;
}

}  // namespace minuit
