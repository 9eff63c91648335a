/*
 * Turns a StartReport into the text, CSV or JSON listing that start_listing dispatches to. Each
 * listing writes the model minima first, then the search minima only when a search result is
 * attached. definition_records builds the fourteen u3fit records and shortens their digits until
 * each fits minuit::kRecordLength; both the text and JSON listings embed those records. per_dof
 * gives NaN when there are no degrees of freedom, and the CSV writer leaves any non-finite value
 * as an empty field.
 */
#include "start/outputs.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "common/freeform.hpp"
#include "common/json.hpp"
#include "minuit/commands/command_reader.hpp"

namespace u3::start {

namespace {

// The value with as many digits as fit, at most those that read back to it.
std::string real_text(double x, int digits) {
  // From 17 digits up the text is left to free_real. Below that, %g gives at most `digits`
  // significant digits: 1234567.0 at 6 digits prints as 1.23457e+06.
  if (digits >= 17) return free_real(x);
  char buffer[40];
  // At most 16 significant digits reach here, so the text with its sign, point and exponent stays
  // well inside the 40 bytes.
  std::snprintf(buffer, sizeof buffer, "%.*g", digits, x);
  return buffer;
}

// Blank-separated fields: number, quoted name, value, step, then lower and upper only for a
// limited definition, as in 1 'P11' 0.5 0.01.
std::string record(int number, const CoefficientDefinition& d, double value, int digits) {
  std::string r = std::to_string(number) + " '" + d.name + "' " + real_text(value, digits) + " " +
                  real_text(d.step, digits);
  if (d.limited) r += " " + real_text(d.lower, digits) + " " + real_text(d.upper, digits);
  return r;
}

}  // namespace

std::string definition_records(const Definitions& definitions, const Hampar& hampar) {
  std::string out;
  for (int k = 0; k < kHamparSlots; ++k) {
    const std::size_t kk = static_cast<std::size_t>(k);
    // u3fit reads 80 columns of a record: fewer digits when the full ones
    // would not fit.
    int digits = 17;
    std::string r = record(k + 1, definitions[kk], hampar[kk], digits);
    while (r.size() > minuit::kRecordLength && digits > 6) r = record(k + 1, definitions[kk], hampar[kk], --digits);
    // Records are joined by line ends, and none follows the last.
    if (k > 0) out += '\n';
    out += r;
  }
  return out;
}

namespace {

void json_parameters(JsonWriter& w, const Hampar& h) {
  // Coefficients are keyed by kHamparNames in slot order, all on one line.
  w.key("parameters").begin_object(JsonLayout::inline_);
  for (int k = 0; k < kHamparSlots; ++k) w.key(kHamparNames[static_cast<std::size_t>(k)]).value(h[static_cast<std::size_t>(k)]);
  w.end_object();
}

// The names of the coefficients on a limit.
std::string limit_names(const std::vector<int>& at_limit, const char* separator) {
  std::string names;
  // The separator goes only before the second and later names, so an empty list gives an empty
  // string.
  for (int k : at_limit) names += (names.empty() ? "" : separator) + std::string(kHamparNames[static_cast<std::size_t>(k)]);
  return names;
}

// With no degrees of freedom left the ratio is NaN, not a division by zero.
double per_dof(double chi2, int dof) { return dof > 0 ? chi2 / dof : std::numeric_limits<double>::quiet_NaN(); }

std::string json_listing(const StartReport& r) {
  JsonWriter w;
  w.begin_object();
  w.key("case").value(r.bent ? "bent" : "linear");
  w.key("N").value(r.N);
  w.key("model_minima").begin_array();
  for (const ModelMinimum& m : r.model) {
    w.begin_object(JsonLayout::inline_);
    w.key("epsilon").value(m.epsilon).key("xi").value(m.xi).key("chi2").value(m.chi2);
    json_parameters(w, m.hampar);
    w.end_object();
  }
  w.end_array();
  // "minima" is always written, and stays an empty array without a search, so readers can rely on
  // the key.
  w.key("minima").begin_array();
  if (r.search)
    for (const SearchMinimum& m : r.search->minima) {
      w.begin_object(JsonLayout::inline_);
      w.key("chi2").value(m.chi2).key("chi2_per_dof").value(per_dof(m.chi2, m.dof));
      w.key("class").value(level_class_name(m.level_class));
      w.key("starts").value(m.starts).key("evaluations_median").value(static_cast<long long>(m.evaluations_median));
      json_parameters(w, m.hampar);
      w.key("at_limit").begin_array(JsonLayout::inline_);
      for (int k : m.at_limit) w.value(kHamparNames[static_cast<std::size_t>(k)]);
      w.end_array();
      // The records are written as one string, with their line ends inside it.
      w.key("definitions").value(definition_records(r.definitions, m.hampar));
      w.end_object();
    }
  w.end_array();
  // These summary keys exist only after a search.
  if (r.search) {
    w.key("free").begin_array(JsonLayout::inline_);
    for (int k : r.search->free) w.value(kHamparNames[static_cast<std::size_t>(k)]);
    w.end_array();
    w.key("starts").value(static_cast<int>(r.search->runs.size()));
    w.key("not_converged").value(r.search->not_converged);
  }
  w.end_object();
  return w.take();
}

// The comma always comes first, so every column keeps its place. A NaN or infinite value leaves an
// empty field.
void csv_real(std::string& line, double x) {
  line += ',';
  if (std::isfinite(x)) line += free_real(x);
}

std::string csv_listing(const StartReport& r) {
  std::string out = "kind,epsilon,xi,chi2,chi2_per_dof,class,starts,evaluations_median";
  for (const char* name : kHamparNames) out += std::string(",") + name;
  out += ",at_limit\n";
  for (const ModelMinimum& m : r.model) {
    std::string line = "model";
    csv_real(line, m.epsilon);
    csv_real(line, m.xi);
    csv_real(line, m.chi2);
    // The model fits two parameters, eps and xi, so its degrees of freedom are the levels less 2:
    // 10 levels give 8.
    csv_real(line, per_dof(m.chi2, r.data - 2));
    // This leaves class, starts and evaluations_median empty for model rows; the trailing comma
    // below leaves at_limit empty.
    line += ",,,";
    for (double p : m.hampar) csv_real(line, p);
    out += line + ",\n";
  }
  if (r.search)
    for (const SearchMinimum& m : r.search->minima) {
      // This leaves epsilon and xi empty, since a search minimum has neither.
      std::string line = "search,,";
      csv_real(line, m.chi2);
      csv_real(line, per_dof(m.chi2, m.dof));
      line += "," + std::string(level_class_name(m.level_class)) + "," + std::to_string(m.starts) + "," +
              std::to_string(m.evaluations_median);
      for (double p : m.hampar) csv_real(line, p);
      // Names are blank-separated so that they stay inside the single at_limit column.
      out += line + "," + limit_names(m.at_limit, " ") + '\n';
    }
  return out;
}

std::string text_listing(const StartReport& r) {
  std::ostringstream out;
  // snprintf cuts any longer line at this buffer's size.
  char line[200];
  out << (r.bent ? "bent" : "linear") << " case, N = " << r.N << ", " << r.data << " fitted levels\n\n";
  out << "model minima (P11 = (1 - xi) eps, P23 = -xi eps / (N - 1)), best first:\n";
  out << "         eps           xi         chi2             P11             P23\n";
  for (const ModelMinimum& m : r.model) {
    std::snprintf(line, sizeof line, "%12.6g %12.8f %12.6g %15.8g %15.8g\n", m.epsilon, m.xi, m.chi2, m.hampar[kP11],
                  m.hampar[kP23]);
    out << line;
  }
  if (r.search) {
    const SearchResult& s = *r.search;
    out << "\nleast-squares search: " << s.runs.size() << " starts over";
    for (int k : s.free) out << ' ' << kHamparNames[static_cast<std::size_t>(k)];
    if (!r.definitions_given) out << " (no command stream: P11 and P23 free, the others 0)";
    out << "; " << s.not_converged << " did not converge\n";
    int rank = 0;
    for (const SearchMinimum& m : s.minima) {
      std::snprintf(line, sizeof line, "\nminimum %d: chi2 = %.10g  chi2/dof = %.6g  %s  reached from %d starts (median %ld evaluations)\n",
                    ++rank, m.chi2, per_dof(m.chi2, m.dof), std::string(level_class_name(m.level_class)).c_str(),
                    m.starts, m.evaluations_median);
      out << line;
      if (!m.at_limit.empty()) out << "on a limit: " << limit_names(m.at_limit, ", ") << '\n';
      out << definition_records(r.definitions, m.hampar) << '\n';
    }
  }
  return out.str();
}

}  // namespace

// The switch has no default. text, and any value outside the enum, falls through to the text
// listing.
std::string start_listing(const StartReport& report, StartFormat format) {
  switch (format) {
    case StartFormat::csv: return csv_listing(report);
    case StartFormat::json: return json_listing(report);
    case StartFormat::text: break;
  }
  return text_listing(report);
}

}  // namespace u3::start
