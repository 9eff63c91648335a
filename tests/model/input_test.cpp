/*
 * Tests the input stage that the model programs share. read_model_input takes five lines, one
 * value each, into a ModelInput and throws InputError naming the line and the value. admit_block
 * then admits the block, throws a Stop carrying the program's message, or throws an InputError.
 * make_hampar turns eps, xi and N into the two coefficients, and check_elements_finite refuses
 * built elements beyond the double range.
 */
#include "model/model_input.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "common/run.hpp"
#include "model/hampar.hpp"
#include "tests/support.hpp"

namespace u3::model {
namespace {

TEST(ReadModelInput, FiveReadsOneValueEach) {
  // Each line contributes only its first value: trailing words, a comma separator and the Fortran
  // D exponent in 1.5D0 are all accepted.
  std::istringstream in("12  total quanta\n3, ignored\n-2\n1.5D0\n0.25 the rest\n");
  const ModelInput input = read_model_input(in, "standard input");
  EXPECT_EQ(input.N, 12);
  EXPECT_EQ(input.l, 3);
  EXPECT_EQ(input.option, -2);
  EXPECT_EQ(input.eps, 1.5);
  EXPECT_EQ(input.xi, 0.25);
  // line_xi records the input line that xi was read from, here the fifth.
  EXPECT_EQ(input.line_xi, 5);
}

// The values of the three programs go through this reader alone: how it
// takes numbers apart is tested here, not again per program.
TEST(ReadModelInput, BadInputNamesLineAndValue) {
  struct Case {
    const char* fact;
    std::string text;
    const char* message_part;
  };
  // Integers must be plain digits that fit in 32 bits (−2147483649 is one below INT_MIN), and
  // reals must be finite decimal numbers within the double range.
  const Case cases[] = {
      {"a malformed integer", "x10\n0\n1\n1.0\n0.5\n", "line 1: N"},
      {"N written as a real", "10.0\n0\n1\n1\n0.5\n", "line 1: N"},
      {"a quoted N", "'10'\n0\n1\n1\n0.5\n", "line 1: N"},
      {"a real where l is an integer", "10\n2.5\n1\n1.0\n0.5\n", "line 2: l"},
      {"a real option", "10\n0\n1.5\n1.0\n0.5\n", "line 3: the output option"},
      {"eps as a hexadecimal real", "10\n0\n1\n0x1p3\n0.5\n", "line 4: eps"},
      {"NaN is not a value", "10\n0\n1\nNaN\n0.5\n", "line 4: eps"},
      {"nan(0x1) is not a value", "10\n0\n1\nnan(0x1)\n0.5\n", "line 4: eps"},
      {"Inf is not a value", "10\n0\n1\nInf\n0.5\n", "line 4: eps"},
      {"-Infinity is not a value", "10\n0\n1\n-Infinity\n0.5\n", "line 4: eps"},
      {"xi = Inf", "10\n0\n1\n1\nInf\n", "line 5: xi"},
      {"eps beyond the double range", "10\n0\n1\n1e309\n0.5\n", "line 4: eps"},
      {"xi beyond the double range, D exponent", "10\n0\n1\n1\n-1D400\n", "line 5: xi"},
      {"an input that ends early", "10\n0\n1\n1.0\n", "ends before xi"},
      {"an empty input", "", "ends before N"},
      {"N beyond the 32-bit range", "3000000000\n0\n1\n1.0\n0.5\n", "line 1: N"},
      {"N = -2^31 - 1", "-2147483649\n0\n1\n1\n0.5\n", "line 1: N"},
      {"l of twenty digits", "10\n99999999999999999999\n1\n1\n0.5\n", "line 2: l"},
      {"an option beyond 32 bits", "10\n0\n12345678901\n1\n0.5\n", "line 3: the output option"},
  };
  for (const Case& c : cases) {
    // Each case must throw an input error whose message contains message_part; fact labels any
    // failure.
    testing_support::expect_input_error(
        [&] {
          std::istringstream in(c.text);
          read_model_input(in, "standard input");
        },
        c.message_part, c.fact);
  }
}

// What admit_block does with a block: nothing, a stop with its text, or an
// input error; the stops come first, in their order.
TEST(AdmitBlock, StopsFirstThenRefusals) {
  struct Case {
    const char* fact;
    int N, l, n2max;
    const char* stop;     // the stop message, or nullptr
    bool input_error;
  };
  // The order of checks shows in the cases: l > N comes first, then N > n2max, then a negative l,
  // then N = 1. For example, N = 7000, l = −1 passes the l > N test and stops on N2MAX before l is
  // ever examined.
  const Case cases[] = {
      {"N = 6000 fits", 6000, 0, kN2maxDense, nullptr, false},
      {"N = 40000 fits u3tridiag", 40000, 0, kN2maxTridiagonal, nullptr, false},
      {"N = 0 is a block of one state", 0, 0, kN2maxDense, nullptr, false},
      {"N = 2 is the smallest N >= 2", 2, 2, kN2maxDense, nullptr, false},
      {"l > N stops", 5, 6, kN2maxDense, "LMX > N2, SAYONARA ", false},
      {"N > N2MAX stops", 6001, 0, kN2maxDense, "N2 > N2MAX, SAYONARA ", false},
      {"N > N2MAX stops u3tridiag", 40001, 0, kN2maxTridiagonal, "N2 > N2MAX, SAYONARA ", false},
      {"l > N is tested before N > N2MAX", 6002, 6003, kN2maxDense, "LMX > N2, SAYONARA ", false},
      {"a negative N with l >= 0 stops as l > N", -3, 0, kN2maxDense, "LMX > N2, SAYONARA ", false},
      {"N > N2MAX is tested before a negative l", 7000, -1, kN2maxDense, "N2 > N2MAX, SAYONARA ", false},
      {"a negative l is refused", 10, -1, kN2maxDense, nullptr, true},
      {"a negative N and l are refused", -2, -3, kN2maxDense, nullptr, true},
      {"N = 1 is refused (xi·eps/(N - 1))", 1, 0, kN2maxDense, nullptr, true},
      {"N = 1, l = 1 is refused too", 1, 1, kN2maxTridiagonal, nullptr, true},
  };
  for (const Case& c : cases) {
    ModelInput input;
    input.N = c.N;
    input.l = c.l;
    // source is set because the error messages name the input they came from.
    input.source = "standard input";
    try {
      admit_block(input, c.n2max);
      // Reaching this line means admit_block returned, which only cases with no stop and no input
      // error may do.
      EXPECT_TRUE(c.stop == nullptr && !c.input_error) << c.fact << ": admitted";
    } catch (const Stop& s) {
      // When no stop was expected, "(none)" stands in for the expected text, so the failure shows
      // the unexpected message.
      EXPECT_STREQ(s.what(), c.stop ? c.stop : "(none)") << c.fact;
    } catch (const InputError& e) {
      EXPECT_TRUE(c.input_error) << c.fact << ": " << e.what();
    }
  }
}

TEST(MakeHampar, CoefficientsOfTheTwoTerms) {
  const Hampar hampar = make_hampar(11, 2.0, 0.25);
  // N = 11, eps = 2, xi = 0.25: (1 − 0.25)·2 = 1.5.
  EXPECT_EQ(hampar[0], 1.5) << "(1 - xi)·eps";
  // 0.25·2/(11 − 1) = 0.05.
  EXPECT_EQ(hampar[1], 0.05) << "xi·eps/(N - 1)";
  // N = 0, eps = 2, xi = 0.5: 0.5·2/(0 − 1) = −1.
  EXPECT_EQ(make_hampar(0, 2.0, 0.5)[1], -1.0) << "N = 0 divides by -1";
}

TEST(CheckElementsFinite, RefusesEnergiesBeyondDoubleRange) {
  ModelInput input;
  input.source = "standard input";
  // The count argument is the dimension, so two diagonal elements come with one off-diagonal
  // element.
  const double fine_d[] = {1e300, -2.0}, fine_e[] = {1e299};
  EXPECT_NO_THROW(check_elements_finite(input, fine_d, fine_e, 2));
  const double big_d[] = {1.5e308, -1.5e308}, inf_e[] = {std::numeric_limits<double>::infinity()};
  // Each of ±1.5e308 is finite, but their difference of 3e308 is not, so finiteness of each
  // element alone is not enough to pass.
  EXPECT_THROW(check_elements_finite(input, big_d, fine_e, 2), InputError) << "differences would overflow";
  EXPECT_THROW(check_elements_finite(input, fine_d, inf_e, 2), InputError) << "an infinite element";
  const double nan_d[] = {std::nan("")};
  // With count 1 there is a single diagonal element and no off-diagonal element is needed.
  EXPECT_THROW(check_elements_finite(input, nan_d, fine_e, 1), InputError) << "a NaN element";
}

}  // namespace
}  // namespace u3::model
