#include "minuit/core/hesse.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "minuit/core/numerical_gradient.hpp"
#include "minuit/core/positive_definite.hpp"

namespace minuit {

namespace {

struct SecondDerivativeCycles {
  int cycles;
  double step_tolerance;
  double g2_tolerance;
};

constexpr int kShrinkingCycles = 10;

SecondDerivativeCycles cycles_for(int strategy) {
  if (strategy <= 0) return {3, 0.5, 0.1};
  if (strategy == 1) return {5, 0.3, 0.05};
  return {7, 0.1, 0.02};
}

bool fail(MinimumState& s, Report& report) {
  s.v = diagonal_from_g2(s.g2);
  s.matrix = MatrixStatus::Approximate;
  s.dcovar = 1.0;
  s.status = StatusWord::Failed;
  report.note(Note::HesseFails);
  return false;
}

struct Sagitta {
  double sag, f_plus, f_minus;
};

// The sagitta 1/2 (F(x + d e_i) + F(x - d e_i) - 2 F) of parameter i. Zero
// means the step is lost in round-off: d is widened tenfold, up to five
// times (a limited parameter's only up to 0.51). x is left as it was.
Sagitta sagitta(Objective& f, const MinimumState& s, std::size_t i, std::vector<double>& x, double& d) {
  const double xtf = x[i];
  Sagitta r{0.0, 0.0, 0.0};
  for (int multiply = 0; multiply < 5; ++multiply) {
    x[i] = xtf + d;
    r.f_plus = f(x);
    x[i] = xtf - d;
    r.f_minus = f(x);
    x[i] = xtf;
    r.sag = 0.5 * (r.f_plus + r.f_minus - 2.0 * s.fval);
    if (r.sag != 0.0) break;
    if (s.gstep[i] < 0.0) {
      if (d >= 0.5) break;
      d = std::min(10.0 * d, 0.51);
    } else {
      d *= 10.0;
    }
  }
  return r;
}

// G2 of parameter i (and its gradient, steps and F(x + d e_i) in f_plus)
// from the sagitta of F at x +- d, the step d refined towards the one
// whose sagitta is aimsag. False when no sagitta can be found.
bool diagonal_element(Objective& f, MinimumState& s, std::size_t i, std::vector<double>& x, double aimsag,
                      const Tuning& tuning, Report& report, double& f_plus) {
  const Precision& p = tuning.prec;
  const SecondDerivativeCycles c = cycles_for(tuning.strategy);
  const Limits& lim = f.limits(i);
  if (s.g2[i] == 0.0) {
    report.warning("HESSE", Warning::SecondDerivativeEntersZero, static_cast<double>(i + 1));
    double wint = s.werr[i];
    if (lim.limited) {
      const double dxdi = dext_dint(s.x[i], lim);
      wint = std::abs(dxdi) < 0.001 ? 0.01 : wint / std::abs(dxdi);
    }
    s.g2[i] = tuning.up / (wint * wint);
    if (!std::isfinite(s.g2[i])) s.g2[i] = 1.0;
  }
  const double xtf = x[i];
  const double dmin = 8.0 * p.epsma2 * std::abs(xtf);
  double d = std::abs(s.gstep[i]);
  if (!(d > 0.0)) d = std::max(dmin, 1.0e-3);
  bool have_sagitta = false;
  // Cycles that only bring a step down towards its aim (at most 10 times
  // per cycle) are not counted, up to kShrinkingCycles of them.
  int counted = 0;
  for (int cycle = 0; counted < c.cycles && cycle < c.cycles + kShrinkingCycles; ++cycle) {
    const auto [sag, fs1, fs2] = sagitta(f, s, i, x, d);
    if (sag == 0.0) {
      report.warning("HESSE", Warning::SecondDerivativeZero, static_cast<double>(i + 1));
      return false;
    }
    if (!std::isfinite(sag)) return false;
    have_sagitta = true;
    const double g2before = s.g2[i];
    s.g2[i] = 2.0 * sag / (d * d);
    s.grd[i] = (fs1 - fs2) / (2.0 * d);
    s.gstep[i] = std::copysign(d, s.gstep[i]);
    s.dirin[i] = d;
    f_plus = fs1;
    const double dlast = d;
    // The step whose sagitta is the one aimed at.
    d = std::sqrt(2.0 * aimsag / std::abs(s.g2[i]));
    if (s.gstep[i] < 0.0) d = std::min(d, 0.5);
    if (d < dmin) d = dmin;
    if (std::abs((d - dlast) / d) < c.step_tolerance) break;
    // A settled G2 ends the refinement only at a step no larger than the
    // aim: a larger one would go on into the off-diagonal elements.
    if (dlast <= d && std::abs((s.g2[i] - g2before) / s.g2[i]) < c.g2_tolerance) break;
    if (d >= 0.1 * dlast) ++counted;
    d = std::clamp(d, 0.1 * dlast, 10.0 * dlast);
  }
  return have_sagitta;
}

// The error matrix V = 2 H^-1 and the EDM from a full second-derivative
// matrix h and the gradient in s.grd, h forced positive-definite first.
// False when h cannot be inverted (then HESSE fails).
bool error_matrix_from(SymMatrix& h, MinimumState& s, const Tuning& tuning, Report& report) {
  const std::size_t n = s.npar();
  if (make_positive_definite(h, s.matrix, tuning.prec, "HESSE", report)) s.status = StatusWord::NotPosDef;
  SymMatrix hinv;
  if (!invert(h, hinv)) {
    report.warning("HESSE", Warning::MatrixInversionFails);
    return false;
  }
  s.v = SymMatrix(n);
  double edm = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      if (j <= i) s.v.set(i, j, 2.0 * hinv(i, j));
      edm += s.grd[i] * hinv(i, j) * s.grd[j];
    }
  s.edm = edm;
  if (s.matrix == MatrixStatus::Accurate) report.note(Note::HesseSuccess);
  return true;
}

// The scale of parameter i in internal units: the smaller of its error from
// V, where there is a matrix, and from g2 (the error with the others held,
// the smaller one where V is right), else its gradient step.
double error_scale(const MinimumState& s, std::size_t i, double up) {
  double scale = std::numeric_limits<double>::infinity();
  if (s.matrix != MatrixStatus::None && s.v.size() == s.npar() && s.v(i, i) > 0.0 && std::isfinite(s.v(i, i)))
    scale = std::sqrt(s.v(i, i) * up);
  if (s.g2[i] > 0.0 && std::isfinite(s.g2[i])) scale = std::min(scale, std::sqrt(2.0 * up / s.g2[i]));
  if (std::isfinite(scale)) return scale;
  return std::abs(s.gstep[i]) > 0.0 ? 10.0 * std::abs(s.gstep[i]) : 1.0;
}

// The column i of the second-derivative matrix from the function's own
// derivatives at x +- d e_i (their difference over 2d), with d a twentieth
// of the error: second order in d, so good to parts in a thousand where F
// is no quadratic, and far above the round-off of the derivatives. A step
// that proves larger than the error its own column gives is taken again at
// a twentieth of that. Where the sagitta 1/2 H_ii d^2 is lost in the
// round-off of F (there the function-value route sees no curvature), the
// column is taken again at ten times the step: a true curvature gives the
// same H_ii, the round-off of a derivative that F does not have shrinks
// tenfold; such a parameter has a zero second derivative.
struct GradientColumn {
  bool given = false, zero = false;
  std::vector<double> column;  // (g+ - g-)/2d
  double d = 0;
};

bool column_at(Objective& f, const MinimumState& s, std::size_t i, double d, GradientColumn& c) {
  const std::size_t n = s.npar();
  std::vector<double> x = s.x, plus(n), minus(n);
  x[i] = s.x[i] + d;
  if (!f.user_gradient(x, plus)) return false;
  x[i] = s.x[i] - d;
  if (!f.user_gradient(x, minus)) return false;
  c.d = d;
  c.column.assign(n, 0.0);
  for (std::size_t j = 0; j < n; ++j) {
    c.column[j] = (plus[j] - minus[j]) / (2.0 * d);
    if (!std::isfinite(c.column[j])) return false;
  }
  return true;
}

GradientColumn gradient_column(Objective& f, const MinimumState& s, std::size_t i, const Tuning& tuning) {
  const bool limited = s.gstep[i] < 0.0;
  const double floor = 4.0 * tuning.prec.epsma2 * (std::abs(s.fval) + tuning.up);
  double d = 0.05 * error_scale(s, i, tuning.up);
  if (limited) d = std::min(d, 0.5);
  d = std::max(d, 8.0 * tuning.prec.epsma2 * std::max(std::abs(s.x[i]), 1e-3));
  GradientColumn c;
  if (!column_at(f, s, i, d, c)) return c;
  const double hii = c.column[i];
  if (0.5 * std::abs(hii) * d * d < floor) {
    GradientColumn wide;
    if (limited && d >= 0.5) {
      c.zero = true;
    } else {
      if (!column_at(f, s, i, limited ? std::min(10.0 * d, 0.51) : 10.0 * d, wide)) return c;
      c.zero = !(std::abs(wide.column[i] - hii) <= 0.1 * std::abs(wide.column[i]));
    }
  } else if (d > std::sqrt(2.0 * tuning.up / std::abs(hii))) {
    if (!column_at(f, s, i, 0.05 * std::sqrt(2.0 * tuning.up / std::abs(hii)), c)) return c;
  }
  c.given = true;
  return c;
}

// HESSE from the function's own derivatives: the columns of the matrix by
// central differences, symmetrised, 2 calls per parameter (more only where
// a step is taken again) and one for the gradient at x. Empty when the function gave no derivatives at a
// point: the function-value route stands in.
std::optional<bool> hesse_from_gradient(Objective& f, MinimumState& s, const Tuning& tuning, Report& report) {
  const std::size_t n = s.npar();
  std::vector<double> grd(n);
  if (!f.user_gradient(s.x, grd)) return std::nullopt;
  for (double g : grd)
    if (!std::isfinite(g)) return std::nullopt;
  std::vector<GradientColumn> columns;
  bool zero = false;
  for (std::size_t i = 0; i < n; ++i) {
    GradientColumn c = gradient_column(f, s, i, tuning);
    if (!c.given) return std::nullopt;
    zero = zero || c.zero;
    s.g2[i] = c.zero ? 0.0 : c.column[i];
    columns.push_back(std::move(c));
  }
  s.grd = grd;
  for (std::size_t i = 0; i < n; ++i) s.dirin[i] = columns[i].d;
  // Every parameter without curvature named (MIGRAD holds them where they
  // are); the matrix is the diagonal stand-in, as from function values.
  if (zero) {
    for (std::size_t i = 0; i < n; ++i)
      if (columns[i].zero) report.warning("HESSE", Warning::SecondDerivativeZero, static_cast<double>(i + 1));
    return fail(s, report);
  }
  SymMatrix h(n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j <= i; ++j) h.set(i, j, 0.5 * (columns[i].column[j] + columns[j].column[i]));
  s.matrix = MatrixStatus::Accurate;
  s.dcovar = 0.0;
  if (!error_matrix_from(h, s, tuning, report)) return fail(s, report);
  return true;
}

}  // namespace

SymMatrix diagonal_from_g2(const std::vector<double>& g2) {
  std::vector<double> d(g2.size());
  for (std::size_t i = 0; i < g2.size(); ++i) d[i] = 2.0 / (g2[i] > 0.0 && std::isfinite(g2[i]) ? g2[i] : 1.0);
  return SymMatrix::diagonal(d);
}

bool hesse(Objective& f, MinimumState& s, const Tuning& tuning, Report& report) {
  const Precision& p = tuning.prec;
  const std::size_t n = s.npar();
  report.note(Note::HesseStart);
  s.status = StatusWord::Ok;
  std::vector<double> x = s.x;
  // Start from a fresh value at the point itself.
  // From the function's own derivatives the value at x is the one known:
  // the derivatives there give the EDM.
  if (f.has_user_gradient() && std::isfinite(s.fval))
    if (const std::optional<bool> done = hesse_from_gradient(f, s, tuning, report)) return *done;
  s.fval = f(x);
  if (!std::isfinite(s.fval)) return fail(s, report);
  // The sagitta of the numerical gradient's optimal step: the off-diagonal
  // differences below are one-sided, first order in the diagonal steps, so
  // those take the step of a first derivative, not the 32 times larger one
  // of a sagitta sqrt(epsma2) (|F| + up), which leaves them off by tens of
  // per cent in a curved valley.
  const double aimsag = 4.0 * p.epsma2 * (std::abs(s.fval) + tuning.up);

  SymMatrix h(n);
  std::vector<double> yy(n, 0.0);  // F(x + d_i e_i) for the off-diagonal elements
  for (std::size_t i = 0; i < n; ++i) {
    if (!diagonal_element(f, s, i, x, aimsag, tuning, report, yy[i])) return fail(s, report);
    h.set(i, i, s.g2[i]);
  }

  if (tuning.strategy > 0) refine_gradient(f, s, tuning, tuning.strategy == 1 ? 2 : 6);
  s.matrix = MatrixStatus::Accurate;
  s.dcovar = 0.0;

  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < i; ++j) {
      const double xti = x[i], xtj = x[j];
      x[i] = xti + s.dirin[i];
      x[j] = xtj + s.dirin[j];
      const double fs1 = f(x);
      x[i] = xti;
      x[j] = xtj;
      h.set(i, j, (fs1 + s.fval - yy[i] - yy[j]) / (s.dirin[i] * s.dirin[j]));
    }

  if (!error_matrix_from(h, s, tuning, report)) return fail(s, report);
  return true;
}

}  // namespace minuit
