// read_state: the state-file format, the header checks and the file errors.
#include "linestrength/read_state.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/run.hpp"
#include "tests/linestrength/state_files.hpp"
#include "tests/run_process.hpp"
#include "tests/support.hpp"

namespace u3 {
namespace {

using test::TempDir;

// The -7 defaults show up in a failing check whenever read_state leaves a field unset.
struct Loaded {
  int N = -7, l = -7, dim = -7;
  ExtendedVector state;
};

// Writes the text under name in dir and loads it. The default name s.st is what the refusal
// messages below are searched for.
Loaded load(const TempDir& dir, const std::string& text, const std::string& name = "s.st") {
  dir.write(name, text);
  Loaded s;
  read_state((dir.path() / name).string(), s.N, s.l, s.dim, s.state);
  return s;
}

// The message of the InputError that loading the text raises ("" if none).
std::string refusal(const TempDir& dir, const std::string& text) {
  // Only InputError is caught here. Any other exception escapes and fails the test.
  try {
    load(dir, text);
  } catch (const InputError& e) {
    return e.what();
  }
  return "";
}

// The header is read free-form: N, l and dim may share a line or be spread over several, separated
// by commas or blanks.
TEST(ReadState, EveryHeaderLayoutLoadsTheSameState) {
  const char* components = "0.25\n-0.5\n1e-3\n";
  const struct {
    const char* layout;
    const char* header;
  } cases[] = {
      {"three values on one line", "4 0 3\n"},
      {"one value per line", "4\n0\n3\n"},
      {"commas, and text after dim ignored", "4, 0,\n  3   lower state of a test\n"},
      {"blank lines between the values", "4\n\n0 3\n"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    // The same three components follow every header, so a misread header would shift or change the
    // loaded state.
    const Loaded s = load(dir, std::string(c.header) + components);
    EXPECT_EQ(s.N, 4) << c.layout;
    EXPECT_EQ(s.l, 0) << c.layout;
    EXPECT_EQ(s.dim, 3) << c.layout;
    EXPECT_EQ(s.state, test::extended({0.25L, -0.5L, 1e-3L})) << c.layout;
  }
}

// Each case is compared bit for bit with a long double literal of the same digits, which the
// compiler also rounds just once.
TEST(ReadState, ComponentsGoFromDecimalTextStraightToExtended) {
  // 0.1 in extended is not 0.1 in double widened: a detour through double
  // would show here.
  ASSERT_NE(0.1L, static_cast<long double>(0.1));
  const struct {
    const char* text;
    long double value;
  } cases[] = {
      {"0.1", 0.1L},
      {"-0.7071067811865475244008", -0.7071067811865475244008L},
      {"1D-3", 1e-3L},
      {"2.5e+2", 250.0L},
      {"3", 3.0L},
      {".5", 0.5L},
      {"1.00000000000000000005", 1.00000000000000000005L},  // beyond double, within extended
      {"1e-4940", 1e-4940L},                                  // subnormal in extended, zero in double
  };
  TempDir dir;
  for (const auto& c : cases) {
    // The header 3 3 1 declares the block (3, 3) with one component, so exactly one component line
    // follows.
    const Loaded s = load(dir, std::string("3 3 1\n") + c.text + "\n");
    ASSERT_EQ(s.state.size(), 1u) << c.text;
    EXPECT_TRUE(test::same_bits(s.state[0], c.value)) << c.text;
  }
}

TEST(ReadState, EachComponentLineGivesItsFirstNumberOnly) {
  TempDir dir;
  // Only the first number of each component line is taken and the rest of the line is skipped. In
  // this file the three lines give 0.5, 0.125 and -2.
  EXPECT_EQ(load(dir, "5 1 3\n0.5 0.75\n0.125, 9\n-2 'a note'\n").state, test::extended({0.5L, 0.125L, -2.0L}))
      << "the second number of a line is not the next component";
  // Reading stops after dim components, so neither the text nor the slash after them reaches the
  // parser.
  EXPECT_EQ(load(dir, "2 2 1\n0.5\nthis line and the next are never read\n/\n").state, test::extended({0.5L}))
      << "nothing after the last component is read";
}

TEST(ReadState, AFreshLoadReplacesWhatTheVectorHeld) {
  TempDir dir;
  Loaded s = load(dir, "4 0 3\n1\n2\n3\n");
  read_state((dir.path() / "s.st").string(), s.N, s.l, s.dim, s.state);  // the same file, read afresh
  // Reloading a file into a vector that already holds its three components must not append a
  // second copy of them.
  EXPECT_EQ(s.state, test::extended({1.0L, 2.0L, 3.0L}));
  dir.write("t.st", "1 1 1\n-4\n");
  read_state((dir.path() / "t.st").string(), s.N, s.l, s.dim, s.state);
  // After three components, reading the one-component t.st must leave exactly one.
  EXPECT_EQ(s.state, test::extended({-4.0L}));
}

TEST(ReadState, TrailingBlanksAreNoPartOfTheName) {
  TempDir dir;
  dir.write("s.st", "1 0 1\n0.5\n");
  Loaded s;
  // Five blanks follow the path, yet s.st is still found.
  read_state((dir.path() / "s.st").string() + "     ", s.N, s.l, s.dim, s.state);
  EXPECT_EQ(s.state, test::extended({0.5L}));
}

TEST(ReadState, HeadersOfNoUsableBlockAreRefusedBeforeAnythingIsRead) {
  const struct {
    const char* fact;
    const char* text;
    const char* names;  // the value at fault, as the message gives it
  } cases[] = {
      {"dim = 0 is the dimension of no block", "3 1 0\n", "dim = 0"},
      {"dim must be the block dimension", "4 0 4\n1\n2\n3\n4\n", "dim = 4, but the block (4, 0) has dimension 3"},
      {"a huge dim is refused, not allocated", "4 0 2000000000\n", "dim = 2000000000"},
      {"a negative dim", "4 0 -3\n", "dim = -3"},
      {"N = 0 leaves T+ undefined", "0 0 1\n0.5\n", "N = 0"},
      {"a negative N", "-2 0 1\n", "N = -2"},
      {"a negative l", "4 -1 3\n", "l = -1"},
      {"l above N", "4 5 1\n", "l = 5 outside 0 <= l <= N = 4"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const std::string message = refusal(dir, c.text);
    // The message names the file in quotes, then the line, then the value at fault.
    EXPECT_NE(message.find("file '"), std::string::npos) << c.fact << ": " << message;
    EXPECT_NE(message.find("s.st', line 1"), std::string::npos) << c.fact << ": " << message;
    EXPECT_NE(message.find(c.names), std::string::npos) << c.fact << ": " << message;
  }
  EXPECT_NE(refusal(dir, "4\n0\n7\n").find("line 3"), std::string::npos)
      << "the line named is the one that holds dim";
}

// Unreadable fields, missing lines and empty files each raise an InputError. The message names the
// file and, where there is one, the line and the component.
TEST(ReadState, BadFilesAreInputErrorsNamingFileAndLine) {
  const struct {
    const char* fact;
    const char* text;
    std::vector<const char*> named;
  } cases[] = {
      {"a component that is not a number", "4 0 3\n0.5\nabc\n0.25\n", {"s.st', line 3", "component 2", "'abc'"}},
      {"a component beyond the extended range", "2 2 1\n1e5000\n", {"line 2", "component 1", "range"}},
      {"fewer component lines than dim", "4 0 3\n0.5\n0.25\n", {"s.st'", "component 3", "after line 3"}},
      {"an empty component field", "4 0 3\n0.5\n,\n0.25\n", {"line 3", "component 2"}},
      {"a header value that is not an integer", "4 0.5 3\n", {"line 1", "l", "'0.5'"}},
      {"a header cut short", "4 0\n", {"s.st'", "dim"}},
      {"an empty file", "", {"s.st'", "N"}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const std::string message = refusal(dir, c.text);
    // An empty message means nothing was thrown, which must not happen for any of these texts.
    ASSERT_FALSE(message.empty()) << c.fact;
    for (const char* part : c.named) EXPECT_NE(message.find(part), std::string::npos) << c.fact << ": " << message;
  }
}

TEST(ReadState, ANameThatIsNoReadableFileIsAnInputError) {
  TempDir dir;
  Loaded s;
  // There are two paths that are not a readable file: a name that does not exist, and the empty
  // name, which leaves only the directory path.
  for (const std::string name : {"missing.st", ""}) {
    testing_support::expect_input_error([&] { read_state((dir.path() / name).string(), s.N, s.l, s.dim, s.state); },
                                        "file '" + (dir.path() / name).string(), "'" + name + "'");
  }
}

}  // namespace
}  // namespace u3
