#include "predict/outputs.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>

#include "common/files.hpp"
#include "common/fortran_format.hpp"
#include "common/freeform.hpp"
#include "common/json.hpp"
#include "common/output_file.hpp"
#include "common/run.hpp"
#include "formats/results_file.hpp"
#include "linestrength/linestrength.hpp"
#include "linestrength/write_state.hpp"

namespace u3 {

namespace {

// The two labels of a level as the case names them.
const char* block_name(bool bent) { return bent ? "K" : "l"; }
const char* label_name(bool bent) { return bent ? "v" : "n"; }

void append_csv_real(std::string& line, double x) {
  if (std::isfinite(x)) append_real(line, x);
}

std::string four_digits(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", x);
  return text;
}

// What --scale-errors did, for the text's heading.
std::string scaling_note(const PredictionSetup& setup) {
  const std::string per_dof = std::isfinite(setup.chi2_per_dof) ? four_digits(setup.chi2_per_dof) : "undefined";
  if (setup.covariance_scale != 1.0)
    return " sigma scaled by sqrt(chi2/dof) = " + four_digits(std::sqrt(setup.covariance_scale)) +
           ": the fit's covariance times chi2/dof = " + per_dof + ", which exceeds 1\n";
  return " sigma not scaled: chi2/dof = " + per_dof + " is not above 1\n";
}

std::string text_listing(const PredictionSetup& setup, const std::vector<PredictedLevel>& levels, bool has_sigma) {
  std::string out;
  out += std::string(" ") + (setup.bent ? "BENT" : "LINEAR") + " CASE, N = " + std::to_string(setup.N) + ", " +
         block_name(setup.bent) + " = 0 ... " + std::to_string(setup.lmax) +
         ", energies from the reference state" + (setup.eminl ? " of each block" : "") + " (cm-1)\n";
  if (has_sigma && setup.scale_asked) out += scaling_note(setup);
  const bool flagged = setup.highest_fitted.has_value();
  out += format_A(block_name(setup.bent), 6) + format_A(label_name(setup.bent), 6) + format_A("energy", 16);
  if (has_sigma) out += format_A("sigma", 14);
  if (flagged) out += format_A("extrapolated", 14);
  out += '\n';
  std::size_t extrapolated = 0;
  for (const PredictedLevel& e : levels) {
    out += format_I(e.l, 6) + format_I(e.label, 6) + format_F(e.energy, 16, 4);
    if (has_sigma) out += format_F(e.sigma, 14, 4);
    if (flagged) {
      const bool beyond = setup.extrapolated(e.l, e.label);
      out += format_A(beyond ? "yes" : "no", 14);
      extrapolated += beyond ? 1 : 0;
    }
    out += '\n';
  }
  if (flagged)
    out += " " + std::to_string(extrapolated) + " of " + std::to_string(levels.size()) +
           " levels extrapolated: in a block without fitted levels, or above its highest fitted " +
           label_name(setup.bent) + "\n";
  return out;
}

std::string csv_listing(const PredictionSetup& setup, const std::vector<PredictedLevel>& levels, bool has_sigma) {
  std::string out = "l,label,energy,sigma,extrapolated\n";
  for (const PredictedLevel& e : levels) {
    out += std::to_string(e.l) + "," + std::to_string(e.label) + ",";
    append_csv_real(out, e.energy);
    out += ',';
    if (has_sigma) append_csv_real(out, e.sigma);
    out += ',';
    if (setup.highest_fitted) out += setup.extrapolated(e.l, e.label) ? '1' : '0';
    out += '\n';
  }
  return out;
}

std::string json_listing(const PredictionSetup& setup, const std::vector<PredictedLevel>& levels, bool has_sigma) {
  JsonWriter w;
  w.begin_object();
  w.key("format").value("u3predict-levels").key("version").value(1);
  w.key("configuration").begin_object(JsonLayout::inline_);
  w.key("bent").value(setup.bent).key("N").value(setup.N).key("lmax").value(setup.lmax).key("eminl").value(setup.eminl);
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
  return {};
}

std::string class_listing(LevelClass c, LevelFormat format) {
  const std::string kind(level_class_name(c));
  switch (format) {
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
  return std::string(block_name(bent)) + std::to_string(l) + "_" + label_name(bent) + std::to_string(label) + ".state";
}

bool is_state_file_name(const std::string& name) {
  static const std::regex pattern("(K[0-9]+_v|l[0-9]+_n)[0-9]+\\.state");
  return std::regex_match(name, pattern);
}

namespace {

// How messages call a folder: "folder 'name'".
std::string folder_source(const std::string& dir) {
  return "folder" + file_source(dir).substr(std::string_view("file").size());
}

// The first state file in dir that this run does not write, or "": a set
// of state files is one run's, never a mix of two.
std::string foreign_state_file(const std::string& dir, const PredictionSetup& setup,
                               const std::vector<PredictedLevel>& levels) {
  std::set<std::string> ours;
  for (const PredictedLevel& e : levels) ours.insert(state_file_name(setup.bent, e.l, e.label));
  for (const std::string& name : state_files_in(dir))
    if (!ours.count(name)) return name;
  return "";
}

}  // namespace

std::vector<std::string> state_files_in(const std::string& dir) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return {};
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    if (is_state_file_name(name)) names.push_back(std::move(name));
  }
  if (ec) throw OutputError(folder_source(dir) + ": cannot be read (" + ec.message() + ")");
  std::sort(names.begin(), names.end());
  return names;
}

void write_state_files(const std::string& dir, const PredictionSetup& setup, const std::vector<PredictedLevel>& levels) {
  const std::string folder = folder_source(dir);
  struct stat info {};
  if (stat(dir.c_str(), &info) != 0) {
    const int error = errno;
    if (error == ENOENT && lstat(dir.c_str(), &info) == 0)
      throw OutputError(folder + ": is a symbolic link to nothing");
    if (error != ENOENT || mkdir(dir.c_str(), 0777) != 0)
      throw OutputError(folder + ": cannot be made (" + std::strerror(errno) + ")");
  } else if (!S_ISDIR(info.st_mode)) {
    throw OutputError(folder + ": is not a folder");
  } else if (const std::string other = foreign_state_file(dir, setup, levels); !other.empty()) {
    throw OutputError(folder + ": holds state files this run does not write (" + other +
                      "), of another run; name a new or empty folder");
  }
  for (const PredictedLevel& e : levels)
    write_file_whole(dir + "/" + state_file_name(setup.bent, e.l, e.label), state_file_text(setup.N, e.l, e.state));
}

std::vector<SpectralLine> line_list(const PredictionSetup& setup, const std::vector<PredictedLevel>& levels,
                                    const ParameterCovariance* cov, double lower_emax) {
  // The components as linestrength will read them from the state files.
  std::vector<ExtendedVector> stored;
  stored.reserve(levels.size());
  for (const PredictedLevel& e : levels) stored.push_back(stored_components(e.state));

  std::vector<SpectralLine> lines;
  for (std::size_t a = 0; a < levels.size(); ++a) {
    const PredictedLevel& lower = levels[a];
    if (lower.energy > lower_emax) continue;
    for (std::size_t b = 0; b < levels.size(); ++b) {
      const PredictedLevel& upper = levels[b];
      if (upper.l != lower.l + 1) continue;
      SpectralLine line;
      line.lower = &lower;
      line.upper = &upper;
      line.wavenumber = upper.energy - lower.energy;
      if (cov) {
        std::array<double, kHamparSlots> J{};
        for (std::size_t k = 0; k < J.size(); ++k) J[k] = upper.derivative[k] - lower.derivative[k];
        line.wavenumber_sigma = propagated_sigma(J, *cov);
      }
      line.m2 = squared_transition_element(setup.N, lower.l, stored[b], stored[a]);
      lines.push_back(line);
    }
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
    append_real(out, line.m2);
    out += ',';
    append_csv_real(out, line.wavenumber_sigma);
    out += '\n';
  }
  return out;
}

}  // namespace u3
