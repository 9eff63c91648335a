#include "minuit/core/simplex.hpp"

#include <cmath>
#include <limits>

namespace minuit {

namespace {

constexpr double kAlpha = 1.0, kBeta = 0.5, kGamma = 2.0, kRhoMin = 4.0, kRhoMax = 8.0;

class Simplex {
 public:
  Simplex(Objective& f, MinimumState& s, Report& report)
      : f_(f), s_(s), report_(report), n_(s.npar()), p_(n_ + 1, std::vector<double>(n_)), y_(n_ + 1) {}

  double value(const std::vector<double>& x) {
    const double v = f_(x);
    return std::isfinite(v) ? v : std::numeric_limits<double>::infinity();
  }

  // Builds the simplex from the current point by single-parameter searches.
  void initial() {
    const std::vector<double> start = s_.x;
    const double ystart = s_.fval;
    // The start is the last vertex: the best one until a search beats it.
    p_[n_] = start;
    y_[n_] = ystart;
    jl_ = n_;
    double absmin = s_.fval;
    for (std::size_t i = 0; i < n_; ++i) {
      double aming = s_.fval;
      double bestx = s_.x[i];
      int kg = 0, ns = 0, nf = 0;
      for (;;) {
        s_.x[i] = bestx + s_.dirin[i];
        const double fi = value(s_.x);
        bool success = fi <= aming;
        if (!success) {
          if (kg == 1) break;
          kg = -1;
          ++nf;
          s_.dirin[i] *= -0.4;
          if (nf < 3) continue;
          // Three failures: the last point tried still becomes the vertex,
          // so that the simplex does not collapse.
          ns = 6;
          success = true;
        }
        bestx = s_.x[i];
        s_.dirin[i] *= 3.0;
        aming = fi;
        // PROGRESS only for a value below the starting minimum.
        if (fi < ystart) s_.status = StatusWord::Progress;
        kg = 1;
        ++ns;
        if (ns >= 6) break;
      }
      y_[i] = aming;
      if (aming < absmin) {
        jl_ = i;
        absmin = aming;
      }
      s_.x[i] = bestx;
      p_[i] = s_.x;
    }
    jh_ = n_;
    s_.fval = y_[jl_];
    replace_worst(ystart, start);
    s_.x = p_[jl_];
  }

  // Puts (ynew, pnew) in place of the worst vertex and finds the new worst,
  // the spread and the extents.
  void replace_worst(double ynew, const std::vector<double>& pnew) {
    p_[jh_] = pnew;
    y_[jh_] = ynew;
    if (ynew < s_.fval) {
      s_.x = pnew;
      s_.fval = ynew;
      s_.status = StatusWord::Progress;
      jl_ = jh_;
    }
    jh_ = 0;
    for (std::size_t j = 1; j <= n_; ++j)
      if (y_[j] > y_[jh_]) jh_ = j;
    s_.edm = y_[jh_] - y_[jl_];
    if (s_.edm <= 0.0) {
      report_.note(Note::SimplexFlat, static_cast<double>(n_));
      return;
    }
    for (std::size_t i = 0; i < n_; ++i) {
      double big = p_[0][i], small = big;
      for (std::size_t j = 1; j <= n_; ++j) {
        big = std::max(big, p_[j][i]);
        small = std::min(small, p_[j][i]);
      }
      s_.dirin[i] = big - small;
    }
  }

  // Centroid of all vertices but the worst.
  std::vector<double> centroid() const {
    std::vector<double> pbar(n_, 0.0);
    const double wg = 1.0 / static_cast<double>(n_);
    for (std::size_t i = 0; i < n_; ++i) {
      for (std::size_t j = 0; j <= n_; ++j) pbar[i] += wg * p_[j][i];
      pbar[i] -= wg * p_[jh_][i];
    }
    return pbar;
  }

  std::vector<double> combine(double a, const std::vector<double>& u, double b, const std::vector<double>& w) const {
    std::vector<double> r(n_);
    for (std::size_t i = 0; i < n_; ++i) r[i] = a * u[i] + b * w[i];
    return r;
  }

  const std::vector<double>& worst() const { return p_[jh_]; }
  double y_worst() const { return y_[jh_]; }
  double y_best() const { return y_[jl_]; }
  std::size_t worst_index() const { return jh_; }

 private:
  Objective& f_;
  MinimumState& s_;
  Report& report_;
  std::size_t n_;
  std::vector<std::vector<double>> p_;  // vertices
  std::vector<double> y_;               // their function values
  std::size_t jh_ = 0, jl_ = 0;         // worst and best vertex
};

// What one cycle of the method did: a step worth a count (and a table at
// high print levels), one that is not, or a failed contraction that asks
// for a new simplex.
enum class Cycle { Counted, NotCounted, Restart };

// One cycle: reflection of the worst vertex through the centroid of the
// others, then expansion and a parabolic move when the reflection beats the
// best, or contraction when it does not beat the worst.
Cycle one_cycle(Simplex& sx, const MinimumState& s) {
  const std::vector<double> pbar = sx.centroid();
  const std::vector<double> pstar = sx.combine(1.0 + kAlpha, pbar, -kAlpha, sx.worst());
  const double ystar = sx.value(pstar);
  bool counted = true;
  if (ystar < s.fval) {
    // Better than the best: try the expansion and a parabola through
    // the worst point, the reflection and the expansion.
    const std::vector<double> pstst = sx.combine(kGamma, pstar, 1.0 - kGamma, pbar);
    const double ystst = sx.value(pstst);
    const double rho1 = 1.0 + kAlpha, rho2 = rho1 + kAlpha * kGamma;
    const double y1 = (ystar - sx.y_worst()) * rho2, y2 = (ystst - sx.y_worst()) * rho1;
    double rho = 0.5 * (rho2 * y1 - rho1 * y2) / (y1 - y2);
    bool take_reflection_or_expansion = !(rho >= kRhoMin);
    if (!take_reflection_or_expansion) {
      rho = std::min(rho, kRhoMax);
      const std::vector<double> prho = sx.combine(rho, pbar, 1.0 - rho, sx.worst());
      const double yrho = sx.value(prho);
      if (yrho < sx.y_best() && yrho < ystst) sx.replace_worst(yrho, prho);
      else if (ystst < sx.y_best()) sx.replace_worst(ystst, pstst);
      else if (yrho > sx.y_best()) take_reflection_or_expansion = true;
      else sx.replace_worst(yrho, prho);
    }
    if (take_reflection_or_expansion) {
      if (ystst < sx.y_best()) sx.replace_worst(ystst, pstst);
      else sx.replace_worst(ystar, pstar);
    }
  } else {
    bool contract = true;
    if (ystar < sx.y_worst()) {
      const std::size_t jhold = sx.worst_index();
      sx.replace_worst(ystar, pstar);
      if (jhold != sx.worst_index()) {
        contract = false;
        counted = false;
      }
    }
    if (contract) {
      const std::vector<double> pstst = sx.combine(kBeta, sx.worst(), 1.0 - kBeta, pbar);
      const double ystst = sx.value(pstst);
      if (ystst > sx.y_worst()) {
        // Contraction fails too: build a new simplex around the best point.
        return Cycle::Restart;
      }
      counted = ystst < s.fval;
      sx.replace_worst(ystst, pstst);
    }
  }
  return counted ? Cycle::Counted : Cycle::NotCounted;
}

}  // namespace

// Longer than a screen, kept whole: the steps of a cycle are one_cycle;
// what is left is the set-up, the two loops (a fresh simplex, its cycles)
// and the end, which share the simplex, the spreads and the call count.
SimplexResult simplex(Objective& f, MinimumState& s, const Tuning& tuning, long maxcalls, double tolerance,
                      Report& report) {
  SimplexResult result;
  const std::size_t n = s.npar();
  if (n == 0) return result;
  const long start_calls = begin_minimisation(f, s, report);
  s.status = StatusWord::Unchanged;
  report.note(Note::SimplexStart, tolerance);
  if (!std::isfinite(s.fval)) {
    s.status = StatusWord::Failed;
    report.note(Note::SimplexNotConverged);
    report.progress(Progress::SimplexEnd, 0, s, f.calls());
    return result;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const double dxdi = dext_dint(s.x[i], f.limits(i));
    s.dirin[i] = dxdi != 0.0 ? s.werr[i] / dxdi : s.werr[i];
    const double dmin = tuning.prec.epsma2 * std::abs(s.x[i]);
    if (!(s.dirin[i] >= dmin)) s.dirin[i] = dmin;
    if (s.dirin[i] == 0.0) s.dirin[i] = tuning.prec.epsma2;
  }

  Simplex sx(f, s, report);
  bool restart = true;
  int cycle = 0;
  while (restart) {
    restart = false;
    result = {};
    sx.initial();
    report.progress(Progress::SimplexStart, 0, s, f.calls());
    s.edm = kBigEdm;
    double sig2 = s.edm;
    bool done = false;
    while (!done && !restart) {
      if (sig2 < tolerance && s.edm < tolerance) {
        report.note(Note::SimplexConverged);
        result.converged = true;
        done = true;
        break;
      }
      sig2 = s.edm;
      if (f.calls() - start_calls > maxcalls) {
        report.note(Note::SimplexNotConverged);
        s.status = StatusWord::CallLimit;
        result.call_limit = true;
        done = true;
        break;
      }
      const Cycle outcome = one_cycle(sx, s);
      if (outcome == Cycle::Restart) {
        restart = true;
        break;
      }
      const bool counted = outcome == Cycle::Counted;
      if (counted) {
        ++cycle;
        report.progress(Progress::SimplexCycle, cycle, s, f.calls());
      }
    }
    if (restart) continue;
    // The centroid of the final simplex may still be better. Kept, it is a
    // new best point and the status word says PROGRESS, even after a stop
    // on the call limit: the word follows the last thing done to the
    // minimum, and the call limit stays on the result's flag.
    const std::vector<double> pbar = sx.centroid();
    const double ypbar = sx.value(pbar);
    if (ypbar < s.fval) sx.replace_worst(ypbar, pbar);
    if (maxcalls + start_calls - f.calls() >= 3 * static_cast<long>(n) && s.edm > 2.0 * tolerance) restart = true;
  }
  report.progress(Progress::SimplexEnd, cycle, s, f.calls());
  return result;
}

}  // namespace minuit
