/*
 * Reports progress with throttling. Each step counts one finished unit under a mutex, then either
 * redraws a terminal bar in place or appends a log line. Each line is built from done, total, the
 * elapsed time and an estimate of the time left. shown_at_ and done_shown_ record the last output,
 * and throttling compares against them. finish, which the destructor also runs, closes a drawn bar
 * with a newline.
 */
#include "common/progress.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace u3 {

namespace {

constexpr int kBarWidth = 24;
// The least time between two lines in a log, and between two redraws.
constexpr double kLineInterval = 1.0, kBarInterval = 0.1;
// The share of the work that earns a line in a log before its second.
constexpr double kLineShare = 0.05;

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ProgressMode progress_mode(bool quiet, int fd) {
  if (quiet) return ProgressMode::quiet;
  return isatty(fd) ? ProgressMode::bar : ProgressMode::lines;
}

std::string duration_text(double seconds) {
  // Rounds to whole seconds and clamps negatives to 0; for example, 3725.4 becomes 3725 and reads
  // "1 h 02 min" (3725/3600 = 1, 125/60 = 2).
  const long s = std::lround(std::max(seconds, 0.0));
  char text[48];
  if (s < 60) std::snprintf(text, sizeof text, "%ld s", s);
  else if (s < 3600) std::snprintf(text, sizeof text, "%ld min %02ld s", s / 60, s % 60);
  else std::snprintf(text, sizeof text, "%ld h %02ld min", s / 3600, s % 3600 / 60);
  return text;
}

Progress::Progress(std::ostream& err, ProgressMode mode, std::string label, long total, Clock clock)
    : err_(err), mode_(mode), label_(std::move(label)), total_(std::max(total, 0L)),
      clock_(clock ? std::move(clock) : Clock(steady_seconds)), start_(clock_()), shown_at_(start_) {}

Progress::~Progress() { finish(); }

std::string Progress::line(double now, std::string_view note) const {
  const double elapsed = now - start_;
  std::string out;
  if (mode_ == ProgressMode::bar) {
    // Cells are an integer share of 24: with 5 of 12 done, 24·5/12 = 10 cells are filled, and a
    // zero total shows a full bar.
    const long filled = total_ > 0 ? kBarWidth * std::min(done_, total_) / total_ : kBarWidth;
    out += "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] ";
  }
  out += label_ + ": " + std::to_string(done_) + "/" + std::to_string(total_) + ", " + duration_text(elapsed) +
         " elapsed";
  // Extrapolates the mean time per step, so 10 s spent on 4 of 10 steps estimates 10·6/4 = 15 s
  // left.
  if (done_ > 0 && done_ < total_)
    out += ", about " + duration_text(elapsed * static_cast<double>(total_ - done_) / static_cast<double>(done_)) +
           " left";
  if (!note.empty()) out += ", " + std::string(note);
  return out;
}

void Progress::step(std::string_view note) {
  const std::lock_guard<std::mutex> lock(mutex_);
  ++done_;
  if (mode_ == ProgressMode::quiet) return;
  const double now = clock_();
  const bool last = done_ >= total_;
  if (mode_ == ProgressMode::bar) {
    if (!last && now - shown_at_ < kBarInterval) return;
    // The carriage return and erase-to-end-of-line let the bar overwrite itself, and drawn_ tells
    // finish that a newline is owed.
    err_ << "\r\033[K" << line(now, note) << std::flush;
    drawn_ = true;
  } else {
    const bool share = static_cast<double>(done_ - done_shown_) >= kLineShare * static_cast<double>(total_);
    if (!last && !share && now - shown_at_ < kLineInterval) return;
    err_ << line(now, note) << '\n' << std::flush;
  }
  shown_at_ = now;
  done_shown_ = done_;
  // A stream that failed turns output off for the rest of the run, while steps keep counting.
  if (!err_) mode_ = ProgressMode::quiet;
}

void Progress::finish() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (drawn_ && mode_ != ProgressMode::quiet) err_ << '\n' << std::flush;
  drawn_ = false;
}

}  // namespace u3
