// Parsing of the records of a command stream: commands, parameter
// definitions and numeric fields. Nothing here prints or executes; the
// diagnostics come back as texts for the caller to print.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "minuit/session/parameter_definition.hpp"

namespace minuit {

// Records are 80 columns; longer lines are cut.
inline constexpr std::size_t kRecordLength = 80;
// Longest command word, most fields per record, most numeric arguments.
inline constexpr std::size_t kMaxCommandWord = 20;
inline constexpr std::size_t kMaxFields = 25;
inline constexpr std::size_t kMaxArguments = 30;

// A numeric field read the Fortran Fw.0 way with blanks ignored (BN): all
// blank is 0; otherwise an optional sign, digits with or without a point,
// an optional exponent: E or D and a signed integer, or the signed integer
// alone (1-2 is 0.01, 1.5+1 is 15). Empty when the field is not a number.
std::optional<double> read_numeric_field(std::string_view field);

// A record split into a command word and its numeric arguments.
struct CrackedCommand {
  std::string word;           // the words before the first number, upper case, each followed by a blank
  std::vector<double> args;   // the numeric fields (at most kMaxArguments)
  std::size_t numeric_fields = 0;        // how many there were (may exceed args.size())
  bool error = false;                    // a numeric field was not a number
  std::size_t bad_index = 0;             // with error: the first such field, counted among the numeric ones
  std::string bad_text;                  // and its text
  std::vector<std::string> diagnostics;  // messages for the user, in order
};

// A numeric argument as an integer, clamped to +-1e9 (NaN gives 0): numbers
// are read as reals, while parameter numbers and counts are whole.
int argument_to_int(double value);

// crack: fields are separated by blanks and/or one comma (an empty field
// between commas is 0); a field starting with one of 0123456789+-. is
// numeric; words before the first numeric field form the command word
// (at most 20 characters); every later field must be a number. The text is
// taken as it stands (the caller upper-cases).
CrackedCommand crack(std::string_view text);

// The numbers of one record of the matrix that follows SET COVARIANCE: free
// format, as SAVE writes them, or seven fixed fields of 11 columns
// (BN,7E11.4), as older records have them, where negative numbers touch.
// Empty when the record is neither (a word, an empty record).
std::optional<std::vector<double>> read_matrix_record(std::string_view record);

// What a command record is, before execution.
enum class RecordKind {
  Command,        // an ordinary command (possibly blank)
  Parameters,     // PAR…: parameter definitions follow
  SetInput,       // SET INP…
  SetTitle,       // SET TIT…: the next record is the title
  SetCovariance,  // SET COV…: a matrix follows
  Unreadable,     // a numeric argument was not a number
};

struct CommandRecord {
  RecordKind kind = RecordKind::Command;
  CrackedCommand command;
};

// read_command: upper-cases the first 20 columns (stopping at an
// apostrophe), skips leading blanks within them, recognises the records the
// reader handles itself and cracks the rest, and SET COVARIANCE (for its n).
CommandRecord read_command(std::string_view record);

// The upper-cased first n characters of a record (stopping at an
// apostrophe), for the checks of the reader ("SET TIT", "PAR", "*EOF").
std::string upper_prefix(std::string_view record, std::size_t n);

// The rules every reader of a command stream shares (the minimiser's driver
// and u3start's reader of the definitions):
//   normalized_record — the record as it is read: a carriage return at its
//     end dropped, cut to kRecordLength columns, tabs as blanks.
//   is_set_title — SET TITLE: the next record is the title.
//   is_parameters — PARAMETERS: definition records follow; among them, the
//     record is passed over.
//   is_end_of_file — *EOF: the input ends here.
std::string normalized_record(std::string record);
bool is_set_title(std::string_view record);
bool is_parameters(std::string_view record);
bool is_end_of_file(std::string_view record);

// The arguments of a SET INPut record: "SET INP[UT|REW…] [unit] [name]".
// The unit is the first word when it reads as an integer, else 0; the name
// is the rest of the record after it, trimmed, or the text between
// apostrophes when quoted.
struct SetInputRequest {
  int unit = 0;
  std::string name;
  bool rewind = false;  // REW written directly after INP
};

SetInputRequest read_set_input(std::string_view record);

// One parameter definition record, free format (two apostrophes:
// number 'name' value step lower upper) or fixed columns (BN,F10.0,A10,4F10.0).
Definition read_definition(std::string_view record);

}  // namespace minuit
