// Feeds the experimental levels reader rdxenru3 (and the selector slctlu3)
// from memory. The first byte chooses the case and the filter (bent, lmax
// 0 … 7, vmax −2 … 13 from its bits), the rest is the file. Either the table
// comes back filtered, sorted and with consistent offsets, or the run stops
// with the parity message, or an input error names the file and a line the
// input has. Warnings are printable lines, at most one of each kind.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/print_level.hpp"
#include "common/run.hpp"
#include "fit/experimental_levels.hpp"
#include "fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool bent = data[0] & 1u;
  const int lmax = (data[0] >> 1) & 7u;
  const int vmax = static_cast<int>((data[0] >> 4) & 15u) - 2;
  const std::string text = u3_fuzz_text(data + 1, size - 1);
  std::istringstream in(text);
  U3FuzzRedirect mute(std::cout);
  // The warnings, each a printable line, at most one of each kind.
  std::ostringstream warnings;
  U3FuzzRedirect capture(std::cerr, warnings.rdbuf());
  const auto check_warnings = [&] {
    std::istringstream lines(warnings.str());
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
      u3_fuzz_check(line.rfind("WARNING: ", 0) == 0, "a warning line without its WARNING");
      u3_fuzz_check_message(line);
    }
    u3_fuzz_check(count <= 3, "more than one warning of a kind");
  };
  const u3::Printout print((data[0] & 0x80u) ? 3 : 0);  // the listings too, now and then
  std::vector<u3::exp_level> table, selected;
  std::vector<int> lxpoin;
  u3::LevelsWarned warned;
  try {
    // N = 5: lmax up to 7 reaches beyond it, so every kind of warning can come.
    u3::rdxenru3(bent, "levels.dat", in, 5, lmax, vmax, table, lxpoin, warned, print);
  } catch (const u3::Stop& stop) {
    check_warnings();
    u3_fuzz_check(!bent, "the parity stop in the bent case");
    u3_fuzz_check(stop.message() == "ERROR READING EXPERIMENTAL ENERGIES", "a stop with another message");
    return 0;
  } catch (const u3::InputError& error) {
    check_warnings();
    u3_fuzz_check_message(error.what(), "file 'levels.dat'", text);
    return 0;
  }
  check_warnings();
  u3_fuzz_check(lxpoin.size() == static_cast<std::size_t>(lmax) + 2, "lxpoin has not lmax + 2 entries");
  u3_fuzz_check(lxpoin[0] == 0, "lxpoin[0] is not 0");
  u3_fuzz_check(static_cast<std::size_t>(lxpoin.back()) == table.size(), "lxpoin[lmax+1] is not the count");
  for (int l = 0; l <= lmax; ++l) {
    u3_fuzz_check(lxpoin[l] <= lxpoin[l + 1], "lxpoin decreases");
    for (int p = lxpoin[l]; p < lxpoin[l + 1]; ++p) {
      const u3::exp_level& e = table[p];
      u3_fuzz_check(e.second_label == l, "a level outside the offsets of its l");
      u3_fuzz_check(e.first_label <= vmax, "a level above vmax kept");
      u3_fuzz_check(bent || e.first_label % 2 == e.second_label % 2, "a parity mismatch kept");
      u3_fuzz_check(std::isfinite(e.energy) && std::isfinite(e.error), "a non-finite energy or error kept");
      u3_fuzz_check(p == lxpoin[l] || table[p - 1].energy <= e.energy, "energies not ascending within l");
    }
    u3::slctlu3(l, table, lxpoin, selected, print);
    u3_fuzz_check(selected.size() == static_cast<std::size_t>(lxpoin[l + 1] - lxpoin[l]),
                  "slctlu3 does not select the levels of l");
  }
  u3::slctlu3(lmax + 1, table, lxpoin, selected, print);
  u3_fuzz_check(selected.empty(), "slctlu3 selects levels above lmax");
  return 0;
}
