/*
 * Writes a fit's results as one JSON object, and reads such an object back into FitResults,
 * checking each member on the way in. results_json emits the members in a fixed order through
 * JsonWriter. parse_results walks the parsed tree with ResultsReader, whose helpers find a member,
 * check its type and throw InputError naming the source, the line and the dotted path.
 * read_results loads a file under a size cap and hands its text to parse_results. Reals read as
 * JSON null come back as NaN.
 */
#include "fit/results_file.hpp"

#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>

#include "common/files.hpp"
#include "common/json.hpp"
#include "common/run.hpp"

namespace u3 {

// The names in slot order; parse_results requires entry k of "parameters" to carry exactly name k.
const std::array<const char*, kResultsParameters> kParameterNames = {
    "P11", "P21", "P22", "P23", "P31", "P32", "P33", "P41", "P42", "P43", "P44", "P45", "P46", "P47"};

// Copies each parameter's value in slot order, so p[0] is P11 and p[13] is P47.
std::array<double, kResultsParameters> FitResults::values() const {
  std::array<double, kResultsParameters> p{};
  for (int k = 0; k < kResultsParameters; ++k) p[static_cast<std::size_t>(k)] = parameters[static_cast<std::size_t>(k)].value;
  return p;
}

// ---------------------------------------------------------------------------
// Writing

std::string results_json(const FitResults& r) {
  JsonWriter w;
  w.begin_object();
  // The reader checks "format" before anything else and refuses any version other than
  // kResultsVersion.
  w.key("format").value(kResultsFormat);
  w.key("version").value(kResultsVersion);

  w.key("configuration").begin_object(JsonLayout::inline_);
  w.key("bent").value(r.bent).key("N").value(r.N).key("lmax").value(r.lmax).key("vmax").value(r.vmax);
  w.key("eminl").value(r.eminl).key("levels_file").value(r.levels_file);
  w.end_object();

  w.key("parameters").begin_array();
  for (const ResultsParameter& p : r.parameters) {
    w.begin_object(JsonLayout::inline_);
    w.key("name").value(p.name).key("value").value(p.value).key("free").value(p.free);
    w.key("error").value(p.error).key("minos_lower").value(p.minos_lower).key("minos_upper").value(p.minos_upper);
    w.key("limits");
    // A parameter without limits is written as null; the reader accepts only null or an array of
    // exactly two numbers.
    if (p.limits) {
      w.begin_array(JsonLayout::inline_).value((*p.limits)[0]).value((*p.limits)[1]).end_array();
    } else {
      w.null();
    }
    w.end_object();
  }
  w.end_array();

  w.key("covariance");
  // With no covariance the member is still written, as null, because the reader requires it to be
  // present.
  if (r.covariance) {
    const ResultsCovariance& c = *r.covariance;
    w.begin_object();
    w.key("names").begin_array(JsonLayout::inline_);
    for (const std::string& name : c.names) w.value(name);
    w.end_array();
    w.key("matrix").begin_array();
    // Written row by row as c(i, j); the reader expects exactly one row of n entries for each of
    // the n names.
    for (int i = 0; i < c.size(); ++i) {
      w.begin_array(JsonLayout::inline_);
      for (int j = 0; j < c.size(); ++j) w.value(c(i, j));
      w.end_array();
    }
    w.end_array();
    w.key("status").value(c.status).key("edm").value(c.edm).key("errdef").value(c.errdef);
    w.end_object();
  } else {
    w.null();
  }

  w.key("chi2").value(r.chi2).key("n_data").value(r.n_data).key("n_free").value(r.n_free).key("dof").value(r.dof);
  w.key("chi2_per_dof").value(r.chi2_per_dof).key("sdev").value(r.sdev);
  w.key("minimizer_status").value(r.minimizer_status);
  // The reader takes "calls" only when present and converts it through as_integer, which limits it
  // to 32 bits.
  w.key("calls").value(static_cast<long long>(r.calls));

  w.key("levels").begin_array();
  for (const ResultsLevel& e : r.levels) {
    w.begin_object(JsonLayout::inline_);
    w.key("l").value(e.l).key("label").value(e.label).key("energy_exp").value(e.energy_exp).key("sigma").value(e.sigma);
    w.key("energy_calc").value(e.energy_calc).key("residual").value(e.residual);
    w.end_object();
  }
  w.end_array();

  w.key("calculated").begin_array();
  for (const CalculatedLevel& e : r.calculated) {
    w.begin_object(JsonLayout::inline_);
    w.key("l").value(e.l).key("label").value(e.label).key("energy").value(e.energy);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return w.take();
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// Stands for a real written as null.
constexpr double kUndefinedReal = std::numeric_limits<double>::quiet_NaN();

// Reads members of the file's objects, each named by its path from the top
// ("covariance.matrix[2]") in the messages.
class ResultsReader {
 public:
  explicit ResultsReader(const std::string& source) : source_(source) {}

  [[noreturn]] void fail(const JsonValue& v, const std::string& path, const std::string& what) const {
    throw InputError(source_ + ", line " + std::to_string(v.line) + ": " + path + ": " + what);
  }

  const JsonValue& member(const JsonValue& object, const std::string& path, std::string_view name) const {
    const JsonValue* v = object.find(name);
    // A missing member has no value of its own, so it is reported at the line of the object that
    // should hold it.
    if (!v) fail(object, path.empty() ? std::string(name) : path + "." + std::string(name), "missing");
    return *v;
  }

  void expect(const JsonValue& v, const std::string& path, JsonValue::Type type) const {
    if (v.type != type) fail(v, path, "is " + json_type_name(v.type) + ", not " + json_type_name(type));
  }

  const JsonValue& get(const JsonValue& object, const std::string& path, std::string_view name,
                       JsonValue::Type type) const {
    // Presence first, then type, so a missing member and a wrongly typed one give different
    // messages.
    const JsonValue& v = member(object, path, name);
    expect(v, join(path, name), type);
    return v;
  }

  static std::string join(const std::string& path, std::string_view name) {
    return path.empty() ? std::string(name) : path + "." + std::string(name);
  }
  static std::string index(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

  bool boolean(const JsonValue& object, const std::string& path, std::string_view name) const {
    return get(object, path, name, JsonValue::Type::boolean).boolean;
  }
  std::string text(const JsonValue& object, const std::string& path, std::string_view name) const {
    return get(object, path, name, JsonValue::Type::string).text;
  }
  int integer(const JsonValue& object, const std::string& path, std::string_view name) const {
    const JsonValue& v = get(object, path, name, JsonValue::Type::number);
    return as_integer(v, join(path, name));
  }
  int as_integer(const JsonValue& v, const std::string& path) const {
    expect(v, path, JsonValue::Type::number);
    // Both v.integral and the magnitude bound must hold; 2147483648 and −2147483648 both fail the
    // bound, since it is checked on fabs.
    if (!v.integral || std::fabs(v.number) > 2147483647.0)
      fail(v, path, "is not an integer of 32 bits");
    return static_cast<int>(v.number);
  }
  // A real, or null for one not defined (NaN).
  double real_or_null(const JsonValue& object, const std::string& path, std::string_view name) const {
    const JsonValue& v = member(object, path, name);
    return as_real_or_null(v, join(path, name));
  }
  double as_real_or_null(const JsonValue& v, const std::string& path) const {
    // Null is tested before the type check, so null is accepted wherever a real is read this way
    // and becomes NaN.
    if (v.type == JsonValue::Type::null) return kUndefinedReal;
    expect(v, path, JsonValue::Type::number);
    return v.number;
  }

 private:
  // A reference to the caller's string: the reader must not outlive the source passed to it.
  const std::string& source_;
};

}  // namespace

FitResults parse_results(std::string_view text, const std::string& source) {
  const JsonValue top = parse_json(text, source);
  const ResultsReader r(source);
  if (top.type != JsonValue::Type::object)
    throw InputError(source + ": is not a results file of u3fit (it holds " + json_type_name(top.type) +
                     ", not an object)");
  // Looked up with find rather than member, so that a JSON file without this member is called "not
  // a results file" instead of reporting a missing member.
  const JsonValue* format = top.find("format");
  if (!format || format->type != JsonValue::Type::string || format->text != kResultsFormat)
    throw InputError(source + ": is not a results file of u3fit (its member \"format\" is not \"" +
                     std::string(kResultsFormat) + "\")");
  const int version = r.integer(top, "", "version");
  if (version != kResultsVersion)
    r.fail(r.member(top, "", "version"), "version",
           "is " + std::to_string(version) + "; this program reads version " + std::to_string(kResultsVersion));

  FitResults out;
  const JsonValue& config = r.get(top, "", "configuration", JsonValue::Type::object);
  out.bent = r.boolean(config, "configuration", "bent");
  out.N = r.integer(config, "configuration", "N");
  out.lmax = r.integer(config, "configuration", "lmax");
  out.vmax = r.integer(config, "configuration", "vmax");
  out.eminl = r.boolean(config, "configuration", "eminl");
  out.levels_file = r.text(config, "configuration", "levels_file");
  // Only N and lmax get range checks here: N ≥ 1 and 0 ≤ lmax ≤ N.
  if (out.N < 1) r.fail(r.member(config, "", "N"), "configuration.N", "is " + std::to_string(out.N) + "; N >= 1 is needed");
  if (out.lmax < 0 || out.lmax > out.N)
    r.fail(r.member(config, "", "lmax"), "configuration.lmax",
           "is " + std::to_string(out.lmax) + ", outside 0 to N = " + std::to_string(out.N));

  const JsonValue& params = r.get(top, "", "parameters", JsonValue::Type::array);
  // The count is checked before the loop, so every index k below is within items.
  if (params.items.size() != kResultsParameters)
    r.fail(params, "parameters", "holds " + std::to_string(params.items.size()) + " entries, not 14 (P11 to P47)");
  std::vector<std::string> free_names;
  for (std::size_t k = 0; k < kResultsParameters; ++k) {
    const JsonValue& p = params.items[k];
    const std::string path = ResultsReader::index("parameters", k);
    r.expect(p, path, JsonValue::Type::object);
    ResultsParameter& q = out.parameters[k];
    q.name = r.text(p, path, "name");
    // The name that was read is cut to 20 characters in the message.
    if (q.name != kParameterNames[k])
      r.fail(r.member(p, path, "name"), path + ".name",
             "is \"" + q.name.substr(0, 20) + "\"; entry " + std::to_string(k) + " must be " + kParameterNames[k]);
    const JsonValue& value = r.get(p, path, "value", JsonValue::Type::number);
    q.value = value.number;
    q.free = r.boolean(p, path, "free");
    q.error = r.real_or_null(p, path, "error");
    q.minos_lower = r.real_or_null(p, path, "minos_lower");
    q.minos_upper = r.real_or_null(p, path, "minos_upper");
    const JsonValue& limits = r.member(p, path, "limits");
    if (limits.type != JsonValue::Type::null) {
      r.expect(limits, path + ".limits", JsonValue::Type::array);
      if (limits.items.size() != 2) r.fail(limits, path + ".limits", "needs two numbers, lower and upper, or null");
      // The optional is engaged before the two numbers are checked; on failure InputError leaves
      // the function and out is discarded.
      q.limits = std::array<double, 2>{};
      for (std::size_t i = 0; i < 2; ++i) {
        r.expect(limits.items[i], ResultsReader::index(path + ".limits", i), JsonValue::Type::number);
        (*q.limits)[i] = limits.items[i].number;
      }
    }
    // Free parameters are collected in slot order for the covariance check below.
    if (q.free) free_names.push_back(q.name);
  }

  // The member must exist; null means no covariance and leaves out.covariance empty.
  const JsonValue& cov = r.member(top, "", "covariance");
  if (cov.type != JsonValue::Type::null) {
    r.expect(cov, "covariance", JsonValue::Type::object);
    ResultsCovariance c;
    const JsonValue& names = r.get(cov, "covariance", "names", JsonValue::Type::array);
    for (std::size_t i = 0; i < names.items.size(); ++i) {
      r.expect(names.items[i], ResultsReader::index("covariance.names", i), JsonValue::Type::string);
      c.names.push_back(names.items[i].text);
    }
    // The names must equal the free parameters exactly and in order: with P11 and P23 free, only
    // ["P11", "P23"] passes, and with none free only an empty array passes.
    if (c.names != free_names) {
      std::string list;
      for (const std::string& n : free_names) list += (list.empty() ? "" : ", ") + n;
      r.fail(names, "covariance.names", "must name the free parameters in order (" + (list.empty() ? "none" : list) + ")");
    }
    const JsonValue& matrix = r.get(cov, "covariance", "matrix", JsonValue::Type::array);
    const std::size_t n = c.names.size();
    if (matrix.items.size() != n)
      r.fail(matrix, "covariance.matrix",
             std::to_string(matrix.items.size()) + " rows for " + std::to_string(n) + " names");
    // Stored row-major as n × n entries; a null entry becomes NaN.
    c.matrix.reserve(n * n);
    for (std::size_t i = 0; i < n; ++i) {
      const JsonValue& row = matrix.items[i];
      const std::string path = ResultsReader::index("covariance.matrix", i);
      r.expect(row, path, JsonValue::Type::array);
      if (row.items.size() != n)
        r.fail(row, path, std::to_string(row.items.size()) + " columns for " + std::to_string(n) + " names");
      for (std::size_t j = 0; j < n; ++j) c.matrix.push_back(r.as_real_or_null(row.items[j], ResultsReader::index(path, j)));
    }
    c.status = r.text(cov, "covariance", "status");
    // Any status string other than these four is refused.
    if (c.status != "accurate" && c.status != "approximate" && c.status != "forced positive-definite" && c.status != "none")
      r.fail(r.member(cov, "", "status"), "covariance.status",
             "must be \"accurate\", \"approximate\", \"forced positive-definite\" or \"none\"");
    c.edm = r.real_or_null(cov, "covariance", "edm");
    // errdef and calls are optional; when absent they keep the defaults of their structs.
    if (cov.find("errdef")) c.errdef = r.real_or_null(cov, "covariance", "errdef");
    out.covariance = std::move(c);
  }

  out.chi2 = r.real_or_null(top, "", "chi2");
  out.n_data = r.integer(top, "", "n_data");
  out.n_free = r.integer(top, "", "n_free");
  out.dof = r.integer(top, "", "dof");
  out.chi2_per_dof = r.real_or_null(top, "", "chi2_per_dof");
  out.sdev = r.real_or_null(top, "", "sdev");
  out.minimizer_status = r.text(top, "", "minimizer_status");
  if (top.find("calls")) out.calls = r.integer(top, "", "calls");

  const JsonValue& levels = r.get(top, "", "levels", JsonValue::Type::array);
  // Either array may be empty; each entry must be an object with every member present.
  for (std::size_t i = 0; i < levels.items.size(); ++i) {
    const std::string path = ResultsReader::index("levels", i);
    const JsonValue& e = levels.items[i];
    r.expect(e, path, JsonValue::Type::object);
    ResultsLevel level;
    level.l = r.integer(e, path, "l");
    level.label = r.integer(e, path, "label");
    level.energy_exp = r.real_or_null(e, path, "energy_exp");
    level.sigma = r.real_or_null(e, path, "sigma");
    level.energy_calc = r.real_or_null(e, path, "energy_calc");
    level.residual = r.real_or_null(e, path, "residual");
    out.levels.push_back(level);
  }
  const JsonValue& calculated = r.get(top, "", "calculated", JsonValue::Type::array);
  for (std::size_t i = 0; i < calculated.items.size(); ++i) {
    const std::string path = ResultsReader::index("calculated", i);
    const JsonValue& e = calculated.items[i];
    r.expect(e, path, JsonValue::Type::object);
    // Braced initialisation in the order l, label, energy.
    out.calculated.push_back({r.integer(e, path, "l"), r.integer(e, path, "label"), r.real_or_null(e, path, "energy")});
  }
  return out;
}

FitResults read_results(const std::string& path) {
  InputFile file(path);
  const std::string& source = file.source();
  // A results file of the largest fit is a few megabytes; anything far
  // beyond is not one, and is refused before it is read into memory.
  constexpr std::uintmax_t kLargestResults = std::uintmax_t{1} << 30;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  // If the size cannot be taken (ec is set), this early check is skipped and only the read loop
  // enforces the cap.
  if (!ec && size > kLargestResults) throw InputError(source + ": is larger than 1 GiB, not a results file");
  std::string text;
  std::istream& in = file.stream();
  char buffer[1 << 16];
  // The last partial chunk makes read return false but leaves gcount above 0, so it is still
  // appended; the loop ends once a read gets nothing.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    // The cap is checked after each append, so at most one 64 KiB chunk beyond it is ever held.
    if (text.size() > kLargestResults) throw InputError(source + ": is larger than 1 GiB, not a results file");
  }
  return parse_results(text, source);
}

}  // namespace u3
