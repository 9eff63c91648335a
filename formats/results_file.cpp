/*
 * Turns a FitResults into JSON text and reads that text back into a FitResults. The writer emits
 * each member in a fixed order through JsonWriter. The reader first checks that the text opens
 * like JSON, then parses it. It walks the tree with ResultsReader and Members, which check each
 * member's presence and type and name its path in any error. read_results limits the file's size
 * before and during reading and then hands the text to parse_results; a null real read back
 * becomes NaN.
 */
#include "formats/results_file.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>
#include <sstream>

#include "common/files.hpp"
#include "common/json.hpp"
#include "common/printable.hpp"
#include "common/run.hpp"

namespace u3 {

// Copies only the value of each parameter, slot by slot, so the result lines up with kHamparNames.
std::array<double, kHamparSlots> FitResults::values() const {
  std::array<double, kHamparSlots> p{};
  for (int k = 0; k < kHamparSlots; ++k) p[static_cast<std::size_t>(k)] = parameters[static_cast<std::size_t>(k)].value;
  return p;
}

// The order of kMatrixStatusWords is not the order of istat, so each code is mapped explicitly:
// for example, istat 3 gives index 0 ("accurate"). Every other code, including 0 and negative
// ones, falls to the last word.
std::string_view matrix_status_word(int istat) {
  switch (istat) {
    case 3: return kMatrixStatusWords[0];
    case 1: return kMatrixStatusWords[1];
    case 2: return kMatrixStatusWords[2];
    default: return kMatrixStatusWords[3];
  }
}

// ---------------------------------------------------------------------------
// Writing

std::string results_json(const FitResults& r) {
  JsonWriter w;
  w.begin_object();
  w.key("format").value(kResultsFormat);
  w.key("version").value(kResultsVersion);

  // Writes the configuration as one inline object; the reader demands all six members here.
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
    // A missing limits pair is written as null. The reader accepts either null or an array of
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
  // With no covariance the member is still written, as null. The reader requires the member to be
  // present and treats null as no covariance.
  if (r.covariance) {
    const ResultsCovariance& c = *r.covariance;
    w.begin_object();
    w.key("names").begin_array(JsonLayout::inline_);
    for (const std::string& name : c.names) w.value(name);
    w.end_array();
    w.key("matrix").begin_array();
    // Writes n rows of n values through c(i, j), which indexes the row-major vector; the reader
    // rebuilds it in the same order.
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
  // Written only when known. On reading, the member's absence leaves the optional empty.
  if (r.converged) w.key("converged").value(*r.converged);
  // calls is a long, so it is widened for the writer.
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

// Stands for a real the file leaves undefined (null).
constexpr double kUndefinedReal = std::numeric_limits<double>::quiet_NaN();

// Checks values of the file, each named by its path from the top
// ("covariance.matrix[2]") in the messages.
class ResultsReader {
 public:
  // source_ is only a reference, so the string passed here must outlive the reader; parse_results
  // passes its own parameter.
  explicit ResultsReader(const std::string& source) : source_(source) {}

  [[noreturn]] void fail(const JsonValue& v, const std::string& path, const std::string& what) const {
    throw InputError(source_ + ", line " + std::to_string(v.line) + ": " + path + ": " + what);
  }

  void expect(const JsonValue& v, const std::string& path, JsonValue::Type type) const {
    if (v.type != type) fail(v, path, "is " + json_type_name(v.type) + ", not " + json_type_name(type));
  }

  static std::string index(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

  int as_integer(const JsonValue& v, const std::string& path) const {
    expect(v, path, JsonValue::Type::number);
    // Refuses non-integral numbers and any magnitude above 2147483647. −2147483648 is refused too,
    // since its absolute value exceeds the bound; 3e9 is refused the same way.
    if (!v.integral || std::fabs(v.number) > 2147483647.0)
      fail(v, path, "is not an integer of 32 bits");
    return static_cast<int>(v.number);
  }
  // A real, or null for one not defined (NaN).
  double as_real_or_null(const JsonValue& v, const std::string& path) const {
    // null is accepted wherever a real may be undefined; any other type than a number fails with
    // its type named.
    if (v.type == JsonValue::Type::null) return kUndefinedReal;
    expect(v, path, JsonValue::Type::number);
    return v.number;
  }

 private:
  const std::string& source_;
};

// The members of one object of the file at its path ("" for the top,
// "parameters[3]"), each read checked for its presence and its type.
class Members {
 public:
  // Throws InputError when object is not an object.
  Members(const ResultsReader& r, const JsonValue& object, std::string path)
      : r_(r), object_(object), path_(std::move(path)) {
    // The type is checked first, so every later find runs on an object.
    r_.expect(object_, path_, JsonValue::Type::object);
  }

  // The path of a member, for the messages.
  std::string path(std::string_view name) const {
    // Joins paths: "" and "format" give "format"; "parameters[3]" and "name" give
    // "parameters[3].name".
    return path_.empty() ? std::string(name) : path_ + "." + std::string(name);
  }
  bool has(std::string_view name) const { return object_.find(name) != nullptr; }
  // A fault of a member that is present.
  [[noreturn]] void fail(std::string_view name, const std::string& what) const { r_.fail(member(name), path(name), what); }

  const JsonValue& member(std::string_view name) const {
    const JsonValue* v = object_.find(name);
    // A missing member has no value of its own, so the fault is reported at the line of the
    // enclosing object.
    if (!v) r_.fail(object_, path(name), "missing");
    return *v;
  }
  const JsonValue& get(std::string_view name, JsonValue::Type type) const {
    const JsonValue& v = member(name);
    r_.expect(v, path(name), type);
    return v;
  }
  // The member must exist and be an object; its path grows by the member's name.
  Members object(std::string_view name) const { return Members(r_, member(name), path(name)); }

  bool boolean(std::string_view name) const { return get(name, JsonValue::Type::boolean).boolean; }
  std::string text(std::string_view name) const { return get(name, JsonValue::Type::string).text; }
  int integer(std::string_view name) const { return r_.as_integer(member(name), path(name)); }
  double real_or_null(std::string_view name) const { return r_.as_real_or_null(member(name), path(name)); }

 private:
  const ResultsReader& r_;
  const JsonValue& object_;
  std::string path_;
};

// What a text that is not JSON most likely is, from the files our programs
// read and write, so that the refusal tells a user which file they gave.
std::string what_text_looks_like(std::string_view text) {
  // A NUL byte anywhere settles the guess before any line is examined.
  if (text.find('\0') != std::string_view::npos) return "a binary file";
  std::vector<std::string_view> lines;
  // Gathers at most 200 non-blank lines. When no newline remains, find gives npos, min clamps it
  // to the size, and at = end + 1 ends the loop.
  for (std::size_t at = 0; at < text.size() && lines.size() < 200;) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    if (line.find_first_not_of(" \t\r") != std::string_view::npos) lines.push_back(line);
    at = end + 1;
  }
  if (lines.empty()) return "an empty file";
  auto upper = [](std::string_view s) {
    std::string u(s);
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
  };
  auto first_word = [&](std::string_view line) {
    std::istringstream in{std::string(line)};
    std::string w;
    in >> w;
    return upper(w);
  };
  // The CSV headers are recognised only on the first non-blank line.
  if (lines[0].starts_with("l,label,energy")) return "u3predict's levels in CSV";
  if (lines[0].starts_with("l_lower,")) return "u3predict's line list";
  bool numbers_only = true;
  // Lines are tried in order and the first marker found decides. Namelist and report words may
  // appear anywhere in a line; command words count only as a line's first word.
  for (const std::string_view line : lines) {
    const std::string u = upper(line);
    if (u.find("&INP") != std::string::npos) return "a fit configuration (namelist groups &inp...)";
    if (u.find("CHISQRE") != std::string::npos || u.find("MINUIT") != std::string::npos) return "a report of u3fit";
    const std::string w = first_word(line);
    if (w == "MIGRAD" || w == "SIMPLEX" || w == "MINIMIZE" || w == "HESSE" || w == "MINOS" || w == "EXIT" ||
        w == "CALL")
      return "a command stream of u3fit";
    std::istringstream in{std::string(line)};
    double x = 0.0;
    // Reads numbers until extraction fails. Reaching eof means the whole line was numbers: "1.0
    // 2.5" reaches eof, while "1.0 x" stops at x.
    while (in >> x) {
    }
    if (!in.eof()) numbers_only = false;
  }
  if (numbers_only) return "a file of numbers (a levels file, a state file or a parameters file)";
  return "a text that is not JSON";
}

}  // namespace

FitResults parse_results(std::string_view text, const std::string& source) {
  // Text whose first non-blank character is neither { nor [ is described rather than handed to the
  // JSON parser, so the message names the kind of file given.
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos || (text[start] != '{' && text[start] != '['))
    throw InputError(source + ": is not a results file of u3fit; it looks like " + what_text_looks_like(text));
  const JsonValue top = parse_json(text, source);
  const ResultsReader r(source);
  if (top.type != JsonValue::Type::object)
    throw InputError(source + ": is not a results file of u3fit (it holds " + json_type_name(top.type) +
                     ", not an object)");
  // The format is checked by hand before any Members is built, so a foreign JSON file is called
  // not a results file instead of failing on some member. printable caps the quoted text at
  // kQuotedLength.
  const JsonValue* format = top.find("format");
  if (!format || format->type != JsonValue::Type::string || format->text != kResultsFormat)
    throw InputError(source + ": is not a results file of u3fit (its member \"format\" is " +
                     (format && format->type == JsonValue::Type::string ? "\"" + printable(format->text, kQuotedLength) + "\"" : "missing") +
                     ", not \"" + std::string(kResultsFormat) + "\")");
  const Members file(r, top, "");
  const int version = file.integer("version");
  // Only the exact version is read; neither older nor newer numbers pass.
  if (version != kResultsVersion)
    file.fail("version",
              "is " + std::to_string(version) + "; this program reads version " + std::to_string(kResultsVersion));

  FitResults out;
  const Members config = file.object("configuration");
  out.bent = config.boolean("bent");
  out.N = config.integer("N");
  out.lmax = config.integer("lmax");
  out.vmax = config.integer("vmax");
  out.eminl = config.boolean("eminl");
  out.levels_file = config.text("levels_file");
  // N must be at least 1 and lmax lie in 0 … N; vmax is taken as it stands.
  if (out.N < 1) config.fail("N", "is " + std::to_string(out.N) + "; N >= 1 is needed");
  if (out.lmax < 0 || out.lmax > out.N)
    config.fail("lmax", "is " + std::to_string(out.lmax) + ", outside 0 to N = " + std::to_string(out.N));

  const JsonValue& params = file.get("parameters", JsonValue::Type::array);
  // Exactly kHamparSlots entries are required, and each must carry the name of its slot.
  if (params.items.size() != kHamparSlots)
    r.fail(params, "parameters", "holds " + std::to_string(params.items.size()) + " entries, not 14 (P11 to P47)");
  // Free names are gathered in file order, to be compared with the covariance's names.
  std::vector<std::string> free_names;
  for (std::size_t k = 0; k < kHamparSlots; ++k) {
    const Members p(r, params.items[k], ResultsReader::index("parameters", k));
    ResultsParameter& q = out.parameters[k];
    q.name = p.text("name");
    if (q.name != kHamparNames[k])
      p.fail("name", "is \"" + printable(q.name, kQuotedLength) + "\"; entry " + std::to_string(k) + " must be " + kHamparNames[k]);
    q.value = p.get("value", JsonValue::Type::number).number;
    q.free = p.boolean("free");
    q.error = p.real_or_null("error");
    q.minos_lower = p.real_or_null("minos_lower");
    q.minos_upper = p.real_or_null("minos_upper");
    // limits must be present, though it may be null. If it is not null it must hold two numbers;
    // their order is not checked.
    const JsonValue& limits = p.member("limits");
    if (limits.type != JsonValue::Type::null) {
      const std::string path = p.path("limits");
      r.expect(limits, path, JsonValue::Type::array);
      if (limits.items.size() != 2) r.fail(limits, path, "needs two numbers, lower and upper, or null");
      q.limits = std::array<double, 2>{};
      for (std::size_t i = 0; i < 2; ++i) {
        r.expect(limits.items[i], ResultsReader::index(path, i), JsonValue::Type::number);
        (*q.limits)[i] = limits.items[i].number;
      }
    }
    if (q.free) free_names.push_back(q.name);
  }

  // member throws when covariance is absent; only an explicit null leaves the optional empty.
  if (file.member("covariance").type != JsonValue::Type::null) {
    const Members cov = file.object("covariance");
    ResultsCovariance c;
    const JsonValue& names = cov.get("names", JsonValue::Type::array);
    for (std::size_t i = 0; i < names.items.size(); ++i) {
      r.expect(names.items[i], ResultsReader::index(cov.path("names"), i), JsonValue::Type::string);
      c.names.push_back(names.items[i].text);
    }
    // The names must equal the free names in count and order: with P11 and P23 free, exactly
    // ["P11", "P23"].
    if (c.names != free_names) {
      std::string list;
      for (const std::string& n : free_names) list += (list.empty() ? "" : ", ") + n;
      cov.fail("names", "must name the free parameters in order (" + (list.empty() ? "none" : list) + ")");
    }
    const JsonValue& matrix = cov.get("matrix", JsonValue::Type::array);
    const std::size_t n = c.names.size();
    // Requires n rows of n columns, pushing entries row by row so that operator() indexes them
    // correctly. Entries may be null and become NaN.
    if (matrix.items.size() != n)
      cov.fail("matrix", std::to_string(matrix.items.size()) + " rows for " + std::to_string(n) + " names");
    c.matrix.reserve(n * n);
    for (std::size_t i = 0; i < n; ++i) {
      const JsonValue& row = matrix.items[i];
      const std::string path = ResultsReader::index(cov.path("matrix"), i);
      r.expect(row, path, JsonValue::Type::array);
      if (row.items.size() != n)
        r.fail(row, path, std::to_string(row.items.size()) + " columns for " + std::to_string(n) + " names");
      for (std::size_t j = 0; j < n; ++j) c.matrix.push_back(r.as_real_or_null(row.items[j], ResultsReader::index(path, j)));
    }
    c.status = cov.text("status");
    // The status must be one of the four words; the message lists them as "accurate",
    // "approximate", "forced positive-definite" or "none".
    if (std::ranges::find(kMatrixStatusWords, c.status) == kMatrixStatusWords.end()) {
      std::string words;
      for (std::size_t k = 0; k < kMatrixStatusWords.size(); ++k)
        words += (k == 0 ? "" : k + 1 == kMatrixStatusWords.size() ? " or " : ", ") + std::string("\"") +
                 std::string(kMatrixStatusWords[k]) + "\"";
      cov.fail("status", "must be " + words);
    }
    c.edm = cov.real_or_null("edm");
    // errdef is optional; when it is absent the default of 1.0 stays.
    if (cov.has("errdef")) c.errdef = cov.real_or_null("errdef");
    out.covariance = std::move(c);
  }

  out.chi2 = file.real_or_null("chi2");
  out.n_data = file.integer("n_data");
  out.n_free = file.integer("n_free");
  out.dof = file.integer("dof");
  out.chi2_per_dof = file.real_or_null("chi2_per_dof");
  out.sdev = file.real_or_null("sdev");
  out.minimizer_status = file.text("minimizer_status");
  // Both are optional: converged stays empty and calls stays 0 when absent. calls must fit in 32
  // bits.
  if (file.has("converged")) out.converged = file.boolean("converged");
  if (file.has("calls")) out.calls = file.integer("calls");

  // Each level's members in the order of the structure: a braced list is
  // read from left to right, so the first fault in the file is the one named.
  const JsonValue& levels = file.get("levels", JsonValue::Type::array);
  for (std::size_t i = 0; i < levels.items.size(); ++i) {
    const Members e(r, levels.items[i], ResultsReader::index("levels", i));
    out.levels.push_back({.l = e.integer("l"),
                          .label = e.integer("label"),
                          .energy_exp = e.real_or_null("energy_exp"),
                          .sigma = e.real_or_null("sigma"),
                          .energy_calc = e.real_or_null("energy_calc"),
                          .residual = e.real_or_null("residual")});
  }
  // Calculated entries are checked the same way as the levels: l and label must be integers, and
  // energy is a real or null.
  const JsonValue& calculated = file.get("calculated", JsonValue::Type::array);
  for (std::size_t i = 0; i < calculated.items.size(); ++i) {
    const Members e(r, calculated.items[i], ResultsReader::index("calculated", i));
    out.calculated.push_back({.l = e.integer("l"), .label = e.integer("label"), .energy = e.real_or_null("energy")});
  }
  return out;
}

FitResults read_results(const std::string& path) {
  InputFile file(path);
  const std::string& source = file.source();
  // A results file of the largest fit is a few megabytes; anything far
  // beyond is not one, and is refused before it is read into memory. The
  // parsed values take up to about a hundred times the text, so the bound
  // keeps the reading within a couple of gigabytes.
  constexpr std::uintmax_t kLargestResults = std::uintmax_t{16} << 20;
  // The message is built once for both size checks.
  const std::string too_large = source + ": is larger than 16 MiB, not a results file";
  std::error_code ec;
  // The error_code form does not throw. When the size cannot be known, for example for a pipe, the
  // check is skipped and the read loop's bound still applies.
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (!ec && size > kLargestResults) throw InputError(too_large);
  try {
    std::string text;
    std::istream& in = file.stream();
    char buffer[1 << 16];
    // The last, partial read fails but still has a gcount above 0, so its tail is appended; the
    // loop ends when a read yields nothing.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
      text.append(buffer, static_cast<std::size_t>(in.gcount()));
      // Checked after each 64 KiB chunk, so at most one chunk beyond the bound is ever held.
      if (text.size() > kLargestResults) throw InputError(too_large);
    }
    return parse_results(text, source);
  } catch (const std::bad_alloc&) {
    throw InputError(source + ": cannot be read into the memory this run may have");
  }
}

}  // namespace u3
