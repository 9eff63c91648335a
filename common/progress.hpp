// How far a long step of a program has come, on the error stream only.
//
//   Progress progress(std::cerr, progress_mode(options.quiet), "u3start: starts", starts);
//   … progress.step("2 minima");   // from any thread
//   progress.finish();
//
// On a terminal one line is redrawn: a bar, done/total, the elapsed and the
// remaining time and a note, at most ten times a second. Elsewhere (a log, a
// pipe) one line is written per step, at most one a second unless a step
// takes the work 5 % further, and the last step always. Quiet says nothing.
// The scripts' reporter draws the same lines.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace u3 {

enum class ProgressMode { quiet, lines, bar };

// progress_mode — quiet when asked, else a bar when the descriptor (the
// error stream's by default) is a terminal, else lines.
ProgressMode progress_mode(bool quiet, int fd = 2);

// duration_text — a duration as people read it: 42 s, 3 min 05 s, 1 h 02 min.
std::string duration_text(double seconds);

class Progress {
 public:
  // Seconds since some fixed start; the steady clock but in tests.
  using Clock = std::function<double()>;

  // label: what is counted ("u3start: starts"); total: the steps of the work.
  Progress(std::ostream& err, ProgressMode mode, std::string label, long total, Clock clock = {});
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // step — one more step done, with a note after the times ("3 minima").
  // Safe to call from several threads. A stream that fails to take a line
  // silences the rest: the work goes on.
  void step(std::string_view note = {});
  // finish — ends the redrawn line, so that what follows starts on its own.
  void finish();

  long done() const { return done_; }

 private:
  std::string line(double now, std::string_view note) const;

  std::ostream& err_;
  ProgressMode mode_;
  std::string label_;
  long total_, done_ = 0, done_shown_ = 0;
  Clock clock_;
  double start_, shown_at_;
  bool drawn_ = false;
  std::mutex mutex_;
};

}  // namespace u3
