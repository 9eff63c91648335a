// The results of a fit as a Python object: the content of u3fit's results
// file, with the run's report.
#pragma once

#include <iosfwd>
#include <mutex>
#include <streambuf>
#include <string>

#include "formats/results_file.hpp"
#include "python/glue.hpp"

namespace u3::python {

struct FitResultsObject {
  FitResultsObject(FitResults results, std::string report);
  FitResults results;
  std::string report;       // what u3fit would print for the run; empty for a file read
  std::string level_class;  // "physical" or "unphysical" (level_class of the values)
};

void bind_results(py::module_& m);

// ReportCapture — standard output sent to `to` while it lives: the
// evaluation prints its block reports there, and a notebook has no use for
// them on the process's own standard output. One capture at a time.
class ReportCapture {
 public:
  explicit ReportCapture(std::ostream& to);
  ~ReportCapture();
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;

 private:
  std::unique_lock<std::mutex> lock_;
  std::streambuf* saved_;
};

}  // namespace u3::python
