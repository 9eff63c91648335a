/*
 * Turns predicted levels into what u3predict writes. levels_listing dispatches to a text, CSV or
 * JSON writer, each of which marks extrapolated levels only when the setup knows what the fit saw.
 * State files are named from the case, block and label; writing them refuses a folder that holds
 * another run's files and builds a new folder hidden beside its target, renaming it into place
 * only when complete. line_list pairs each lower level with every level of the next block,
 * building the raising matrix once per block and raising each lower state once; lines_csv prints
 * the result.
 */
#include "predict/outputs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <span>
#include <random>
#include <regex>
#include <set>

#include "common/files.hpp"
#include "common/fortran_format.hpp"
#include "common/freeform.hpp"
#include "common/json.hpp"
#include "common/output_file.hpp"
#include "common/progress.hpp"
#include "common/run.hpp"
#include "formats/results_file.hpp"
#include "algebra/block.hpp"
#include "linestrength/linestrength.hpp"
#include "linestrength/tpmatrix.hpp"
#include "linestrength/write_state.hpp"

namespace u3 {

namespace {

// The two labels of a level as the case names them.
const char* block_name(bool bent) { return bent ? "K" : "l"; }
// With block_name, gives the column headings and the parts of state file names: bent uses K and v,
// linear l and n.
const char* label_name(bool bent) { return bent ? "v" : "n"; }

// A non-finite value leaves the CSV field empty, so a NaN sigma is an empty field rather than
// text.
void append_csv_real(std::string& line, double x) {
  if (std::isfinite(x)) append_real(line, x);
}

// Four significant digits: 1.23456 prints as "1.235".
std::string four_digits(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", x);
  return text;
}

// What --scale-errors did, for the text's heading.
std::string scaling_note(const PredictionSetup& setup) {
  // chi2_per_dof is NaN by default, printed as "undefined".
  const std::string per_dof = std::isfinite(setup.chi2_per_dof) ? four_digits(setup.chi2_per_dof) : "undefined";
  // covariance_scale is chi2/dof itself, so σ grows by its square root: a scale of 4 prints
  // "sqrt(chi2/dof) = 2".
  if (setup.covariance_scale != 1.0)
    return " sigma scaled by sqrt(chi2/dof) = " + four_digits(std::sqrt(setup.covariance_scale)) +
           ": the fit's covariance times chi2/dof = " + per_dof + ", which exceeds 1\n";
  // Also reached when scaling was asked for but chi2/dof is undefined, since the scale then stays
  // 1.
  return " sigma not scaled: chi2/dof = " + per_dof + " is not above 1\n";
}

std::string text_listing(const PredictionSetup& setup, const std::vector<PredictedLevel>& levels, bool has_sigma) {
  std::string out;
  // Example: bent, N = 10, lmax = 3 gives " BENT CASE, N = 10, K = 0 ... 3, energies from the
  // reference state (cm-1)".
  out += std::string(" ") + (setup.bent ? "BENT" : "LINEAR") + " CASE, N = " + std::to_string(setup.N) + ", " +
         block_name(setup.bent) + " = 0 ... " + std::to_string(setup.lmax) +
         ", energies from the reference state" + (setup.eminl ? " of each block" : "") + " (cm-1)\n";
  // The scaling note is printed only when a sigma column is printed and --scale-errors was given.
  if (has_sigma && setup.scale_asked) out += scaling_note(setup);
  // extrapolated() dereferences highest_fitted, so every call to it is guarded by this flag.
  const bool flagged = setup.highest_fitted.has_value();
  out += format_A(block_name(setup.bent), 6) + format_A(label_name(setup.bent), 6) + format_A("energy", 16);
  if (has_sigma) out += format_A("sigma", 14);
  if (flagged) out += format_A("extrapolated", 14);
  out += '\n';
  std::size_t extrapolated = 0;
  for (const PredictedLevel& e : levels) {
    // Fixed widths 6, 6 and 16 with 4 decimals keep the columns aligned for any label.
    out += format_I(e.l, 6) + format_I(e.label, 6) + format_F(e.energy, 16, 4);
    if (has_sigma) out += format_F(e.sigma, 14, 4);
    if (flagged) {
      const bool beyond = setup.extrapolated(e.l, e.label);
      out += format_A(beyond ? "yes" : "no", 14);
      extrapolated += beyond ? 1 : 0;
    }
    out += '\n';
  }
  // The summary counts only the printed rows, which are already within the cuts.
  if (flagged)
    out += " " + std::to_string(extrapolated) + " of " + std::to_string(levels.size()) +
           " levels extrapolated: in a block without fitted levels, or above its highest fitted " +
           label_name(setup.bent) + "\n";
  return out;
}

std::string csv_listing(const PredictionSetup& setup, const std::vector<PredictedLevel>& levels, bool has_sigma) {
  // The header always names all five columns; a missing value is an empty field, so every row has
  // five fields.
  std::string out = "l,label,energy,sigma,extrapolated\n";
  for (const PredictedLevel& e : levels) {
    out += std::to_string(e.l) + "," + std::to_string(e.label) + ",";
    append_csv_real(out, e.energy);
    out += ',';
    if (has_sigma) append_csv_real(out, e.sigma);
    out += ',';
    // Without a fit the field stays empty rather than 0.
    if (setup.highest_fitted) out += setup.extrapolated(e.l, e.label) ? '1' : '0';
    out += '\n';
  }
  return out;
}

std::string json_listing(const PredictionSetup& setup, const std::vector<PredictedLevel>& levels, bool has_sigma) {
  JsonWriter w;
  w.begin_object();
  w.key("format").value("u3predict-levels").key("version").value(1);
  // The configuration is written on one line (inline layout).
  w.key("configuration").begin_object(JsonLayout::inline_);
  w.key("bent").value(setup.bent).key("N").value(setup.N).key("lmax").value(setup.lmax).key("eminl").value(setup.eminl);
  // Always written, 1 when the covariance was not scaled.
  w.key("covariance_scale").value(setup.covariance_scale);
  w.end_object();
  w.key("levels").begin_array();
  for (const PredictedLevel& e : levels) {
    w.begin_object(JsonLayout::inline_);
    w.key("l").value(e.l).key("label").value(e.label).key("energy").value(e.energy);
    w.key("sigma");
    if (has_sigma) w.value(e.sigma);
    else w.null();
    w.key("extrapolated");
    if (setup.highest_fitted) w.value(setup.extrapolated(e.l, e.label));
    else w.null();
    w.key("derivatives").begin_object(JsonLayout::inline_);
    // Every slot's derivative is written by name, including coefficients that were fixed in the
    // fit.
    for (std::size_t k = 0; k < kHamparSlots; ++k) w.key(kHamparNames[k]).value(e.derivative[k]);
    w.end_object();
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return w.take();
}

}  // namespace

std::string levels_listing(const PredictionSetup& setup, const std::vector<PredictedLevel>& levels, bool has_sigma,
                           LevelFormat format) {
  switch (format) {
    case LevelFormat::text: return text_listing(setup, levels, has_sigma);
    case LevelFormat::csv: return csv_listing(setup, levels, has_sigma);
    case LevelFormat::json: return json_listing(setup, levels, has_sigma);
  }
  // Reached only for a value outside the enum.
  return {};
}

std::string class_listing(LevelClass c, LevelFormat format) {
  const std::string kind(level_class_name(c));
  switch (format) {
    // The text form is just the class name and a line end.
    case LevelFormat::text: return kind + "\n";
    case LevelFormat::csv: return "class\n" + kind + "\n";
    case LevelFormat::json: {
      JsonWriter w;
      w.begin_object(JsonLayout::inline_);
      w.key("format").value("u3predict-class").key("version").value(1).key("class").value(kind);
      w.end_object();
      return w.take();
    }
  }
  return {};
}

std::string state_file_name(bool bent, int l, int label) {
  // Example: bent, l = 2, label = 3 gives "K2_v3.state"; linear gives "l2_n3.state".
  return std::string(block_name(bent)) + std::to_string(l) + "_" + label_name(bent) + std::to_string(label) + ".state";
}

bool is_state_file_name(const std::string& name) {
  // regex_match needs the whole name to match, and the letters must pair as the case pairs them:
  // "K2_n3.state" is not a state file name.
  static const std::regex pattern("(K[0-9]+_v|l[0-9]+_n)[0-9]+\\.state");
  return std::regex_match(name, pattern);
}

namespace {

// How messages call a folder: "folder 'name'".
std::string folder_source(const std::string& dir) {
  // Replaces the leading word "file" of file_source's text, four characters, with "folder".
  return "folder" + file_source(dir).substr(std::string_view("file").size());
}

// The first state file in dir that this run does not write, or "": a set
// of state files is one run's, never a mix of two.
std::string foreign_state_file(const std::string& dir, const PredictionSetup& setup,
                               const std::vector<PredictedLevel>& levels) {
  std::set<std::string> ours;
  // The names this run will write; any other state file name in the folder is foreign.
  for (const PredictedLevel& e : levels) ours.insert(state_file_name(setup.bent, e.l, e.label));
  // state_files_in sorts, so the foreign file named is the first in name order.
  for (const std::string& name : state_files_in(dir))
    if (!ours.count(name)) return name;
  return "";
}

}  // namespace

std::vector<std::string> state_files_in(const std::string& dir) {
  std::error_code ec;
  // A missing path or a non-folder gives no names, so a new folder passes the foreign-file check.
  if (!std::filesystem::is_directory(dir, ec)) return {};
  std::vector<std::string> names;
  // On a read error the iteration stops with ec set, checked after the loop.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    if (is_state_file_name(name)) names.push_back(std::move(name));
  }
  if (ec) throw OutputError(folder_source(dir) + ": cannot be read (" + ec.message() + ")");
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

void write_states_into(const std::string& dir, const PredictionSetup& setup, const std::vector<PredictedLevel>& levels) {
  for (const PredictedLevel& e : levels)
    write_file_whole(dir + "/" + state_file_name(setup.bent, e.l, e.label), state_file_text(setup.N, e.l, e.state));
}

// A new folder appears with the whole set or not at all: the files go into
// a folder of this run's own beside it, renamed into place once complete,
// never over a folder another run made meanwhile.
void write_new_state_folder(const std::string& dir, const PredictionSetup& setup,
                            const std::vector<PredictedLevel>& levels) {
  const std::string folder = folder_source(dir);
  std::filesystem::path target(dir);
  while (target.has_relative_path() && !target.has_filename()) target = target.parent_path();
  // A bare name such as "states" gets its hidden folder in the current directory.
  const std::filesystem::path parent = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  // A random suffix with the process id makes the hidden name unlikely to collide with another
  // run's.
  std::mt19937_64 rng(std::random_device{}());
  std::string part;
  // A name that exists is retried with a new suffix, at most 101 tries in all; any other mkdir
  // error ends at once.
  for (int attempt = 0;; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".part-%d-%016llx", static_cast<int>(getpid()),
                  static_cast<unsigned long long>(rng()));
    // Example: target "states" gives "./.states.part-<pid>-<16 hex digits>", hidden by its leading
    // dot.
    part = (parent / ("." + target.filename().string() + suffix)).string();
    if (mkdir(part.c_str(), 0777) == 0) break;
    if (errno != EEXIST || attempt == 100)
      throw OutputError(folder + ": cannot be made (" + std::strerror(errno) + ")");
  }
  try {
    write_states_into(part, setup, levels);
    // RENAME_NOREPLACE makes the rename fail rather than replace a folder that appeared since the
    // check, so the target is either absent or this run's complete set.
    if (renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
      const int error = errno;
      // Either error means the target exists, which only another process can have made after the
      // check.
      if (error == EEXIST || error == ENOTEMPTY)
        throw OutputError(folder + ": appeared while this run wrote its state files (another run's?); this run's set "
                                   "is not written");
      throw OutputError(folder + ": cannot be made (" + std::strerror(error) + ")");
    }
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(part, ignored);
    throw;
  }
}

}  // namespace

void write_state_files(const std::string& dir, const PredictionSetup& setup, const std::vector<PredictedLevel>& levels) {
  const std::string folder = folder_source(dir);
  struct stat info {};
  // stat follows symbolic links, so a link to a folder is treated as that folder.
  if (stat(dir.c_str(), &info) != 0) {
    const int error = errno;
    // stat found nothing but lstat found the link itself: the link points nowhere.
    if (error == ENOENT && lstat(dir.c_str(), &info) == 0)
      throw OutputError(folder + ": is a symbolic link to nothing");
    if (error != ENOENT) throw OutputError(folder + ": cannot be made (" + std::strerror(error) + ")");
    // The folder does not exist: it is made whole or not at all.
    write_new_state_folder(dir, setup, levels);
    return;
  } else if (!S_ISDIR(info.st_mode)) {
    throw OutputError(folder + ": is not a folder");
  } else if (const std::string other = foreign_state_file(dir, setup, levels); !other.empty()) {
    throw OutputError(folder + ": holds state files this run does not write (" + other +
                      "), of another run; name a new or empty folder");
  }
  // An existing folder holding only names this run writes has those files written over in place.
  write_states_into(dir, setup, levels);
}

std::vector<SpectralLine> line_list(const PredictionSetup& setup, const std::vector<PredictedLevel>& levels,
                                    const ParameterCovariance* cov, double lower_emax, std::ostream& err,
                                    ProgressMode progress_mode) {
  // The components as linestrength will read them from the state files.
  std::vector<ExtendedVector> stored;
  stored.reserve(levels.size());
  // Lines are computed from the components as stored in the state files, not from the raw
  // eigenvectors, so M² matches linestrength's result.
  for (const PredictedLevel& e : levels) stored.push_back(stored_components(e.state));
  std::map<int, std::vector<std::size_t>> by_block;
  // Indices keep the order of levels within each block.
  for (std::size_t i = 0; i < levels.size(); ++i) by_block[levels[i].l].push_back(i);
  auto uppers_of = [&](int l) {
    const auto it = by_block.find(l + 1);
    // Empty for the top block, or for a block whose levels were all cut.
    return it == by_block.end() ? std::span<const std::size_t>() : std::span<const std::size_t>(it->second);
  };

  // The work, in multiplications of a component: a step of the progress is
  // one lower level with all its pairs.
  long steps = 0;
  double work = 0.0;
  for (const PredictedLevel& lower : levels)
    if (lower.energy <= lower_emax && !uppers_of(lower.l).empty()) {
      ++steps;
      work += static_cast<double>(uppers_of(lower.l).size()) * static_cast<double>(block_dim(setup.N, lower.l + 1));
    }
  // Small lists stay quiet whatever the mode, below kLinesWorkShown multiplications.
  Progress progress(err, work >= kLinesWorkShown ? progress_mode : ProgressMode::quiet, "u3predict: lines", steps);

  std::vector<SpectralLine> lines;
  // T⁺ of the blocks of the last lower level: the lower levels go block by
  // block, so each pair of blocks builds it once.
  TplusBand raising;
  // -1 marks that no raising matrix is built yet.
  int raising_l = -1;
  for (std::size_t a = 0; a < levels.size(); ++a) {
    const PredictedLevel& lower = levels[a];
    const std::span<const std::size_t> uppers = uppers_of(lower.l);
    if (lower.energy > lower_emax || uppers.empty()) continue;
    // Levels are grouped by block, so this rebuild happens once per block pair.
    if (raising_l != lower.l) {
      raising = raising_matrix(setup.N, lower.l);
      raising_l = lower.l;
    }
    // The lower state is raised once and the result reused against every upper state.
    const ExtendedVector raised = tplus_times(raising, stored[a]);
    for (const std::size_t b : uppers) {
      const PredictedLevel& upper = levels[b];
      SpectralLine line;
      // The line points into levels, so it stays valid only while that vector lives unchanged.
      line.lower = &lower;
      line.upper = &upper;
      line.wavenumber = upper.energy - lower.energy;
      if (cov) {
        std::array<double, kHamparSlots> J{};
        // The difference of the two gradients, so a reference shared by both levels cancels.
        for (std::size_t k = 0; k < J.size(); ++k) J[k] = upper.derivative[k] - lower.derivative[k];
        line.wavenumber_sigma = propagated_sigma(J, *cov);
      }
      line.m2 = squared_overlap(stored[b], raised);
      lines.push_back(line);
    }
    // One progress step per lower level, matching the count of steps above.
    progress.step();
  }
  return lines;
}

std::string lines_csv(const std::vector<SpectralLine>& lines) {
  std::string out = "l_lower,label_lower,energy_lower,l_upper,label_upper,energy_upper,wavenumber,m2,wavenumber_sigma\n";
  for (const SpectralLine& line : lines) {
    out += std::to_string(line.lower->l) + "," + std::to_string(line.lower->label) + ",";
    append_csv_real(out, line.lower->energy);
    out += "," + std::to_string(line.upper->l) + "," + std::to_string(line.upper->label) + ",";
    append_csv_real(out, line.upper->energy);
    out += ',';
    append_csv_real(out, line.wavenumber);
    out += ',';
    // m2 is always finite here, so it goes through append_real directly and is never an empty
    // field.
    append_real(out, line.m2);
    out += ',';
    // Empty without a covariance, since wavenumber_sigma then stays NaN.
    append_csv_real(out, line.wavenumber_sigma);
    out += '\n';
  }
  return out;
}

}  // namespace u3
