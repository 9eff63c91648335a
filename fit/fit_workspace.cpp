#include "fit/fit_workspace.hpp"

#include <algorithm>

#include <unistd.h>

namespace u3 {

int prepare_blocks(FitWorkspace& ws, int threads, int N) {
  ws.blocks[0].prepare(N);
  const double memory = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGE_SIZE));
  const double each = BlockWorkspace::bytes_needed(N);
  int width = std::max(1, threads);
  if (memory > 0) width = std::min(width, std::max(1, static_cast<int>(0.5 * memory / each)));
  while (static_cast<int>(ws.blocks.size()) < width) ws.blocks.emplace_back(ws.method);
  for (int i = 1; i < width; ++i) ws.blocks[static_cast<std::size_t>(i)].prepare(N);
  return width;
}

}  // namespace u3
