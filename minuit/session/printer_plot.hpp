// "Nice" binning of a range and the character printer plot shared by SCAN
// and MNCONTOUR.
#pragma once

#include <optional>
#include <vector>

#include "minuit/session/listing.hpp"

namespace minuit {

struct Bins {
  double low = 0, high = 0;  // aligned to multiples of the width
  int count = 0;             // bins between low and high
  double width = 0;          // 2, 2.5, 5 or 10 times a power of ten
};

// nice_bins: at most max_bins bins covering [a, b] (either order); the
// nominal width (b - a)/(max_bins - 1) is rounded up to a mantissa of 2,
// 2.5, 5 or 10. With more than 5 bins asked for and exactly half of them
// used, one more division is tried. An empty range is widened first.
Bins nice_bins(double a, double b, int max_bins);

struct PlotPoint {
  double x, y;
  char symbol;
};

// printer_plot: the points in a grid of min(page_width - 20, 100) columns
// and page_length rows (both at least 10), highest y first; a dotted cross
// through `origin` (the plot's centre when none); '.' borders; '&' where
// different symbols share a cell; y labels on odd rows; '/' ticks and their
// x values every 10 columns; the column width below.
void printer_plot(Listing& print, const std::vector<PlotPoint>& points, std::optional<PlotPoint> origin,
                  int page_width, int page_length);

}  // namespace minuit
