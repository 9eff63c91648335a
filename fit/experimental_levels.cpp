#include "fit/experimental_levels.hpp"

#include <algorithm>

#include "common/files.hpp"
#include "common/freeform.hpp"
#include "common/run.hpp"

namespace u3 {

namespace {

void write_level(std::ostream& out, const exp_level& level) {
  write_free(out, level.first_label, level.second_label, level.energy, level.error);
}

}  // namespace

void rdxenru3(bool bent, const std::string& dtfl, int lmax, int vmax, std::vector<exp_level>& exp_table,
              std::vector<int>& lxpoin, Printout print) {
  print.trace(3, "SUBROUTINE READENERG");
  InputFile file(dtfl, "the experimental levels file named by dtfl in the fit configuration must exist in the "
                     "working directory");
  rdxenru3(bent, dtfl, file.stream(), lmax, vmax, exp_table, lxpoin, print);
}

void rdxenru3(bool bent, const std::string& dtfl, std::istream& in, int lmax, int vmax,
              std::vector<exp_level>& exp_table, std::vector<int>& lxpoin, Printout print) {
  exp_table.clear();
  lxpoin.assign(static_cast<std::size_t>(std::max(lmax, 0)) + 2, 0);

  const std::string source = file_source(dtfl);
  FreeFormReader reader(in, source);
  int count = 0;
  reader.read({{"the number of levels M", count}});
  if (count < 0)
    throw InputError(source + ", line " + std::to_string(reader.line_number()) + ": the number of levels M: " +
                     std::to_string(count) + " is negative");

  for (int record = 1; record <= count; ++record) {
    exp_level level;
    try {
      reader.read({{"energy", level.energy},
                   {"error", level.error},
                   {"first label", level.first_label},
                   {"second label", level.second_label}});
    } catch (const InputError& e) {
      throw InputError(std::string(e.what()) + " (level record " + std::to_string(record) + " of " +
                       std::to_string(count) + ")");
    }
    const int a = level.first_label, b = level.second_label;
    // A record read whole and refused is named with its last line.
    auto refusal = [&](const std::string& what) {
      return InputError(source + ", line " + std::to_string(reader.line_number()) + ": " + what + " (level record " +
                        std::to_string(record) + " of " + std::to_string(count) + ")");
    };
    if (level.error < 0)
      throw refusal("error: " + free_real(level.error) + " is negative; an uncertainty is 0 or more");
    // −0 is an uncertainty of 0, and is shown as one.
    if (level.error == 0) level.error = 0;
    // The parity test comes before the filter: it holds for every record.
    if (!bent && a % 2 != b % 2) {
      write_free(print.out(), "ERROR: LINEAR CASE WITH n = ", a, " l = ", b);
      stop("ERROR READING EXPERIMENTAL ENERGIES");
    }
    if (b < 0) throw refusal("second label: " + std::to_string(b) + " is negative, so the level belongs to no block");
    if (b <= lmax && a <= vmax) {
      exp_table.push_back(level);
      ++lxpoin[static_cast<std::size_t>(b) + 1];
    }
  }
  for (std::size_t i = 1; i < lxpoin.size(); ++i) lxpoin[i] += lxpoin[i - 1];

  // One stable sort by (second label, energy) orders the table exactly as a
  // stable sort by second label followed by a stable sort by energy within
  // each label; energies are finite, so < is a strict weak order.
  std::stable_sort(exp_table.begin(), exp_table.end(), [](const exp_level& x, const exp_level& y) {
    if (x.second_label != y.second_label) return x.second_label < y.second_label;
    return x.energy < y.energy;
  });

  if (print.shows(3)) {
    std::ostream& out = print.out();
    write_free(out);
    write_free(out, "EXPERIMENTAL ENERGIES");
    write_free(out);
    for (int l = 0; l <= lmax; ++l) {
      write_free(out, "VIBRATIONAL ANGULAR MOMENTUM", l);
      write_free(out, "LXPOIN", lxpoin[l + 1], lxpoin[l]);
      for (int p = lxpoin[l]; p < lxpoin[l + 1]; ++p) write_level(out, exp_table[p]);
    }
    write_free(out);
  }
}

void slctlu3(int l, const std::vector<exp_level>& exp_table, const std::vector<int>& lxpoin,
             std::vector<exp_level>& sel_levels, Printout print) {
  print.trace(3, "SUBROUTINE SELECT VL");
  sel_levels.clear();
  if (l >= 0 && static_cast<std::size_t>(l) + 1 < lxpoin.size())
    for (int p = lxpoin[l]; p < lxpoin[l + 1]; ++p)
      if (exp_table[p].second_label == l) sel_levels.push_back(exp_table[p]);
  if (print.shows(3)) {
    std::ostream& out = print.out();
    write_free(out);
    write_free(out, "EXPERIMENTAL ENERGIES FOR L =", l);
    write_free(out);
    write_free(out, "NDAT", sel_levels.size());
    for (const exp_level& level : sel_levels) write_level(out, level);
    write_free(out);
  }
}

}  // namespace u3
