/*
 * Prepares the first block workspace and the block memory for N, then adds and prepares workspaces
 * up to the width at_once allows, and returns that width.
 */
#include "fit/fit_workspace.hpp"

namespace u3 {

int prepare_blocks(FitWorkspace& ws, int threads, int N) {
  ws.blocks[0].prepare(N);
  ws.memory.prepare(N);
  const int width = BlockWorkspace::at_once(threads, N);
  while (static_cast<int>(ws.blocks.size()) < width) ws.blocks.emplace_back(ws.method);
  // Starts at 1 because block 0 was prepared above.
  for (int i = 1; i < width; ++i) ws.blocks[static_cast<std::size_t>(i)].prepare(N);
  return width;
}

}  // namespace u3
