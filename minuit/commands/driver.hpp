// The data-driven driver: reads a command stream (title, parameter
// definitions, a blank record, commands, further data blocks) and minimises
// FCN as the commands say.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "minuit/session/fcn.hpp"

namespace minuit {

// How a run of the driver ended.
enum class Ending {
  Return,          // RETURN: back to the calling program
  Exit,            // EXIT or STOP
  EndOfData,       // two consecutive ends of the input
  ReadError,       // the input could not be read (or opened)
  BadDefinitions,  // a parameter definition was rejected
  BadFunction,     // FCN gave no value at the first calls
};

struct DriverResult {
  Ending ending = Ending::EndOfData;
  std::string command;  // the command word that ended the run (EXIT, STOP, RETURN)
  int blocks = 0;       // data blocks started
  // ReadError and BadDefinitions: the input, the line and what is wrong, for
  // a one-line report ("standard input, line 3: name \"P1\" is not between
  // apostrophes", "file 'more.txt': cannot be read (Input/output error)");
  // printable text only.
  std::string problem;
  // The last SAVE that could not write: the file and the reason ("file
  // 'fort.7': is a symbolic link"); empty when every SAVE wrote. The run
  // goes on after such a SAVE.
  std::string save_failure;
};

struct DriverUnits {
  int read_unit = 5;   // named in the end-of-data messages
  int save_unit = 7;
  std::string read_source = "standard input";  // how problems name the read unit
};

// run_driver: the driver on any streams; what `minuit` runs. Returns after
// RETURN, EXIT, STOP, the end of the input or a fatal input error, each
// announced by its " ..........MINUIT TERMINATED " line. A file of SET
// INPUT is read as an InputFile (common/files.hpp): one named that cannot
// be opened is passed over; one opened by its unit alone that cannot be,
// one that cannot be read or one with a line beyond the bound of read_line
// is such an error (ReadError). An exception
// thrown by FCN, or by a read of in, passes through untouched.
DriverResult run_driver(std::istream& in, std::ostream& out, const Fcn& fcn, const Futil& futil,
                        const DriverUnits& units = {});
DriverResult run_driver(std::istream& in, std::ostream& out, const ViewingFcn& fcn, const Futil& futil,
                        const DriverUnits& units = {});

}  // namespace minuit
