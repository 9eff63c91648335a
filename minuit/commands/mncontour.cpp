// MNCONTOUR: points where the minimum of F over the other variable
// parameters equals Fmin + UP, in the plane of two parameters.
#include "minuit/commands/mncontour.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/fortran_format.hpp"
#include "minuit/commands/scan_contour.hpp"
#include "minuit/core/crossing_search.hpp"
#include "minuit/core/minos.hpp"
#include "minuit/session/printer_plot.hpp"
#include "minuit/session/session_algorithms.hpp"
#include "minuit/session/session_report.hpp"

namespace minuit {

using u3::format_E;
using u3::format_G;
using u3::format_I;

namespace {

// A point in external units: x along par1, y along par2.
struct Point2 {
  double x, y;
};

// Holds one objective and one call budget for the whole contour; extremes and along_ray both draw
// on remaining(). squeezed_ records whether any point was stopped by a parameter limit. The centre
// and the parabolic errors are taken once, at construction, from the session's minimum.
class ContourFinder {
 public:
  ContourFinder(Session& s, std::size_t i1, std::size_t i2, long maxcalls)
      : s_(s), f_(s.objective()), report_(s, true), i1_(i1), i2_(i2), start_(f_.calls()), maxcalls_(maxcalls) {
    lim1_ = f_.limits(i1);
    lim2_ = f_.limits(i2);
    u1_ = to_external(s.state.x[i1], lim1_);
    u2_ = to_external(s.state.x[i2], lim2_);
    // A non-positive parabolic error falls back to 1, so scaled_distance never divides by zero.
    e1_ = s.state.werr[i1] > 0.0 ? s.state.werr[i1] : 1.0;
    e2_ = s.state.werr[i2] > 0.0 ? s.state.werr[i2] : 1.0;
  }

  // Calls left in this finder's budget; this goes negative once the budget is overspent.
  long remaining() const { return maxcalls_ - (f_.calls() - start_); }
  long calls() const { return f_.calls(); }
  bool squeezed() const { return squeezed_; }
  Point2 centre() const { return {u1_, u2_}; }

  // The MINOS extremes of one parameter with the other's value there, in
  // the order x+, x-; false when one side cannot be found.
  bool extremes(std::size_t k, Point2& plus, Point2& minus, double& err_minus, double& err_plus) {
    // MINOS is offered only the budget left, so the extremes use the same allowance as the later
    // ray searches.
    const MinosResult r = minos_errors(f_, s_.state, k, s_.tuning, remaining(), report_);
    // A lower minimum found here is not followed; the caller then reports that four points could
    // not be found.
    if (r.new_minimum) return false;
    const Limits& lim = f_.limits(k);
    const double u = to_external(s_.state.x[k], lim);
    for (int sign : {+1, -1}) {
      const MinosSide& side = sign > 0 ? r.positive : r.negative;
      double value;
      if (side.outcome == CrossingOutcome::Found) {
        value = u + side.error;
      } else if (side.outcome == CrossingOutcome::AtLimit) {
        value = sign > 0 ? lim.upper : lim.lower;
        squeezed_ = true;
      } else {
        return false;
      }
      (sign > 0 ? err_plus : err_minus) = side.error;
      // Where the other parameter lies at that value of this one.
      ProfileMinimum profile(f_, s_.state, {k}, s_.tuning, report_);
      const double theta[1] = {to_internal(value, lim, s_.tuning.prec).theta};
      profile.at(theta, remaining());
      const std::size_t other = k == i1_ ? i2_ : i1_;
      const double w = to_external(profile.last_point()[other], f_.limits(other));
      (sign > 0 ? plus : minus) = k == i1_ ? Point2{value, w} : Point2{w, value};
    }
    return true;
  }

  // The contour on the ray from the minimum through p; false if not found.
  bool along_ray(Point2 p, Point2& found) {
    // Points on the ray are u + (1 + a)·d, so a = 0 is p itself and a = −1 is the minimum.
    const double d1 = p.x - u1_, d2 = p.y - u2_;
    double amax = 100.0;
    auto bound = [&amax](double u, double d, const Limits& lim) {
      if (!lim.limited || d == 0.0) return;
      // Gives the a at which the ray meets a limit. For example, u 1, d 0.5 and upper 3 give (3 −
      // 1)/0.5 − 1 = 3. Otherwise 100 is the farthest searched.
      amax = std::min(amax, ((d > 0.0 ? lim.upper : lim.lower) - u) / d - 1.0);
    };
    bound(u1_, d1, lim1_);
    bound(u2_, d2, lim2_);
    // amax at or below −1 means the minimum already sits at or beyond a limit in this direction,
    // so no point is sought.
    if (!(amax > -1.0)) return false;
    ProfileMinimum profile(f_, s_.state, {i1_, i2_}, s_.tuning, report_);
    auto point = [&](double a) { return Point2{u1_ + (1.0 + a) * d1, u2_ + (1.0 + a) * d2}; };
    auto at = [&](double a) {
      // Values of a beyond amax are clamped to it, so the profile is never asked for a point past
      // a limit.
      const Point2 q = point(std::min(a, amax));
      const double theta[2] = {to_internal(q.x, lim1_, s_.tuning.prec).theta, to_internal(q.y, lim2_, s_.tuning.prec).theta};
      return profile.at(theta, remaining());
    };
    // Searches along a for F reaching fval + up. The last argument tells the search whether a
    // limit cut the ray short of 100.
    const CrossingResult c = crossing_search(at, s_.state.fval, s_.tuning.up, amax, amax < 100.0);
    if (c.outcome == CrossingOutcome::AtLimit) squeezed_ = true;
    if (c.outcome != CrossingOutcome::Found && c.outcome != CrossingOutcome::AtLimit) return false;
    // At a limit the point is placed at amax, on the limit itself.
    found = point(c.outcome == CrossingOutcome::AtLimit ? amax : c.a);
    return true;
  }

  // Distance in units of the parabolic errors.
  double scaled_distance(Point2 p, Point2 q) const { return std::hypot((p.x - q.x) / e1_, (p.y - q.y) / e2_); }

 private:
  Session& s_;
  Objective f_;
  SessionReport report_;
  std::size_t i1_, i2_;
  long start_, maxcalls_;
  Limits lim1_, lim2_;
  double u1_, u2_, e1_, e2_;
  bool squeezed_ = false;
};

// At print_level ≥ 0 it prints the plot with the minimum marked as centre. At ≥ 1 it adds a
// two-column list: with 7 points, half = 4, so rows 1–4 carry points 5–7 on the right and row 4
// has none there.
void print_contour(Session& s, int k1, int k2, const std::vector<Point2>& points, Point2 centre) {
  if (s.settings.print_level >= 0) {
    std::vector<PlotPoint> plot;
    for (const Point2& p : points) plot.push_back({p.x, p.y, 'X'});
    s.print.line(" Y-AXIS: PARAMETER" + format_I(k2, 3) + "  " + s.table[k2].name);
    printer_plot(s.print, plot, PlotPoint{centre.x, centre.y, ' '}, s.settings.page_width, s.settings.page_length);
    s.print.line(std::string(25, ' ') + "X-AXIS: PARAMETER" + format_I(k1, 3) + "  " + s.table[k1].name);
  }
  if (s.settings.print_level >= 1) {
    s.print.line(format_I(static_cast<long long>(points.size()), 5) + " POINTS ON CONTOUR.   FMIN=" +
                 format_E(s.state.fval, 13, 5) + "   ERRDEF=" + format_G(s.tuning.up, 11, 4));
    s.print.line(std::string(12, ' ') + s.table[k1].name + "   " + s.table[k2].name + std::string(18, ' ') +
                 s.table[k1].name + "   " + s.table[k2].name);
    const std::size_t half = (points.size() + 1) / 2;
    for (std::size_t i = 0; i < half; ++i) {
      std::string row = format_I(static_cast<long long>(i + 1), 6) + format_G(points[i].x, 13, 5) +
                        format_G(points[i].y, 13, 5);
      const std::size_t j = i + half;
      if (j < points.size())
        row += format_I(static_cast<long long>(j + 1), 9) + format_G(points[j].x, 13, 5) + format_G(points[j].y, 13, 5);
      s.print.line(row);
    }
  }
}

}  // namespace

int mncontour_command(Session& s, const CrackedCommand& c) {
  std::vector<double> a = c.args;
  // Padded with zeros to three arguments, so a missing npts reads as 0, i.e. the default of 20.
  a.resize(std::max<std::size_t>(a.size(), 3), 0.0);
  int k1, k2;
  if (!contour_pair(s, a, k1, k2)) {
    s.print.line(" INVALID PARAMETER NUMBERS.");
    return kUnknown;
  }
  int npts = argument_to_int(a[2]);
  if (npts == 0) npts = 20;
  if (npts < 4) {
    s.print.line(" LESS THAN FOUR POINTS REQUESTED.");
    return kUnknown;
  }
  // Counts above 101 are cut to 101. Counts below 4 were refused, since the four extremes come
  // first.
  npts = std::min(npts, 101);
  const long npar = static_cast<long>(s.state.npar());
  ensure_minimum_and_matrix(s, "MNContou", s.default_maxcalls());
  const long start = s.nfcn;
  s.set_origin("MNContou");
  if (s.settings.print_level >= 0) {
    s.print.line(" START MNCONTOUR CALCULATION OF" + format_I(npts, 4) + " POINTS ON CONTOUR.");
    if (npar > 2)
      s.print.line(" EACH POINT IS A MINIMUM WITH RESPECT TO THE OTHER" + format_I(npar - 2, 3) + " VARIABLE PARAMETERS.");
  }
  const auto i1 = static_cast<std::size_t>(s.table.internal_index(k1));
  const auto i2 = static_cast<std::size_t>(s.table.internal_index(k2));
  // Budget example: 20 points and 3 variable parameters give 100·25·4 = 10000 calls.
  ContourFinder finder(s, i1, i2, 100 * (npts + 5) * (npar + 1));
  Point2 xp{}, xm{}, yp{}, ym{};
  double ex[2] = {0, 0}, ey[2] = {0, 0};
  // The second parameter's extremes are sought only if the first parameter's succeeded.
  const bool four = finder.extremes(i1, xp, xm, ex[0], ex[1]) && finder.extremes(i2, yp, ym, ey[0], ey[1]);
  s.nfcn = finder.calls();
  s.nfcn_origin = start;
  if (!four) {
    s.print.line(" MNCONT UNABLE TO FIND FOUR POINTS.");
    s.state.status = StatusWord::Failed;
    if (s.settings.print_level >= 0) s.print_table(TableShown::StatusOnly);
    return kAbnormal;
  }
  s.table[k1].minos_negative = ex[0];
  s.table[k1].minos_positive = ex[1];
  s.table[k2].minos_negative = ey[0];
  s.table[k2].minos_positive = ey[1];
  // Counter-clockwise from the largest value of par1.
  std::vector<Point2> points{xp, yp, xm, ym};
  bool complete = true;
  while (static_cast<int>(points.size()) < npts) {
    // The widest gap is filled next, measured in errors and including the gap from the last point
    // back to the first.
    std::size_t gap = 0;
    double widest = -1;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const double d = finder.scaled_distance(points[i], points[(i + 1) % points.size()]);
      if (d > widest) {
        widest = d;
        gap = i;
      }
    }
    const Point2 p = points[gap], q = points[(gap + 1) % points.size()];
    Point2 found{};
    bool ok = false;
    // The ray through the chord's midpoint is tried first, then through the points at three
    // quarters and one quarter. A spent budget ends the tries early.
    for (double t : {0.5, 0.75, 0.25}) {
      ok = finder.along_ray({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)}, found);
      if (ok || finder.remaining() <= 0) break;
    }
    // A gap that cannot be filled stops the contour with the points found so far, giving status
    // Incomplete and kAbnormal.
    if (!ok) {
      complete = false;
      break;
    }
    points.insert(points.begin() + static_cast<std::ptrdiff_t>(gap + 1), found);
  }
  s.nfcn = finder.calls();
  if (finder.squeezed()) s.warn("MNContour ", "Contour squeezed by parameter limits.");
  if (!complete)
    s.print.line(" MNCONT CANNOT FIND NEXT POINT ON CONTOUR.  ONLY" + format_I(static_cast<long long>(points.size()), 3) +
                 " POINTS FOUND.");
  print_contour(s, k1, k2, points, finder.centre());
  s.set_origin("MNContou");
  s.nfcn_origin = start;
  s.state.status = complete ? StatusWord::Successful : StatusWord::Incomplete;
  if (s.settings.print_level >= 0) s.print_table(TableShown::StatusOnly);
  return complete ? kExecuted : kAbnormal;
}

}  // namespace minuit
