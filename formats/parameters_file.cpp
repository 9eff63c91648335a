#include "formats/parameters_file.hpp"

#include "common/files.hpp"
#include "common/freeform.hpp"

namespace u3 {

Hampar read_parameters(std::istream& in, const std::string& source) {
  Hampar p{};
  FreeFormReader reader(in, source);
  reader.read({{"P11", p[0]}, {"P21", p[1]}, {"P22", p[2]}, {"P23", p[3]}, {"P31", p[4]}, {"P32", p[5]},
               {"P33", p[6]}, {"P41", p[7]}, {"P42", p[8]}, {"P43", p[9]}, {"P44", p[10]}, {"P45", p[11]},
               {"P46", p[12]}, {"P47", p[13]}});
  return p;
}

Hampar read_parameters_file(const std::string& path) {
  InputFile file(path);
  return read_parameters(file.stream(), file.source());
}

}  // namespace u3
