// SCAN and CONTOUR: F along one parameter, and on a grid of two, with the
// other parameters held at their current values.
#include "minuit/commands/scan_contour.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/fortran_format.hpp"
#include "minuit/session/printer_plot.hpp"
#include "minuit/session/session_algorithms.hpp"

namespace minuit {

using u3::format_G;
using u3::format_I;

namespace {

// The values SCAN visits for parameter k.
std::vector<double> scan_points(Session& s, int k, int numpts, double from, double to) {
  const Parameter& p = s.table[k];
  std::vector<double> xs;
  // Equal bounds, as when SCAN gets no range (missing arguments arrive as 0), pick a default
  // range: the limits for a limited parameter, otherwise one error either side of the value.
  if (from == to) {
    if (p.kind == Kind::Limited) {
      from = p.lower;
      to = p.upper;
    } else {
      const double err = s.state.werr[static_cast<std::size_t>(s.table.internal_index(k))];
      // With no positive error the half-width is |value| or 1, whichever is larger: value 0.3 and
      // no error gives -0.7 ... 1.3 before nice_bins rounds it.
      const double e = err > 0.0 ? err : std::max(std::abs(p.value), 1.0);
      const Bins b = nice_bins(p.value - e, p.value + e, numpts);
      // nice_bins decides the count here, so this branch gives b.count + 1 points rather than
      // numpts.
      for (int i = 0; i <= b.count; ++i) xs.push_back(b.low + i * b.width);
      return xs;
    }
  } else if (p.kind == Kind::Limited) {
    // A given range is clipped to the limits; if nothing is left, no points come back and scan_one
    // reports the range as outside the limits.
    from = std::max(from, p.lower);
    to = std::min(to, p.upper);
    if (!(from < to)) return xs;
  }
  // Evenly spaced points including both ends: from 0, to 1, numpts 5 gives 0, 0.25, 0.5, 0.75, 1.
  // scan_command passes at least 2, so the divisor is never zero.
  for (int i = 0; i < numpts; ++i) xs.push_back(from + (to - from) * i / (numpts - 1));
  return xs;
}

// One parameter: FCN at each point with only that value changed; the
// parameter is left at the best value seen. True if F went down.
bool scan_one(Session& s, int k, int numpts, double from, double to) {
  Parameter& p = s.table[k];
  const std::vector<double> xs = scan_points(s, k, numpts, from, to);
  if (xs.empty()) {
    s.print.line(" REQUESTED RANGE OUTSIDE LIMITS FOR PARAMETER" + format_I(k, 4));
    return false;
  }
  // The starting point is the baseline. A point must be strictly lower to win, so on ties the
  // parameter keeps its starting value.
  const double start = p.value, fstart = s.state.fval;
  double best = start, fbest = fstart;
  std::vector<PlotPoint> plot{{start, fstart, 'X'}};
  for (double x : xs) {
    p.value = x;
    // Only the external value is changed before each call; the internal coordinates are brought
    // back in line once, after the loop.
    const double f = s.call_fcn(4);
    plot.push_back({x, f, '*'});
    // Non-finite values are still plotted but can never be chosen as best.
    if (std::isfinite(f) && f < fbest) {
      fbest = f;
      best = x;
    }
  }
  p.value = best;
  // Keeps the internal coordinates consistent with the external value left behind, before later
  // steps use them.
  s.external_to_internal();
  if (s.settings.print_level >= 1) {
    s.print.line(std::to_string(s.settings.page_throw) + "SCAN OF PARAMETER NO." + format_I(k, 3) + ",   " + p.name);
    printer_plot(s.print, plot, PlotPoint{start, fstart, ' '}, s.settings.page_width, s.settings.page_length);
  }
  // fval is replaced only on a real improvement; otherwise the value from the last FCN call is not
  // kept.
  if (fbest < fstart) {
    s.state.fval = fbest;
    return true;
  }
  return false;
}

}  // namespace

int scan_command(Session& s, const CrackedCommand& c) {
  std::vector<double> a = c.args;
  // Missing arguments become 0: parno 0 scans every variable parameter, numpts 0 takes the
  // default, from = to = 0 the default range.
  a.resize(std::max<std::size_t>(a.size(), 4), 0.0);
  const int k = argument_to_int(a[0]);
  int numpts = argument_to_int(a[1]);
  // Fewer than two points becomes 41, and more than 101 is cut to 101.
  if (numpts <= 1) numpts = 41;
  numpts = std::min(numpts, 101);
  // Only a positive number is checked; 0 or a negative number scans the whole internal list.
  if (k > 0 && (!ParameterTable::in_range(k) || !s.table[k].variable())) {
    s.print.line(" PARAMETER" + format_I(k, 4) + " NOT VARIABLE.");
    return kUnknown;
  }
  if (s.state.npar() == 0) return kExecuted;
  s.ensure_minimum();
  s.state.status = StatusWord::NoChange;
  bool improved = false;
  // With k <= 0 the parameters are scanned in internal order, each scan starting from wherever the
  // earlier ones left their parameters.
  const std::vector<int> list = k > 0 ? std::vector<int>{k} : s.table.internal_order();
  for (int j : list) improved |= scan_one(s, j, numpts, a[2], a[3]);
  // fval is saved before the matrix reset and put back after it, so the improved value stays with
  // the IMPROVED status.
  if (improved) {
    const double f = s.state.fval;
    s.reset(Reset::Matrix);
    s.convergence = 0;
    s.state.fval = f;
    s.state.status = StatusWord::Improved;
  }
  if (s.settings.print_level >= 0) s.print_table(TableShown::ByMatrixStatus);
  return kExecuted;
}

bool contour_pair(const Session& s, const std::vector<double>& a, int& k1, int& k2) {
  k1 = argument_to_int(a[0]);
  k2 = argument_to_int(a[1]);
  // The first argument 0 picks the two variable parameters only when there are exactly two; k2 is
  // then replaced whatever argument 2 was.
  if (k1 == 0 && s.state.npar() == 2) {
    k1 = s.table.internal_order()[0];
    k2 = s.table.internal_order()[1];
  }
  auto variable = [&](int k) { return ParameterTable::in_range(k) && s.table[k].variable(); };
  // The same parameter named twice is rejected.
  return variable(k1) && variable(k2) && k1 != k2;
}

constexpr int kMaxContourRows = 1000;

int contour_command(Session& s, const CrackedCommand& c) {
  std::vector<double> a = c.args;
  a.resize(std::max<std::size_t>(a.size(), 4), 0.0);
  int k1, k2;
  if (!contour_pair(s, a, k1, k2)) {
    s.print.line(" INVALID PARAMETER NUMBER(S) REQUESTED.  IGNORED.");
    return kUnknown;
  }
  // devs defaults to 2 errors. ngrid sets both dimensions; otherwise they follow the page, e.g.
  // width 80 gives min(25, 65) = 25 columns.
  const double devs = a[2] > 0.0 ? a[2] : 2.0;
  const int ngrid = argument_to_int(a[3]);
  int nx = ngrid > 0 ? ngrid : std::min(25, s.settings.page_width - 15);
  int ny = ngrid > 0 ? ngrid : std::min(25, s.settings.page_length - 7);
  // The columns are bounded by the printed line; the rows are not, but
  // each costs nx + 1 evaluations, so an absurd grid is cut at a page of
  // the longest length SET LINES allows.
  nx = std::clamp(nx, 11, 114);
  ny = std::clamp(ny, 11, kMaxContourRows);
  s.ensure_minimum();
  // Without a matrix HESSE runs first, so the errors used below for the ranges come from a
  // computed matrix.
  if (s.state.matrix == MatrixStatus::None) hesse_on_session(s);
  s.set_origin("CONtour ");

  Parameter& p1 = s.table[k1];
  Parameter& p2 = s.table[k2];
  const double u1 = p1.value, u2 = p2.value, fmin = s.state.fval, up = s.tuning.up;
  auto range = [&](const Parameter& p, int k, double& lo, double& hi) {
    const double err = s.state.werr[static_cast<std::size_t>(s.table.internal_index(k))];
    // The fallback half-width is max(0.1|value|, 1): value 50 gives 5, so devs 2 spans 40 ... 60.
    const double e = err > 0.0 ? err : std::max(0.1 * std::abs(p.value), 1.0);
    lo = p.value - devs * e;
    hi = p.value + devs * e;
    if (p.kind == Kind::Limited) {
      lo = std::max(lo, p.lower);
      hi = std::min(hi, p.upper);
    }
  };
  double x0, x1, y0, y1;
  range(p1, k1, x0, x1);
  range(p2, k2, y0, y1);
  // Clipping to the limits can leave a range with no width; the command is then refused.
  if (!(x1 > x0) || !(y1 > y0)) {
    s.print.line(" INVALID PARAMETER NUMBER(S) REQUESTED.  IGNORED.");
    return kUnknown;
  }
  // nx by ny cells need (nx + 1)(ny + 1) FCN calls: a 25 by 25 grid costs 676.
  const double wx = (x1 - x0) / nx, wy = (y1 - y0) / ny;
  // F at the corners of the cells, rows from the top.
  std::vector<std::vector<double>> f(static_cast<std::size_t>(ny + 1), std::vector<double>(static_cast<std::size_t>(nx + 1)));
  for (int iy = 0; iy <= ny; ++iy)
    for (int ix = 0; ix <= nx; ++ix) {
      p1.value = x0 + ix * wx;
      // y counts down from y1, so row 0 is printed at the top.
      p2.value = y1 - iy * wy;
      f[static_cast<std::size_t>(iy)][static_cast<std::size_t>(ix)] = s.call_fcn(4);
    }
  // Only the two scanned parameters are restored; the map below uses only f and the captured fmin.
  p1.value = u1;
  p2.value = u2;
  const char* labels = "0123456789ABCDEFGHIJ";
  std::vector<double> level(20);
  // Level i is Fmin + i^2 UP: with UP 1 these are Fmin, +1, +4, +9 and so on. Level 0 is raised by
  // 0.01 UP so it can lie strictly inside a cell around the minimum.
  for (int i = 0; i < 20; ++i) level[static_cast<std::size_t>(i)] = fmin + i * i * up;
  level[0] += 0.01 * up;
  // The cell row and column holding the current point, drawn as lines of '*' wherever no level
  // crosses a cell.
  const int current_column = static_cast<int>(std::floor((u1 - x0) / wx));
  const int current_row = static_cast<int>(std::floor((y1 - u2) / wy));
  // Axis lines only where 0 lies strictly inside the range; -1 never matches a cell.
  const int zero_column = x0 < 0.0 && x1 > 0.0 ? static_cast<int>(std::floor(-x0 / wx)) : -1;
  const int zero_row = y0 < 0.0 && y1 > 0.0 ? static_cast<int>(std::floor(y1 / wy)) : -1;

  s.print.line(" Y-AXIS: PARAMETER " + format_I(k2, 3) + ": " + p2.name);
  for (int iy = 0; iy < ny; ++iy) {
    std::string chars;
    for (int ix = 0; ix < nx; ++ix) {
      const auto r = static_cast<std::size_t>(iy), cidx = static_cast<std::size_t>(ix);
      const double corners[4] = {f[r][cidx], f[r][cidx + 1], f[r + 1][cidx], f[r + 1][cidx + 1]};
      // A level is drawn when it lies strictly between the lowest and highest corner; the lowest
      // such level wins.
      const double lo = *std::min_element(corners, corners + 4), hi = *std::max_element(corners, corners + 4);
      char ch = ' ';
      for (int i = 0; i < 20; ++i)
        if (level[static_cast<std::size_t>(i)] > lo && level[static_cast<std::size_t>(i)] < hi) {
          ch = labels[i];
          break;
        }
      if (ch == ' ') {
        if (iy == current_row || ix == current_column) ch = '*';
        else if (iy == zero_row) ch = ix == zero_column ? '+' : '-';
        else if (ix == zero_column) ch = ':';
      }
      chars += ch;
    }
    // Each row is labelled with the y of its cell centres.
    s.print.line(" " + format_G(y1 - (iy + 0.5) * wy, 12, 4) + " " + chars);
  }
  std::string axis(static_cast<std::size_t>(nx), ' ');
  axis.front() = axis.back() = 'I';
  // The axis marks both edges, plus the current column when it lies on the grid.
  if (current_column >= 0 && current_column < nx) axis[static_cast<std::size_t>(current_column)] = 'I';
  s.print.line(std::string(14, ' ') + axis);
  s.print.line(std::string(8, ' ') + format_G(x0, 12, 4) + std::string(static_cast<std::size_t>(std::max(nx / 2 - 12, 1)), ' ') +
               format_G(u1, 12, 4) + std::string(static_cast<std::size_t>(std::max(nx / 2 - 12, 1)), ' ') +
               format_G(x1, 12, 4));
  s.print.line(std::string(14, ' ') + "X-AXIS: PARAMETER" + format_I(k1, 3) + ": " + p1.name +
               "  ONE COLUMN=" + format_G(wx, 12, 4));
  s.print.line(" FUNCTION VALUES: F(I)=" + format_G(fmin, 12, 4) + " +" + format_G(up, 12, 4) + " *I**2");
  return kExecuted;
}

}  // namespace minuit
