// HELP: what each command does, in a few lines.
#include <string>
#include <string_view>

#include "minuit/commands/commands.hpp"
#include "minuit/commands/executor.hpp"

namespace minuit {

namespace {

struct HelpEntry {
  const char* key;  // the three letters that select the command
  const char* lines;
};

constexpr HelpEntry kHelp[] = {
    {"MIN", " MINImize [maxcalls] [tolerance]\n   MIGRAD; if it fails, SIMPLEX with the calls left, then MIGRAD again."},
    {"SEE", " SEEk [maxfail] [devs]\n   Monte Carlo (Metropolis) search within devs (3) errors of the current point."},
    {"SIM", " SIMplex [maxcalls] [tolerance]\n   Minimisation by the simplex method of Nelder and Mead."},
    {"MIG", " MIGrad [maxcalls] [tolerance]\n   Variable-metric minimisation; converged when EDM < 0.001 tolerance."},
    {"MNC", " MNContour <par1> <par2> [npts]\n   npts (20) points of the Fmin + UP contour, the other parameters minimised."},
    {"SET", " SET xxx / SHOw xxx\n   Settings of the session (HELP SET lists them)."},
    {"SHO", " SHOw xxx\n   Shows a setting or the state of the fit (HELP SHOW lists them)."},
    {"TOP", " TOPofpage\n   Starts a new page."},
    {"FIX", " FIX <parno> ...\n   Fixes the parameters at their current values."},
    {"RES", " REStore [0|1]\n   Releases all fixed parameters (0) or the last one fixed (1)."},
    {"REL", " RELease <parno> ...\n   Makes fixed parameters variable again."},
    {"SCA", " SCAn [parno] [numpts] [from] [to]\n   F along one parameter (0: each), the best value kept."},
    {"CON", " CONtour <par1> <par2> [devs] [ngrid]\n   Character map of F around the minimum, the others held."},
    {"HES", " HESse [maxcalls]\n   Full second-derivative matrix and the error matrix from it."},
    {"SAV", " SAVe\n   Writes the parameters and the error matrix to the save unit."},
    {"IMP", " IMProve [maxcalls] [attempts]\n   Searches for a lower minimum from random starts near the current one."},
    {"CAL", " CALl fcn <iflag>\n   One call of FCN with the given IFLAG at the current values."},
    {"STA", " STAndard\n   Calls the user's routine STAND (nothing here)."},
    {"END", " END [1]\n   Ends the data block (final IFLAG=3 call unless 1); a new block follows."},
    {"EXI", " EXIt [1]\n   Ends the run (final IFLAG=3 call unless 1)."},
    {"RET", " RETurn [1]\n   Returns to the calling program (final IFLAG=3 call unless 1)."},
    {"CLE", " CLEar\n   Forgets all parameters."},
    {"HEL", " HELP [command]\n   This text; HELP SET and HELP SHOW list the items of those commands."},
    {"STO", " STOp [1]\n   As EXIT."},
    {"JUM", " JUMp [step]\n   Moves every variable parameter at random by up to step (2) errors."},
};

void print_lines(Session& s, std::string_view text) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    s.print.line(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

}  // namespace

int help_command(Session& s, const CrackedCommand& c) {
  // The topic is the word after HELP.
  std::string topic;
  const std::size_t blank = c.word.find(' ');
  if (blank != std::string::npos) topic = c.word.substr(blank + 1, 4);
  while (!topic.empty() && topic.back() == ' ') topic.pop_back();
  if (topic.size() >= 3 && (topic.substr(0, 3) == "SET" || topic.substr(0, 3) == "SHO")) {
    CrackedCommand list;
    list.word = "SHOW SET ";
    return set_or_show(s, list, false);
  }
  if (topic.size() >= 3) {
    const std::string key = topic.rfind("MINO", 0) == 0 ? "MINO" : topic.substr(0, 3);
    if (key == "MINO") {
      print_lines(s, " MINOs [maxcalls] [parno ...]\n   MINOS errors of the listed parameters (none or 0: all variable).");
      return kExecuted;
    }
    for (const HelpEntry& e : kHelp)
      if (key == e.key) {
        print_lines(s, e.lines);
        return kExecuted;
      }
  }
  s.print.line(" THE COMMANDS OF MINUIT ARE (CAPITALS ARE THE SHORTEST FORM; 3 LETTERS ARE COMPARED):");
  std::string row;
  int in_row = 0;
  for (const HelpEntry& e : kHelp) {
    std::string name(e.lines + 1, std::string_view(e.lines + 1).find(' '));
    name.resize(12, ' ');
    row += name;
    if (++in_row == 6) {
      s.print.line(" " + row);
      row.clear();
      in_row = 0;
    }
  }
  if (!row.empty()) s.print.line(" " + row + "MINOs");
  s.print.line(" HELP <command> SAYS MORE ABOUT ONE OF THEM.");
  return kExecuted;
}

}  // namespace minuit
