#include "linestrength/read_state.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>

#include "algebra/block.hpp"
#include "common/files.hpp"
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

std::string state_source(std::string_view name) { return file_source(name.substr(0, name.find_last_not_of(' ') + 1)); }

void read_state(std::string_view name, int& N, int& l, int& dim, ExtendedVector& state) {
  ExtendedVector().swap(state);

  std::string path(name);
  path.erase(path.find_last_not_of(' ') + 1);
  InputFile file(path);
  read_state(file.stream(), file.source(), N, l, dim, state);
}

void read_state(std::istream& in, const std::string& source, int& N, int& l, int& dim, ExtendedVector& state) {
  ExtendedVector().swap(state);
  FreeFormReader reader(in, source);
  reader.read({{"N", N}, {"l", l}, {"dim", dim}});
  check_state_header(source + ", line " + std::to_string(reader.line_number()), N, l, dim);

  // Room for dim components, touched only as they are read, up to 2^20 of
  // them (16 MB); a larger block grows as its lines arrive. So a header of a
  // large block in front of a short file fails at the missing line, not by
  // first claiming all the memory the header names (16 GB for N = 2^31 − 1,
  // which a sanitized build or a small machine cannot even reserve).
  constexpr int kReservedComponents = 1 << 20;
  state = reserve_extended(std::min(dim, kReservedComponents));
  // One read per component: each starts on a new line and takes the first
  // number there. The item name carries the index for the messages.
  char label[32] = "component ";
  const std::size_t prefix = std::strlen(label);
  for (int i = 1; i <= dim; ++i) {
    char* end = std::to_chars(label + prefix, label + sizeof label, i).ptr;
    long double c = 0.0L;
    reader.read({{std::string_view(label, static_cast<std::size_t>(end - label)), c}});
    try {
      state.push_back(c);
    } catch (const std::bad_alloc&) {
      throw FatalError("Out of memory");
    }
  }
}

}  // namespace u3
