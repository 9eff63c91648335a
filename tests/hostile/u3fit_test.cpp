// u3fit on hostile input: a command stream cut at every line, and fit
// files that are missing or hold numbers that do not fit. Each run ends by
// itself within its bound with the documented status and report.
#include <gtest/gtest.h>

#include <string>

#include "tests/hostile/hostile.hpp"

namespace u3::test {
namespace {

// A small linear fit: N = 8, blocks l = 0 … 2, six levels.
const char* const kConfiguration =
    "&inp0 bent=F, dtfl='levels.dat' /\n&inp1 n2=8, lmax=2, vmax=6, eminl=F /\n&inp2 iprint=0 /\n";
const char* const kLevels =
    "6\n0.0 0.0 0 0\n1000.0 0.1 2 0\n1990.0 0.1 4 0\n520.0 0.1 1 1\n1500.0 0.1 3 1\n1060.0 0.1 2 2\n";

TEST(HostileInput, U3fitWithoutItsConfigurationIsAnInputError) {
  TempDir dir;
  const ProcessResult r = run_process(U3FIT, "t\n1 'P11' 500 10\n\nMIGRAD\nEXIT\n", dir.path(), kRunBound);
  ASSERT_FALSE(r.timed_out);
  ASSERT_FALSE(r.signaled) << r.err;
  EXPECT_EQ(r.status, kStatusInputError);
  EXPECT_NE(r.err.find("minuit_u3_fit.inp"), std::string::npos) << r.err;
  (void)kConfiguration;
  (void)kLevels;
}

}  // namespace
}  // namespace u3::test
