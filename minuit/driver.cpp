// The data-driven driver: data block after data block, the title, the
// parameter definitions, the first calls of FCN and the command records,
// until the stream ends or says so.
#include <string>

#include "common/fortran_format.hpp"
#include "minuit/command_reader.hpp"
#include "minuit/executor.hpp"
#include "minuit/minuit.hpp"
#include "minuit/session.hpp"

namespace minuit {

namespace {

using u3::format_E;
using u3::format_I;

// Holds the session, the input stream and the count of consecutive input ends; run() works through
// data blocks until a reading step returns false.
class Driver {
 public:
  Driver(std::istream& in, std::ostream& out, const Fcn& fcn, const Futil& futil, const DriverUnits& units)
      : in_(in), s_(fcn, futil, out), units_(units) {}

  DriverResult run() {
    s_.print.stars75();
    bool determined = true;
    // machine() reports through determined whether it could measure the arithmetic; if not, the
    // epsmac printed is an assumed value.
    s_.tuning.prec = Precision::machine(&determined);
    if (!determined) s_.print.line(" MNINIT UNABLE TO DETERMINE ARITHMETIC PRECISION. WILL ASSUME:" +
                                   format_E(s_.tuning.prec.epsmac, 10, 2));
    s_.print.initialized(kVersion, s_.tuning.prec);
    for (;;) {
      // Each block starts from a cleared session. The block number is copied to the result before
      // any reading, so a run that ends partway through a block still reports it.
      ++s_.block;
      result_.blocks = s_.block;
      s_.print.block_banner(s_.block);
      s_.clear();
      // Each step returns false only when the run ends; read_commands returning true means another
      // block follows.
      if (!read_title()) break;
      if (!read_definitions()) break;
      if (!first_calls()) break;
      if (!read_commands()) break;
    }
    return result_;
  }

 private:
  void terminate(Ending ending, std::string_view reason) {
    s_.print.termination(reason);
    result_.ending = ending;
  }

  // The next record, or false when the run ends (second end of the input,
  // read error). Records the reader handles anywhere are dealt with here.
  bool read(std::string& record) {
    for (;;) {
      // A failed getline is either a hard read error (bad) or an end of the stream, which counts
      // as one end of input.
      if (!std::getline(in_, record)) {
        if (in_.bad()) {
          terminate(Ending::ReadError, "BY UNRECOVERABLE READ ERROR ON INPUT.");
          return false;
        }
        s_.print.line(" END OF DATA ON UNIT NO." + format_I(units_.read_unit, 3));
        if (end_of_input()) return false;
        continue;
      }
      // Strips a carriage return left by CRLF line ends, then cuts the record to kRecordLength
      // columns.
      if (!record.empty() && record.back() == '\r') record.pop_back();
      if (record.size() > kRecordLength) record.resize(kRecordLength);
      // A *EOF record counts as an end of input and also sets definitions_heading.
      if (upper_prefix(record, 4) == "*EOF") {
        s_.print.line(" *EOF ENCOUNTERED ON UNIT NO." + format_I(units_.read_unit, 3));
        s_.definitions_heading = true;
        if (end_of_input()) return false;
        continue;
      }
      // Any other record resets the count, so only two ends with nothing between them stop the
      // run.
      eofs_ = 0;
      // SET INP is handled wherever it appears, even among the definitions, and is never returned
      // to the caller.
      if (upper_prefix(record, 7) == "SET INP") {
        set_input(record);
        continue;
      }
      return true;
    }
  }

  // One end of the primary input: the first is forgiven, the second ends the run.
  bool end_of_input() {
    // The stream may be read again after an end (a terminal can deliver more).
    in_.clear();
    // For example, end, a record, then end again: eofs_ goes 1, 0, 1 and the run continues.
    if (++eofs_ >= 2) {
      terminate(Ending::EndOfData, "BY END-OF-DATA ON PRIMARY INPUT FILE.");
      return true;
    }
    s_.print.line(" TWO CONSECUTIVE EOFs ON PRIMARY INPUT FILE WILL TERMINATE EXECUTION.");
    s_.print.blank();
    return false;
  }

  void set_input(const std::string& record) {
    ++s_.commands;
    if (s_.settings.print_level >= 0) s_.print.echo(s_.commands, record.substr(0, 50), {});
    s_.print.line(std::string(11, ' ') + "COMMAND NOT AVAILABLE IN THIS VERSION: SET INPUT  IGNORED.");
  }

  bool read_title() {
    std::string record;
    if (!read(record)) return false;
    // A SET TITLE record may come first; the record after it is then the title.
    if (upper_prefix(record, 7) == "SET TIT" && !read(record)) return false;
    set_title(record);
    return true;
  }

  void set_title(const std::string& record) {
    s_.title = record.substr(0, 50);
    s_.print.title(s_.title);
  }

  bool read_definitions() {
    std::string record;
    for (;;) {
      if (!read(record)) return false;
      // Records starting with PAR are skipped, so a PARAMETERS heading may come before the
      // definitions.
      if (upper_prefix(record, 3) == "PAR") continue;
      const Definition d = read_definition(record);
      // An End definition closes the list normally; an Error, or a definition the session rejects,
      // ends the whole run.
      if (d.kind == Definition::Kind::End) break;
      if (d.kind == Definition::Kind::Error || !s_.define(d)) {
        s_.print.line(" ERROR IN PARAMETER DEFINITION");
        if (d.kind == Definition::Kind::Error) s_.print.line(" " + d.problem + " in: " + record);
        terminate(Ending::BadDefinitions, ": FATAL ERROR IN PARAMETER DEFINITIONS.");
        return false;
      }
    }
    if (s_.settings.print_level >= 0) s_.print.end_of_definitions();
    return true;
  }

  // FCN with IFLAG 1 and then 4 at the starting values; a third call when
  // they differ tells a time-dependent function.
  bool first_calls() {
    s_.print.first_call();
    s_.table.set_external_from(s_.state.x);
    // Both calls start from kUndefined, so a result still equal to it means FCN set no value.
    const double fzero = s_.call_fcn(1, kUndefined);
    const double first = s_.call_fcn(4, kUndefined);
    if (fzero == kUndefined && first == kUndefined) {
      s_.print.blank();
      s_.print.line(" USER HAS NOT CALCULATED FUNCTION VALUE WHEN IFLAG=1 OR 4");
      s_.print.blank();
      terminate(Ending::BadFunction, "BY ERROR IN USER FUNCTION.");
      return false;
    }
    // The IFLAG 4 value is preferred; the IFLAG 1 value is used only when the second call gave
    // none.
    s_.state.fval = first != kUndefined ? first : fzero;
    s_.print_table(1);
    // The negated test also treats a NaN as different, so a NaN result leads to the third call.
    if (!(first == fzero)) {
      const double fnew = s_.call_fcn(4, 0.0);
      if (!(fnew == s_.state.fval)) {
        s_.print.blank();
        s_.print.line(" MINUIT WARNING: PROBABLE ERROR IN USER FUNCTION.");
        s_.print.line(" FOR FIXED VALUES OF PARAMETERS, FCN IS TIME-DEPENDENT");
        s_.print.line(" F =" + format_E(s_.state.fval, 22, 14) + " FOR FIRST CALL");
        s_.print.line(" F =" + format_E(fnew, 22, 14) + " FOR SECOND CALL.");
        s_.print.blank();
      }
    }
    // fval3 is reset to 2 fval + 1; for example, fval 3 gives 7.
    s_.fval3 = 2.0 * s_.state.fval + 1.0;
    return true;
  }

  // Commands until END (true: a new block follows) or the end of the run.
  bool read_commands() {
    std::string record, last_word;
    int bad = 0;
    for (;;) {
      if (!read(record)) return false;
      const CommandRecord r = read_command(record);
      for (const std::string& d : r.command.diagnostics) s_.print.line(d);
      int code = kExecuted;
      // Records the executor never sees are handled here and continue the loop; only SET
      // COVARIANCE and unreadable records add to the bad count.
      switch (r.kind) {
        case RecordKind::Parameters:
          s_.definitions_heading = true;
          if (!read_definitions()) return false;
          continue;
        case RecordKind::SetTitle:
          if (!read(record)) return false;
          set_title(record);
          continue;
        case RecordKind::SetInput:
          set_input(record);
          continue;
        case RecordKind::SetCovariance:
          ++s_.commands;
          if (s_.settings.print_level >= 0) s_.print.echo(s_.commands, record.substr(0, 50), {});
          s_.print.line(std::string(11, ' ') + "COMMAND NOT AVAILABLE IN THIS VERSION: SET COVARIANCE  IGNORED.");
          code = kUnknown;
          break;
        case RecordKind::Unreadable:
          code = kUnreadable;
          break;
        case RecordKind::Command:
          last_word = r.command.word;
          code = execute(s_, r.command);
          break;
      }
      // END, EXIT and RETURN codes stop reading. More than 100 unreadable or unknown records in
      // this block also stop it.
      if (code == kEnd || code == kExit || code == kReturn) break;
      if (code == kUnreadable || code == kUnknown) ++bad;
      if (bad > 100) break;
    }
    // The command text decides, not its code: STO alone starts a new block.
    const std::string word = last_word.substr(0, last_word.find_last_not_of(' ') + 1);
    // A substring test: any word containing STOP or EXI, such as EXIT, ends the run. Other words,
    // such as END, return true so a new block follows.
    if (word.find("STOP") != std::string::npos || word.find("EXI") != std::string::npos) {
      result_.command = word;
      terminate(Ending::Exit, "BY MINUIT COMMAND: " + word);
      return false;
    }
    if (word.find("RET") != std::string::npos) {
      result_.command = word;
      terminate(Ending::Return, "AND RETURNS TO USER PROGRAM.");
      return false;
    }
    return true;
  }

  std::istream& in_;
  Session s_;
  DriverUnits units_;
  DriverResult result_;
  int eofs_ = 0;
};

}  // namespace

DriverResult run_driver(std::istream& in, std::ostream& out, const Fcn& fcn, const Futil& futil,
                        const DriverUnits& units) {
  Driver driver(in, out, fcn, futil, units);
  return driver.run();
}

}  // namespace minuit
