/*
 * Session holds the parameter table, the minimum state, the call counters, the print settings and
 * the user FCN. Define, fix, release, set_value and the limit methods change parameters. They keep
 * the internal arrays in state aligned with table.internal_order by inserting or erasing at
 * internal_index. objective() builds the function the minimisers evaluate, which maps internal
 * values to external ones. Results come back through new_minimum and adopt, which copy the values
 * into the table. reset marks the minimum or the matrix stale after a change, and warn either
 * prints or stores warnings. SessionView lets FCN read the same state.
 */
#include "minuit/session/session.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/fortran_format.hpp"
#include "minuit/core/parabolic_errors.hpp"
#include "minuit/core/starting_point.hpp"

namespace minuit {

using u3::format_G;
using u3::format_I;

// Calling clear leaves no parameters, the origin "CLEAR", the call count 0 and the status
// Undefined.
Session::Session(const ViewingFcn& fcn, const Futil& futil, std::ostream& out) : print(out), fcn_(fcn), futil_(futil) {
  clear();
}

// FCN sees the values stored in the table, not state.x. The call is counted in nfcn, preset is
// returned unchanged if FCN leaves fval alone, and the gradient array is discarded.
double Session::call_fcn(int iflag, double preset) {
  std::array<double, kMaxExternal> xval{};
  for (int k = 1; k <= kMaxExternal; ++k) xval[static_cast<std::size_t>(k - 1)] = table[k].value;
  std::array<double, kMaxExternal> grad{};
  double fval = preset;
  ++nfcn;
  fcn_(static_cast<int>(state.npar()), grad, fval, xval, iflag, futil_, view_);
  return fval;
}

// order and limits are copied when the objective is built, so a later fix, release or redefinition
// needs a new objective. The value function calls FCN with iflag 4 and does not touch nfcn itself.
Objective Session::objective() {
  const std::vector<int> order = table.internal_order();
  const std::vector<Limits> limits = table.internal_limits();
  Objective::Function value = [this, order](std::span<const double> x) {
    const std::vector<double> xi(x.begin(), x.end());
    const std::array<double, kMaxExternal> xval = table.external_values(xi);
    std::array<double, kMaxExternal> grad{};
    double fval = kUndefined;
    fcn_(static_cast<int>(order.size()), grad, fval, xval, 4, futil_, view_);
    return fval;
  };
  Objective::Gradient gradient;
  if (settings.user_gradient) {
    // FCN is called with iflag 2 and every slot preset to kUndefined. Any variable slot left at
    // kUndefined makes the result false. Each external derivative is turned into an internal one
    // by the chain rule: 3 times dext_dint 0.5 gives 1.5.
    gradient = [this, order, limits](std::span<const double> x, std::span<double> g) {
      const std::vector<double> xi(x.begin(), x.end());
      const std::array<double, kMaxExternal> xval = table.external_values(xi);
      std::array<double, kMaxExternal> gin;
      gin.fill(kUndefined);
      double fval = kUndefined;
      fcn_(static_cast<int>(order.size()), gin, fval, xval, 2, futil_, view_);
      bool given = true;
      for (std::size_t i = 0; i < order.size(); ++i) {
        const double external = gin[static_cast<std::size_t>(order[i] - 1)];
        if (external == kUndefined) given = false;
        g[i] = external * dext_dint(x[i], limits[i]);
      }
      return given;
    };
  }
  return Objective(std::move(value), limits, std::move(gradient), nfcn);
}

// Copying the external values back keeps table values matching state.x after a minimiser returns.
void Session::adopt(const MinimumState& s, long total_calls) {
  state = s;
  nfcn = total_calls;
  table.set_external_from(state.x);
}

// notice runs after the new point is adopted but before the matrix is forgotten and reset.
// reset(Reset::Matrix) clears MINOS errors and turns any remaining matrix into Approximate with
// dcovar of at least 0.5.
void Session::new_minimum(std::span<const double> x, double f, long total_calls, StatusWord status,
                          MatrixAfter matrix, const std::function<void()>& notice) {
  MinimumState next = state;
  next.x.assign(x.begin(), x.end());
  next.fval = f;
  next.status = status;
  adopt(next, total_calls);
  if (notice) notice();
  if (matrix == MatrixAfter::Forgotten) state.forget_matrix();
  convergence = 0;
  reset(Reset::Matrix);
}

void Session::ensure_minimum() {
  // FCN is called only while no function value is known.
  if (state.fval != kUndefined) return;
  if (settings.print_level >= 1) print.line(" FIRST CALL TO USER FUNCTION AT NEW START POINT, WITH IFLAG=4.");
  state.fval = call_fcn(4);
}

void Session::set_origin(std::string word) {
  origin = std::move(word);
  // nfcn_origin lets the status line count calls since this origin was set.
  nfcn_origin = nfcn;
}

void Session::reset(Reset what) {
  table.clear_minos();
  // A Reset::Minimum sets the matrix to None, so the downgrade below only has an effect for other
  // reset kinds.
  if (what == Reset::Minimum) {
    state.status = StatusWord::Reset;
    state.fval = kUndefined;
    fval3 = 2.0 * std::abs(kUndefined) + 1.0;
    state.edm = kBigEdm;
    state.matrix = MatrixStatus::None;
    state.dcovar = 1.0;
    convergence = 0;
    call_limit_hit = false;
    settled = false;
  }
  if (state.matrix != MatrixStatus::None) {
    state.matrix = MatrixStatus::Approximate;
    state.dcovar = std::max(state.dcovar, 0.5);
  }
}

void Session::clear() {
  table.clear();
  state = MinimumState{};
  nfcn = 0;
  suppressed.clear();
  suppressed_count = 0;
  set_origin("CLEAR");
  reset(Reset::Minimum);
  // Set after reset, which would otherwise leave the status RESET.
  state.status = StatusWord::Undefined;
}

long Session::default_maxcalls() const {
  const long n = static_cast<long>(state.npar());
  // Example: 3 variable parameters give 200 + 300 + 45 = 545 calls.
  return 200 + 100 * n + 5 * n * n;
}

InternalParameter Session::initial_internal(int k, double step) {
  const StartingParameter start = starting_parameter(table[k].value, step, table[k].limits(), tuning);
  // The warning carries the current origin word.
  if (start.hit != LimitHit::Inside) warn(origin, "VARIABLE" + format_I(k, 4) + limit_warning(start.hit));
  return start.internal;
}

bool Session::define(const Definition& d) {
  const int k = d.number;
  const bool listing = settings.print_level >= 0;
  if (!ParameterTable::in_range(k)) {
    print.blank();
    print.line(" MINUIT USER ERROR.  PARAMETER NUMBER IS" + format_I(k, 11) + ", ALLOWED RANGE IS ONE TO" +
               format_I(kMaxExternal, 4));
    return false;
  }
  bool refix = false;
  // A fixed parameter is released first so that it has an internal slot to replace. The release is
  // refused when the internal list is already full.
  if (table[k].defined() && table[k].fixed) {
    warn("PARAM DEF", "REDEFINING A FIXED PARAMETER.");
    if (static_cast<int>(state.npar()) >= kMaxInternal) {
      print.line(" CANNOT RELEASE. MAX NPAR EXCEEDED.");
      return false;
    }
    release(k);
    refix = true;
  }
  // kint becomes the variable count after this definition: a variable k is being replaced, so it
  // is taken off first. Redefining a variable parameter with kMaxInternal already in use therefore
  // passes.
  int kint = static_cast<int>(state.npar());
  if (table[k].variable()) --kint;

  if (definitions_heading && listing) {
    print.definitions_heading();
    definitions_heading = false;
  }
  double lower = d.lower, upper = d.upper;
  Kind kind = Kind::Constant;
  // A positive step makes the parameter variable, with limits only if they are not both zero; any
  // other step makes it constant.
  if (d.step > 0.0) kind = (lower == 0.0 && upper == 0.0) ? Kind::Variable : Kind::Limited;
  if (listing) print.definition_row(k, d.name, kind, d.value, d.step, lower, upper);
  if (kind != Kind::Constant) {
    ++kint;
    if (kint > kMaxInternal) {
      print.blank();
      print.line(" MINUIT USER ERROR.   TOO MANY VARIABLE PARAMETERS.");
      print.line(" THIS VERSION OF MINUIT DIMENSIONED FOR" + format_I(kMaxInternal, 4));
      print.blank();
      print.blank();
      return false;
    }
  }
  if (kind == Kind::Limited) {
    if (lower == upper) {
      print.blank();
      print.line(" USER ERROR IN MINUIT PARAMETER DEFINITION");
      print.line(" UPPER AND LOWER LIMITS EQUAL.");
      print.blank();
      return false;
    }
    if (upper < lower) {
      std::swap(lower, upper);
      warn("PARAM DEF", "PARAMETER LIMITS WERE REVERSED.");
    }
    if (upper - lower > 1.0e7) {
      warn("PARAM DEF", "LIMITS ON PARAM" + format_I(k, 4) + " TOO FAR APART.");
    }
    // danger is negative outside [lower, upper] and zero at either limit: lower 0, upper 1, value
    // 2 gives (1 - 2)(2 - 0) = -2.
    const double danger = (upper - d.value) * (d.value - lower);
    if (danger < 0.0) warn("PARAM DEF", "STARTING VALUE OUTSIDE LIMITS.");
    if (danger == 0.0) warn("PARAM DEF", "STARTING VALUE IS AT LIMIT.");
  }

  set_origin("PARAMETR");
  // The old slot must be erased before the entry is overwritten, because internal_index needs the
  // old entry still to be variable.
  if (table[k].variable()) state.erase(static_cast<std::size_t>(table.internal_index(k)));
  Parameter& p = table[k];
  p = Parameter{};
  p.name = d.name;
  p.value = d.value;
  p.kind = kind;
  if (kind == Kind::Limited) {
    p.lower = lower;
    p.upper = upper;
  }
  state.status = StatusWord::NewValues;
  reset(Reset::Minimum);  // which leaves the status RESET
  if (kind != Kind::Constant)
    state.insert(static_cast<std::size_t>(table.internal_index(k)), initial_internal(k, d.step));
  state.v = SymMatrix(state.npar());
  // A parameter that was fixed before is fixed again; it goes to the top of the FIX stack.
  if (refix && kind != Kind::Constant) fix(k);
  return true;
}

// hard_error is set only when the stack is full; an undefined, constant or already fixed parameter
// just returns false.
bool Session::fix(int k, bool* hard_error) {
  std::string why;
  if (!ParameterTable::in_range(k) || !table[k].defined()) why = " IS UNDEFINED.";
  else if (table[k].kind == Kind::Constant) why = " IS CONSTANT.  ";
  else if (table[k].fixed) why = " ALREADY FIXED.";
  if (!why.empty()) {
    print.line(" PARAMETER" + format_I(k, 4) + why + " IGNORED.");
    return false;
  }
  if (static_cast<int>(table.fixed_stack().size()) >= kMaxInternal) {
    print.line(" MINUIT CANNOT FIX PARAMETER" + format_I(k, 4) + " MAXIMUM NUMBER THAT CAN BE FIXED IS" +
               format_I(kMaxInternal, 4));
    if (hard_error) *hard_error = true;
    return false;
  }
  // The index is read before fixed is set, since internal_index returns -1 for a fixed parameter.
  const auto i = static_cast<std::size_t>(table.internal_index(k));
  Parameter& p = table[k];
  p.saved = state.parameter(i);
  p.fixed = true;
  table.push_fixed(k);
  state.erase(i);
  return true;
}

// k must be a fixed parameter; that is not checked here. fixed is cleared first so internal_index
// yields its slot.
void Session::release(int k) {
  Parameter& p = table[k];
  p.fixed = false;
  table.remove_fixed(k);
  InternalParameter q = p.saved;
  q.dirin = q.werr;
  state.insert(static_cast<std::size_t>(table.internal_index(k)), q);
  convergence = 0;
  if (settings.print_level >= 1)
    print.line(std::string(20, ' ') + "PARAMETER" + format_I(k, 4) + ", " + p.name + " RESTORED TO VARIABLE.");
  // A value set while the parameter was fixed takes effect now.
  external_to_internal();
}

// The newest fixed parameter is released first.
void Session::release_last() {
  if (table.fixed_stack().empty()) {
    no_fixed_parameters();
    return;
  }
  release(table.fixed_stack().back());
}

void Session::no_fixed_parameters() {
  print.line(" CALL TO MNFREE IGNORED.  THERE ARE NO FIXED PARAMETERS");
  print.blank();
}

void Session::restore_all() {
  if (table.fixed_stack().empty()) {
    no_fixed_parameters();
    return;
  }
  while (!table.fixed_stack().empty()) release(table.fixed_stack().back());
}

bool Session::set_value(int k, double value) {
  if (!ParameterTable::in_range(k) || !table[k].defined()) {
    print.line(" UNDEFINED PARAMETER NUMBER.  IGNORED.");
    return false;
  }
  // A value given to a fixed parameter is stored now and converted only when it is released.
  table[k].value = value;
  external_to_internal();
  const MatrixStatus before = state.matrix;
  reset(Reset::Minimum);
  // An existing matrix is still a good approximation.
  state.matrix = std::min(before, MatrixStatus::Approximate);
  set_origin("SET PARM");
  state.status = StatusWord::NewValues;
  return true;
}

void Session::remove_limits(int k) {
  Parameter& p = table[k];
  const int i = table.internal_index(k);
  if (i >= 0) {
    const auto ii = static_cast<std::size_t>(i);
    // The step and the gradient are carried from internal to external scale by dext_dint, floored
    // at 0.01 in size, and x takes the external value.
    double dxdi = dext_dint(state.x[ii], p.limits());
    if (std::abs(dxdi) < 0.01) dxdi = 0.01;
    state.gstep[ii] = std::abs(state.gstep[ii] * dxdi);
    state.grd[ii] *= dxdi;
    state.x[ii] = p.value;
  } else {
    p.saved.gstep = std::abs(p.saved.gstep);
    p.saved.x = p.value;
  }
  p.kind = Kind::Variable;
  p.lower = p.upper = 0.0;
}

void Session::set_limits(int k, double a, double b) {
  Parameter& p = table[k];
  p.lower = std::min(a, b);
  p.upper = std::max(a, b);
  p.kind = Kind::Limited;
  const int i = table.internal_index(k);
  if (i >= 0) state.gstep[static_cast<std::size_t>(i)] = -0.1;
  else p.saved.gstep = -0.1;
}

// Both brought-back cases share one text; Inside gives an empty string.
std::string limit_warning(LimitHit hit) {
  switch (hit) {
    case LimitHit::AtLower: return " IS AT ITS LOWER ALLOWED LIMIT.";
    case LimitHit::AtUpper: return " IS AT ITS UPPER ALLOWED LIMIT.";
    case LimitHit::BroughtBackFromBelow:
    case LimitHit::BroughtBackFromAbove: return " BROUGHT BACK INSIDE LIMITS.";
    case LimitHit::Inside: break;
  }
  return "";
}

void Session::external_to_internal() {
  const std::vector<int> order = table.internal_order();
  for (std::size_t i = 0; i < order.size(); ++i) {
    Parameter& p = table[order[i]];
    // The converted external value is stored back, so a value outside the limits is replaced by
    // the one the conversion returns.
    const InternalValue iv = to_internal(p.value, p.limits(), tuning.prec);
    if (iv.hit != LimitHit::Inside) warn(origin, "VARIABLE" + format_I(order[i], 4) + limit_warning(iv.hit));
    state.x[i] = iv.theta;
    p.value = iv.external;
  }
}

// Disabled warnings are counted in full, but only the newest 10 are kept.
void Session::warn(std::string_view origin_word, std::string_view text) {
  if (settings.warnings) {
    print.warning(origin_word, text);
    // A definition listing interrupted by a warning starts again with its heading.
    definitions_heading = true;
    return;
  }
  ++suppressed_count;
  suppressed.push_back({nfcn, std::string(origin_word), std::string(text)});
  if (suppressed.size() > 10) suppressed.pop_front();
}

// Nothing is printed when nothing was suppressed. Each origin is cut or padded to 10 characters,
// and both the store and the count are emptied afterwards.
void Session::dump_suppressed_warnings() {
  if (suppressed_count == 0) return;
  print.blank();
  print.line(format_I(suppressed_count, 5) + (suppressed_count == 1 ? " MINUIT WARNING MESSAGE WAS SUPPRESSED."
                                                                     : " MINUIT WARNING MESSAGES WERE SUPPRESSED."));
  if (suppressed_count > 10) print.line(" ONLY THE MOST RECENT 10 WILL BE LISTED BELOW.");
  print.line("  CALLS  ORIGIN         MESSAGE");
  for (const StoredWarning& w : suppressed) {
    std::string origin10 = w.origin.substr(0, 10);
    origin10.resize(10, ' ');
    print.line(format_I(w.calls, 6) + "   " + origin10 + "    " + w.text);
  }
  suppressed.clear();
  suppressed_count = 0;
}

StatusLine Session::status_line() const {
  StatusLine s;
  s.fval = state.fval;
  s.origin = origin;
  s.status = std::string(status_word(state.status));
  s.calls = nfcn - nfcn_origin;
  s.total = nfcn;
  s.edm = state.edm;
  s.strategy = tuning.strategy;
  s.matrix = state.matrix;
  s.dcovar = state.dcovar;
  return s;
}

void Session::print_table(TableShown shown) {
  if (table.highest() == 0) {
    print.line(" THERE ARE CURRENTLY NO PARAMETERS DEFINED");
    return;
  }
  print.status_lines(status_line());
  TableCode code = TableCode::Limits;
  switch (shown) {
    case TableShown::StatusOnly: return;
    case TableShown::Limits: code = TableCode::Limits; break;
    case TableShown::Internal: code = TableCode::Internal; break;
    case TableShown::Derivatives: code = TableCode::Derivatives; break;
    case TableShown::Minos: code = TableCode::Minos; break;
    // None shows the limits, Approximate the internal values, and any better matrix the
    // derivatives.
    case TableShown::ByMatrixStatus:
      code = state.matrix == MatrixStatus::None          ? TableCode::Limits
             : state.matrix == MatrixStatus::Approximate ? TableCode::Internal
                                                         : TableCode::Derivatives;
      break;
  }
  print.parameter_table(code, table, state, tuning.up);
}

void Session::print_minos_table() {
  // The task line is printed only once a title has been set.
  if (title != kUndefinedName) {
    print.blank();
    print.line(" MINUIT TASK: " + title);
  }
  print_table(TableShown::Minos);
}

// For an inexact matrix the status text follows both the matrix and the correlations; a single
// parameter has no correlations.
void Session::print_matrix(bool with_covariance) {
  std::string status_text = " ";
  status_text += matrix_status_text(state.matrix);
  if (state.matrix == MatrixStatus::None) {
    print.line(status_text);
    return;
  }
  const int npar = static_cast<int>(state.npar());
  if (npar == 0) {
    print.line(" MNMATU: NPAR=0");
    return;
  }
  if (with_covariance) {
    print.external_matrix(external_covariance(state, table.internal_limits(), tuning.up), npar, tuning.up);
    if (state.matrix != MatrixStatus::Accurate) print.line(status_text);
  }
  if (npar <= 1) return;
  print.correlations(table, state, global_correlations(state.v));
  if (state.matrix != MatrixStatus::Accurate) print.line(status_text);
}

MinimizerView::Parameter SessionView::parameter(int k) const {
  Parameter out;
  if (!ParameterTable::in_range(k) || !s_.table[k].defined()) return out;
  const minuit::Parameter& p = s_.table[k];
  // find_last_not_of gives npos for an all-blank name, and npos + 1 wraps to 0, so the name
  // becomes empty.
  out.name = p.name.substr(0, p.name.find_last_not_of(' ') + 1);
  out.value = p.value;
  out.limited = p.kind == Kind::Limited;
  if (out.limited) {
    out.lower = p.lower;
    out.upper = p.upper;
  }
  const int i = s_.table.internal_index(k);
  if (i >= 0) {
    out.kind = ParameterKind::variable;
    out.internal = i + 1;
    out.error = s_.state.werr[static_cast<std::size_t>(i)];
  } else if (p.fixed) {
    out.kind = ParameterKind::fixed;
    out.error = p.saved.werr;
  } else {
    out.kind = ParameterKind::constant;
  }
  return out;
}

MinimizerView::MinosErrors SessionView::minos_errors(int k) const {
  MinosErrors out;
  if (!ParameterTable::in_range(k)) return out;
  // 0: not calculated; kUndefined: a limit was met first.
  auto known = [](double e) { return e != 0.0 && e != kUndefined ? std::optional<double>(e) : std::nullopt; };
  out.negative = known(s_.table[k].minos_negative);
  out.positive = known(s_.table[k].minos_positive);
  return out;
}

std::vector<double> SessionView::covariance() const {
  const std::size_t n = s_.state.npar();
  if (s_.state.matrix == MatrixStatus::None || n == 0) return {};
  const SymMatrix e = external_covariance(s_.state, s_.table.internal_limits(), s_.tuning.up);
  std::vector<double> out(n * n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) out[i * n + j] = e(i, j);
  return out;
}

MinimizerView::Status SessionView::status() const {
  Status out;
  // The sentinel values kUndefined and kBigEdm become NaN for FCN.
  out.fmin = s_.state.fval == kUndefined ? std::numeric_limits<double>::quiet_NaN() : s_.state.fval;
  out.edm = s_.state.edm == kBigEdm ? std::numeric_limits<double>::quiet_NaN() : s_.state.edm;
  out.errdef = s_.tuning.up;
  out.npari = static_cast<int>(s_.state.npar());
  out.nparx = s_.table.highest();
  out.istat = static_cast<int>(s_.state.matrix);
  out.word = std::string(status_word(s_.state.status));
  out.settled = s_.settled;
  out.calls = s_.nfcn;
  return out;
}

}  // namespace minuit
