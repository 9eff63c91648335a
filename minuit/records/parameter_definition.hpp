// One parameter definition as the command stream gives it: what the reader
// of the definition records hands to the session.
#pragma once

#include <string>

namespace minuit {

struct Definition {
  enum class Kind { Define, End, Error } kind = Kind::End;
  int number = 0;
  std::string name;  // 10 characters
  double value = 0, step = 0, lower = 0, upper = 0;
  std::string problem;  // for Error: what is wrong, naming the field and quoting its text
};

}  // namespace minuit
