// The Report through which the algorithms print into a session's output,
// each message at its print level.
#pragma once

#include "minuit/core/report.hpp"
#include "minuit/session/session.hpp"

namespace minuit {

class SessionReport : public Report {
 public:
  // nested: the algorithm runs inside another one (MINOS, contours); its
  // own messages then come two print levels later.
  explicit SessionReport(Session& session, bool nested = false) : s_(session), nested_(nested) {}

  void note(Note note, double a, double b) override;
  void warning(std::string_view origin, const std::string& text) override;
  void text(int level, const std::string& line) override;
  void eigenvalues(const std::vector<double>& values) override;
  void progress(Progress what, int iteration, const MinimumState& state, long total_calls) override;

 private:
  int outer() const { return s_.settings.print_level; }
  int inner() const { return s_.settings.print_level - (nested_ ? 2 : 0); }

  Session& s_;
  bool nested_;
};

}  // namespace minuit
