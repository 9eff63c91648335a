// Our MINUIT-compatible minimiser: the data-driven driver and its units.
//
// A program hands its objective FCN to `minuit`, which reads a command
// stream (title, parameter definitions, a blank record, commands, further
// data blocks) from the read unit and minimises FCN as the commands say,
// printing to the write unit. The driver itself, on any streams, is
// `run_driver` (minuit/commands/driver.hpp, included here).
#pragma once

#include "minuit/commands/driver.hpp"
#include "minuit/session/fcn.hpp"

namespace minuit {

// The units of a run. 5 is standard input, 6 standard output, 7 the save
// unit (a file "fort.7" in the working directory, opened only when SAVE
// writes); other unit numbers n name the file "fort.n".
struct Units {
  int read = 5;
  int write = 6;
  int save = 7;
};

// minuit: the data-driven driver on the given units. Returns after RETURN, EXIT, STOP, the end
// of the input or a fatal input error, each announced by its
// " ..........MINUIT TERMINATED " line, with how the run ended: a program
// should end with a non-zero status after ending ReadError or
// BadDefinitions, or a save_failure; a minimisation that did not converge
// is a result, not a failure. An exception thrown by FCN passes through
// untouched.
DriverResult minuit(const Fcn& fcn, const Futil& futil, const Units& units = {});
DriverResult minuit(const ViewingFcn& fcn, const Futil& futil, const Units& units = {});

}  // namespace minuit
