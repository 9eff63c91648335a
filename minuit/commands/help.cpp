// HELP: what each command does, in a few lines.
#include "minuit/commands/help.hpp"

#include <string>
#include <string_view>

#include "minuit/commands/set_show.hpp"

namespace minuit {

namespace {

// One help entry. The key is matched as a prefix of the topic. The synopsis is printed both for
// HELP alone and for HELP <command>; the text is printed only for HELP <command>.
struct HelpEntry {
  const char* key;       // the letters that select the command
  const char* synopsis;  // the command and its arguments, capitals the shortest form
  const char* text;
};

// In the order of the command table.
constexpr HelpEntry kHelp[] = {
    {"MIN", " MINImize [maxcalls] [tolerance]", "   MIGRAD; if it fails, SIMPLEX with the calls left, then MIGRAD again."},
    {"SEE", " SEEk [maxfail] [devs]", "   Monte Carlo (Metropolis) search within devs (3) errors of the current point."},
    {"SIM", " SIMplex [maxcalls] [tolerance]", "   Minimisation by the simplex method of Nelder and Mead."},
    {"MIG", " MIGrad [maxcalls] [tolerance]", "   Variable-metric minimisation; converged when EDM < 0.001 tolerance."},
    {"MINO", " MINOs [maxcalls] [parno ...]", "   MINOS errors of the listed parameters (none or 0: all variable)."},
    {"SET", " SET xxx", "   Settings of the session (HELP SET lists them)."},
    {"SHO", " SHOw xxx", "   Shows a setting or the state of the fit (HELP SHOW lists them)."},
    {"TOP", " TOPofpage", "   Starts a new page."},
    {"FIX", " FIX <parno> ...", "   Fixes the parameters at their current values."},
    {"RES", " REStore [0|1]", "   Releases all fixed parameters (0) or the last one fixed (1)."},
    {"REL", " RELease <parno> ...", "   Makes fixed parameters variable again."},
    {"SCA", " SCAn [parno] [numpts] [from] [to]", "   F along one parameter (0: each), the best value kept."},
    {"CON", " CONtour <par1> <par2> [devs] [ngrid]", "   Character map of F around the minimum, the others held."},
    {"HES", " HESse [maxcalls]", "   Full second-derivative matrix and the error matrix from it."},
    {"SAV", " SAVe", "   Writes the parameters and the error matrix to the save unit."},
    {"IMP", " IMProve [maxcalls] [attempts]", "   Searches for a lower minimum from random starts near the current one."},
    {"CAL", " CALl fcn <iflag>", "   One call of FCN with the given IFLAG at the current values."},
    {"STA", " STAndard", "   Calls the user's routine STAND (nothing here)."},
    {"END", " END [1]", "   Ends the data block (final IFLAG=3 call unless 1); a new block follows."},
    {"EXI", " EXIt [1]", "   Ends the run (final IFLAG=3 call unless 1)."},
    {"RET", " RETurn [1]", "   Returns to the calling program (final IFLAG=3 call unless 1)."},
    {"CLE", " CLEar", "   Forgets all parameters."},
    {"HEL", " HELP [command]", "   This text; HELP SET and HELP SHOW list the items of those commands."},
    {"MNC", " MNContour <par1> <par2> [npts]", "   npts (20) points of the Fmin + UP contour, the other parameters minimised."},
    {"STO", " STOp [1]", "   As EXIT."},
    {"JUM", " JUMp [step]", "   Moves every variable parameter at random by up to step (2) errors."},
};

}  // namespace

int help_command(Session& s, const CrackedCommand& c) {
  // The topic is the word after HELP.
  std::string topic;
  const std::size_t blank = c.word.find(' ');
  // At most four letters after the first blank are kept, so "HELP MINOS" gives "MINO". With no
  // blank the topic stays empty, and the full list is printed.
  if (blank != std::string::npos) topic = c.word.substr(blank + 1, 4);
  while (!topic.empty() && topic.back() == ' ') topic.pop_back();
  // Both topics print the same listing from the SET/SHOW code, so no entry of kHelp is consulted
  // for them.
  if (topic.size() >= 3 && (topic.substr(0, 3) == "SET" || topic.substr(0, 3) == "SHO")) {
    list_set_show_items(s.print);
    return kExecuted;
  }
  // The longest key that starts the topic: MINO (MINOs) before MIN (MINImize).
  const HelpEntry* entry = nullptr;
  // A key matches when the topic begins with it, and the longest match wins. "MINO" matches both
  // MIN and MINO and takes MINO; "MIGR" matches only MIG. On a tie the first entry stays, because
  // only a strictly longer key replaces it.
  for (const HelpEntry& e : kHelp)
    if (topic.rfind(e.key, 0) == 0 && (!entry || std::string_view(e.key).size() > std::string_view(entry->key).size()))
      entry = &e;
  // A single matching entry is shown: its synopsis line, then its text line.
  if (entry) {
    s.print.line(entry->synopsis);
    s.print.line(entry->text);
    return kExecuted;
  }
  // Reached for an empty topic and for a topic that no key begins, e.g. "HELP XYZ". Only the
  // synopses are listed, in table order.
  s.print.line(" THE COMMANDS OF MINUIT ARE (CAPITALS ARE THE SHORTEST FORM; 3 LETTERS ARE COMPARED):");
  for (const HelpEntry& e : kHelp) s.print.line(e.synopsis);
  s.print.line(" HELP <command> SAYS MORE ABOUT ONE OF THEM.");
  return kExecuted;
}

}  // namespace minuit
