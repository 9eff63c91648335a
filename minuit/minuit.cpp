/*
 * Connects Fortran-style unit numbers to streams and runs the driver on them. Units 5 and 6 stay
 * standard input and output, and any other unit number opens its fort.n file. A plain FCN is
 * wrapped into a viewing FCN that ignores the minimiser view, so both overloads share one driver.
 */
#include "minuit/minuit.hpp"

#include <fstream>
#include <iostream>
#include <memory>

#include "common/files.hpp"
#include "common/run.hpp"
#include "minuit/session/listing.hpp"

namespace minuit {

namespace {

// A unit other than the standard ones is the file "fort.n", as Fortran
// programs connect them.
std::string unit_file(int unit) { return "fort." + std::to_string(unit); }

}  // namespace

DriverResult minuit(const Fcn& fcn, const Futil& futil, const Units& units) {
  return minuit(ViewingFcn([&fcn](int npar, std::span<double> grad, double& fval, std::span<const double> xval, int iflag,
                           const Futil& futil_, const MinimizerView&) { fcn(npar, grad, fval, xval, iflag, futil_); }),
                futil, units);
}

DriverResult minuit(const ViewingFcn& fcn, const Futil& futil, const Units& u) {
  std::ofstream out_file;
  std::ostream* out = &std::cout;
  if (u.write != 6) {
    out_file.open(unit_file(u.write));
    // If fort.n cannot be opened for writing, output stays on standard output.
    if (out_file) out = &out_file;
  }
  std::unique_ptr<u3::InputFile> in_file;
  if (u.read != 5) {
    try {
      in_file = std::make_unique<u3::InputFile>(unit_file(u.read));
    } catch (const u3::InputError& e) {
      Listing(*out).termination("BY UNRECOVERABLE READ ERROR ON INPUT.");
      out->flush();
      DriverResult failed;
      failed.ending = Ending::ReadError;
      failed.problem = e.what();
      return failed;
    }
  }
  std::istream& in = in_file ? in_file->stream() : std::cin;
  const std::string source = in_file ? in_file->source() : "standard input";
  // in_file lives until after the driver returns, so its stream stays valid for the whole run.
  const DriverResult result = run_driver(in, *out, fcn, futil, {u.read, u.save, source});
  out->flush();
  return result;
}

}  // namespace minuit
