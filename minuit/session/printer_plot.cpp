/*
 * Computes axis binning with widths of 2, 2.5, 5 or 10 times a power of ten, and draws character
 * scatter plots through Listing. printer_plot drops non-finite points and a non-finite origin,
 * then hands over to plot_finite. plot_finite finds the range of the points and origin and pads it
 * slightly. It then bins both axes with nice_bins, draws a dotted frame and cross, and places the
 * symbols. Finally it prints the rows with y labels, then the x ticks, their values and the column
 * width.
 */
#include "minuit/session/printer_plot.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/fortran_format.hpp"

namespace minuit {

using u3::format_G;

namespace {

Bins bins_once(double lo, double hi, int n) {
  Bins b;
  // The nominal width splits the range into n - 1 intervals; max(n - 1, 1) keeps the divisor
  // positive.
  const double nominal = (hi - lo) / std::max(n - 1, 1);
  const double power = std::pow(10.0, std::floor(std::log10(nominal)));
  // Worked case: lo 0, hi 7, n 5 gives nominal 1.75, power 1 and mantissa 1.75, so nice 2, width
  // 2, low 0, high 8 and count 4.
  const double mantissa = nominal / power;
  // The mantissa lies in [1, 10), so any mantissa above 5 falls through to 10.
  double nice = 10.0;
  for (double m : {2.0, 2.5, 5.0})
    if (mantissa <= m) {
      nice = m;
      break;
    }
  b.width = nice * power;
  b.low = std::floor(lo / b.width) * b.width;
  b.high = std::ceil(hi / b.width) * b.width;
  // lround absorbs rounding error in the division, and the count is kept at 1 or more.
  b.count = std::max(1, static_cast<int>(std::lround((b.high - b.low) / b.width)));
  return b;
}

}  // namespace

Bins nice_bins(double a, double b, int max_bins) {
  double lo = std::min(a, b), hi = std::max(a, b);
  // A zero-width range is widened by a tenth of |lo| on each side, or by 1 when lo is 0: a = b = 5
  // becomes [4.5, 5.5].
  if (!(hi > lo)) {
    const double half = lo == 0.0 ? 1.0 : 0.1 * std::abs(lo);
    lo -= half;
    hi += half;
  }
  const int n = std::max(max_bins, 2);
  Bins r = bins_once(lo, hi, n);
  // Example: n 10 with count 5 retries with 11; the second result replaces the first, whatever it
  // gives.
  if (n > 5 && 2 * r.count == n) r = bins_once(lo, hi, n + 1);
  return r;
}

static void plot_finite(Listing& print, const std::vector<PlotPoint>& points, std::optional<PlotPoint> origin,
                 int page_width, int page_length);

void printer_plot(Listing& print, const std::vector<PlotPoint>& points, std::optional<PlotPoint> origin,
                  int page_width, int page_length) {
  // A value that is not finite has no place on the page.
  std::vector<PlotPoint> finite;
  for (const PlotPoint& p : points)
    if (std::isfinite(p.x) && std::isfinite(p.y)) finite.push_back(p);
  // Without a usable origin the cross falls back to the middle of the plot.
  if (origin && !(std::isfinite(origin->x) && std::isfinite(origin->y))) origin.reset();
  // Nothing at all is printed when no finite point remains.
  if (finite.empty()) return;
  plot_finite(print, finite, origin, page_width, page_length);
}

static void plot_finite(Listing& print, const std::vector<PlotPoint>& points, std::optional<PlotPoint> origin,
                 int page_width, int page_length) {
  // page_width 120 gives 100 columns and 25 gives 10; nice_bins may use fewer.
  const int max_columns = std::max(std::min(page_width - 20, 100), 10);
  const int max_rows = std::max(page_length, 10);
  double xmin = points[0].x, xmax = xmin, ymin = points[0].y, ymax = ymin;
  auto widen = [](double v, double& lo, double& hi) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  };
  for (const PlotPoint& p : points) {
    widen(p.x, xmin, xmax);
    widen(p.y, ymin, ymax);
  }
  if (origin) {
    widen(origin->x, xmin, xmax);
    widen(origin->y, ymin, ymax);
  }
  // Padding by 0.05% of the range on each side keeps the extreme points off the exact bin edges; a
  // zero range is left for nice_bins to widen.
  const double dx = 0.0005 * (xmax - xmin), dy = 0.0005 * (ymax - ymin);
  const Bins bx = nice_bins(xmin - dx, xmax + dx, max_columns);
  const Bins by = nice_bins(ymin - dy, ymax + dy, max_rows);
  // Positions round to the nearest bin edge, giving 0 … count, hence one more column and row than
  // bins. Rows count downward from by.high.
  const int columns = bx.count + 1, rows = by.count + 1;
  auto column = [&](double x) { return std::clamp(static_cast<int>(std::lround((x - bx.low) / bx.width)), 0, columns - 1); };
  auto row = [&](double y) { return std::clamp(static_cast<int>(std::lround((by.high - y) / by.width)), 0, rows - 1); };

  std::vector<std::string> grid(static_cast<std::size_t>(rows), std::string(static_cast<std::size_t>(columns), ' '));
  const int cross_column = origin ? column(origin->x) : columns / 2;
  const int cross_row = origin ? row(origin->y) : rows / 2;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      if (r == 0 || r == rows - 1 || c == 0 || c == columns - 1 || r == cross_row || c == cross_column)
        grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = '.';
  // Highest y first, so that a later point never hides an earlier one unnoticed.
  std::vector<PlotPoint> sorted = points;
  std::stable_sort(sorted.begin(), sorted.end(), [](const PlotPoint& p, const PlotPoint& q) { return p.y > q.y; });
  // hit keeps the first symbol placed in each cell, apart from grid, which already holds '.'
  // marks; '\0' means nothing placed yet.
  std::vector<std::string> hit(grid.size(), std::string(static_cast<std::size_t>(columns), '\0'));
  bool overprinted = false;
  for (const PlotPoint& p : sorted) {
    const auto r = static_cast<std::size_t>(row(p.y)), c = static_cast<std::size_t>(column(p.x));
    char& cell = grid[r][c];
    char& first = hit[r][c];
    // A repeat of the cell's first symbol leaves it unchanged. A different symbol turns it into
    // '&', and later points never change it back.
    if (first == '\0') {
      first = p.symbol;
      cell = p.symbol;
    } else if (first != p.symbol) {
      cell = '&';
      overprinted = true;
    }
  }
  for (int r = 0; r < rows; ++r) {
    // Every second row, starting with the top one, is labelled with its y value; the 18-character
    // prefix matches the blank prefix of the other rows.
    const std::string prefix =
        r % 2 == 0 ? " " + format_G(by.high - r * by.width, 14, 7) + " .." : std::string(18, ' ');
    print.line(prefix + grid[static_cast<std::size_t>(r)]);
  }
  std::string ticks(18, ' '), values(12, ' ');
  // The tick line and the value line start after the same 18-character prefix; both mark every
  // tenth column from column 0.
  for (int c = 0; c < columns; ++c) ticks += c % 10 == 0 ? '/' : ' ';
  for (int c = 0; c < columns; c += 10) values += format_G(bx.low + c * bx.width, 10, 4);
  print.line(ticks);
  print.line(values);
  print.line(std::string(25, ' ') + "ONE COLUMN=" + format_G(bx.width, 13, 7) +
             (overprinted ? "   Overprint character is &" : ""));
}

}  // namespace minuit
