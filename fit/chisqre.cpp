/*
 * Evaluates the chi-square for one parameter set. chisqre rereads the fit configuration on every
 * call and takes the print level from it, or from the caller when the configuration gives none. It
 * then sizes the blocks, reads the experimental levels and passes everything to evaluate.
 * write_parameter_echo prints the fourteen parameters on six lines; it keeps parsed layouts for
 * leads 1 and 3 and parses any other lead anew on each call.
 */
#include "fit/chisqre.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "common/fortran_format.hpp"
#include "common/print_level.hpp"
#include "common/run.hpp"
#include "fit/fit_configuration.hpp"

namespace u3 {

namespace {

// The six layouts of the echo for a given lead, parsed once per lead.
struct EchoLayouts {
  explicit EchoLayouts(int leading_blanks) {
    // The lead is a blank count placed before each body, so a leading_blanks of 3 gives "3X, ".
    const std::string lead = std::to_string(leading_blanks) + "X, ";
    const char* bodies[] = {
        "'ONE BODY :: ', ' P11 = ', G15.5",
        "'TWO BODY :: ', ' P21 = ', G15.6, ' P22 = ', G15.6, ' P23 = ', G15.6",
        "'THREE BODY :: ', ' P31 = ', G15.6, ' P32 = ', G15.6, ' P33 = ', G15.6",
        "'FOUR BODY (i):: ', ' P41 = ', G15.6, ' P42 = ', G15.6, ' P43 = ', G15.6",
        "'FOUR BODY (ii):: ', ' P44 = ', G15.6, ' P45 = ', G15.6, ' P46 = ', G15.6",
        "'FOUR BODY (iii):: ', ' P47 = ', G15.6",
    };
    for (const char* body : bodies) lines.emplace_back(lead + body);
  }
  std::vector<FortranLayout> lines;
};

void write_echo(std::ostream& out, const EchoLayouts& echo, std::span<const double> p) {
  // p[0] through p[13] map in order onto P11, P21–P23, P31–P33, P41–P43, P44–P46 and P47.
  echo.lines[0].write(out, {p[0]});
  echo.lines[1].write(out, {p[1], p[2], p[3]});
  echo.lines[2].write(out, {p[4], p[5], p[6]});
  echo.lines[3].write(out, {p[7], p[8], p[9]});
  echo.lines[4].write(out, {p[10], p[11], p[12]});
  echo.lines[5].write(out, {p[13]});
}

}  // namespace

void write_parameter_echo(std::ostream& out, std::span<const double> p, int leading_blanks) {
  static const EchoLayouts one(1), three(3);
  if (leading_blanks == 1) {
    write_echo(out, one, p);
  } else if (leading_blanks == 3) {
    write_echo(out, three, p);
  } else {
    write_echo(out, EchoLayouts(leading_blanks), p);
  }
}

Evaluation chisqre(std::span<const double> p, int iflag, int print_level, FitContext& context,
                   const BlockVisitor& visit) {
  if (p.size() < kHamparSlots) throw std::invalid_argument("chisqre needs the 14 parameters P11 to P47");

  const FitConfiguration config = read_fit_configuration(kFitConfigurationName);
  check_results_name(config, kFitConfigurationName);
  const Printout print(config.has_iprint ? config.iprint : print_level);
  print.trace(3, "tSTARTING CHISQRE CALCULATION");
  print.trace(3, "CHISQRE :: IFLAG = ", iflag);
  // An lmax above N is refused as a stop, so the run ends with the input-error status.
  if (config.lmax > config.n2) stop("LMX > N2, SAYONARA ");
  FitWorkspace& ws = context.workspace;
  // N is checked against what the machine can hold before the levels are
  // read: the reader sizes its offsets by lmax, which may be as large as N.
  if (config.lmax >= 0) prepare_blocks(ws, context.threads, config.n2);
  rdxenru3(config.bent, config.dtfl, config.n2, config.lmax, config.vmax, ws.levels.table, ws.levels.lxpoin,
           context.levels_warned, print);
  return evaluate(p, config, ws.levels, asked_by(iflag), print.graf(), context, visit);
}

}  // namespace u3
