// The model block the solver benchmarks run on, from their command line
// "N l eps xi [extra]".
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "algebra/block.hpp"

namespace u3::bench {

struct ModelBlock {
  int N, l;
  double eps, xi;
  int dim;            // block_dim(N, l)
  std::string extra;  // the fifth argument: routes, repeats
};

// model_block — the block of argv[1 … 4] (N l eps xi) and the fifth
// argument, default_extra when it is not given.
//   extra_usage  in  how the usage line shows the fifth argument ("routes: q d m a").
// Returns nothing, after the usage line or the fault on the error stream,
// when fewer than four arguments are given or the block is not one with
// 0 <= l <= N and N != 1 (the model divides by N − 1). The numbers are read
// with atoi and atof: a benchmark trusts its script.
inline std::optional<ModelBlock> model_block(int argc, char** argv, const char* extra_usage,
                                             const char* default_extra) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s N l eps xi [%s]\n", argv[0], extra_usage);
    return std::nullopt;
  }
  const int N = std::atoi(argv[1]), l = std::atoi(argv[2]);
  if (l < 0 || l > N || N == 1) {
    std::fprintf(stderr, "need 0 <= l <= N and N != 1\n");
    return std::nullopt;
  }
  return ModelBlock{N, l, std::atof(argv[3]), std::atof(argv[4]), block_dim(N, l), argc > 5 ? argv[5] : default_extra};
}

}  // namespace u3::bench
