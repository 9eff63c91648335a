// Printed output as lines, for the tests that check reports and traces.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace u3::testing_support {

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> kept;
  for (const std::string& line : lines_of(text))
    if (line.rfind(prefix, 0) == 0) kept.push_back(line);
  return kept;
}

}  // namespace u3::testing_support
