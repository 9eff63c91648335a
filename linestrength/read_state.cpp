#include "linestrength/read_state.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "algebra/block.hpp"
#include "common/freeform.hpp"
#include "common/run.hpp"

namespace u3 {

void check_state_header(const std::string& where, int N, int l, int dim) {
  const std::string header = ": the header (N, l, dim) = (" + std::to_string(N) + ", " + std::to_string(l) + ", " +
                             std::to_string(dim) + ")";
  if (N < 1) throw InputError(where + header + " has N = " + std::to_string(N) + "; a state needs N >= 1");
  if (!block_is_valid(N, l))
    throw InputError(where + header + " has l = " + std::to_string(l) + " outside 0 <= l <= N = " +
                     std::to_string(N));
  if (dim != block_dim(N, l))
    throw InputError(where + header + " has dim = " + std::to_string(dim) + ", but the block (" +
                     std::to_string(N) + ", " + std::to_string(l) + ") has dimension " +
                     std::to_string(block_dim(N, l)));
}

void read_state(std::string_view name, int& N, int& l, int& dim, ExtendedVector& state) {
  ExtendedVector().swap(state);

  std::string path(name);
  path.erase(path.find_last_not_of(' ') + 1);
  const std::string source = "file '" + path + "'";

  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw InputError(source + ": is a directory, not a state file");
  std::ifstream file(path);
  if (!file) throw InputError(source + ": cannot be opened for reading (" + std::strerror(errno) + ")");

  FreeFormReader reader(file, source);
  reader.read({{"N", N}, {"l", l}, {"dim", dim}});
  check_state_header(source + ", line " + std::to_string(reader.line_number()), N, l, dim);

  // Room for dim components, touched only as they are read: a header of a
  // large block in front of a short file fails at the missing line, not by
  // first claiming all the memory the header names.
  state = reserve_extended(dim);
  // One read per component: each starts on a new line and takes the first
  // number there. The item name carries the index for the messages.
  char label[32] = "component ";
  const std::size_t prefix = std::strlen(label);
  for (int i = 1; i <= dim; ++i) {
    char* end = std::to_chars(label + prefix, label + sizeof label, i).ptr;
    long double c = 0.0L;
    reader.read({{std::string_view(label, static_cast<std::size_t>(end - label)), c}});
    state.push_back(c);
  }
}

}  // namespace u3
