// The Report through which the algorithms print into a session's output,
// each message at its print level.
#pragma once

#include "minuit/core/report.hpp"
#include "minuit/session/session.hpp"

namespace minuit {

class SessionReport : public Report {
 public:
  // nested: the algorithm runs inside another one (MINOS, contours); its
  // own messages then come two print levels later. named: MINOS's messages
  // name a parameter by its external number and name (the MINOS command),
  // else by its internal number (a contour's MINOS).
  explicit SessionReport(Session& session, bool nested = false, bool named = false)
      : s_(session), nested_(nested), named_(named) {}

  void note(Note note, double a, double b) override;
  void warning(std::string_view origin, Warning warning, double a) override;
  void minos(const MinosNote& note) override;
  void eigenvalues(const std::vector<double>& values) override;
  void progress(Progress what, int iteration, const MinimumState& state, long total_calls) override;

 private:
  int outer() const { return s_.settings.print_level; }
  int inner() const { return s_.settings.print_level - (nested_ ? 2 : 0); }
  // " nnnn" and, when named, the name of the parameter with internal index k.
  std::string label(std::size_t k) const;

  Session& s_;
  bool nested_;
  bool named_;
};

}  // namespace minuit
