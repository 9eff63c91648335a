#include "common/arguments.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/run.hpp"

namespace u3 {
namespace {

// The values in order, each as its option asks for it.
TEST(Arguments, TakeEachValueAsItsOptionAsks) {
  const std::vector<std::string> line = {"prog", "--n", "12", "--x", "-2.5e3", "--name", "a b", "last"};
  Arguments args(line, "prog");
  EXPECT_EQ(args.next(), "--n");
  EXPECT_EQ(args.integer("--n", 12), 12);
  EXPECT_EQ(args.next(), "--x");
  EXPECT_EQ(args.real("--x"), -2500.0);
  EXPECT_EQ(args.next(), "--name");
  EXPECT_EQ(args.value("--name"), "a b");
  EXPECT_EQ(args.next(), "last");
  EXPECT_TRUE(args.done());
}

// Every fault is one line naming the option, and the program's --help.
TEST(Arguments, FaultsNameTheOptionAndTheUsage) {
  struct Case {
    std::vector<std::string> line;
    int lowest;  // for integer; 0 also asks for a plain value or a real below
    char kind;   // 'v' value, 'i' integer, 'r' real
    std::string said;
  };
  const Case cases[] = {
      {{"p", "--n"}, 0, 'v', "command line: --n needs a value (p --help shows the usage)"},
      {{"p", "--n", "1.5"}, 0, 'i', "command line: --n: '1.5' is "},
      {{"p", "--n", "99999999999"}, 0, 'i', "command line: --n: '99999999999' is "},
      {{"p", "--n", "1"}, 2, 'i', "command line: --n: 1 is below 2 (p --help shows the usage)"},
      {{"p", "--x", "1e999"}, 0, 'r', "command line: --x: '1e999' is "},
      {{"p", "--x", "\x1b[31m"}, 0, 'r', "command line: --x: '?[31m' is "},
  };
  for (const Case& c : cases) {
    Arguments args(c.line, "p");
    const std::string option = args.next();
    try {
      if (c.kind == 'v') args.value(option);
      else if (c.kind == 'i') args.integer(option, c.lowest);
      else args.real(option);
      ADD_FAILURE() << c.said;
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.said, 0), 0u) << e.what();
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace u3
