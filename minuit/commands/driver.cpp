// The data-driven driver: data block after data block, the title, the
// parameter definitions, the first calls of FCN and the command records,
// until the stream ends or says so.
#include "minuit/commands/driver.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "common/fortran_format.hpp"
#include "common/printable.hpp"
#include "common/run.hpp"
#include "minuit/commands/command_reader.hpp"
#include "minuit/commands/executor.hpp"
#include "minuit/commands/save.hpp"
#include "minuit/session/session.hpp"

namespace minuit {

namespace {

using u3::format_E;
using u3::format_I;
using u3::printable;

class Driver {
 public:
  Driver(std::istream& in, std::ostream& out, const ViewingFcn& fcn, const Futil& futil, const DriverUnits& units)
      : in_(in), s_(fcn, futil, out), units_(units) {
    s_.save_unit = units.save_unit;
    s_.settings.input_unit = units.read_unit;
  }

  DriverResult run() {
    s_.print.stars75();
    bool determined = true;
    s_.tuning.prec = Precision::machine(&determined);
    if (!determined) s_.print.line(" MNINIT UNABLE TO DETERMINE ARITHMETIC PRECISION. WILL ASSUME:" +
                                   format_E(s_.tuning.prec.epsmac, 10, 2));
    s_.print.initialized(kVersion, s_.tuning.prec);
    for (;;) {
      ++s_.block;
      result_.blocks = s_.block;
      s_.print.block_banner(s_.block);
      s_.clear();
      if (!read_title()) break;
      if (!read_definitions()) break;
      if (!first_calls()) break;
      if (!read_commands()) break;
    }
    result_.save_failure = s_.save_failure;
    return result_;
  }

 private:
  void terminate(Ending ending, std::string_view reason) {
    s_.print.termination(reason);
    result_.ending = ending;
  }

  // The end of the run by an input that cannot be read; problem says which
  // and why. Returns false, for read() to return.
  bool read_error(const std::string& problem) {
    result_.problem = problem;
    terminate(Ending::ReadError, "BY UNRECOVERABLE READ ERROR ON INPUT.");
    return false;
  }

  // The next record, or false when the run ends (second end of the input,
  // read error). Records the reader handles anywhere are dealt with here.
  bool read(std::string& record) {
    for (;;) {
      errno = 0;
      bool got = false;
      try {
        // Lines are bounded, so that an endless input (/dev/zero) is refused
        // instead of read into memory without end.
        got = u3::read_line(current(), record, current_source(), current_line() + 1);
      } catch (const u3::InputError& e) {
        // A file of SET INPUT that cannot be read, or holds a line beyond
        // the bound, ends the run as an unreadable input does; what the
        // primary input throws is the caller's to report.
        if (stack_.empty()) throw;
        return read_error(e.what());
      }
      if (!got) {
        if (current().bad()) {
          const int error = errno;
          return read_error(current_source() + ": cannot be read (" +
                            (error != 0 ? std::strerror(error) : "read error") + ")");
        }
        s_.print.line(" END OF DATA ON UNIT NO." + format_I(current_unit(), 3));
        if (!stack_.empty()) {
          pop_input();
          continue;
        }
        if (end_of_input()) return false;
        continue;
      }
      ++current_line();
      record = normalized_record(std::move(record));
      if (is_end_of_file(record)) {
        s_.print.line(" *EOF ENCOUNTERED ON UNIT NO." + format_I(current_unit(), 3));
        s_.definitions_heading = true;
        if (!stack_.empty()) {
          pop_input();
          continue;
        }
        if (end_of_input()) return false;
        continue;
      }
      if (stack_.empty()) eofs_ = 0;
      if (upper_prefix(record, 7) == "SET INP") {
        if (!set_input(record)) return false;
        continue;
      }
      return true;
    }
  }

  // The input stack of SET INPUT: the primary input below, files above.
  struct PushedInput {
    int unit;
    std::string name;
    std::unique_ptr<u3::InputFile> file;
    int line = 0;  // lines read
  };
  static constexpr std::size_t kMaxInputs = 10;

  std::istream& current() { return stack_.empty() ? in_ : stack_.back().file->stream(); }
  int current_unit() const { return stack_.empty() ? units_.read_unit : stack_.back().unit; }
  std::string current_source() const { return stack_.empty() ? units_.read_source : stack_.back().file->source(); }
  int& current_line() { return stack_.empty() ? primary_line_ : stack_.back().line; }
  void note_input() {
    s_.settings.input_unit = current_unit();
    s_.settings.input_name = stack_.empty() ? std::string() : stack_.back().name;
  }
  void pop_input() {
    stack_.pop_back();
    note_input();
  }

  // One end of the primary input: the first is forgiven, the second ends the run.
  bool end_of_input() {
    // The stream may be read again after an end (a terminal can deliver more).
    in_.clear();
    if (++eofs_ >= 2) {
      terminate(Ending::EndOfData, "BY END-OF-DATA ON PRIMARY INPUT FILE.");
      return true;
    }
    s_.print.line(" TWO CONSECUTIVE EOFs ON PRIMARY INPUT FILE WILL TERMINATE EXECUTION.");
    s_.print.blank();
    return false;
  }

  // SET INPut[REW] [unit] [filename]: a file (the name, else "fort.unit")
  // is read until its end, then the previous input again. No unit and no
  // name goes back at once; a unit already in the stack is returned to, but
  // not rewound: that would read it again for ever. False when the run ends
  // (a unit without a name that cannot be opened).
  bool set_input(const std::string& record) {
    ++s_.commands;
    if (s_.settings.print_level >= 0) s_.print.echo(s_.commands, record.substr(0, 50), {});
    const SetInputRequest rq = read_set_input(record);
    if (rq.unit == 0 && rq.name.empty()) {
      if (stack_.empty()) s_.print.line(" COMMAND IGNORED:  PRIMARY INPUT FILE IS ALREADY IN USE.");
      else pop_input();
      return true;
    }
    if (rq.name.empty()) {
      // A unit already being read: back to it (rewound if asked).
      if (rq.unit == units_.read_unit) {
        stack_.clear();
        note_input();
        return true;
      }
      const auto on_stack = std::find_if(stack_.begin(), stack_.end(), [&](const PushedInput& p) { return p.unit == rq.unit; });
      if (on_stack != stack_.end()) {
        if (rq.rewind) {
          s_.print.line(" COMMAND IGNORED:  UNIT" + format_I(rq.unit, 3) + " IS BEING READ AND CANNOT BE REWOUND.");
          return true;
        }
        stack_.erase(on_stack + 1, stack_.end());
        note_input();
        return true;
      }
    }
    if (stack_.size() >= kMaxInputs) {
      s_.print.line(" COMMAND IGNORED:  INPUT FILES ALREADY NESTED" + format_I(kMaxInputs, 3) + " DEEP.");
      return true;
    }
    const std::string name = rq.name.empty() ? "fort." + std::to_string(rq.unit) : rq.name;
    std::unique_ptr<u3::InputFile> file;
    try {
      file = std::make_unique<u3::InputFile>(name);
    } catch (const u3::InputError& e) {
      if (rq.name.empty()) {
        s_.print.line(" UNIT" + format_I(rq.unit, 3) + " IS NOT OPENED.");
        return read_error(e.what());
      }
      s_.print.line(" UNABLE TO OPEN FILE: " + name + "   COMMAND IGNORED.");
      return true;
    }
    stack_.push_back({rq.unit, name, std::move(file), 0});
    note_input();
    if (s_.settings.print_level >= 0)
      s_.print.line(" INPUT NOW BEING READ FROM UNIT NO." + format_I(rq.unit, 3) + "  FILENAME: " + name);
    return true;
  }

  // SET COVariance [n]: NPAR (NPAR+1)/2 numbers follow in records as SAVE
  // writes them, NPAR the number of variable parameters now; the n on the
  // command is not read, as it is not by the records' other reader. An
  // unreadable record stands for seven numbers, as in the fixed layout.
  bool set_covariance_records(const std::string& command_record) {
    ++s_.commands;
    if (s_.settings.print_level >= 0) s_.print.echo(s_.commands, command_record.substr(0, 50), {});
    const std::size_t n = s_.state.npar();
    std::vector<double> packed;
    bool readable = true;
    std::string record;
    const std::size_t total = n * (n + 1) / 2;
    while (packed.size() < total) {
      if (!read(record)) return false;
      const std::optional<std::vector<double>> numbers = read_matrix_record(record);
      readable = readable && numbers.has_value();
      const std::vector<double> values = numbers.value_or(std::vector<double>(7, 0.0));
      for (std::size_t f = 0; f < values.size() && packed.size() < total; ++f) packed.push_back(values[f]);
    }
    if (!readable) s_.print.line(" SET COVARIANCE: A MATRIX ELEMENT IS NOT A NUMBER.  MATRIX IGNORED.");
    else set_covariance(s_, packed);
    return true;
  }

  bool read_title() {
    std::string record;
    if (!read(record)) return false;
    if (is_set_title(record) && !read(record)) return false;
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
      if (is_parameters(record)) continue;
      const Definition d = read_definition(record);
      if (d.kind == Definition::Kind::End) break;
      if (d.kind == Definition::Kind::Error || !s_.define(d)) {
        s_.print.line(" ERROR IN PARAMETER DEFINITION");
        if (d.kind == Definition::Kind::Error) s_.print.line(" " + d.problem + " in: " + record);
        result_.problem = current_source() + ", line " + std::to_string(current_line()) + ": " +
                          printable(d.kind == Definition::Kind::Error ? d.problem : "parameter definition rejected");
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
    const double fzero = s_.call_fcn(1, kUndefined);
    const double first = s_.call_fcn(4, kUndefined);
    if (fzero == kUndefined && first == kUndefined) {
      s_.print.blank();
      s_.print.line(" USER HAS NOT CALCULATED FUNCTION VALUE WHEN IFLAG=1 OR 4");
      s_.print.blank();
      terminate(Ending::BadFunction, "BY ERROR IN USER FUNCTION.");
      return false;
    }
    s_.state.fval = first != kUndefined ? first : fzero;
    s_.print_table(TableShown::Limits);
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
          if (!set_input(record)) return false;
          continue;
        case RecordKind::SetCovariance:
          if (!set_covariance_records(record)) return false;
          continue;
        case RecordKind::Unreadable:
          code = kUnreadable;
          break;
        case RecordKind::Command:
          last_word = r.command.word;
          code = execute(s_, r.command);
          break;
      }
      if (code == kEnd || code == kExit || code == kReturn) break;
      if (code == kUnreadable || code == kUnknown) ++bad;
      if (bad > 100) break;
    }
    // The command text decides, not its code: STO alone starts a new block.
    const std::string word = last_word.substr(0, last_word.find_last_not_of(' ') + 1);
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
  int primary_line_ = 0;  // lines read from the primary input
  std::vector<PushedInput> stack_;
};

}  // namespace

DriverResult run_driver(std::istream& in, std::ostream& out, const ViewingFcn& fcn, const Futil& futil,
                        const DriverUnits& units) {
  Driver driver(in, out, fcn, futil, units);
  return driver.run();
}

DriverResult run_driver(std::istream& in, std::ostream& out, const Fcn& fcn, const Futil& futil,
                        const DriverUnits& units) {
  const ViewingFcn viewing = [&fcn](int npar, std::span<double> grad, double& fval, std::span<const double> xval,
                                    int iflag, const Futil& futil_, const MinimizerView&) {
    fcn(npar, grad, fval, xval, iflag, futil_);
  };
  return run_driver(in, out, viewing, futil, units);
}

}  // namespace minuit
