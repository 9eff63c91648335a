// Feeds the five-value reader of u3levels, u3states and u3tridiag from
// memory and, for blocks small enough to solve quickly, the whole program
// body. The first byte chooses the program, the rest is standard input.
// Either the run prints the lines its output option asks for, every number
// on them finite, or it stops with one of its messages, or an input error
// names standard input and a line the input has.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "algebra/block.hpp"
#include "common/numbers.hpp"
#include "common/run.hpp"
#include "fuzz/fuzz_check.hpp"
#include "model/model_input.hpp"
#include "model/spectrum_programs.hpp"

namespace {

using Body = void (*)(std::istream&, std::ostream&);

struct Program {
  Body body;
  int n2max;
};
const Program kPrograms[] = {{u3::model::u3levels, u3::model::kN2maxDense},
                             {u3::model::u3states, u3::model::kN2maxDense},
                             {u3::model::u3tridiag, u3::model::kN2maxTridiagonal}};

// The number of lines a normal run prints.
std::size_t expected_lines(unsigned program, int option, int dim) {
  const std::size_t d = static_cast<std::size_t>(dim);
  switch (program) {
    case 0: return option == 0 ? 1 : option == 3 ? 2 * d : d;
    case 1: return 1 + (option == 0 ? 1 : d) * (1 + d);
    default: return option == 0 ? 1 : option >= 3 ? static_cast<std::size_t>(option) : d;
  }
}

void check_output(const std::string& out) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line == "####################################") continue;
    std::istringstream words(line);
    for (std::string word; words >> word;)
      u3_fuzz_check(u3::parse_double(word).problem == u3::NumberProblem::None,
                    "a printed word that is not a finite number");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned program = data[0] % 3;
  const Program& p = kPrograms[program];
  const std::string text = u3_fuzz_text(data + 1, size - 1);

  // The reader alone, and the admission of the block.
  u3::model::ModelInput input;
  try {
    std::istringstream in(text);
    input = u3::model::read_model_input(in, "standard input");
    u3::model::admit_block(input, p.n2max);
  } catch (const u3::Stop& stop) {
    u3_fuzz_check(stop.message() == "LMX > N2, SAYONARA " || stop.message() == "N2 > N2MAX, SAYONARA ",
                  "a stop with another message");
    return 0;
  } catch (const u3::InputError& error) {
    u3_fuzz_check_message(error.what(), "standard input", text);
    return 0;
  }
  u3_fuzz_check(u3::block_is_valid(input.N, input.l) && input.N <= p.n2max && input.N != 1,
                "a block admitted outside 0 <= l <= N <= N2MAX or with N = 1");
  if (input.N > 160) return 0;  // solving large blocks tells nothing new and slows the search

  // The whole program body.
  std::istringstream in(text);
  std::ostringstream out;
  try {
    p.body(in, out);
  } catch (const u3::Stop& stop) {
    u3_fuzz_check(program == 2 && stop.message() == "ERROR :: IOPTS > DIM. SAYONARA BABY" &&
                      input.option > u3::block_dim(input.N, input.l),
                  "a stop after the block was admitted");
    u3_fuzz_check(out.str().empty(), "output before a stop");
    return 0;
  } catch (const u3::InputError& error) {
    u3_fuzz_check_message(error.what(), "standard input", text);
    u3_fuzz_check(out.str().empty(), "output before an input error");
    return 0;
  }
  const std::string printed = out.str();
  std::size_t lines = 0;
  for (char c : printed) lines += c == '\n';
  u3_fuzz_check(lines == expected_lines(program, input.option, u3::block_dim(input.N, input.l)),
                "not the lines the output option asks for");
  check_output(printed);
  return 0;
}
