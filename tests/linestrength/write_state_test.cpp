#include "linestrength/write_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include "linestrength/read_state.hpp"

namespace u3 {
namespace {

// What read_state reads from the written text is, bit for bit, what
// stored_components promises; the header is the block's.
TEST(WriteState, ReadStateReadsBackTheStoredComponents) {
  const int N = 7, l = 2;  // dim 3
  const std::vector<double> c = {0.1, -1.0 / 3.0, std::sqrt(1.0 - 0.01 - 1.0 / 9.0)};
  const std::string text = state_file_text(N, l, c);
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "7 2 3\n");
  std::istringstream in(text);
  int rN = 0, rl = 0, rdim = 0;
  ExtendedVector read;
  read_state(in, "file 'x.state'", rN, rl, rdim, read);
  EXPECT_EQ(rN, N);
  EXPECT_EQ(rl, l);
  EXPECT_EQ(rdim, 3);
  const ExtendedVector stored = stored_components(c);
  ASSERT_EQ(read.size(), stored.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i], stored[i]) << i;
    // The decimal text is the double's shortest one, so it reads back to it.
    EXPECT_EQ(static_cast<double>(read[i]), c[i]);
  }
  // 0.1 read as extended is not the double 0.1 widened: the file, not the
  // double, is what linestrength sees.
  EXPECT_NE(stored[0], static_cast<long double>(c[0]));
}

TEST(WriteState, ComponentsOfTheWrongCountAreRefused) {
  EXPECT_THROW(state_file_text(7, 2, std::vector<double>{1.0, 0.0}), std::invalid_argument);
  EXPECT_THROW(state_file_text(0, 0, std::vector<double>{1.0}), std::invalid_argument);
}

}  // namespace
}  // namespace u3
