/*
 * Runs one command: `execute` counts and echoes it and derives a call limit and tolerance from its
 * first two arguments. It then finds the word in `kCommands`, records the entry's name as the
 * origin, and dispatches through `run_command`. Afterwards `note_end` updates `settled` from the
 * returned code and the session's status word. Blank and unknown words stop before dispatch with
 * `kBlank` or `kUnknown`, so they never reach `note_end`.
 */
#include "minuit/commands/executor.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "common/fortran_format.hpp"
#include "minuit/commands/call_fcn.hpp"
#include "minuit/commands/fix_release.hpp"
#include "minuit/commands/help.hpp"
#include "minuit/commands/minos_command.hpp"
#include "minuit/commands/mncontour.hpp"
#include "minuit/commands/random_search.hpp"
#include "minuit/commands/save.hpp"
#include "minuit/commands/scan_contour.hpp"
#include "minuit/commands/set_show.hpp"
#include "minuit/core/parabolic_errors.hpp"
#include "minuit/session/session_algorithms.hpp"

namespace minuit {

using u3::format_G;
using u3::format_I;

namespace {

// The command table, in lookup order. The names are the 8-character origin
// words shown after FROM; capitals mark the part a user must type, though
// only the first three letters are compared.
enum class Command {
  Minimize, Seek, Simplex, Migrad, Minos, Set, Show, Top, Fix, Restore, Release, Scan, Contour, Hesse, Save,
  Improve, CallFcn, Standard, End, Exit, Return, Clear, Help, Mncontour, Stop, Jump,
  ObsoleteCovariance, ObsoletePrintout, ObsoleteGradient, ObsoleteMatout, ObsoleteErrorDef, ObsoleteLimits,
  ObsoletePunch,
};

// `name` is the 8-character word passed to `set_origin`, and its first three letters are the
// lookup key.
struct TableEntry {
  const char* name;
  Command command;
};

// The three-letter keys differ between entries except MINImize and MINOs. So order matters only
// there: "MIN" and "MINI" reach MINImize, which comes first, and `look_up` special-cases MINOs.
constexpr TableEntry kCommands[] = {
    {"MINImize", Command::Minimize},   {"SEEk    ", Command::Seek},       {"SIMplex ", Command::Simplex},
    {"MIGrad  ", Command::Migrad},     {"MINOs   ", Command::Minos},      {"SET xxx ", Command::Set},
    {"SHOw xxx", Command::Show},       {"TOP of p", Command::Top},        {"FIX     ", Command::Fix},
    {"REStore ", Command::Restore},    {"RELease ", Command::Release},    {"SCAn    ", Command::Scan},
    {"CONtour ", Command::Contour},    {"HESse   ", Command::Hesse},      {"SAVe    ", Command::Save},
    {"IMProve ", Command::Improve},    {"CALl fcn", Command::CallFcn},    {"STAndard", Command::Standard},
    {"END     ", Command::End},        {"EXIt    ", Command::Exit},       {"RETurn  ", Command::Return},
    {"CLEar   ", Command::Clear},      {"HELP    ", Command::Help},       {"MNContou", Command::Mncontour},
    {"STOp    ", Command::Stop},       {"JUMp    ", Command::Jump},
    {"COVARIAN", Command::ObsoleteCovariance}, {"PRINTOUT", Command::ObsoletePrintout},
    {"GRADIENT", Command::ObsoleteGradient},   {"MATOUT  ", Command::ObsoleteMatout},
    {"ERROR DE", Command::ObsoleteErrorDef},   {"LIMITS  ", Command::ObsoleteLimits},
    {"PUNCH   ", Command::ObsoletePunch},
};

// Only the table names go through this. A string shorter than three characters gives a shorter
// result, so it matches no entry.
std::string upper3(std::string_view s) {
  std::string r(s.substr(0, 3));
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// The command word is compared as it stands, not uppercased. For example, "MIGRAD" matches on
// "MIG" and "MINOS" matches on "MINO". "MI" matches nothing and yields nullptr.
const TableEntry* look_up(const std::string& word) {
  // MINOs is told from MINImize by its fourth letter.
  const bool minos = word.substr(0, 4) == "MINO";
  for (const TableEntry& e : kCommands)
    if (minos ? e.command == Command::Minos : upper3(e.name) == word.substr(0, 3)) return &e;
  return nullptr;
}

// Only trailing spaces are removed. An all-space or empty word gives an empty string, which
// `execute` treats as a blank command.
std::string trimmed(const std::string& s) {
  const auto end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// Arguments padded with zeros to at least n.
std::vector<double> padded_args(const CrackedCommand& c, std::size_t n) {
  // Works on a copy, so the command's own arguments keep their count. A longer list is never
  // shortened.
  std::vector<double> a = c.args;
  if (a.size() < n) a.resize(n, 0.0);
  return a;
}

// With no variable parameters nothing is done, yet the command still counts as executed.
int run_hesse(Session& s) {
  if (s.state.npar() == 0) return kExecuted;
  hesse_on_session(s);
  if (s.settings.print_level >= 0) s.print_table(TableShown::Internal);
  if (s.settings.print_level >= 1) s.print_matrix(true);
  return kExecuted;
}

// The obsolete commands run their replacements after saying so.
int obsolete(Session& s, const CrackedCommand& c, const char* replacement, const char* new_word) {
  // The word is cut or padded to ten characters so the message keeps its columns.
  std::string word = c.word.substr(0, 10);
  word.resize(10, ' ');
  s.print.line(" OBSOLETE COMMAND:" + word + "     PLEASE USE:" + replacement);
  CrackedCommand replaced = c;
  replaced.word = new_word;
  const std::string w(new_word);
  // The replacement is told SET from SHOW by its prefix. For example, PRINTOUT becomes "SET PRINT
  // " with the same arguments.
  return set_or_show(s, replaced, w.substr(0, 3) == "SET");
}

// The command's own work; its code as execute returns it.
int run_command(Session& s, const CrackedCommand& c, Command cmd, long maxcalls, double tolerance) {
  // The minimisers map convergence to `kExecuted` and anything else to `kAbnormal`. STANDARD does
  // nothing. COVARIANCE returns `kUnknown`, which the driver counts among bad records.
  switch (cmd) {
    case Command::Minimize:
      return minimize(s, maxcalls, tolerance) ? kExecuted : kAbnormal;
    case Command::Migrad:
      return run_migrad(s, maxcalls, tolerance).converged ? kExecuted : kAbnormal;
    case Command::Simplex:
      return run_simplex(s, maxcalls, tolerance).converged ? kExecuted : kAbnormal;
    case Command::Hesse:
      return run_hesse(s);
    case Command::Set:
      return set_or_show(s, c, true);
    case Command::Show:
      return set_or_show(s, c, false);
    case Command::Top:
      s.print.line(std::to_string(s.settings.page_throw));
      return kExecuted;
    case Command::Fix:
      return fix_command(s, c);
    case Command::Release:
      return release_command(s, c);
    case Command::Restore:
      return restore_command(s, c);
    case Command::CallFcn:
      return call_fcn_command(s, c);
    case Command::Standard:
      return kExecuted;
    case Command::End:
      return end_command(s, c, kEnd);
    case Command::Exit:
    case Command::Stop:
      return end_command(s, c, kExit);
    case Command::Return:
      return end_command(s, c, kReturn);
    case Command::Clear:
      s.clear();
      if (s.settings.print_level >= 1) s.print.line(" MINUIT MEMORY CLEARED. NO PARAMETERS NOW DEFINED.");
      return kExecuted;
    case Command::Seek: return seek_command(s, c);
    case Command::Minos: return minos_command(s, c, maxcalls);
    case Command::Scan: return scan_command(s, c);
    case Command::Contour: return contour_command(s, c);
    case Command::Save: return save_command(s);
    case Command::Improve: return improve_command(s, c, maxcalls);
    case Command::Help: return help_command(s, c);
    case Command::Mncontour: return mncontour_command(s, c);
    case Command::Jump: return jump_command(s, c);
    case Command::ObsoleteCovariance:
      s.print.line(" THE \"COVARIANCE\" COMMAND IS OBSOLETE.  THE COVARIANCE MATRIX IS NOW SAVED IN A DIFFERENT "
                   "FORMAT WITH THE \"SAVE\" COMMAND AND READ IN WITH: \"SET COVARIANCE\"");
      return kUnknown;
    case Command::ObsoletePrintout: return obsolete(s, c, "SET PRINTout", "SET PRINT ");
    case Command::ObsoleteGradient: return obsolete(s, c, "SET GRADient", "SET GRAD ");
    case Command::ObsoleteMatout: return obsolete(s, c, "SHOW COVariance", "SHOW COVAR ");
    case Command::ObsoleteErrorDef: return obsolete(s, c, "SET ERRordef", "SET ERRDEF ");
    case Command::ObsoleteLimits: return obsolete(s, c, "SET LIMits", "SET LIMITS ");
    // PUNCH prints its notice and then performs SAVE itself.
    case Command::ObsoletePunch:
      s.print.line(" OBSOLETE COMMAND:PUNCH          PLEASE USE:SAVe");
      return save_command(s);
  }
  return kUnknown;
}

// What a command's end says of the block's last minimisation: a minimising
// command decides anew; any other that ends abnormally or leaves a failed
// status (HESSE's matrix not positive-definite, MINOS's problems) spoils it.
void note_end(Session& s, Command cmd, int code) {
  // For example, HESSE leaving `NotPosDef` clears `settled`, while SHOW under a good status leaves
  // it as it was.
  switch (cmd) {
    case Command::Minimize:
    case Command::Migrad:
    case Command::Simplex:
      s.settled = code == kExecuted;
      return;
    case Command::Improve:
      // Without a new minimum IMPROVE goes back to the old one, unchanged.
      if (s.state.status != StatusWord::Unchanged) s.settled = code == kExecuted;
      return;
    default:
      break;
  }
  const StatusWord w = s.state.status;
  if (code == kAbnormal || w == StatusWord::Failed || w == StatusWord::Failure || w == StatusWord::Problems ||
      w == StatusWord::NotPosDef || w == StatusWord::CallLimit)
    s.settled = false;
}

}  // namespace

int execute(Session& s, const CrackedCommand& c) {
  // The count comes before the blank and lookup checks, so blank and unknown commands use up a
  // number too.
  ++s.commands;
  // SET PRINT -1 is the one command not echoed at level 0 or above.
  const bool quieting = c.word.rfind("SET PRI", 0) == 0 && !c.args.empty() && c.args[0] < 0.0;
  if (s.settings.print_level >= 0 && !quieting) s.print.echo(s.commands, c.word, c.args);
  const std::vector<double> a = padded_args(c, 2);
  // Clamping before the cast keeps a huge argument inside `long`. The value is truncated toward
  // zero, so 2.7 gives 2, and 0 or -5 falls back to the default.
  long maxcalls = static_cast<long>(std::clamp(std::trunc(a[0]), -1.0e9, 1.0e9));
  if (maxcalls <= 0) maxcalls = s.default_maxcalls();
  double tolerance = a[1];
  // The negated test also replaces NaN. With UP = 1 the default is 0.1.
  if (!(tolerance > 0.0)) tolerance = 0.1 * s.tuning.up;
  // These two flags are reset before every command, including blank and unknown ones.
  s.definitions_heading = true;
  s.call_limit_hit = false;

  if (trimmed(c.word).empty()) {
    s.print.line(std::string(11, ' ') + "BLANK COMMAND IGNORED.");
    // A blank command clears the origin to eight spaces.
    s.set_origin("        ");
    return kBlank;
  }
  const TableEntry* entry = look_up(c.word);
  if (!entry) {
    s.print.line(std::string(11, ' ') + "UNKNOWN COMMAND IGNORED:" + c.word);
    return kUnknown;
  }
  const Command cmd = entry->command;
  // SET, SHOW, TOP and HELP leave the origin alone, so later output still names the last command
  // that did work.
  if (cmd != Command::Set && cmd != Command::Show && cmd != Command::Top && cmd != Command::Help)
    s.set_origin(entry->name);

  const int code = run_command(s, c, cmd, maxcalls, tolerance);
  // `note_end` must see the code and the status that the command itself left.
  note_end(s, cmd, code);
  return code;
}

}  // namespace minuit
