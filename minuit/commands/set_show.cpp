// SET and SHOW: the settings of the session and what it can show of itself.
#include "minuit/commands/set_show.hpp"

#include <algorithm>
#include <cmath>

#include "common/fortran_format.hpp"
#include "minuit/core/numerical_gradient.hpp"
#include "minuit/core/parabolic_errors.hpp"
#include "minuit/core/positive_definite.hpp"
#include "minuit/session/session_report.hpp"

namespace minuit {

using u3::format_E;
using u3::format_G;
using u3::format_I;

namespace {

// Text for each debug option, indexed by option number; there must be kDebugOptions entries.
const char* const kDebugText[kDebugOptions] = {
    "EXCEPTIONAL CONDITIONS IN ANY ROUTINE",
    "LINE SEARCH OF MIGRAD",
    "FIRST DERIVATIVES",
    "SECOND DERIVATIVES OF HESSE",
    "UPDATES OF THE COVARIANCE MATRIX BY MIGRAD",
    "UNCERTAINTIES OF THE FIRST DERIVATIVES",
    "CROSSING SEARCH OF MINOS AND MNCONTOUR",
};

// SET DEBUG k / SET NODEBUG k: option k (0 ... 6, -1 all) on or off. The
// options are kept and shown but change nothing.
void set_debug(Session& s, int k, bool on) {
  // -1 means every option. Anything else outside 0 ... kDebugOptions - 1 is refused and nothing
  // changes.
  if (k < -1 || k >= kDebugOptions) {
    s.print.line(" DEBUG OPTION" + format_I(k, 3) + " DOES NOT EXIST.  IGNORED.");
    return;
  }
  for (int i = 0; i < kDebugOptions; ++i)
    if (k == -1 || k == i) s.settings.debug[static_cast<std::size_t>(i)] = on;
}

void show_debug(Session& s) {
  for (int i = 0; i < kDebugOptions; ++i) {
    const bool on = s.settings.debug[static_cast<std::size_t>(i)];
    s.print.line(" DEBUG OPTION" + format_I(i, 3) + " IS " + (on ? "ON : " : "OFF: ") + kDebugText[i]);
  }
}

// The page length SET LINES accepts.
constexpr int kMinPageLength = 10;
// The same bound as the row cap of CONTOUR.
constexpr int kMaxPageLength = 1000;

// Indexed by strategy 0 ... 2; set_strategy clamps to that range before the value is stored.
const char* const kStrategyText[] = {
    "MINIMIZE THE NUMBER OF CALLS TO FUNCTION",
    "TRY TO BALANCE SPEED AGAINST RELIABILITY",
    "MAKE SURE MINIMUM TRUE, ERRORS CORRECT",
};

void show_strategy(Session& s) {
  Printout& p = s.print;
  p.line(" STRATEGY  0 MEANS " + std::string(kStrategyText[0]));
  p.line("           1 MEANS " + std::string(kStrategyText[1]));
  p.line("           2 MEANS " + std::string(kStrategyText[2]));
  p.line(" NOW USING STRATEGY" + format_I(s.tuning.strategy, 2) + ": " + kStrategyText[s.tuning.strategy]);
}

void show_print_levels(Session& s) {
  Printout& p = s.print;
  p.line(" ALLOWED PRINT LEVELS ARE:");
  p.line(std::string(27, ' ') + "-1 : NO OUTPUT EXCEPT FROM \"SHOW\"");
  p.line(std::string(27, ' ') + " 0 : REDUCED OUTPUT");
  p.line(std::string(27, ' ') + " 1 : NORMAL OUTPUT");
  p.line(std::string(27, ' ') + " 2 : EXTRA OUTPUT FOR PROBLEM CASES");
  p.line(std::string(27, ' ') + " 3 : MAXIMUM OUTPUT");
  // Showing the levels also pulls an out-of-range print level into -1 ... 3: 7 becomes 3, and -5
  // becomes -1.
  s.settings.print_level = std::clamp(s.settings.print_level, -1, 3);
  p.line(" CURRENT PRINTOUT LEVEL IS" + format_I(s.settings.print_level, 3));
}

void show_input(Session& s) {
  const std::string& name = s.settings.input_name;
  s.print.line(" INPUT NOW BEING READ IN BATCH MODE FROM UNIT NO." + format_I(s.settings.input_unit, 3) +
               (name.empty() ? "" : "  FILENAME: " + name));
}

void show_gradient(Session& s) {
  if (s.settings.user_gradient) s.print.line("   GRAD IS SET.  USER COMPUTES DERIVATIVES IN FCN.");
  else s.print.line(" NOGRAD IS SET.  DERIVATIVES NOT COMPUTED IN FCN.");
}

void show_warnings(Session& s) {
  s.print.line(std::string(" MINUIT WARNING MESSAGES ARE ") + (s.settings.warnings ? "REPORTED" : "SUPPRESSED"));
  // Under NOWARNINGS, showing this setting also prints the warnings that were held back.
  if (!s.settings.warnings) s.dump_suppressed_warnings();
}

// SET GRADIENT without force: the function's derivatives are compared with
// numerical ones before they are trusted.
void check_gradient(Session& s) {
  Printout& p = s.print;
  s.ensure_minimum();
  Objective f = s.objective();
  // Works on a copy of the state, so the check never moves the session's point or gradient.
  MinimumState st = s.state;
  std::vector<double> mine(st.npar());
  f.user_gradient(st.x, mine);
  // HESSE's refinement at strategy 2 alone: it also yields the error bound
  // DG the agreement is judged by.
  Tuning careful = s.tuning;
  careful.strategy = 2;
  // The refinement starts from the function's derivatives: its first
  // change, and so the bound DG, includes how far they are from the first
  // difference.
  MinimumState numeric = st;
  numeric.grd = mine;
  std::vector<double> dgrd;
  // dgrd receives an error bound for each component, in internal order like mine.
  refine_gradient(f, numeric, careful, 6, &dgrd);
  // The calls made by the check are added to the session's count.
  s.nfcn = f.calls();
  const std::vector<int> order = s.table.internal_order();
  bool all_good = true;
  p.line(" CHECK OF GRADIENT CALCULATION IN FCN");
  p.line("            PARAMETER      G(IN FCN)   G(MINUIT)  DG(MINUIT)   AGREEMENT");
  for (std::size_t i = 0; i < order.size(); ++i) {
    double g_fcn = mine[i];
    const double g_num = numeric.grd[i];
    std::string agreement = "GOOD";
    // The preset value survives the conversion only as a multiple of it.
    const double dxdi = dext_dint(st.x[i], f.limits(i));
    // The negated comparison makes a NaN difference or bound count as BAD.
    if (!(std::abs(g_fcn - g_num) <= dgrd[i])) agreement = "BAD";
    // A component the function left undefined comes out as kUndefined scaled by the derivative of
    // the transformation; it is shown as NONE with the value 0.
    if (g_fcn == kUndefined * dxdi) {
      agreement = "NONE";
      g_fcn = 0.0;
    }
    if (agreement != "GOOD") all_good = false;
    p.line(std::string(7, ' ') + format_I(order[i], 5) + "  " + s.table[order[i]].name + format_E(g_fcn, 12, 4) +
           format_E(g_num, 12, 4) + format_E(dgrd[i], 12, 2) + "    " + agreement);
  }
  // Any BAD or NONE turns user derivatives off again; SET GRAD 1 skips this check.
  if (!all_good) {
    s.settings.user_gradient = false;
    p.line(" MINUIT DOES NOT ACCEPT DERIVATIVE CALCULATIONS BY FCN");
    p.line(" TO FORCE ACCEPTANCE, ENTER \"SET GRAD    1\"");
    p.blank();
  }
}

// SET LIMITS k a b (a padded with zeros): no limits when a = b, else
// min(a, b) ... max(a, b); on parameter k, or on every variable one for k = 0.
int set_limits_command(Session& s, const std::vector<double>& a) {
  s.set_origin("SET LIM ");
  const int k = argument_to_int(a[0]);
  bool changed = false;
  // Missing limits are 0: "SET LIM 1 700" limits parameter 1 to 0 ... 700.
  const bool remove = a[1] == a[2];
  // k = 0 is allowed and means all parameters; anything outside 0 ... kMaxExternal is refused.
  if (k < 0 || k > kMaxExternal) {
    s.print.line(" PARAMETER NUMBER" + format_I(k, 11) + " OUT OF RANGE.  LIMITS NOT CHANGED.");
    return kUnknown;
  }
  if (k == 0) {
    // Walks every external number up to the highest. Constants are skipped, and so are unlimited
    // parameters when limits are being removed.
    for (int e = 1; e <= s.table.highest(); ++e) {
      Parameter& p = s.table[e];
      if (p.kind != Kind::Variable && p.kind != Kind::Limited) continue;
      if (p.kind == Kind::Variable && remove) continue;
      // In the k = 0 loop a fixed parameter is skipped. A single fixed parameter below only gets a
      // message and is changed anyway.
      if (p.fixed) {
        if (s.settings.print_level >= 0)
          s.print.line(std::string(11, ' ') + " LIMITS NOT CHANGED FOR FIXED PARAMETER:" + format_I(e, 3));
        continue;
      }
      if (remove) {
        if (s.settings.print_level > 0) s.print.line(" LIMITS REMOVED FROM PARAMETER  " + format_I(e, 4));
        s.remove_limits(e);
      } else {
        s.set_limits(e, a[1], a[2]);
        if (s.settings.print_level > 0)
          s.print.line(" PARAMETER " + format_I(e, 3) + " LIMITS SET TO  " + format_G(p.lower, 15, 5) +
                       format_G(p.upper, 15, 5));
      }
      changed = true;
    }
  } else {
    Parameter& p = s.table[k];
    if (p.kind != Kind::Variable && p.kind != Kind::Limited) {
      s.print.line(" PARAMETER " + format_I(k, 3) + " IS NOT VARIABLE.");
      return kUnknown;
    }
    // Only a message: the limits of this fixed parameter are still changed below.
    if (p.fixed) s.print.line(" REQUEST TO CHANGE LIMITS ON FIXED PARAMETER:" + format_I(k, 3));
    if (remove) {
      if (p.kind == Kind::Limited) {
        if (s.settings.print_level > 0) s.print.line(" LIMITS REMOVED FROM PARAMETER  " + format_I(k, 4));
        s.remove_limits(k);
        changed = true;
      } else {
        s.print.line(" NO LIMITS SPECIFIED.  PARAMETER " + format_I(k, 3) + " IS ALREADY UNLIMITED.  NO CHANGE.");
      }
    } else {
      s.set_limits(k, a[1], a[2]);
      if (s.settings.print_level > 0)
        s.print.line(" PARAMETER " + format_I(k, 3) + " LIMITS SET TO  " + format_G(p.lower, 15, 5) +
                     format_G(p.upper, 15, 5));
      changed = true;
    }
  }
  // Any change recomputes the internal values under the new limits and resets the minimum; the
  // status shows whether anything changed.
  if (changed) {
    s.external_to_internal();
    s.reset(Reset::Minimum);
    s.state.status = StatusWord::NewLimits;
  } else {
    s.state.status = StatusWord::NoChange;
  }
  return kExecuted;
}

void show_eigenvalues(Session& s) {
  // Nothing to list without a matrix or without variable parameters.
  if (s.state.matrix == MatrixStatus::None || s.state.npar() == 0) {
    s.print.line(" " + std::string(matrix_status_text(MatrixStatus::None)));
    return;
  }
  // The listing comes from the positive-definiteness check at full print
  // level; like that check, it may change the matrix.
  const int saved = s.settings.print_level;
  // Print level is forced to 3 for the listing and restored after it. The check may modify
  // s.state.v itself.
  s.settings.print_level = 3;
  SessionReport report(s);
  make_positive_definite(s.state.v, s.state.matrix, s.tuning.prec, s.origin, report);
  s.settings.print_level = saved;
}


// One handler for each item of SET and one for each of SHOW; the arguments
// padded with zeros to three.
using Arguments = const std::vector<double>&;
using SetHandler = int (*)(Session&, Arguments);
using ShowHandler = void (*)(Session&);

int set_parameter(Session& s, Arguments a) {
  // The parameter number is external; the value is a[1].
  s.set_value(argument_to_int(a[0]), a[1]);
  return kExecuted;
}

int set_print(Session& s, Arguments a) {
  s.settings.print_level = argument_to_int(a[0]);
  return kExecuted;
}

int set_nogradient(Session& s, Arguments) {
  s.settings.user_gradient = false;
  return kExecuted;
}

int set_gradient(Session& s, Arguments a) {
  s.settings.user_gradient = true;
  // Without a positive first argument the function's derivatives are checked, if there are
  // variable parameters; the check may switch GRAD off again.
  if (!(a[0] > 0.0) && s.state.npar() > 0) check_gradient(s);
  return kExecuted;
}

int set_errordef(Session& s, Arguments a) {
  // Refusals of a value are warnings: shown at every print level, kept for
  // later under SET NOWARNINGS.
  if (!(a[0] > 0.0))
    s.warn("SET ERR", "ERRORDEF" + format_G(a[0], 13, 5) + " IS NOT POSITIVE.  THE DEFAULT, 1.0, IS USED.");
  const double up = a[0] > 0.0 ? a[0] : 1.0;
  // The same UP again leaves the MINOS errors and the parameter errors as they are.
  if (up != s.tuning.up) {
    s.tuning.up = up;
    s.table.clear_minos();
    // The errors follow at once; the internal matrix does not depend on UP.
    update_errors(s.state, s.table.internal_limits(), s.tuning.up);
  }
  return kExecuted;
}

int set_width(Session& s, Arguments a) {
  // A width below 50 becomes 50. The printer's own width is updated as well.
  s.settings.page_width = std::max(argument_to_int(a[0]), 50);
  s.print.page_width = s.settings.page_width;
  return kExecuted;
}

int set_lines(Session& s, Arguments a) {
  // Bounded as plots are: a page of millions of lines would be drawn.
  s.settings.page_length = std::clamp(argument_to_int(a[0]), kMinPageLength, kMaxPageLength);
  return kExecuted;
}

int set_nowarnings(Session& s, Arguments) {
  s.settings.warnings = false;
  return kExecuted;
}

int set_warnings(Session& s, Arguments) {
  s.settings.warnings = true;
  // Warnings held back while they were suppressed are printed now.
  s.dump_suppressed_warnings();
  return kExecuted;
}

int set_random(Session& s, Arguments a) {
  s.settings.random_seed = argument_to_int(a[0]);
  if (s.settings.print_level > 0)
    s.print.line(" MINUIT RANDOM NUMBER SEED SET TO" + format_I(s.settings.random_seed, 11));
  return kExecuted;
}

int set_strategy(Session& s, Arguments a) {
  const int asked = argument_to_int(a[0]);
  // SET STR 5 uses strategy 2 and warns; -1 uses 0.
  s.tuning.strategy = std::clamp(asked, 0, 2);
  if (s.tuning.strategy != asked)
    s.warn("SET STR", "STRATEGY" + format_I(asked, 11) + " IS OUT OF RANGE 0 TO 2.  STRATEGY" +
                          format_I(s.tuning.strategy, 2) + " IS USED.");
  if (s.settings.print_level > 0)
    s.print.line(" NOW USING STRATEGY" + format_I(s.tuning.strategy, 2) + ": " + kStrategyText[s.tuning.strategy]);
  return kExecuted;
}

int set_page_throw(Session& s, Arguments a) {
  s.settings.page_throw = argument_to_int(a[0]);
  return kExecuted;
}

void show_epsmachine(Session& s) {
  s.print.line(" FLOATING-POINT NUMBERS ASSUMED ACCURATE TO" + format_E(s.tuning.prec.epsmac, 12, 3));
}

int set_epsmachine(Session& s, Arguments a) {
  // The value is shown after it is set, so the one actually taken is printed.
  s.tuning.prec.set_epsmac(a[0]);
  show_epsmachine(s);
  return kExecuted;
}

void show_output(Session& s) { s.print.line("  MINUIT PRIMARY OUTPUT TO UNIT" + format_I(s.settings.output_unit, 4)); }

int set_output(Session& s, Arguments a) {
  // The printout is the program's standard output, always.
  if (argument_to_int(a[0]) != s.settings.output_unit)
    s.warn("SET OUT", "OUTPUT UNIT" + format_I(argument_to_int(a[0]), 4) + " NOT AVAILABLE.  OUTPUT STAYS ON UNIT" +
                          format_I(s.settings.output_unit, 4));
  if (s.settings.print_level >= 0) show_output(s);
  return kExecuted;
}

int set_batch(Session& s, Arguments) {
  // Our input is always read as a batch stream.
  if (s.settings.print_level >= 0) show_input(s);
  return kExecuted;
}

int set_nodebug(Session& s, Arguments a) {
  set_debug(s, argument_to_int(a[0]), false);
  return kExecuted;
}

int set_debug_on(Session& s, Arguments a) {
  set_debug(s, argument_to_int(a[0]), true);
  return kExecuted;
}

int list_items(Session& s, Arguments) {
  list_set_show_items(s.print);
  return kExecuted;
}

void show_list(Session& s) { list_set_show_items(s.print); }

void show_fcn(Session& s) {
  // The table is printed after the current point is brought up to date.
  s.ensure_minimum();
  s.print_table(TableShown::StatusOnly);
}

void show_parameters(Session& s) {
  s.ensure_minimum();
  s.print_table(TableShown::ByMatrixStatus);
}

void show_limits(Session& s) {
  s.ensure_minimum();
  s.print_table(TableShown::Limits);
}

void show_covariance(Session& s) { s.print_matrix(true); }
void show_correlations(Session& s) { s.print_matrix(false); }

void show_errordef(Session& s) {
  s.print.line(" ERRORS CORRESPOND TO FUNCTION CHANGE OF" + format_G(s.tuning.up, 13, 5));
}

void show_width(Session& s) {
  s.print.line("          PAGE WIDTH IS SET TO" + format_I(s.settings.page_width, 4) + " COLUMNS");
}

void show_lines(Session& s) {
  s.print.line("          PAGE LENGTH IS SET TO" + format_I(s.settings.page_length, 4) + " LINES");
}

void show_random(Session& s) { s.print.line(" MINUIT RNDM SEED IS CURRENTLY=" + format_I(s.settings.random_seed, 11)); }

void show_title(Session& s) { s.print.line(" TITLE OF CURRENT TASK IS:" + s.title); }

void show_page_throw(Session& s) {
  if (s.settings.page_throw == 0) s.print.line(" PAGE THROW CARRIAGE CONTROL = 0.  NO PAGE THROWS.");
  else s.print.line(" PAGE THROW CARRIAGE CONTROL =" + format_I(s.settings.page_throw, 3));
}

void show_minos(Session& s) {
  if (s.table.has_minos()) s.print_minos_table();
  else s.print.line(" THERE ARE NO MINOS ERRORS TO SHOW.");
}

void show_version(Session& s) { s.print.line(" THIS IS MINUIT VERSION:" + std::string(kVersion)); }

// One SET/SHOW item: find_item chooses it, and set_or_show calls the handler for the command.
struct Item {
  const char* key;   // searched for in columns 4-10 of the command word
  const char* name;  // as listed by SHOW SET
  bool listed;       // offered in that list (the debug switches and SET/SHOW themselves are not)
  SetHandler set;    // null: the item cannot be SET
  ShowHandler show;
};

// In the order the keys are searched for.
constexpr Item kItems[] = {
    {"FCN", "FCN value", true, nullptr, show_fcn},
    {"PAR", "PARameters", true, set_parameter, show_parameters},
    {"LIM", "LIMits", true, set_limits_command, show_limits},
    {"COV", "COVariance", true, nullptr, show_covariance},
    {"COR", "CORrelations", true, nullptr, show_correlations},
    {"PRI", "PRInt levl", true, set_print, show_print_levels},
    {"NOG", "NOGradient", true, set_nogradient, show_gradient},
    {"GRA", "GRAdient", true, set_gradient, show_gradient},
    {"ERR", "ERRor def", true, set_errordef, show_errordef},
    {"INP", "INPut file", true, nullptr, show_input},
    {"WID", "WIDth page", true, set_width, show_width},
    {"LIN", "LINes page", true, set_lines, show_lines},
    {"NOW", "NOWarnings", true, set_nowarnings, show_warnings},
    {"WAR", "WARnings", true, set_warnings, show_warnings},
    {"RAN", "RANdom gen", true, set_random, show_random},
    {"TIT", "TITle", true, nullptr, show_title},
    {"STR", "STRategy", true, set_strategy, show_strategy},
    {"EIG", "EIGenvalues", true, nullptr, show_eigenvalues},
    {"PAG", "PAGe throw", true, set_page_throw, show_page_throw},
    {"MIN", "MINos errs", true, nullptr, show_minos},
    {"EPS", "EPSmachine", true, set_epsmachine, show_epsmachine},
    {"OUT", "OUTputfile", true, set_output, show_output},
    {"BAT", "BATch", true, set_batch, show_input},
    {"INT", "INTeractive", true, set_batch, show_input},
    {"VER", "VERsion", true, nullptr, show_version},
    {"NOD", "NODebug", false, set_nodebug, show_debug},
    {"DEB", "DEBug", false, set_debug_on, show_debug},
    {"SHO", "SHOw", false, list_items, show_list},
    {"SET", "SET", false, list_items, show_list},
};

}  // namespace

// Names are padded to 12 characters, six to a line; a partial last row is printed after the loop.
void list_set_show_items(Printout& p) {
  p.blank();
  p.line(" THE FORMAT OF THE SET AND SHOW COMMANDS IS: SET xxx / SHOW xxx, WHERE xxx MAY BE:");
  std::string row;
  int in_row = 0;
  for (const Item& it : kItems) {
    if (!it.listed) continue;
    std::string name(it.name);
    name.resize(12, ' ');
    row += name;
    if (++in_row == 6) {
      p.line(" " + row);
      row.clear();
      in_row = 0;
    }
  }
  if (!row.empty()) p.line(" " + row);
}

namespace {

// The item a SET or SHOW word names: the first whose key lies in its
// columns 4-10; null for none.
const Item* find_item(const std::string& word) {
  // Only the first 10 characters count, padded with blanks. "SET COVARIANCE" is cut to "SET
  // COVARI", and " COVARI" contains "COV".
  std::string w = word.substr(0, 10);
  w.resize(10, ' ');
  const std::string cols = w.substr(3, 7);
  // The first match in table order wins, so "SET NOGRAD" finds NOG before GRA, NOWARN finds NOW
  // before WAR, and NODEBUG finds NOD before DEB.
  const auto found = std::find_if(std::begin(kItems), std::end(kItems),
                                  [&](const Item& it) { return cols.find(it.key) != std::string::npos; });
  return found == std::end(kItems) ? nullptr : found;
}

}  // namespace

bool sets_limits(const std::string& word) {
  // True for LIM as the command word, or for SET whose item is the LIMits one.
  if (word.substr(0, 3) == "LIM") return true;
  const Item* item = word.substr(0, 3) == "SET" ? find_item(word) : nullptr;
  return item && item->set == set_limits_command;
}

int set_or_show(Session& s, const CrackedCommand& c, bool is_set) {
  // Used only in the message for an unknown item.
  std::string w = c.word.substr(0, 10);
  w.resize(10, ' ');
  const Item* found = find_item(c.word);
  if (!found) {
    s.print.line(" THE COMMAND:" + w + " IS UNKNOWN.");
    list_set_show_items(s.print);
    return kExecuted;
  }
  if (!is_set) {
    found->show(s);
    return kExecuted;
  }
  // Items with no set handler, such as COV or TITle: SET on them is refused but still returns
  // kExecuted.
  if (found->set == nullptr) {
    s.print.line(" ABOVE COMMAND IS ILLEGAL.   IGNORED");
    return kExecuted;
  }
  std::vector<double> a = c.args;
  // Padded to three so that every handler can read a[0] ... a[2]; set_limits_command then reads a
  // missing limit as 0.
  a.resize(std::max<std::size_t>(a.size(), 3), 0.0);
  return found->set(s, a);
}

}  // namespace minuit
