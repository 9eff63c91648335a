// Our MINUIT-compatible minimiser: the data-driven driver and its units.
//
// A program hands its objective FCN to `minuit`, which reads a command
// stream (title, parameter definitions, a blank record, commands, further
// data blocks) from the read unit and minimises FCN as the commands say,
// printing to the write unit.
#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <span>
#include <string>

#include "minuit/session/minimizer_view.hpp"

namespace minuit {

// xval and grad hold the external parameters: xval[k-1] is parameter k (100
// slots; undefined parameters are 0).
// FUTIL is handed to FCN untouched and never called by the library.
using Futil = std::function<double(std::span<const double>)>;
// FCN(npar, grad, fval, xval, iflag, futil): npar is the number of variable
// parameters; fval receives the function value; grad is filled for IFLAG 2.
using Fcn = std::function<void(int npar, std::span<double> grad, double& fval, std::span<const double> xval,
                               int iflag, const Futil& futil)>;
// The same FCN with a last argument: the minimiser's state at the call, to be
// read through its query interface (values, errors, MINOS errors, limits,
// the error matrix, the status) and not kept beyond the call.
using ViewingFcn = std::function<void(int npar, std::span<double> grad, double& fval, std::span<const double> xval,
                                      int iflag, const Futil& futil, const MinimizerView& minimizer)>;

// mintio: sets the units of the next `minuit` call. 5 is standard input, 6
// standard output, 7 the save unit (a file "fort.7" in the working
// directory, opened only when SAVE writes); other unit numbers n name the
// file "fort.n".
void mintio(int read_unit, int write_unit, int save_unit);

// minuit: the data-driven driver. Returns after RETURN, EXIT, STOP, the end
// of the input or a fatal input error, each announced by its
// " ..........MINUIT TERMINATED " line. An exception thrown by FCN passes
// through untouched.
void minuit(const Fcn& fcn, const Futil& futil);
void minuit(const ViewingFcn& fcn, const Futil& futil);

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
};

struct DriverUnits {
  int read_unit = 5;   // named in the end-of-data messages
  int save_unit = 7;
};

// run_driver: the driver on any streams; what `minuit` runs.
DriverResult run_driver(std::istream& in, std::ostream& out, const Fcn& fcn, const Futil& futil,
                        const DriverUnits& units = {});
DriverResult run_driver(std::istream& in, std::ostream& out, const ViewingFcn& fcn, const Futil& futil,
                        const DriverUnits& units = {});

}  // namespace minuit
