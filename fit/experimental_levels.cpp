#include "fit/experimental_levels.hpp"

#include <algorithm>
#include <iostream>
#include <utility>

#include "algebra/block.hpp"
#include "common/files.hpp"
#include "common/freeform.hpp"
#include "common/run.hpp"

namespace u3 {

namespace {

void write_level(std::ostream& out, const exp_level& level) {
  write_free(out, level.first_label, level.second_label, level.energy, level.error);
}

// Whether a state of the block (N, b) carries the first label a: in the
// linear case n = a must lie in b … n_max (a and b have one parity, so it
// is the label of basis state (a − b)/2 counted from n = b), in the bent
// case v = a in 0 … dim − 1. A block with b > N has no state.
bool label_carried(bool bent, int N, int a, int b) {
  if (!block_is_valid(N, b)) return false;
  const int dim = block_dim(N, b);
  if (bent) return a >= 0 && a < dim;
  return a >= b && (a - b) / 2 < dim;
}

// Where a level was read, for the warnings.
struct RecordPlace {
  int record = 0;
  int line = 0;
  int first_label = 0;
  int second_label = 0;
};

// The kept level that comes first in the file and repeats the labels of an
// earlier kept level, and that earlier level; found is false when no labels
// repeat.
struct Repeat {
  bool found = false;
  RecordPlace later, earlier;
};

Repeat first_repeat(std::vector<RecordPlace> kept) {
  std::stable_sort(kept.begin(), kept.end(), [](const RecordPlace& x, const RecordPlace& y) {
    if (x.second_label != y.second_label) return x.second_label < y.second_label;
    return x.first_label < y.first_label;
  });
  Repeat repeat;
  // Within a run of equal labels the first two are the earliest pair.
  for (std::size_t i = 1; i < kept.size(); ++i) {
    const RecordPlace &x = kept[i - 1], &y = kept[i];
    if (x.first_label != y.first_label || x.second_label != y.second_label) continue;
    if (!repeat.found || y.record < repeat.later.record) repeat = {true, y, x};
    while (i + 1 < kept.size() && kept[i + 1].first_label == y.first_label &&
           kept[i + 1].second_label == y.second_label)
      ++i;
  }
  return repeat;
}

// The level records that follow the M of the count, up to the bound: each
// read as a level record, until one does not read as one.
int count_following_records(FreeFormReader& reader) {
  exp_level level;
  int count = 0;
  try {
    for (; count < kCountedExtraRecords; ++count)
      reader.read({{"energy", level.energy},
                   {"error", level.error},
                   {"first label", level.first_label},
                   {"second label", level.second_label}});
  } catch (const InputError&) {
    // Text, a record cut short or the end of the file: what follows the
    // levels is not read for anything but this count.
  }
  return count;
}

// One warning line on the error stream, after what the evaluation printed.
void warn(Printout print, const std::string& text) {
  print.out().flush();
  std::cerr << ("WARNING: " + text + "\n");
}

// What the reading of the records found besides the levels: the places of
// the kept ones (gathered only while the repeated labels are still to be
// warned of) and the first kept one that no state carries.
struct RecordsRead {
  std::vector<RecordPlace> kept;
  bool unreachable = false;
  RecordPlace first_unreachable;
};

// The M level records: each checked, and kept in exp_table (counted in
// lxpoin[b + 1]) when its block and label are within lmax and vmax.
RecordsRead read_level_records(FreeFormReader& reader, const std::string& source, bool bent, int N, int lmax,
                               int vmax, int count, const LevelsWarned& warned, std::vector<exp_level>& exp_table,
                               std::vector<int>& lxpoin, Printout print) {
  RecordsRead found;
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
      const RecordPlace place{record, reader.line_number(), a, b};
      if (!warned.unreachable_labels && !found.unreachable && !label_carried(bent, N, a, b)) {
        found.unreachable = true;
        found.first_unreachable = place;
      }
      if (!warned.duplicate_labels) found.kept.push_back(place);
    }
  }
  return found;
}

// The warnings of the file, each once per run: a level no state carries,
// two levels with the same labels, records beyond the count.
void warn_about_records(FreeFormReader& reader, const std::string& source, bool bent, int N, int count,
                        RecordsRead found, LevelsWarned& warned, Printout print) {
  // A record's warning opens with where it stands and closes with its labels.
  auto record_at = [&](const RecordPlace& p) {
    return source + ", LINE " + std::to_string(p.line) + ", LEVEL RECORD " + std::to_string(p.record) + " OF " +
           std::to_string(count) + ": ";
  };
  auto labels = [&](const RecordPlace& p) {
    return (bent ? "v = " : "n = ") + std::to_string(p.first_label) + (bent ? " K = " : " l = ") +
           std::to_string(p.second_label);
  };
  if (found.unreachable) {
    const RecordPlace& p = found.first_unreachable;
    warn(print, record_at(p) + "NO STATE OF THE BLOCK N = " + std::to_string(N) + " L = " +
                    std::to_string(p.second_label) + " CARRIES THE LABELS " + labels(p) + "; THE LEVEL STAYS UNPAIRED");
    warned.unreachable_labels = true;
  }
  if (!warned.duplicate_labels) {
    if (const Repeat repeat = first_repeat(std::move(found.kept)); repeat.found) {
      warn(print, record_at(repeat.later) + "THE LABELS " + labels(repeat.later) + " ARE ALSO THOSE OF LEVEL RECORD " +
                      std::to_string(repeat.earlier.record) + "; BOTH LEVELS ARE PAIRED WITH ONE STATE");
      warned.duplicate_labels = true;
    }
  }
  if (!warned.extra_records) {
    if (const int following = count_following_records(reader); following > 0) {
      const std::string m = std::to_string(count);
      warn(print, source + " HOLDS LEVEL RECORDS BEYOND ITS COUNT M = " + m + " (" + std::to_string(following) +
                      (following == kCountedExtraRecords ? " OR MORE" : " MORE") + "); ONLY THE FIRST " + m +
                      " ARE READ");
      warned.extra_records = true;
    }
  }
}

// The listing of the table at print level 3.
void list_levels(const std::vector<exp_level>& exp_table, const std::vector<int>& lxpoin, int lmax, Printout print) {
  if (!print.shows(3)) return;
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

}  // namespace

void rdxenru3(bool bent, const std::string& dtfl, int N, int lmax, int vmax, std::vector<exp_level>& exp_table,
              std::vector<int>& lxpoin, LevelsWarned& warned, Printout print) {
  print.trace(3, "SUBROUTINE READENERG");
  InputFile file(dtfl, "the experimental levels file named by dtfl in the fit configuration must exist in the "
                     "working directory");
  rdxenru3(bent, dtfl, file.stream(), N, lmax, vmax, exp_table, lxpoin, warned, print);
}

void rdxenru3(bool bent, const std::string& dtfl, std::istream& in, int N, int lmax, int vmax,
              std::vector<exp_level>& exp_table, std::vector<int>& lxpoin, LevelsWarned& warned, Printout print) {
  exp_table.clear();
  lxpoin.assign(static_cast<std::size_t>(std::max(lmax, 0)) + 2, 0);

  const std::string source = file_source(dtfl);
  FreeFormReader reader(in, source);
  int count = 0;
  reader.read({{"the number of levels M", count}});
  if (count < 0)
    throw InputError(source + ", line " + std::to_string(reader.line_number()) + ": the number of levels M: " +
                     std::to_string(count) + " is negative");

  RecordsRead found = read_level_records(reader, source, bent, N, lmax, vmax, count, warned, exp_table, lxpoin, print);
  warn_about_records(reader, source, bent, N, count, std::move(found), warned, print);
  for (std::size_t i = 1; i < lxpoin.size(); ++i) lxpoin[i] += lxpoin[i - 1];

  // One stable sort by (second label, energy) orders the table exactly as a
  // stable sort by second label followed by a stable sort by energy within
  // each label; energies are finite, so < is a strict weak order.
  std::stable_sort(exp_table.begin(), exp_table.end(), [](const exp_level& x, const exp_level& y) {
    if (x.second_label != y.second_label) return x.second_label < y.second_label;
    return x.energy < y.energy;
  });
  list_levels(exp_table, lxpoin, lmax, print);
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
