#include "common/progress.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace u3 {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(DurationText, ReadsAsPeopleSayIt) {
  EXPECT_EQ(duration_text(42.4), "42 s");
  EXPECT_EQ(duration_text(185), "3 min 05 s");
  EXPECT_EQ(duration_text(3720), "1 h 02 min");
  EXPECT_EQ(duration_text(-1), "0 s");
}

// In a log: a line when a step takes the work 5 % further or a second has
// passed, and the last step always; the remaining time from the pace so far.
TEST(Progress, LinesAreThrottledBySecondAndShare) {
  double now = 0.0;
  std::ostringstream err;
  {
    Progress p(err, ProgressMode::lines, "u3start: starts", 100, [&] { return now; });
    for (int s = 1; s <= 100; ++s) {
      now = 0.09 * s;  // 11 steps a second
      p.step(s == 100 ? "2 minima" : "");
    }
  }
  const std::vector<std::string> lines = lines_of(err.str());
  ASSERT_EQ(lines.size(), 20u) << err.str();  // one per 5 steps, each within half a second
  EXPECT_EQ(lines.front(), "u3start: starts: 5/100, 0 s elapsed, about 9 s left");
  EXPECT_EQ(lines.back(), "u3start: starts: 100/100, 9 s elapsed, 2 minima");

  now = 0.0;
  std::ostringstream slow;
  Progress q(slow, ProgressMode::lines, "blocks", 1000, [&] { return now; });
  for (int s = 1; s <= 30; ++s) {
    now = 0.25 * s;  // 4 steps a second, each 0.1 % of the work
    q.step();
  }
  EXPECT_EQ(lines_of(slow.str()).size(), 7u) << slow.str();  // at 1 s, 2 s, … 7 s
}

TEST(Progress, TheBarIsRedrawnInPlaceAndEndedOnce) {
  double now = 0.0;
  std::ostringstream err;
  {
    Progress p(err, ProgressMode::bar, "lines", 4, [&] { return now; });
    for (int s = 1; s <= 4; ++s) {
      now = 2.0 * s;
      p.step();
    }
  }
  const std::string text = err.str();
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
  EXPECT_NE(text.find("\r\033[K[############............] lines: 2/4, 4 s elapsed, about 4 s left"),
            std::string::npos) << text;
  EXPECT_NE(text.find("[########################] lines: 4/4, 8 s elapsed\n"), std::string::npos) << text;
}

TEST(Progress, QuietSaysNothing) {
  std::ostringstream err;
  {
    Progress p(err, ProgressMode::quiet, "starts", 3);
    for (int s = 0; s < 3; ++s) p.step("note");
    EXPECT_EQ(p.done(), 3);
  }
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(progress_mode(true, 2), ProgressMode::quiet);
}

}  // namespace
}  // namespace u3
