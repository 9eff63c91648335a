#include "formats/parameters_file.hpp"

#include <utility>

#include "common/files.hpp"
#include "common/freeform.hpp"

namespace u3 {

namespace {

// The fourteen as one read, each under its name.
template <std::size_t... k>
void read_slots(FreeFormReader& reader, Hampar& p, std::index_sequence<k...>) {
  reader.read({FreeFormReader::Item(kHamparNames[k], p[k])...});
}

}  // namespace

Hampar read_parameters(std::istream& in, const std::string& source) {
  Hampar p{};
  FreeFormReader reader(in, source);
  read_slots(reader, p, std::make_index_sequence<kHamparSlots>());
  // A fifteenth value means the file is not the fourteen in order: one
  // extra in front would shift every coefficient.
  reader.expect_end(kHamparNames.back());
  return p;
}

Hampar read_parameters_file(const std::string& path) {
  InputFile file(path);
  return read_parameters(file.stream(), file.source());
}

}  // namespace u3
